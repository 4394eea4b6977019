"""Times kiv over 10 000 `output' lines of expressions against a program
read from its file, and reports microseconds per expression with the shares
of parsing and of evaluating (and printing).

Three command files of the same length are run: the expressions themselves;
`0 ? (EXPRESSION) : 0', which parses the whole text but only steps over it in
the evaluator; and `output 0' lines, the cost of the command loop, start-up
and loading.  Each runs several times
and the best time counts, so that a busy machine disturbs the figures as
little as possible.
"""

import argparse
import os
import subprocess
import time

LINES = 10000

# Program data (through its minimal symbols), arithmetic, casts and
# comparisons, in turn.
EXPRESSIONS = [
    "counter * 2 + 1",
    "{int} &counters + *((int *) &counters + 2) * 3",
    "(unsigned char) (counter + 200) << 3",
    "{double} &ratio * {double} &ratio / 3 - 1.5",
    "(long long) counter * 1000000007 % 998244353",
    "{long long} &big / 1000 + (short) -5",
    "counter > 40 && {double} &ratio < 3.0 || counter == 0",
    "(char) ({int} &counters + 58)",
    "sizeof (int *[4]) + sizeof (long double) * 2",
    "~(counter ^ 0x5a5a) & 0xffff | 1 << 12",
    "((1 + 2) * (3 + 4) - (5 - 6) * (7 + 8)) / (9 - 2)",
    "(float) counter / 7 + (double) 1 / 3",
]


def command_file(work, name, make):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        for i in range(LINES):
            f.write(make(EXPRESSIONS[i % len(EXPRESSIONS)]) + "\n")
    return path


def best_time(cmd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if proc.stderr:
            raise SystemExit("%s: %s" % (cmd, proc.stderr.splitlines()[0]))
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            raise SystemExit("%s failed with status %d" % (cmd, proc.returncode))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    emulator = [args.emulator] if args.emulator else []

    def run(path):
        # Read from standard input so that an error does not end the run.
        return best_time(["sh", "-c", " ".join(emulator + [
            args.kiv, "-nx", "-q", args.program, "<", path])], args.runs)

    full = command_file(args.work, "full.kiv", lambda e: "output " + e)
    parse = command_file(args.work, "parse.kiv",
                         lambda e: "output 0 ? (" + e + ") : 0")
    empty = command_file(args.work, "empty.kiv", lambda e: "output 0")
    t_full, t_parse, t_empty = run(full), run(parse), run(empty)
    per = (t_full - t_empty) / LINES * 1e6
    parse_us = max(t_parse - t_empty, 0) / LINES * 1e6
    print("%d output lines: %.3f s; parse only %.3f s; output 0 %.3f s"
          % (LINES, t_full, t_parse, t_empty))
    print("%.1f us per expression beyond the command loop: parse %.1f us "
          "(%.0f%%), evaluate and print %.1f us (%.0f%%)"
          % (per, parse_us, 100 * parse_us / per if per else 0,
             per - parse_us, 100 * (per - parse_us) / per if per else 0))


if __name__ == "__main__":
    main()
