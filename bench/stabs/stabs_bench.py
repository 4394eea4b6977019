"""Times kiv reading stabs against kiv reading DWARF 2 on one generated
program of 2 000 compilation units with 50 functions each, built once with
each format from the same sources.

The command is `info line f_1999_49` in a batch run: the partial pass over
the whole file at load, then one unit read on demand.  Each build runs
several times, alternating, and the best wall and CPU times count, so that
a busy machine disturbs the figures as little as possible.  The goal is a
stabs time of at most 1.5 times the DWARF 2 time.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from timing import timed_run  # noqa: E402

UNITS = 2000
FUNCTIONS = 50
FORMATS = {"stabs": ["-gstabs+"], "dwarf2": ["-gdwarf-2", "-gstrict-dwarf"]}


def generate(work, fmt):
    prog = os.path.join(work, "many_units_" + fmt)
    if os.path.exists(prog):
        return prog
    src_dir = os.path.join(work, "many_units_src")
    os.makedirs(src_dir, exist_ok=True)

    def unit(u):
        path = os.path.join(src_dir, "u%d.c" % u)
        if not os.path.exists(path):
            with open(path + ".tmp", "w") as f:
                f.write("struct s%d { int a; char b[4]; double c; };\n"
                        "static struct s%d v%d;\n" % (u, u, u))
                for i in range(FUNCTIONS):
                    f.write("int f_%d_%d(int x)\n{\n  int y = x + %d;\n"
                            "  v%d.a += y;\n  return y * 2;\n}\n" % (u, i, i, u))
            os.replace(path + ".tmp", path)
        obj = os.path.join(src_dir, "u%d.%s.o" % (u, fmt))
        subprocess.run(["gcc", "-m32", "-O0", "-w"] + FORMATS[fmt] + ["-c", path, "-o", obj],
                       check=True, stderr=subprocess.DEVNULL)
        return obj

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        objs = list(pool.map(unit, range(UNITS)))
    main = os.path.join(src_dir, "main.c")
    with open(main, "w") as f:
        f.write("int f_0_0(int);\nint main(void) { return f_0_0(0) != 0; }\n")
    subprocess.run(["gcc", "-m32", "-no-pie", "-w"] + FORMATS[fmt] + ["-o", prog, main] + objs,
                   check=True, stderr=subprocess.DEVNULL)
    return prog


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--work", default=".")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    emulator = [args.emulator] if args.emulator else []
    last = "f_%d_%d" % (UNITS - 1, FUNCTIONS - 1)
    script = os.path.join(args.work, "info_line_stabs.kiv")
    with open(script, "w") as f:
        f.write("info line %s\n" % last)
    progs = {fmt: generate(args.work, fmt) for fmt in FORMATS}
    best = {fmt: [None, None, ""] for fmt in FORMATS}
    for _ in range(args.runs):
        for fmt, prog in progs.items():
            wall, cpu, out = timed_run(emulator + [args.kiv, "-batch", "-nx", "-x", script, prog])
            b = best[fmt]
            b[0] = wall if b[0] is None else min(b[0], wall)
            b[1] = cpu if b[1] is None else min(b[1], cpu)
            b[2] = out
    print("%d units x %d functions, info line %s" % (UNITS, FUNCTIONS, last))
    for fmt in FORMATS:
        print("  %-7s %.3f s wall  %.3f s user+sys   %s" % (fmt, best[fmt][0], best[fmt][1],
                                                          best[fmt][2].strip()))
    print("  stabs / dwarf2: %.2f (wall)  %.2f (user+sys)   goal <= 1.50" %
          (best["stabs"][0] / best["dwarf2"][0], best["stabs"][1] / max(best["dwarf2"][1], 1e-6)))


if __name__ == "__main__":
    main()
