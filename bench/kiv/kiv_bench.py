#!/usr/bin/env python3
"""Benchmark of kiv's start-up and of its paged output.

usage: kiv_bench.py KIV [--floor PROGRAM] [--emulator EMULATOR]
                    [--locale-terminal PROGRAM] [--reference OLD_KIV]

- start-up: wall time of `kiv -batch -nx` against a program that does
  nothing (`/bin/true`, or --floor: under an emulator, an empty program of
  the emulated machine, run the same way), measured in the same run: the two are
  started alternately in rounds, so that a change in the machine's load
  falls on both; the 10th percentile and the median of each, and their
  ratios, are printed.  The 10th percentile is the figure to compare on a
  busy machine: the load only ever adds time.  The page faults of a start
  (the system's count for the child) are printed too; with
  --locale-terminal, a program that only takes the user's locale and reads
  the terminal's description (what every start of kiv must do) is timed in
  the same rounds: the floor that kiv's loading and set-up add to;
- pager to a file: `help all` repeated, standard output redirected to a
  file (the writer passes text through, no paging);
- pager to a pty: the same on a pseudo-terminal of 80 columns with the
  height unlimited, so every character goes through the wrapping writer.
- with --reference OLD_KIV: what start-up sets up (help texts, settings,
  completion, the version and the terminal size taken from the
  environment), printed by both programs, compared byte for byte.
Figures are printed; nothing is asserted.
"""

import argparse
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

REPEAT_HELP = 2000
STARTUP_ROUNDS = 20
STARTUP_RUNS_PER_ROUND = 25


def time_runs(argv, runs, devnull, faults):
    """Wall times of RUNS starts of ARGV, each from spawn to reaped exit;
    the page faults of each run (minor and major) are added to FAULTS."""
    actions = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, _, usage = os.wait4(pid, 0)
        times.append(time.perf_counter() - t0)
        faults.append(usage.ru_minflt + usage.ru_majflt)
    return times


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


def run_startup(programs, rounds, runs_per_round):
    """(p10, median, median page faults) of each argument vector of
    PROGRAMS, started alternately in rounds."""
    times = [[] for _ in programs]
    faults = [[] for _ in programs]
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        for _ in range(rounds):
            for argv, t, f in zip(programs, times, faults):
                t += time_runs(argv, runs_per_round, devnull, f)
    finally:
        os.close(devnull)
    return [(percentile(t, 0.1), statistics.median(t), statistics.median(f))
            for t, f in zip(times, faults)]


def command_file(tmp, lines):
    path = os.path.join(tmp, "cmds")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run_to_file(argv, tmp):
    cmds = command_file(tmp, ["help all"] * REPEAT_HELP)
    out = os.path.join(tmp, "out")
    with open(out, "wb") as f:
        t0 = time.perf_counter()
        subprocess.run(argv + ["-batch", "-nx", "-x", cmds],
                       stdin=subprocess.DEVNULL, stdout=f,
                       stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - t0
    size = os.path.getsize(out)
    with open(out, "rb") as f:
        lines = f.read().count(b"\n")
    return elapsed, size, lines


def run_to_pty(argv, tmp):
    cmds = command_file(tmp, ["set height 0", "set width 80"]
                        + ["help all"] * REPEAT_HELP + ["quit"])
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 0, 80, 0, 0))
    env = dict(os.environ, TERM="xterm", HOME=tmp)
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv + ["-nx", "-q", "-x", cmds], stdin=slave,
                            stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    size = 0
    lines = 0
    while True:
        r, _, _ = select.select([master], [], [], 60)
        if not r:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        size += len(data)
        lines += data.count(b"\n")
    proc.wait()
    elapsed = time.perf_counter() - t0
    os.close(master)
    return elapsed, size, lines


# What start-up builds, printed: help texts, the setting listings, command
# completion and the screen size found.
STARTUP_LISTING = ["show version", "help all", "help set", "help show",
                   "help info", "show", "info set", "complete set p",
                   "complete show ", "complete i", "complete maint",
                   "show width", "show height", "apropos regist"]
# Environments that change how the screen size is found.
LISTING_ENVIRONMENTS = [{}, {"COLUMNS": "100", "LINES": "30"},
                        {"TERM": "dumb"}, {"TERM": "no-such-terminal"}]


def compare_listing(argv, reference_argv, tmp):
    """Returns the first setting in which the two programs' output differ,
    or None."""
    cmds = command_file(tmp, STARTUP_LISTING)
    for extra in LISTING_ENVIRONMENTS:
        env = dict(os.environ, **extra)
        outs = [subprocess.run(a + ["-batch", "-nx", "-x", cmds], env=env,
                               stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, check=False)
                for a in (argv, reference_argv)]
        if (outs[0].stdout, outs[0].returncode) != (outs[1].stdout,
                                                    outs[1].returncode):
            return extra or "the plain environment"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kiv")
    parser.add_argument("--floor", default="/bin/true")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--reference", help="an earlier kiv to compare with")
    parser.add_argument("--locale-terminal",
                        help="a program that only takes the locale and reads "
                        "the terminal's description, timed beside kiv")
    args = parser.parse_args()
    emulator = args.emulator
    prefix = [shutil.which(emulator) or emulator] if emulator else []
    argv = prefix + [os.path.abspath(args.kiv)]
    true_argv = prefix + [os.path.abspath(args.floor)]
    with tempfile.TemporaryDirectory() as tmp:
        programs = [true_argv, argv + ["-batch", "-nx"]]
        if args.reference:
            reference_argv = prefix + [os.path.abspath(args.reference)]
            programs.append(reference_argv + ["-batch", "-nx"])
        if args.locale_terminal:
            programs.append(prefix + [os.path.abspath(args.locale_terminal)])
        # An emulated start takes some 50 times longer: fewer runs.
        rounds, per_round = ((STARTUP_ROUNDS // 4, STARTUP_RUNS_PER_ROUND // 5)
                             if emulator else
                             (STARTUP_ROUNDS, STARTUP_RUNS_PER_ROUND))
        figures = run_startup(programs, rounds, per_round)
        (t10, tmed, tflt), (k10, kmed, kflt) = figures[0], figures[1]
        runs = rounds * per_round
        print("start-up, %d runs each, alternating: kiv -batch -nx p10 %.2f ms, "
              "median %.2f ms; %s p10 %.2f ms, median %.2f ms"
              % (runs, k10 * 1000, kmed * 1000, args.floor, t10 * 1000,
                 tmed * 1000))
        print("page faults per start (median): kiv %d, %s %d"
              % (kflt, os.path.basename(args.floor), tflt))
        print("start-up ratio kiv / %s: p10 %.2f, median %.2f"
              % (os.path.basename(args.floor), k10 / t10, kmed / tmed))
        best = k10
        if args.reference:
            r10, rmed, rflt = figures[2]
            print("reference %s: p10 %.2f ms, median %.2f ms, %d page faults; "
                  "ratio to %s: p10 %.2f, median %.2f"
                  % (args.reference, r10 * 1000, rmed * 1000, rflt,
                     os.path.basename(args.floor), r10 / t10, rmed / tmed))
        if args.locale_terminal:
            l10, lmed, lflt = figures[-1]
            print("locale and terminal only (%s): p10 %.2f ms, median %.2f ms, "
                  "%d page faults; ratio to %s: p10 %.2f, median %.2f"
                  % (os.path.basename(args.locale_terminal), l10 * 1000,
                     lmed * 1000, lflt, os.path.basename(args.floor),
                     l10 / t10, lmed / tmed))
        if args.reference:
            differs = compare_listing(argv, reference_argv, tmp)
            print("start-up listing: %s" % (
                "identical to the reference's" if differs is None
                else "DIFFERS from the reference's in %s" % (differs,)))
        for name, fn in (("file", run_to_file), ("pty", run_to_pty)):
            # The best of three runs, less the start-up time (p10).
            runs = [fn(argv, tmp) for _ in range(3)]
            elapsed, size, lines = min(runs)
            net = elapsed - best
            if net <= 0:
                print("pager to a %s: %d lines in %.1f ms, within the "
                      "start-up noise" % (name, lines, elapsed * 1000))
                continue
            print("pager to a %s: %d lines, %d bytes in %.1f ms "
                  "(%.1f ms after start-up): %.0f lines/s, %.1f MB/s"
                  % (name, lines, size, elapsed * 1000, net * 1000,
                     lines / net, size / net / 1e6))

if __name__ == "__main__":
    main()
