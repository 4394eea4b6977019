#!/usr/bin/env python3
"""Demangling benchmark over every "_Z" symbol of the installed C++
libraries, or of one program's symbol table.

usage: run-bench.py [--program PROG] [--callgrind] BUILD-DIR

Reports names per second for our demangler in one process (many passes
over the list), and compares whole-process runs of our test driver and of
llvm-cxxfilt on the same list (each reads the list on its standard input
and writes one line per name).

--program PROG takes the distinct "_Z" names of PROG's whole symbol table
(for instance the large generated C++ program of bench/cxxscale) and
demangles them with the options kiv's symbol reader passes.
--callgrind also counts the instructions of one pass over the list: the
difference between callgrind runs of two passes and of one, so reading the
list does not count.
"""

import argparse
import glob
import os
import re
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


def program_names_file(nm, prog):
    out = subprocess.run([nm, "-j", prog], capture_output=True, text=True, check=True).stdout
    names = {l.split("@", 1)[0] for l in out.splitlines() if l.startswith("_Z")}
    fd, path = tempfile.mkstemp(suffix=".names")
    with os.fdopen(fd, "w") as f:
        f.write("\n".join(sorted(names)) + "\n")
    return path, len(names)


def instructions(cmd):
    fd, out = tempfile.mkstemp(suffix=".cg")
    os.close(fd)
    try:
        proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    finally:
        os.unlink(out)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or m is None:
        sys.exit("callgrind of %s failed: %s" % (cmd[0], proc.stderr[-2000:]))
    return int(m.group(1))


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
    ap = argparse.ArgumentParser(usage=__doc__)
    ap.add_argument("--program")
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("build")
    args = ap.parse_args()
    build = args.build
    nm = shutil.which("llvm-nm")
    cxxfilt = shutil.which("llvm-cxxfilt")
    if not nm or not cxxfilt:
        print("llvm-nm and llvm-cxxfilt are needed")
        return 1
    if args.program:
        path, count = program_names_file(nm, args.program)
        flags = ["-k"]
    else:
        path, count = names_file(nm)
        flags = []
    try:
        bench = os.path.join(build, "bench", "bin", "demangle-bench")
        driver = os.path.join(build, "tests", "bin", "demangle-driver")
        subprocess.run([bench] + flags + [path, "5"], check=True)
        if args.callgrind and shutil.which("valgrind"):
            one = instructions([bench] + flags + [path, "1"])
            two = instructions([bench] + flags + [path, "2"])
            print("instructions of one pass over %d names: %d (%.0f a name)"
                  % (count, two - one, (two - one) / max(count, 1)))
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
