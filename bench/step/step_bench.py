#!/usr/bin/env python3
"""Stepping through a debug server: kiv connected by `target remote' to
kivserver and to qemu-i386's stub in turn, serving the same i386 program.

Two workloads, each one batch session of kiv:
  * steps: 1 000 `stepi' commands;
  * breaks: a breakpoint on a function the program calls in a loop, and
    100 `continue' commands that each stop there.

Each session's wall time is measured from the connection to the end, less
that of the same session without the workload (connect and kill), so that
the start-up of kiv and of the server counts on neither side.  The two
servers take turns, several rounds; the medians count.  The kiv sessions'
transcripts (the stop lines) must be the same through both servers, but
for the line that names qemu's one thread.
Also printed: the packets kiv sends for one `stepi' (from `set debug remote
1').

The server runs the program on the host: a kernel that cannot run i386
programs ends the benchmark with a message.
"""

import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from timing import free_port, listening  # noqa: E402

PROGRAM = r"""
volatile int counter;

__attribute__((noinline)) int tick(int n)
{
  counter += n;
  return counter & 7;
}

int main(void)
{
  int acc = 0;
  for (int i = 0; i < 1000000; i++)
    acc += tick(i);
  return acc & 1;
}
"""

STEPS = 1000
HITS = 100


def start_server(argv_of_port):
    port = free_port()
    proc = subprocess.Popen(argv_of_port(port), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not listening(port):
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            proc.wait()
            sys.exit("%s did not start listening" % argv_of_port(port)[0])
        time.sleep(0.01)
    return proc, port


def build_program(work):
    src = os.path.join(work, "step_prog.c")
    prog = os.path.join(work, "step_prog")
    with open(src, "w") as f:
        f.write(PROGRAM)
    subprocess.run(["gcc", "-m32", "-g", "-O0", "-static", "-no-pie", "-o", prog, src],
                   check=True)
    return prog


def session(args, server_argv, prog, commands, name):
    """One kiv session against a fresh server: its wall time from just before
    kiv starts to its end, and its transcript."""
    proc, port = start_server(server_argv)
    script = os.path.join(args.work, name + ".kiv")
    with open(script, "w") as f:
        f.write("target remote 127.0.0.1:%d\n%skill\n" % (port, commands))
    cmd = shlex.split(args.emulator) + [args.kiv, "-batch", "-nx", "-x", script, prog]
    try:
        start = time.perf_counter()
        out = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=600)
        elapsed = time.perf_counter() - start
    finally:
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if out.returncode != 0:
        sys.exit("kiv failed (%s): %s" % (name, out.stderr[-2000:]))
    return elapsed, out.stdout + out.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--kivserver", required=True)
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--rounds", type=int, default=7)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    prog = build_program(args.work)
    probe = subprocess.run([prog], capture_output=True)
    if probe.returncode not in (0, 1):
        sys.exit("the i386 program does not run on this host (status %d)" % probe.returncode)

    servers = [
        ("kivserver", lambda port: [args.kivserver, "127.0.0.1:%d" % port, prog]),
        ("qemu-i386 -g", lambda port: [args.qemu, "-g", str(port), prog]),
    ]
    workloads = [
        ("%d stepi" % STEPS, "break main\ncontinue\n" + "stepi\n" * STEPS),
        ("%d breakpoint hits" % HITS,
         "break main\ncontinue\nbreak tick\n" + "continue\n" * HITS),
    ]
    # The same sessions less the workload: connect, run to main, kill.
    empty = "break main\ncontinue\n"

    print("kiv -batch through each server, %d rounds taking turns; medians of the "
          "time less that of a session without the workload" % args.rounds)
    for what, commands in workloads:
        times = {name: [] for name, _ in servers}
        transcripts = {}
        for _ in range(args.rounds):
            for name, argv in servers:
                full, text = session(args, argv, prog, commands, "full")
                base, _ = session(args, argv, prog, empty, "empty")
                times[name].append(max(full - base, 1e-6))
                # Ports differ, and qemu's stub names its one thread.
                text = re.sub(r"127\.0\.0\.1:\d+", "PORT", text)
                transcripts[name] = re.sub(r"\[New Thread \d+\]\n", "", text)
        med = {name: statistics.median(times[name]) for name, _ in servers}
        print("\n%s:" % what)
        for name, _ in servers:
            print("  %-14s %.3f s  (runs %s)" % (name, med[name],
                                                 " ".join("%.3f" % t for t in times[name])))
        ratio = med["kivserver"] / med["qemu-i386 -g"]
        print("  ratio kivserver / qemu-i386: %.2f  (goal: at most 1.0: %s)" %
              (ratio, "met" if ratio <= 1.0 else "not met"))
        same = transcripts["kivserver"] == transcripts["qemu-i386 -g"]
        print("  transcripts: %s" % ("identical" if same else "DIFFERENT"))

    # The packets of one step, as kiv logs them.
    for name, argv in servers:
        _, text = session(args, argv, prog,
                          empty + "set debug remote 1\nstepi\nset debug remote 0\n", "trace")
        sent = re.findall(r"Sending packet: \$([^#]*)#", text)
        print("\none stepi through %s: %d packets: %s" % (name, len(sent), " ".join(
            p if len(p) < 24 else p[:20] + "..." for p in sent)))


if __name__ == "__main__":
    main()
