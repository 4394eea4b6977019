#!/usr/bin/env python3
"""Reads 1 MiB of the fixture's memory from qemu-i386's stub, once with
kiv (`dump binary memory` of the block, timed as the difference between a
session with the dump and one without) and once with a minimal client
that sends the same "m" packets, and prints both times, their ratio and
the number of packets.  The bytes both read must be equal."""

import argparse
import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from timing import free_port, listening  # noqa: E402

SIZE = 1 << 20
# Reads per session: the session's start-up is shared by several reads.
REPEAT = 5


def start_stub(qemu, program):
    port = free_port()
    proc = subprocess.Popen([qemu, "-g", str(port), program],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not listening(port):
        if time.time() > deadline or proc.poll() is not None:
            sys.exit("qemu-i386 did not start listening")
        time.sleep(0.02)
    return proc, port


def symbol_address(program, name):
    out = subprocess.run(["llvm-nm", program], capture_output=True, text=True,
                         check=True).stdout
    return int(re.search(r"^([0-9a-f]+) \w %s$" % name, out, re.M).group(1), 16)


class Client:
    """Just enough of the protocol to read memory."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        self.sock.sendall(b"+")
        self.request(b"?")

    def request(self, payload):
        cs = sum(payload) & 0xFF
        self.sock.sendall(b"$" + payload + b"#%02x" % cs)
        # "+", then "$reply#cs".
        while True:
            start = self.buf.find(b"$")
            end = self.buf.find(b"#", start + 1) if start >= 0 else -1
            if end >= 0 and len(self.buf) >= end + 3:
                break
            self.buf += self.sock.recv(65536)
        reply = self.buf[start + 1:end]
        self.buf = self.buf[end + 3:]
        self.sock.sendall(b"+")
        return reply

    def close(self):
        self.sock.sendall(b"$D#44")
        self.sock.close()


def kiv_session(args, port, commands, traced=False):
    script = os.path.join(args.work, "bench.kiv")
    with open(script, "w") as f:
        f.write("target remote 127.0.0.1:%d\n%sdetach\n" % (port, commands))
    cmd = ([args.emulator] if args.emulator else []) + [args.kiv, "-batch", "-nx", "-x", script,
                                                        args.program]
    start = time.perf_counter()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0 or (proc.stderr and not traced):
        sys.exit("kiv failed: %s" % proc.stderr)
    return elapsed, proc


def best_of(n, f):
    return min(f() for _ in range(n))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kiv", required=True)
    p.add_argument("--qemu", required=True)
    p.add_argument("--program", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--runs", type=int, default=3)
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    block = symbol_address(args.program, "remote_block")
    dump = os.path.join(args.work, "kiv-block.bin")

    def run_kiv(commands, traced=False):
        proc, port = start_stub(args.qemu, args.program)
        try:
            return kiv_session(args, port, commands, traced)
        finally:
            proc.kill()
            proc.wait()

    dump_cmd = "dump binary memory %s 0x%x 0x%x\n" % (dump, block, block + SIZE)
    with_dump = best_of(args.runs, lambda: run_kiv(dump_cmd * REPEAT)[0])
    without = best_of(args.runs, lambda: run_kiv("")[0])
    kiv_time = max(with_dump - without, 1e-6) / REPEAT

    # The packet size kiv used, from a traced run.
    _, traced = run_kiv("set debug remote 1\n" + dump_cmd + "set debug remote 0\n", True)
    sizes = [int(n, 16) for a, n in re.findall(r"Sending packet: \$m([0-9a-f]+),([0-9a-f]+)#",
                                               traced.stderr)
             if block <= int(a, 16) < block + SIZE]
    packets = len(sizes)
    chunk = max(sizes)

    def run_client():
        proc, port = start_stub(args.qemu, args.program)
        try:
            client = Client(port)
            start = time.perf_counter()
            for _ in range(REPEAT):
                data = bytearray()
                for at in range(0, SIZE, chunk):
                    n = min(chunk, SIZE - at)
                    data += bytes.fromhex(client.request(b"m%x,%x" % (block + at, n)).decode())
            elapsed = (time.perf_counter() - start) / REPEAT
            client.close()
            return elapsed, bytes(data)
        finally:
            proc.kill()
            proc.wait()

    runs = [run_client() for _ in range(args.runs)]
    client_time = min(r[0] for r in runs)
    with open(dump, "rb") as f:
        if f.read() != runs[0][1]:
            sys.exit("kiv and the client read different bytes")
    print("1 MiB from qemu-i386's stub in packets of up to %d bytes: kiv %d packets, "
          "client %d" % (chunk, packets, (SIZE + chunk - 1) // chunk))
    print("kiv dump binary memory: %.3f s (a session of %d dumps %.3f s, less %.3f s without "
          "them, per dump)" % (kiv_time, REPEAT, with_dump, without))
    print("python client:          %.3f s" % client_time)
    print("ratio (client / kiv):   %.0f%%" % (100 * client_time / kiv_time))


if __name__ == "__main__":
    main()
