#!/usr/bin/env python3
"""Run control against qemu-i386's stub, timed.

stepi:  10 000 single steps with kiv (`stepi 10000`, timed as the
        difference between a session with it and one without) and with a
        minimal client that sends the same resume packets and reads the
        stop replies; the rates and their ratio (each time the best of 5:
        the figures are wall times).  Both must end at the same pc.  Also
        the packets kiv sends per step, with and without a breakpoint.
next:   `next` over the one-line loop of live-loop with 100 000 rounds.
watch:  a software watchpoint on a global written 10 000 times (its
        condition never holds, so the program is single-stepped through
        every write); `finish` out of the writing function.
"""

import argparse
import os
import re
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "live"))
from live_run import Stub  # noqa: E402

STEPS = 10000


class Client:
    """Just enough of the protocol to single-step."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        self.sock.sendall(b"+")

    def send(self, text):
        data = text.encode()
        self.sock.sendall(b"$%s#%02x" % (data, sum(data) & 0xff))

    def reply(self):
        while True:
            start = self.buf.find(b"$")
            end = self.buf.find(b"#", start)
            if start >= 0 and end >= 0 and len(self.buf) >= end + 3:
                packet = self.buf[start + 1:end]
                self.buf = self.buf[end + 3:]
                self.sock.sendall(b"+")
                return packet.decode()
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the stub closed the connection")
            self.buf += chunk

    def exchange(self, text):
        self.send(text)
        return self.reply()

    def pc(self):
        regs = self.exchange("g")
        return int.from_bytes(bytes.fromhex(regs[64:72]), "little")


def kiv_session(args, program, commands, work):
    """Runs kiv on PROGRAM against a fresh stub; (seconds, stdout, stderr)."""
    import subprocess
    stub = Stub(args.qemu, program, [], work)
    try:
        script = os.path.join(work, "bench.kiv")
        with open(script, "w") as f:
            f.write("target remote 127.0.0.1:%d\n" % stub.port + commands)
        emulator = [args.emulator] if args.emulator else []
        start = time.perf_counter()
        proc = subprocess.run(emulator + [args.kiv, "-batch", "-nx", "-x", script, program],
                              capture_output=True, text=True, timeout=3600, cwd=work)
        return time.perf_counter() - start, proc.stdout, proc.stderr
    finally:
        stub.stop()


def best_of(n, f):
    results = [f() for _ in range(n)]
    return min(results, key=lambda r: r[0])


def packets_per_step(args, program, work, setup):
    """Packets kiv sends per step of a "stepi 200" (set debug remote)."""
    _, out, err = kiv_session(args, program, setup + "set debug remote 1\nstepi 200\n"
                              "set debug remote 0\n", work)
    return (out + err).count("Sending packet:") / 200.0


def bench_stepi(args, work):
    program = os.path.join(args.fixture_dir, "live-loop-static")
    base, _, _ = best_of(5, lambda: kiv_session(args, program, "print $pc\n", work))
    full, out, err = best_of(5, lambda: kiv_session(
        args, program, "stepi %d\nprint $pc\n" % STEPS, work))
    if err.strip():
        print("kiv stepi reported:", err.strip().splitlines()[-1])
    kiv_pc = re.findall(r"\$\d+ = \([^)]*(?:\)\(\))?\) (0x[0-9a-f]+)", out)
    kiv_time = max(full - base, 1e-9)

    def client_run():
        stub = Stub(args.qemu, program, [], work)
        try:
            c = Client(stub.port)
            stop = c.exchange("?")
            thread = re.search(r"thread:([0-9a-f]+)", stop).group(1)
            packet = "vCont;s:%s;c" % thread
            start = time.perf_counter()
            for _ in range(STEPS):
                reply = c.exchange(packet)
                if not reply.startswith("T"):
                    raise RuntimeError("unexpected stop reply %r" % reply)
            elapsed = time.perf_counter() - start
            return elapsed, c.pc()
        finally:
            stub.stop()
    client_time, client_pc = best_of(5, client_run)
    print("stepi x%d: kiv %.3f s (%.0f steps/s), client %.3f s (%.0f steps/s), "
          "kiv/client rate %.0f%%" % (STEPS, kiv_time, STEPS / kiv_time, client_time,
                                      STEPS / client_time, 100 * client_time / kiv_time))
    if kiv_pc:
        print("  final pc: kiv %s, client 0x%x%s" % (
            kiv_pc[-1], client_pc, "" if int(kiv_pc[-1], 16) == client_pc else "  (DIFFERENT)"))
    # With nothing enabled a step is one packet, as the client's; with a
    # breakpoint (not reached) each step reads the registers too.
    print("  packets per step: %.2f with nothing enabled, %.2f with a breakpoint elsewhere "
          "(the client: 1)" % (packets_per_step(args, program, work, ""),
                               packets_per_step(args, program, work, "break after_loop\n")))


def bench_next(args, work):
    program = os.path.join(args.fixture_dir, "live-loop-static")
    # The breakpoint at main stops at the loop's line, before the loop.
    setup = "break main\ncontinue\nset var rounds = 100000\n"
    base, _, _ = best_of(2, lambda: kiv_session(args, program, setup + "print sum\n", work))
    full, out, err = best_of(2, lambda: kiv_session(args, program, setup + "next\nprint sum\n",
                                                    work))
    sums = re.findall(r"\$\d+ = (-?\d+)", out)
    t = max(full - base, 1e-9)
    # The loop's sum as the program's 32-bit int holds it.
    expected = (sum(range(100000)) + 2**31) % 2**32 - 2**31
    print("next over a one-line loop of 100000 rounds: %.3f s%s" % (
        t, "" if sums and int(sums[-1]) == expected else
        "  (sum %s, not %d: the loop did not run to its end)" % (sums[-1] if sums else "?",
                                                                 expected)))
    if err.strip():
        print("  kiv reported:", err.strip().splitlines()[-1])


def bench_watch(args, work):
    program = os.path.join(args.fixture_dir, "live-calls-static")
    setup = "break write_watched\ncontinue\nset var writes = 10000\n"
    base, _, _ = best_of(2, lambda: kiv_session(args, program, setup + "finish\n", work))
    full, out, err = best_of(2, lambda: kiv_session(
        args, program, setup + "watch watched if watched < 0\nfinish\nprint watched\n", work))
    t = max(full - base, 1e-9)
    values = re.findall(r"\$\d+ = (-?\d+)", out)
    print("software watchpoint over 10000 writes: %.3f s (%.0f writes/s)%s" % (
        t, 10000 / t, "" if values and values[-1] == "100000" else
        "  (watched = %s: the function did not finish)" % (values[-1] if values else "?")))
    if err.strip():
        print("  kiv reported:", err.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixture-dir", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("which", nargs="*", default=["stepi", "next", "watch"])
    args = parser.parse_args()
    args.kiv = os.path.abspath(args.kiv)
    args.fixture_dir = os.path.abspath(args.fixture_dir)
    with tempfile.TemporaryDirectory(prefix="kiv-bench-run-") as work:
        for name in args.which:
            {"stepi": bench_stepi, "next": bench_next, "watch": bench_watch}[name](args, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
