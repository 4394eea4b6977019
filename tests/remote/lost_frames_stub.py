#!/usr/bin/env python3
"""A fake stub (on standard input and output) serving a program stopped
some calls deep, which goes away at one chosen request.

    lost_frames_stub.py CONFIG.json

CONFIG (JSON):

    {"sections": [[address, file offset, size], ...],   loaded contents,
     "program": PATH,                                  read from PATH
     "stack": {"ADDRESS": "HEX BYTES", ...},           the stack's words
     "registers": {"at_connect": [16 words], "at_stop": [16 words]},
     "close_at": {"memory": ADDRESS}    a memory read that covers ADDRESS,
              or {"packet": "g", "count": N}   the Nth such request,
     "record": PATH}                    every request, one line each

The registers are those of the "g" block (eax ecx edx ebx esp ebp esi
edi eip eflags cs ss ds es fs gs); the stop that ends a "c" moves the
program to "at_stop", whose pc is the address of the breakpoint planted
with "Z0" when there is one.  The stub goes away by closing the
connection without answering, as a stub that crashed does."""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_stub  # noqa: E402
import remote_session  # noqa: E402

class Program:
    def __init__(self, config):
        self.config = config
        with open(config["program"], "rb") as f:
            image = f.read()
        self.memory = {}
        for address, offset, size in config["sections"]:
            self.memory[address] = image[offset:offset + size]
        for address, text in config["stack"].items():
            self.memory[int(address)] = bytes.fromhex(text)
        self.registers = list(config["registers"]["at_connect"])
        self.breakpoint = None
        self.seen = {}
        self.record = open(config["record"], "a") if config.get("record") else None

    def byte(self, address):
        for start, data in self.memory.items():
            if start <= address < start + len(data):
                return data[address - start]
        return None

    def read(self, address, length):
        data = [self.byte(address + i) for i in range(length)]
        if not data or data[0] is None:
            return "E14"
        # A read that runs off what is mapped gets what lies before.
        if None in data:
            data = data[:data.index(None)]
        return bytes(data).hex()

    def closes(self, payload):
        close = self.config["close_at"]
        if "memory" in close and payload.startswith("m"):
            address, length = (int(x, 16) for x in payload[1:].split(","))
            return address <= close["memory"] < address + length
        if "packet" in close and payload == close["packet"]:
            self.seen[payload] = self.seen.get(payload, 0) + 1
            return self.seen[payload] == close.get("count", 1)
        return False

    def answer(self, payload):
        if self.record is not None:
            self.record.write(payload + "\n")
            self.record.flush()
        if self.closes(payload):
            raise fake_stub.Closed()
        if payload == "g":
            return struct.pack("<16I", *self.registers).hex()
        if payload.startswith("m"):
            address, length = (int(x, 16) for x in payload[1:].split(","))
            return self.read(address, length)
        if payload.startswith("Z0,"):
            self.breakpoint = int(payload.split(",")[1], 16)
            return "OK"
        if payload.startswith("z0,"):
            return "OK"
        if payload == "c":
            self.registers = list(self.config["registers"]["at_stop"])
            if self.breakpoint is not None:
                self.registers[8] = self.breakpoint
            return "T05thread:2a;"
        return None


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    program = Program(config)
    stub = fake_stub.FakeStub({"rules": remote_session.CONNECT_RULES}, handler=program.answer,
                              timeout=60)
    stub.serve(fake_stub.StdioTransport())
    return 0


if __name__ == "__main__":
    sys.exit(main())
