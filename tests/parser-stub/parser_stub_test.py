#!/usr/bin/env python3
"""The parser driver stub linked into a program with a stand-in parser: the
exit status is the parser's result, the locale is the environment's before
parsing starts, and the delivered object is relocatable, defines main and
needs only yyparse and the C library's setlocale."""
import subprocess
import sys

PROBE, OBJECT = sys.argv[1], sys.argv[2]
EMU = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None

# environment, status, locale line
CASES = [
    ({"PROBE_RESULT": "0"}, 0, "C"),
    ({"PROBE_RESULT": "3"}, 3, "C"),
    ({"PROBE_RESULT": "255"}, 255, "C"),
    ({"PROBE_RESULT": "1", "LC_ALL": "C.UTF-8"}, 1, "C.UTF-8"),
    ({"LC_ALL": "no_SUCH.locale"}, 0, "C"),
]

failures = []
for env, status, locale in CASES:
    p = subprocess.run(([EMU] if EMU else []) + [PROBE], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    got = (p.returncode, p.stdout.decode())
    want = (status, f"locale {locale}\n")
    if got != want:
        failures.append(f"{env}: got {got}, want {want}")

header = subprocess.run(["llvm-readelf", "-h", OBJECT], stdout=subprocess.PIPE,
                        check=True).stdout.decode()
if "REL (Relocatable file)" not in header:
    failures.append("the object is not relocatable")
symbols = subprocess.run(["llvm-nm", "--extern-only", OBJECT], stdout=subprocess.PIPE,
                         check=True).stdout.decode().split("\n")
kinds = {}
for line in symbols:
    parts = line.split()
    # Position-independent i386 code carries its own helpers, and a
    # sanitizer build its run-time hooks.
    if len(parts) >= 2 and not parts[-1].startswith(("__x86.get_pc_thunk",
                                                     "_GLOBAL_OFFSET_TABLE_",
                                                     "__asan", "__ubsan")):
        kinds[parts[-1]] = parts[-2]
if kinds != {"main": "T", "yyparse": "U", "setlocale": "U"}:
    failures.append(f"symbols {kinds}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
