"""Finding one function in a program just loaded: `info line F` and
`break F` in one batch run of kiv (partial symbols at load, then the one
unit that holds F read in full), measured two ways on two programs.

  * Instructions: kiv's run under valgrind's callgrind, which counts the
    instructions it executes; the count hardly depends on the machine's
    load, so it is the figure the goals are set in.
  * CPU time (user + system): kiv's run and llvm-symbolizer naming the
    line of F's address take turns; the best of several runs of each
    counts.

The programs: the generated i386 program of 2 000 units of 50 functions
(bench/dwarf's generator; F is its last function), and the sqlite3 shell
(F is sqlite3VdbeExec, the amalgamation's largest function), built from
the amalgamation sqlite3.c and shell.c in --sqlite DIR.  Without that
folder a generated stand-in of the same shape is used instead: one C unit
of about 250 000 lines with thousands of structures and functions and one
very large function, and a small main unit.

With --kiv-base (an older build of kiv) the two builds' answers are
compared: info line, break, info functions and maint print psymbols on
both programs must be byte-identical (heap addresses masked), and the
instruction counts and the largest resident size of `-readnow` on the
2 000-unit program are shown for both.
"""

import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "dwarf"))
from timing import max_rss_kib, timed_run  # noqa: E402
import dwarf_bench  # noqa: E402

FLAGS = ["-m32", "-O0", "-g", "-gdwarf-2", "-gstrict-dwarf"]


def build_sqlite(work, src):
    prog = os.path.join(work, "sqlite3")
    if os.path.exists(prog):
        return prog
    objs = []
    for name in ("sqlite3", "shell"):
        obj = os.path.join(work, name + ".o")
        subprocess.run(["gcc"] + FLAGS + ["-I", src, "-c", os.path.join(src, name + ".c"),
                                          "-o", obj], check=True)
        objs.append(obj)
    subprocess.run(["gcc", "-m32", "-no-pie", "-o", prog] + objs + ["-lpthread", "-ldl", "-lm"],
                   check=True)
    return prog


def build_stand_in(work):
    """One unit of about 250 000 lines: 2 000 structures, 6 000 functions
    using them, and one function of about 100 000 lines (a loop over a
    switch of 10 000 cases); a small main unit calls into it."""
    prog = os.path.join(work, "sqlite3")
    if os.path.exists(prog):
        return prog
    src = os.path.join(work, "stand_in.c")
    with open(src, "w") as f:
        for s in range(2000):
            f.write("struct rec%d {\n  int id;\n  long count;\n  char tag[8];\n"
                    "  struct rec%d *next;\n  double weight;\n};\n" % (s, s))
        for i in range(6000):
            s = i % 2000
            f.write("int work%d(struct rec%d *r, int n)\n{\n  int acc = 0;\n"
                    "  while (r != 0 && n-- > 0) {\n    acc += r->id * %d;\n"
                    "    r->count += acc;\n    r = r->next;\n  }\n  return acc;\n}\n"
                    % (i, s, i + 1))
        f.write("int sqlite3VdbeExec(int *ops, int n)\n{\n  int pc = 0, acc = 0;\n"
                "  while (pc < n) {\n    switch (ops[pc]) {\n")
        for c in range(10000):
            f.write("    case %d:\n      acc += %d;\n      acc ^= pc;\n"
                    "      pc += 1;\n      if (acc < 0)\n        acc = -acc;\n"
                    "      acc = acc %% 1000003;\n      pc += acc & 0;\n      break;\n"
                    % (c, c * 7 + 1))
        f.write("    default:\n      return acc;\n    }\n  }\n  return acc;\n}\n")
    main = os.path.join(work, "stand_in_main.c")
    with open(main, "w") as f:
        f.write("int sqlite3VdbeExec(int *, int);\n"
                "int main(void) { int op = 0; return sqlite3VdbeExec(&op, 1); }\n")
    subprocess.run(["gcc"] + FLAGS + ["-no-pie", "-o", prog, main, src], check=True)
    return prog


def address_of(nm, prog, name):
    out = subprocess.run([nm, prog], capture_output=True, text=True, check=True).stdout
    return next(r.split()[0] for r in out.splitlines() if r.endswith(" " + name))


def write_script(work, tag, lines):
    path = os.path.join(work, tag + ".kiv")
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in lines))
    return path


def instructions(kiv, script, prog, work):
    """The instructions one batch run of kiv executes, by callgrind."""
    out = os.path.join(work, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                           kiv, "-batch", "-nx", "-x", script, prog],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    os.unlink(out)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or m is None:
        sys.exit("callgrind of %s failed: %s" % (kiv, proc.stderr[-2000:]))
    return int(m.group(1))



def best_cpu(cmds, runs):
    best = [None] * len(cmds)
    outs = [""] * len(cmds)
    for _ in range(runs):
        for i, cmd in enumerate(cmds):
            _, cpu, out = timed_run(cmd)
            best[i] = cpu if best[i] is None else min(best[i], cpu)
            outs[i] = out
    return best, outs


HEAP = re.compile(r"0x[0-9a-f]{9,}")


def answers(kiv, prog, fn, work):
    """The answers compared between builds: info line, break and info
    functions from one batch run, and maint print psymbols' file; heap
    addresses (beyond the 32-bit program's) masked."""
    dump = os.path.join(work, "psymbols.txt")
    script = write_script(work, "answers", ["info line " + fn, "break " + fn, "info functions",
                                            "maint print psymbols " + dump])
    out = subprocess.run([kiv, "-batch", "-nx", "-x", script, prog], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, check=True)
    with open(dump) as f:
        psyms = f.read()
    os.unlink(dump)
    return HEAP.sub("0xHEAP", out.stdout + out.stderr), HEAP.sub("0xHEAP", psyms)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--kiv-base", default="")
    parser.add_argument("--symbolizer", default="llvm-symbolizer")
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--sqlite", default="")
    parser.add_argument("--work", default=".")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("bench_locate needs valgrind (its callgrind tool counts the instructions)")
    os.makedirs(args.work, exist_ok=True)

    many = dwarf_bench.generate(args.work)
    if args.sqlite and os.path.exists(os.path.join(args.sqlite, "sqlite3.c")):
        shell, shell_what = build_sqlite(args.work, args.sqlite), "sqlite3 shell (amalgamation)"
    else:
        shell, shell_what = build_stand_in(args.work), "stand-in of the sqlite3 shell's shape"
    programs = [
        ("%d x %d units" % (dwarf_bench.UNITS, dwarf_bench.FUNCTIONS), many,
         "f_%d_%d" % (dwarf_bench.UNITS - 1, dwarf_bench.FUNCTIONS - 1), 250e6, 0.6),
        (shell_what, shell, "sqlite3VdbeExec", 100e6, 1.0),
    ]
    builds = [("new", args.kiv)] + ([("base", args.kiv_base)] if args.kiv_base else [])
    print("kiv -batch -nx -x CMDS PROG, CMDS = info line F; break F; CPU best of %d runs,"
          " taking turns with llvm-symbolizer" % args.runs)
    identical = True
    for what, prog, fn, insn_goal, cpu_goal in programs:
        script = write_script(args.work, "locate", ["info line " + fn, "break " + fn])
        addr = address_of(args.nm, prog, fn)
        print("\n%s: %s, F = %s" % (what, prog, fn))
        counts = {tag: instructions(kiv, script, prog, args.work) for tag, kiv in builds}
        for tag, _ in builds:
            print("  instructions (%s) %12d" % (tag, counts[tag]))
        print("  goal: at most %d M instructions: %s" %
              (insn_goal / 1e6, "met" if counts["new"] <= insn_goal else "not met"))
        cmds = [[kiv, "-batch", "-nx", "-x", script, prog] for _, kiv in builds]
        cmds.append([args.symbolizer, "--obj=" + prog, "0x" + addr])
        cpu, outs = best_cpu(cmds, args.runs)
        for i, (tag, _) in enumerate(builds):
            print("  CPU (%s) %.3f s   llvm-symbolizer %.3f s   ratio %.2f" %
                  (tag, cpu[i], cpu[-1], cpu[i] / max(cpu[-1], 1e-6)))
        print("  goal: at most %.1f of llvm-symbolizer's CPU time: %s" %
              (cpu_goal, "met" if cpu[0] <= cpu_goal * cpu[-1] else "not met"))
        print("  kiv: " + outs[0].strip().replace("\n", "\n       "))
        if args.kiv_base:
            new, base = answers(args.kiv, prog, fn, args.work), answers(args.kiv_base, prog, fn,
                                                                       args.work)
            for part, a, b in (("commands", new[0], base[0]), ("psymbols", new[1], base[1])):
                same = a == b
                identical &= same
                print("  %s' answers: %s" % (part, "identical" if same else "DIFFERENT"))
    print("\n-readnow, %s: largest resident size" % programs[0][0])
    for tag, kiv in builds:
        print("  %s %.1f MiB" % (tag, max_rss_kib([kiv, "-batch", "-nx", "-readnow", many]) / 1024))
    if not identical:
        sys.exit("the builds' answers differ")


if __name__ == "__main__":
    main()
