#!/usr/bin/env python3
"""Checks the delivered form of libqh_env: the shared library's soname, run
path, dependencies and exports, and the exports of the relocatable object."""
import subprocess
import sys

EXPORTS = {"override_qhvn_env", "replace_qhvn_env"}
RUNPATH = ("/host_usr/lib:/quillhaven/host_shared/lib:"
           "/quillhaven/host_shared/lib/:/quillhaven/tools/lib/")


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True,
                          text=True).stdout


def dynamic_entries(path):
    """(tag, value) pairs of llvm-readelf -d, value as printed in []."""
    entries = []
    for line in run("llvm-readelf", "-d", path).splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0].startswith("0x") and "[" in line:
            entries.append((parts[1].strip("()"),
                            line[line.index("[") + 1:line.rindex("]")]))
    return entries


def global_defined(path, dynamic):
    """Names of the defined global symbols that other code can link to
    (default visibility; hidden helpers such as the i386 PC thunks are not
    exports)."""
    names = set()
    table = "--dyn-syms" if dynamic else "--syms"
    for line in run("llvm-readelf", table, "--wide", path).splitlines():
        parts = line.split()
        if (len(parts) == 8 and parts[4] in ("GLOBAL", "WEAK")
                and parts[5] == "DEFAULT" and parts[6] != "UND"):
            names.add(parts[7].split("@")[0])
    return names


def main():
    shared, obj = sys.argv[1], sys.argv[2]
    failures = []
    entries = dynamic_entries(shared)
    checks = [
        ("soname", [v for t, v in entries if t == "SONAME"],
         ["libqh_env.so.0"]),
        ("run path", [v for t, v in entries if t in ("RUNPATH", "RPATH")],
         [RUNPATH]),
        ("needed libraries", sorted(v for t, v in entries if t == "NEEDED"),
         ["libc.so.6"]),
        ("shared exports", sorted(global_defined(shared, True)),
         sorted(EXPORTS)),
        ("object exports", sorted(global_defined(obj, False)),
         sorted(EXPORTS)),
    ]
    for what, got, want in checks:
        if got != want:
            failures.append(what)
            print(f"FAIL {what}: got {got}, want {want}")
    print(f"{len(checks) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
