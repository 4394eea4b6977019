#!/usr/bin/env python3
"""Times install copying a 1 GiB file against cp doing the same, each run
several times on a warm page cache; prints the best and median times."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROG = sys.argv[1]
EMU = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
SIZE = 1 << 30
RUNS = 5


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True)
    return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory(prefix="install-bench-", dir="/var/tmp") as d:
        src = os.path.join(d, "big")
        block = os.urandom(1 << 20)
        with open(src, "wb") as f:
            for _ in range(SIZE // len(block)):
                f.write(block)
        dst = os.path.join(d, "copy")
        commands = {
            "install": ([EMU] if EMU else []) + [PROG, "-m", "644", src, dst],
            "cp": ["cp", src, dst],
        }
        results = {name: [] for name in commands}
        timed(commands["cp"])  # warm the page cache
        for _ in range(RUNS):
            for name, cmd in commands.items():
                if os.path.exists(dst):
                    os.unlink(dst)
                results[name].append(timed(cmd))
        if os.path.getsize(dst) != SIZE:
            sys.exit("the copy has the wrong size")
        for name, times in results.items():
            rate = SIZE / min(times) / (1 << 20)
            print(f"{name:8s} best {min(times):.3f} s  median "
                  f"{statistics.median(times):.3f} s  ({rate:.0f} MiB/s best)")
        ratio = statistics.median(results["install"]) / statistics.median(results["cp"])
        print(f"install / cp (median): {ratio:.2f}")


main()
