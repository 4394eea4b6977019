"""Times kiv's DWARF 2 reading against the LLVM tools on one generated
program of 2 000 compilation units with 50 functions each.

Two pairs: `info line f_1999_49` in a batch run (partial symbols at load,
then one unit read on demand) against llvm-symbolizer naming the line of
that function's address, and `-readnow` (every unit read in full) against
llvm-dwarfdump --debug-info.  Each command runs several times, kiv's and
the peer's runs taking turns; the best wall time and the best CPU time
(user + system) count, so that a busy machine disturbs the figures as
little as possible and alike for both.

With --emulator (the i386 tree) kiv runs under the emulator while the
peers run natively; the figures then say how the emulated debugger
compares with the native tools.  The goals for -readnow: at most 0.25 of
llvm-dwarfdump's time natively, at most 1.0 under the emulator.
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


def generate(work):
    prog = os.path.join(work, "many_units")
    if os.path.exists(prog):
        return prog
    src_dir = os.path.join(work, "many_units_src")
    os.makedirs(src_dir, exist_ok=True)

    def unit(u):
        path = os.path.join(src_dir, "u%d.c" % u)
        with open(path, "w") as f:
            f.write("struct s%d { int a; char b[4]; double c; };\n"
                    "static struct s%d v%d;\n" % (u, u, u))
            for i in range(FUNCTIONS):
                f.write("int f_%d_%d(int x)\n{\n  int y = x + %d;\n"
                        "  v%d.a += y;\n  return y * 2;\n}\n" % (u, i, i, u))
        obj = path[:-2] + ".o"
        subprocess.run(["gcc", "-m32", "-O0", "-g", "-gdwarf-2", "-gstrict-dwarf",
                        "-c", path, "-o", obj], check=True)
        return obj

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        objs = list(pool.map(unit, range(UNITS)))
    main = os.path.join(src_dir, "main.c")
    with open(main, "w") as f:
        f.write("int f_0_0(int);\nint main(void) { return f_0_0(0) != 0; }\n")
    subprocess.run(["gcc", "-m32", "-no-pie", "-g", "-gdwarf-2", "-gstrict-dwarf", "-o",
                    prog, main] + objs, check=True)
    return prog


def best_times(cmds, runs):
    """For each command, the best wall time and the best CPU time over RUNS
    runs, the commands taking turns, and the last run's output.  On a busy
    machine the CPU time is the steadier figure."""
    best = [[None, None, ""] for _ in cmds]
    for _ in range(runs):
        for i, cmd in enumerate(cmds):
            wall, cpu, out = timed_run(cmd)
            b = best[i]
            b[0] = wall if b[0] is None else min(b[0], wall)
            b[1] = cpu if b[1] is None else min(b[1], cpu)
            b[2] = out
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--symbolizer", default="llvm-symbolizer")
    parser.add_argument("--dwarfdump", default="llvm-dwarfdump")
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--work", default=".")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--runs", type=int, default=25)
    args = parser.parse_args()
    emulator = [args.emulator] if args.emulator else []

    prog = generate(args.work)
    last = "f_%d_%d" % (UNITS - 1, FUNCTIONS - 1)
    nm = subprocess.run([args.nm, prog], capture_output=True, text=True, check=True).stdout
    addr = next(r.split()[0] for r in nm.splitlines() if r.endswith(" " + last))
    script = os.path.join(args.work, "info_line.kiv")
    with open(script, "w") as f:
        f.write("info line %s\n" % last)

    pairs = [
        ("info line %s" % last,
         emulator + [args.kiv, "-batch", "-nx", "-x", script, prog],
         [args.symbolizer, "--obj=" + prog, "0x" + addr]),
        ("-readnow",
         emulator + [args.kiv, "-batch", "-nx", "-readnow", prog],
         [args.dwarfdump, "--debug-info", prog]),
    ]
    print("%d units x %d functions (%s)" % (UNITS, FUNCTIONS, prog))
    print("kiv %s; peers native; best of %d runs each, taking turns" %
          ("under " + args.emulator if emulator else "native", args.runs))
    for name, kiv_cmd, peer_cmd in pairs:
        (kiv_t, kiv_cpu, kiv_out), (peer_t, peer_cpu, _) = best_times([kiv_cmd, peer_cmd],
                                                                       args.runs)
        print("%-22s kiv %.3f s   peer %.3f s   ratio %.2f   (wall)" % (name, kiv_t, peer_t,
                                                                       kiv_t / peer_t))
        print("%-22s kiv %.3f s   peer %.3f s   ratio %.2f   (user+sys)" %
              ("", kiv_cpu, peer_cpu, kiv_cpu / max(peer_cpu, 1e-6)))
        if name.startswith("info line"):
            print("  kiv: " + kiv_out.strip())
        else:
            goal = 1.0 if emulator else 0.25
            ratio = kiv_t / peer_t
            print("  goal: at most %.2f of llvm-dwarfdump (wall): %s" %
                  (goal, "met" if ratio <= goal else "not met"))


if __name__ == "__main__":
    main()
