#!/usr/bin/env python3
"""A remote stub whose program does its file I/O through the debugger:
when the debugger resumes it, it sends the F requests of its script one
by one, serves the memory reads and writes the debugger makes to answer
each, records the reply, and finally reports that the program exited.

    fileio_stub.py --script FILE --record FILE (--stdio | --tcp PORT)

Script (JSON): {"memory": {"HEXADDR": "HEXBYTES", ...},
                "requests": ["Fopen,1000/9,201,1a4", ...],
                "exit": 0}
Record (JSON lines): {"request": R, "reply": F} per request, then
{"memory": {"HEXADDR": "HEXBYTE", ...}} with every byte the debugger
wrote, and {"packets": [...]} with every packet received.
"""

import argparse
import json
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "trace"))
from trace_agent import Link  # noqa: E402


class StdioSocket:
    def sendall(self, data):
        os.write(1, data)

    def recv(self, n):
        return os.read(0, n)


def serve(link, script, record):
    memory = {int(a, 16) + i: b
              for a, data in script.get("memory", {}).items()
              for i, b in enumerate(bytes.fromhex(data))}
    written = {}
    packets = []
    results = []

    def answer(p):
        """The reply to a packet that is not part of a request's flow."""
        if p == "?":
            return "S05"
        if p == "g":
            return "00" * 64
        if p.startswith("H"):
            return "OK"
        if p.startswith("m"):
            addr, length = (int(x, 16) for x in p[1:].split(","))
            if all(addr + i in memory for i in range(length)):
                return bytes(memory[addr + i] for i in range(length)).hex()
            return "E01"
        if p.startswith("M"):
            where, data = p[1:].split(":")
            addr = int(where.split(",")[0], 16)
            for i, b in enumerate(bytes.fromhex(data)):
                memory[addr + i] = b
                written[addr + i] = b
            return "OK"
        return ""

    try:
        while True:
            p = link.read_packet().decode("latin-1")
            packets.append(p)
            if p in ("c", "s") or p.startswith(("vCont;c", "vCont;s")):
                break
            if p == "k":
                return
            link.send_packet(answer(p).encode())
        for request in script["requests"]:
            link.send_packet(request.encode("latin-1"))
            while True:
                p = link.read_packet().decode("latin-1")
                packets.append(p)
                if p.startswith("F"):
                    results.append({"request": request, "reply": p})
                    break
                link.send_packet(answer(p).encode())
        link.send_packet(b"W%02x" % script.get("exit", 0))
        while True:
            p = link.read_packet().decode("latin-1")
            packets.append(p)
            if p == "k":
                break
            link.send_packet(answer(p).encode())
    except (EOFError, OSError):
        pass
    finally:
        with open(record, "w") as f:
            for r in results:
                f.write(json.dumps(r) + "\n")
            f.write(json.dumps({"memory": {"%x" % a: "%02x" % b
                                           for a, b in sorted(written.items())}}) + "\n")
            f.write(json.dumps({"packets": packets}) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--stdio", action="store_true")
    parser.add_argument("--tcp", type=int)
    args = parser.parse_args()
    with open(args.script) as f:
        script = json.load(f)
    if args.stdio:
        serve(Link(StdioSocket()), script, args.record)
        return
    listener = socket.socket()
    listener.bind(("127.0.0.1", args.tcp or 0))
    listener.listen(1)
    print("port %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(60)
    conn, _ = listener.accept()
    serve(Link(conn), script, args.record)


if __name__ == "__main__":
    main()
