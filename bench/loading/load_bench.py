"""Times kiv loading a program against llvm-nm listing the same program.

The generated program holds 200 000 global functions (written as assembly,
so that making it takes seconds, not a compiler run over a huge C file),
plus main.  Each tool runs several times; the best time counts, so that a
busy machine disturbs the figures as little as possible.
"""

import argparse
import os
import subprocess
import sys
import time

FUNCTIONS = 200000


def generate(work):
    prog = os.path.join(work, "many_functions")
    if os.path.exists(prog):
        return prog
    src = os.path.join(work, "many_functions.s")
    with open(src, "w") as f:
        f.write("\t.text\n")
        for i in range(FUNCTIONS):
            f.write("\t.globl f_%d\n\t.type f_%d, @function\nf_%d:\n\tret\n"
                    "\t.size f_%d, .-f_%d\n" % (i, i, i, i, i))
        f.write("\t.globl main\n\t.type main, @function\nmain:\n"
                "\txorl %eax, %eax\n\tret\n\t.size main, .-main\n"
                "\t.section .note.GNU-stack,\"\",@progbits\n")
    subprocess.run(["gcc", "-m32", "-no-pie", "-o", prog, src], check=True)
    os.unlink(src)
    return prog


def best_time(cmd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit("%s failed: %s" % (" ".join(cmd),
                                        proc.stderr.decode(errors="replace")))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--work", default=".")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    emulator = [args.emulator] if args.emulator else []

    programs = [generate(args.work)]
    if os.path.exists("/usr/lib32/libstdc++.so.6"):
        programs.append(os.path.realpath("/usr/lib32/libstdc++.so.6"))

    print("%-40s %10s %10s %7s" % ("program", "kiv s", "llvm-nm s", "ratio"))
    for prog in programs:
        kiv = best_time(emulator + [args.kiv, "-batch", "-nx", prog], args.runs)
        nm = best_time([args.nm, prog], args.runs)
        print("%-40s %10.3f %10.3f %7.2f" % (os.path.basename(prog), kiv, nm,
                                            kiv / nm))
    print("(ratio: kiv time / llvm-nm time, best of %d runs each)" % args.runs)


if __name__ == "__main__":
    main()
