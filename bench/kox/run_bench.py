#!/usr/bin/env python3
"""Times the object-file library reading all symbols, dynamic symbols and
relocations of a few large i386 files, against llvm-nm reading the symbols
and the dynamic symbols of the same files (whole-process time, best of
several runs).

  run_bench.py BUILD_DIR [--runs N]

The 200 000-function executable is generated and compiled with gcc -m32
into BUILD_DIR/bench-data on first use."""
import argparse
import os
import subprocess
import sys
import time

FUNCTIONS = 200_000


def generated_executable(build_dir):
    data = os.path.join(build_dir, "bench-data")
    exe = os.path.join(data, "kox_many_functions")
    if os.path.exists(exe):
        return exe
    os.makedirs(data, exist_ok=True)
    src = os.path.join(data, "kox_many_functions.c")
    with open(src, "w") as f:
        for i in range(FUNCTIONS):
            f.write(f"int kox_fn_{i}(int x) {{ return x + {i}; }}\n")
        f.write("int main(void) { return kox_fn_0(0); }\n")
    subprocess.run(["gcc", "-m32", "-O0", "-o", exe, src], check=True)
    return exe


def best_time(cmd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        t = time.perf_counter() - start
        best = t if best is None else min(best, t)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    bench = os.path.join(args.build_dir, "bin", "kox_bench")
    files = ["/usr/lib32/libc.so.6"]
    for cxx in ("/usr/lib32/libstdc++.so.6",):
        if os.path.exists(cxx):
            files.append(cxx)
    files.append(generated_executable(args.build_dir))
    print(f"{'file':40} {'kox (s)':>10} {'llvm-nm (s)':>12}")
    for f in files:
        kox = best_time([bench, f], args.runs)
        nm = best_time(["sh", "-c", f"llvm-nm {f} >/dev/null; llvm-nm -D {f} >/dev/null"],
                       args.runs)
        print(f"{os.path.basename(f):40} {kox:10.3f} {nm:12.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
