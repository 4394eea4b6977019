"""Listing one large function: `disassemble F' in one batch run of kiv
against `llvm-objdump -d --no-show-raw-insn' over F's address range.

  * CPU time (user + system): kiv and llvm-objdump take turns, --runs
    pairs; the medians and their ratio count.  kiv's figure is the whole
    run: loading the program, reading F's unit and the listing.
  * Instructions: kiv's run under valgrind's callgrind.

The program is the sqlite3 shell (F is sqlite3VdbeExec, the amalgamation's
largest function), built from sqlite3.c and shell.c in --sqlite DIR, or
without that folder bench/locate's generated stand-in of the same shape.

With --kiv-base (an older build of kiv), both builds' listings must be
byte-identical: F plainly, F with source lines (/m), a stretch of .text
across many functions and the operand labels within it, and x/i from F;
both builds' figures are shown.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "locate"))
from timing import timed_run  # noqa: E402
import locate_bench  # noqa: E402

FUNCTION = "sqlite3VdbeExec"


def symbol_range(nm, prog, name):
    out = subprocess.run([nm, "-S", prog], capture_output=True, text=True, check=True).stdout
    for row in out.splitlines():
        f = row.split()
        if len(f) == 4 and f[3] == name:
            start = int(f[0], 16)
            return start, start + int(f[1], 16)
    sys.exit("%s has no symbol %s with a size" % (prog, name))


def text_range(prog):
    out = subprocess.run(["llvm-readelf", "-S", "-W", prog], check=True, capture_output=True,
                         text=True).stdout
    for row in out.splitlines():
        f = row.replace("[ ", "[").split()
        if len(f) > 5 and f[1] == ".text":
            start = int(f[3], 16)
            return start, start + int(f[5], 16)
    sys.exit("%s has no .text section" % prog)


def listing(kiv, script, prog):
    out = subprocess.run([kiv, "-batch", "-nx", "-x", script, prog], stdin=subprocess.DEVNULL,
                         capture_output=True, check=True)
    return out.stdout + out.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--kiv-base", default="")
    parser.add_argument("--objdump", default="llvm-objdump")
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--sqlite", default="")
    parser.add_argument("--work", default=".")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.sqlite and os.path.exists(os.path.join(args.sqlite, "sqlite3.c")):
        prog, what = locate_bench.build_sqlite(args.work, args.sqlite), \
            "sqlite3 shell (amalgamation)"
    else:
        prog, what = locate_bench.build_stand_in(args.work), \
            "stand-in of the sqlite3 shell's shape"
    low, high = symbol_range(args.nm, prog, FUNCTION)
    script = locate_bench.write_script(args.work, "disassemble", ["disassemble " + FUNCTION])
    builds = [("new", args.kiv)] + ([("base", args.kiv_base)] if args.kiv_base else [])
    print("%s: %s, %s at 0x%x..0x%x (%d bytes)" % (what, prog, FUNCTION, low, high, high - low))

    if shutil.which("valgrind") is not None:
        for tag, kiv in builds:
            print("  instructions (%s) %12d" % (tag, locate_bench.instructions(kiv, script, prog,
                                                                              args.work)))
    else:
        print("  (no valgrind: no instruction counts)")

    cmds = [[kiv, "-batch", "-nx", "-x", script, prog] for _, kiv in builds]
    cmds.append([args.objdump, "-d", "--no-show-raw-insn", "--start-address=0x%x" % low,
                 "--stop-address=0x%x" % high, prog])
    cpu = [[] for _ in cmds]
    for _ in range(args.runs):
        for i, cmd in enumerate(cmds):
            cpu[i].append(timed_run(cmd)[1])
    med = [statistics.median(c) for c in cpu]
    print("  CPU, medians of %d runs taking turns:" % args.runs)
    for i, (tag, _) in enumerate(builds):
        print("    kiv (%s) %.3f s   llvm-objdump %.3f s   ratio %.2f" %
              (tag, med[i], med[-1], med[i] / max(med[-1], 1e-6)))
    print("  goal: at most 1.0 of llvm-objdump's CPU time: %s" %
          ("met" if med[0] <= med[-1] else "not met"))

    if args.kiv_base:
        t_low, t_high = text_range(prog)
        stretch = min(t_high, t_low + 0x40000)
        scripts = [
            ("disassemble F", script),
            ("disassemble /m F", locate_bench.write_script(args.work, "mixed",
                                                           ["disassemble /m " + FUNCTION])),
            ("disassemble of 256 KiB of .text",
             locate_bench.write_script(args.work, "stretch", [
                 "info line " + FUNCTION, "disassemble 0x%x 0x%x" % (t_low, stretch)])),
            ("x/2000i F", locate_bench.write_script(args.work, "x", ["x/2000i " + FUNCTION])),
        ]
        identical = True
        for name, path in scripts:
            same = listing(args.kiv, path, prog) == listing(args.kiv_base, path, prog)
            identical &= same
            print("  %s: %s" % (name, "identical" if same else "DIFFERENT"))
        if not identical:
            sys.exit("the builds' listings differ")


if __name__ == "__main__":
    main()
