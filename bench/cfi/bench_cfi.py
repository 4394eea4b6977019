"""Times the CFI reader (bench_cfi) on the system's 32-bit C library and C++
library, and llvm-dwarfdump listing the same tables for scale.  Each
command runs several times; the best time counts.
"""

import argparse
import subprocess
import sys
import time


def best(cmd, rounds=3):
    t = None
    for _ in range(rounds):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        d = time.perf_counter() - t0
        t = d if t is None else min(t, d)
    return t


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bench", required=True)
    p.add_argument("--dwarfdump", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("files", nargs="+")
    a = p.parse_args()
    runner = a.emulator.split() if a.emulator else []
    subprocess.run(runner + [a.bench] + a.files, check=True)
    print()
    print("%-28s %12s %18s" % ("file", "bench_cfi s", "llvm-dwarfdump s"))
    for f in a.files:
        ours = best(runner + [a.bench, f])
        theirs = best([a.dwarfdump, "--eh-frame", f])
        print("%-28s %12.3f %18.3f" % (f.rsplit("/", 1)[-1], ours, theirs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
