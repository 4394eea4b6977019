#!/usr/bin/env python3
"""`cmake --install BUILD --prefix DIR` of one build, and the installed kiv.

The build is installed into a fresh prefix of the test's own; the files
installed must be exactly the deliverables in their places (the native
build's programs in bin/, install and test in libexec/quillhaven/, the
i386 build's everything under lib/quillhaven-i386/, so that both builds
share a prefix), none may keep a run path into the build tree, and the
prefix is then moved, so that what runs can only come from the installed
files.  The installed kiv runs a command file from an empty environment
with the prefix's bin/ on PATH, reads an i386 program and prints its
answers; the installed test program answers a question.

Exit status 0 when all of that held.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["kiv", "kivtui", "kivserver", "ferrywell", "qh_alien", "userchroot",
            "qh_tool_wrapper", "ldwrap", "tallyman_select", "qh_devkits"]


def expected_files(i386):
    if i386:
        base = "lib/quillhaven-i386/"
        progs = [base + "bin/" + p for p in PROGRAMS + ["install", "test"]]
        libs = [base + "lib/" + f for f in ("libqh_env.so.0", "libqh_env.o", "parser_main.o")]
    else:
        progs = ["bin/" + p for p in PROGRAMS]
        progs += ["libexec/quillhaven/install", "libexec/quillhaven/test"]
        libs = ["lib/libqh_env.so.0", "lib/quillhaven/libqh_env.o", "lib/quillhaven/parser_main.o"]
    return sorted(progs + libs)


def installed_files(prefix):
    found = []
    for root, _, files in os.walk(prefix):
        for f in files:
            found.append(os.path.relpath(os.path.join(root, f), prefix))
    return sorted(found)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--readelf", required=True)
    ap.add_argument("--fixture", required=True, help="an i386 program with debugging information")
    ap.add_argument("--emulator", default="")
    ap.add_argument("--i386", action="store_true")
    args = ap.parse_args()
    failures = []

    def check(ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="kiv-install-") as work:
        prefix = os.path.join(work, "prefix")
        p = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                           capture_output=True, text=True, timeout=300)
        check(p.returncode == 0, "cmake --install: " + p.stdout[-2000:] + p.stderr[-2000:])
        got = installed_files(prefix)
        want = expected_files(args.i386)
        check(got == want, "the installed files: got %s, want %s" % (got, want))

        build = os.path.realpath(args.build)
        for rel in got:
            if rel.endswith(".o"):
                continue
            d = subprocess.run([args.readelf, "-d", os.path.join(prefix, rel)],
                               capture_output=True, text=True).stdout
            paths = [l for l in d.splitlines() if "RPATH" in l or "RUNPATH" in l]
            check(not any(build in l for l in paths), "%s keeps no run path into the build tree: %s"
                  % (rel, paths))

        moved = os.path.join(work, "moved")
        os.rename(prefix, moved)
        bindir = os.path.join(moved, "lib/quillhaven-i386/bin" if args.i386 else "bin")
        libexec = bindir if args.i386 else os.path.join(moved, "libexec/quillhaven")
        fixture = os.path.join(work, "prog")
        shutil.copy(args.fixture, fixture)
        cmds = os.path.join(work, "cmds")
        with open(cmds, "w") as f:
            f.write("print 6 * 7\nfile %s\ninfo line main\n" % fixture)
        env = {"PATH": bindir + ":/usr/bin:/bin"}
        emulator = [args.emulator] if args.emulator else []
        if emulator:
            kiv = emulator + [os.path.join(bindir, "kiv")]
        else:
            kiv = ["kiv"]
        p = subprocess.run(kiv + ["-batch", "-nx", "-x", cmds], capture_output=True, text=True,
                           env=env, cwd=work, timeout=120)
        out = p.stdout + p.stderr
        check(p.returncode == 0, "the installed kiv ran its commands: " + out)
        check("$1 = 42" in out, "the installed kiv printed 6 * 7: " + out)
        check('Line ' in out and 'starts at address' in out and "main" in out,
              "the installed kiv read the program's lines: " + out)
        t = subprocess.run(emulator + [os.path.join(libexec, "test"), "-f", os.path.join(bindir, "kiv")],
                           env=env, timeout=60)
        check(t.returncode == 0, "the installed test found the installed kiv")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
