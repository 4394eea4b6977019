"""C++ programs at scale, on cxx_gen's program of 150 and 300 units.

  * info types: kiv's CPU time (user + system) on both sizes, and
    llvm-dwarfdump --debug-info's on the 300-unit program, taking turns;
    the goal is a 300-unit figure at most 2.3 times the 150-unit one and
    at most llvm-dwarfdump's.
  * break app_150::Widget150::score, then ptype app_150::Widget150, on the
    300-unit program: instructions by callgrind, and CPU time in pairs
    taking turns with llvm-symbolizer naming the method's line (the median
    of the pairs' ratios); the goal is at most 1.0.
  * -readnow on the 300-unit program: the largest resident size; the goal
    is at most 300 MiB.

With --kiv-base (an older build of kiv) the answers of info types, info
functions, break and ptype are compared byte for byte, and the base's
figures are shown beside the new ones.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from timing import max_rss_kib, timed_run  # noqa: E402
import cxx_gen  # noqa: E402

METHOD = "app_150::Widget150::score"
CLASS = "app_150::Widget150"
MANGLED = "_ZNK7app_1509Widget1505scoreEv"


def write_script(work, tag, lines):
    path = os.path.join(work, tag + ".kiv")
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in lines))
    return path


def kiv_cmd(kiv, script, prog, extra=()):
    return [kiv, "-batch", "-nx"] + list(extra) + ["-x", script, prog]


def instructions(cmd, work):
    out = os.path.join(work, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if os.path.exists(out):
        os.unlink(out)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or m is None:
        sys.exit("callgrind of %s failed: %s" % (cmd[0], proc.stderr[-2000:]))
    return int(m.group(1))



def output_of(cmd):
    proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(cmd), proc.stderr[-2000:]))
    return proc.stdout + proc.stderr


def address_of(nm, prog, name):
    out = subprocess.run([nm, prog], capture_output=True, text=True, check=True).stdout
    return next(r.split()[0] for r in out.splitlines() if r.endswith(" " + name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--kiv-base", default="")
    parser.add_argument("--symbolizer", default="llvm-symbolizer")
    parser.add_argument("--dwarfdump", default="llvm-dwarfdump")
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--work", default=".")
    parser.add_argument("--runs", type=int, default=3, help="runs of each info types figure")
    parser.add_argument("--pairs", type=int, default=9, help="pairs of the break figure")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--only", default="types,break,readnow")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("bench_cxxscale needs valgrind (its callgrind tool counts the instructions)")
    os.makedirs(args.work, exist_ok=True)
    parts = args.only.split(",")
    small = cxx_gen.generate(args.work, 150, args.jobs)
    large = cxx_gen.generate(args.work, 300, args.jobs)
    builds = [("new", args.kiv)] + ([("base", args.kiv_base)] if args.kiv_base else [])
    identical = True

    if "types" in parts:
        script = write_script(args.work, "types", ["info types"])
        print("info types, CPU best of %d runs taking turns" % args.runs)
        cmds = [kiv_cmd(kiv, script, p) for _, kiv in builds for p in (small, large)]
        cmds.append([args.dwarfdump, "--debug-info", large])
        best = [None] * len(cmds)
        for _ in range(args.runs):
            for i, cmd in enumerate(cmds):
                _, cpu, _ = timed_run(cmd)
                best[i] = cpu if best[i] is None else min(best[i], cpu)
        for b, (tag, _) in enumerate(builds):
            s, l = best[2 * b], best[2 * b + 1]
            print("  %-4s 150 units %.2f s   300 units %.2f s   growth %.2f   300 / llvm-dwarfdump"
                  " %.2f" % (tag, s, l, l / s, l / best[-1]))
        print("  llvm-dwarfdump --debug-info, 300 units: %.2f s" % best[-1])
        print("  goal: growth at most 2.3 and at most llvm-dwarfdump's CPU: %s" %
              ("met" if best[1] <= 2.3 * best[0] and best[1] <= best[-1] else "not met"))
        if args.kiv_base:
            for prog in (small, large):
                same = output_of(kiv_cmd(args.kiv, script, prog)) == \
                    output_of(kiv_cmd(args.kiv_base, script, prog))
                identical &= same
                print("  info types' answers, %s: %s" %
                      (os.path.basename(os.path.dirname(prog)), "identical" if same else "DIFFERENT"))

    if "break" in parts:
        script = write_script(args.work, "break", ["break " + METHOD, "ptype " + CLASS])
        addr = address_of(args.nm, large, MANGLED)
        print("\nbreak %s; ptype %s, 300 units" % (METHOD, CLASS))
        for tag, kiv in builds:
            print("  instructions (%s) %14d" % (tag, instructions(kiv_cmd(kiv, script, large),
                                                               args.work)))
        sym = [args.symbolizer, "--obj=" + large, "0x" + addr]
        for tag, kiv in builds:
            ratios, kcpu, scpu = [], [], []
            for _ in range(args.pairs):
                _, k, _ = timed_run(kiv_cmd(kiv, script, large))
                _, s, _ = timed_run(sym)
                ratios.append(k / max(s, 1e-6))
                kcpu.append(k)
                scpu.append(s)
            print("  CPU (%s) median %.3f s   llvm-symbolizer median %.3f s   median ratio %.2f"
                  " (%d pairs)" % (tag, statistics.median(kcpu), statistics.median(scpu),
                                    statistics.median(ratios), args.pairs))
            if tag == "new":
                print("  goal: at most 1.0 of llvm-symbolizer's CPU: %s" %
                      ("met" if statistics.median(ratios) <= 1.0 else "not met"))
        print("  llvm-symbolizer: " + output_of(sym).strip().replace("\n", " "))
        if args.kiv_base:
            fns = write_script(args.work, "answers", ["break " + METHOD, "ptype " + CLASS,
                                                      "info functions Widget15",
                                                      "info types Widget15"])
            same = output_of(kiv_cmd(args.kiv, fns, large)) == \
                output_of(kiv_cmd(args.kiv_base, fns, large))
            identical &= same
            print("  break, ptype, info functions' answers: %s" %
                  ("identical" if same else "DIFFERENT"))

    if "readnow" in parts:
        print("\n-readnow, 300 units: largest resident size")
        for tag, kiv in builds:
            kib = max_rss_kib([kiv, "-batch", "-nx", "-readnow", large])
            print("  %s %.1f MiB" % (tag, kib / 1024))
            if tag == "new":
                print("  goal: at most 300 MiB: %s" % ("met" if kib <= 300 * 1024 else "not met"))
        print("  llvm-dwarfdump --debug-info %.1f MiB" %
              (max_rss_kib([args.dwarfdump, "--debug-info", "-o", os.devnull, large]) / 1024))
    if not identical:
        sys.exit("the builds' answers differ")


if __name__ == "__main__":
    main()
