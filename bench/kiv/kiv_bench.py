#!/usr/bin/env python3
"""Benchmark of kiv's start-up and of its paged output.

usage: kiv_bench.py KIV [EMULATOR]

- start-up: wall time of `kiv -batch -nx`, median of several runs;
- pager to a file: `help all` repeated, standard output redirected to a
  file (the writer passes text through, no paging);
- pager to a pty: the same on a pseudo-terminal of 80 columns with the
  height unlimited, so every character goes through the wrapping writer.
Figures are printed; nothing is asserted.
"""

import fcntl
import os
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

REPEAT_HELP = 2000
STARTUP_RUNS = 15


def run_startup(argv):
    times = []
    for _ in range(STARTUP_RUNS):
        t0 = time.perf_counter()
        subprocess.run(argv + ["-batch", "-nx"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False)
        times.append(time.perf_counter() - t0)
    return statistics.median(times), min(times)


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


def main():
    kiv = sys.argv[1]
    emulator = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    argv = ([emulator] if emulator else []) + [kiv]
    with tempfile.TemporaryDirectory() as tmp:
        med, best = run_startup(argv)
        print("start-up (kiv -batch -nx): median %.1f ms, best %.1f ms"
              % (med * 1000, best * 1000))
        for name, fn in (("file", run_to_file), ("pty", run_to_pty)):
            # The best of three runs, less the best start-up time.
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
