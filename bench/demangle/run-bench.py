#!/usr/bin/env python3
"""Demangling benchmark over every "_Z" symbol of the installed C++
libraries.

usage: run-bench.py BUILD-DIR

Reports names per second for our demangler in one process (many passes
over the list), and compares whole-process runs of our test driver and of
llvm-cxxfilt on the same list (each reads the list on its standard input
and writes one line per name).
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

LIBRARY_GLOBS = [
    "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
    "/usr/lib/x86_64-linux-gnu/libLLVM-*.so.1",
    "/usr/lib/x86_64-linux-gnu/libclang-cpp.so.*",
    "/usr/lib/x86_64-linux-gnu/libbenchmark.so.*",
    "/usr/lib/x86_64-linux-gnu/libgtest.so*",
    "/usr/lib/x86_64-linux-gnu/libicuuc.so.*",
]


def names_file(nm):
    libs = sorted({os.path.realpath(p) for g in LIBRARY_GLOBS for p in glob.glob(g)})
    names = set()
    for lib in libs:
        out = subprocess.run([nm, "-D", "--defined-only", "-j", lib],
                             capture_output=True, text=True).stdout
        names.update(l.split("@", 1)[0] for l in out.splitlines() if l.startswith("_Z"))
    fd, path = tempfile.mkstemp(suffix=".names")
    with os.fdopen(fd, "w") as f:
        f.write("\n".join(sorted(names)) + "\n")
    return path, len(names)


def whole_process(cmd, path, runs=3):
    best = None
    for _ in range(runs):
        with open(path) as f:
            t0 = time.perf_counter()
            subprocess.run(cmd, stdin=f, stdout=subprocess.DEVNULL, check=True)
            dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    return best


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    nm = shutil.which("llvm-nm")
    cxxfilt = shutil.which("llvm-cxxfilt")
    if not nm or not cxxfilt:
        print("llvm-nm and llvm-cxxfilt are needed")
        return 1
    path, count = names_file(nm)
    try:
        bench = os.path.join(build, "bench", "bin", "demangle-bench")
        driver = os.path.join(build, "tests", "bin", "demangle-driver")
        subprocess.run([bench, path, "5"], check=True)
        ours = whole_process([driver], path)
        theirs = whole_process([cxxfilt], path)
        print("whole process, %d names (best of 3):" % count)
        print("  ours         %.3f s  %.0f names/s" % (ours, count / ours))
        print("  llvm-cxxfilt %.3f s  %.0f names/s" % (theirs, count / theirs))
    finally:
        os.unlink(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
