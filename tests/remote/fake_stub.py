#!/usr/bin/env python3
"""A scriptable fake remote stub for the debugger's tests (stdlib only).

It speaks the remote protocol's wire format ("$payload#cs", "+"/"-"
acknowledgements, the 0x03 interrupt byte) over one of three transports:

    fake_stub.py --tcp PORT    listen on 127.0.0.1:PORT (0 picks a free port),
                               serve one connection; prints "port N" first
    fake_stub.py --stdio       serve on standard input/output (for "| CMD")
    fake_stub.py --pty         make a pty pair, print "pty /dev/pts/N", serve
                               on the master side

Options: --script FILE (JSON, below), --record FILE (one JSON object per
line for every event, flushed as it happens), --timeout SECONDS (give up
when nothing arrives for that long; default 30: the stub never waits for
ever).

Script (JSON object; every key optional):

    {"rules": [RULE, ...],        first matching rule answers a packet
     "default": "",               reply when no rule matches ("" = unknown)
     "nak_first": N,              answer the first N packets received with
                                  "-" instead of "+" (makes the sender retry)
     "no_ack": false,             never acknowledge (sender gives up)
     "greeting": "TEXT",          raw bytes sent right after connecting
     "on_interrupt": "S05",       reply sent when 0x03 arrives (null: none)
     "reset_after": N}            reset the connection (as the fault "reset")
                                  when the Nth packet arrives, unanswered

    RULE = {"match": "m1000,",    prefix of the received payload
            "exact": false,       the payload must equal "match"
            "reply": "01020304",  payload of the reply (null: send nothing)
            "times": N,           use the rule N times only (default: always)
            "then": [P, ...],     more packets sent, each acknowledged, after
                                  the reply (console output before a stop)
            "fault": KIND, ...}   how the reply goes wrong (default: it doesn't)

Fault kinds:
    "badsum"      the reply's checksum is wrong ("count" times, default 1;
                  a "-" from the debugger gets the next copy)
    "rle"         the reply is run-length encoded where runs allow it
    "truncate"    only "$" and the first "keep" bytes (default 3) are sent,
                  then nothing (the debugger times out mid-packet)
    "close"       as truncate, then the connection is closed
    "oversize"    the reply is "size" bytes of "x" (default 5000)
    "garbage"     "junk" (default "\\x00noise") is sent before the reply
    "raw"         "bytes" is sent exactly as written instead of a packet
    "packet_before_ack"   a whole packet "extra" (default "S05") is sent
                  before the "+" that acknowledges the request
    "no_ack"      this request is not acknowledged at all
    "delay"       the reply is sent after "seconds" (default 1) of silence
    "reset"       the request is neither acknowledged nor answered: the
                  connection is reset (over TCP the peer's next read fails
                  with ECONNRESET; other transports are closed)
    "reset_after_reply"   the reply is sent whole, then the connection is
                  reset before its acknowledgement arrives (the peer's
                  acknowledgement meets the reset, its next write EPIPE)
A reply to the wrong request is simply a rule whose "reply" answers another
packet (for instance "match": "m" with "reply": "T05").

Record events: {"event": "packet", "payload": P} for every good packet,
"bad_checksum", "interrupt", "ack", "nak", "eof", "timeout".

As a library: FakeStub(script_dict, handler=None, record=None).serve(
transport) where handler(payload) may return a reply text (or None to fall
back to the rules); transports are TcpTransport, StdioTransport and
PtyTransport.
"""

import argparse
import json
import os
import select
import socket
import struct
import sys
import time
import tty


def checksum(data):
    return sum(data) & 0xFF


def frame(payload, bad_sum=False):
    """The wire form of PAYLOAD (bytes)."""
    cs = checksum(payload)
    if bad_sum:
        cs = (cs + 1) & 0xFF
    return b"$" + payload + b"#" + b"%02x" % cs


def rle_encode(payload):
    """Run-length encodes PAYLOAD the way the protocol allows: a run of
    4 or more copies becomes the byte, '*' and 29 + repeats; counts that
    would give '#', '$', '+' or '-' are shortened."""
    out = bytearray()
    i = 0
    while i < len(payload):
        c = payload[i]
        run = 1
        while i + run < len(payload) and payload[i + run] == c and run < 98:
            run += 1
        repeats = run - 1
        while repeats >= 3 and chr(repeats + 29) in "#$+-":
            repeats -= 1
        if repeats >= 3:
            out.append(c)
            out += b"*" + bytes([repeats + 29])
            i += repeats + 1
        else:
            out.append(c)
            i += 1
    return bytes(out)


class TcpTransport:
    def __init__(self, port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.conn = None

    def announce(self):
        return "port %d" % self.port

    def accept(self, timeout):
        r, _, _ = select.select([self.listener], [], [], timeout)
        if not r:
            return False
        self.conn, _ = self.listener.accept()
        # Every write leaves at once, as a stub's packets do: a reset then
        # discards nothing that was written before it.
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return True

    def fileno(self):
        return self.conn.fileno()

    def write(self, data):
        try:
            self.conn.sendall(data)
        except OSError:
            pass

    def read(self):
        try:
            return self.conn.recv(4096)
        except OSError:
            return b""

    def reset(self):
        """Ends the connection with a reset instead of an orderly close: a
        zero linger time makes close() send RST."""
        if self.conn is not None:
            self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.conn.close()
            self.conn = None

    def close(self):
        if self.conn is not None:
            try:
                self.conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.conn.close()
            self.conn = None
        self.listener.close()


class StdioTransport:
    def announce(self):
        return None

    def accept(self, timeout):
        return True

    def fileno(self):
        return 0

    def write(self, data):
        try:
            os.write(1, data)
        except OSError:
            pass

    def read(self):
        try:
            return os.read(0, 4096)
        except OSError:
            return b""

    def close(self):
        os.close(1)
        os.close(0)


class PtyTransport:
    def __init__(self):
        self.master, self.slave = os.openpty()
        # No echo, no line editing: the line carries bytes as they are.
        tty.setraw(self.slave)
        tty.setraw(self.master)
        self.name = os.ttyname(self.slave)

    def announce(self):
        return "pty %s" % self.name

    def accept(self, timeout):
        return True

    def fileno(self):
        return self.master

    def write(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def read(self):
        try:
            return os.read(self.master, 4096)
        except OSError:
            return b""

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Closed(Exception):
    pass


def reset(transport):
    """Resets TRANSPORT's connection where it can be reset; the caller's
    close ends the others."""
    if hasattr(transport, "reset"):
        transport.reset()
    raise Closed()


class FakeStub:
    def __init__(self, script=None, handler=None, record=None, timeout=30.0):
        self.script = script or {}
        self.rules = [dict(r) for r in self.script.get("rules", [])]
        self.handler = handler
        self.record_file = record
        self.timeout = timeout
        self.naks_left = int(self.script.get("nak_first", 0))
        self.packets_left = self.script.get("reset_after")
        self.pending = bytearray()
        self.transport = None

    # Recording.
    def record(self, **event):
        if self.record_file is not None:
            self.record_file.write(json.dumps(event) + "\n")
            self.record_file.flush()

    # Reading.
    def getbyte(self):
        while not self.pending:
            r, _, _ = select.select([self.transport.fileno()], [], [], self.timeout)
            if not r:
                self.record(event="timeout")
                raise Closed()
            data = self.transport.read()
            if not data:
                self.record(event="eof")
                raise Closed()
            self.pending += data
        c = self.pending[0]
        del self.pending[0]
        return c

    def read_frame(self):
        """After '$': the payload, or None for a bad checksum."""
        payload = bytearray()
        while True:
            c = self.getbyte()
            if c == ord("#"):
                break
            payload.append(c)
        cs = bytes([self.getbyte(), self.getbyte()])
        try:
            ok = int(cs, 16) == checksum(payload)
        except ValueError:
            ok = False
        return bytes(payload) if ok else None

    def wait_ack(self, resend):
        """Waits for '+' after a reply; '-' sends RESEND() again."""
        for _ in range(8):
            c = self.getbyte()
            if c == ord("+"):
                self.record(event="ack")
                return
            if c == ord("-"):
                self.record(event="nak")
                self.transport.write(resend())
            elif c == ord("$"):
                # The debugger sent a packet instead; put it back.
                self.pending[0:0] = b"$"
                return
        return

    # Answering.
    def find_rule(self, payload):
        text = payload.decode("latin-1")
        for rule in self.rules:
            times = rule.get("times")
            if times is not None and times <= 0:
                continue
            match = rule.get("match", "")
            if (rule.get("exact") and text == match) or (not rule.get("exact") and text.startswith(match)):
                if times is not None:
                    rule["times"] = times - 1
                return rule
        return None

    def send_reply(self, rule, reply):
        fault = rule.get("fault") if rule else None
        t = self.transport
        if reply is None and fault in (None, "badsum", "rle", "garbage",
                                       "delay", "packet_before_ack"):
            return
        data = reply.encode("latin-1") if reply is not None else b""
        if fault == "raw":
            t.write(rule.get("bytes", "").encode("latin-1"))
            return
        if fault == "oversize":
            data = b"x" * int(rule.get("size", 5000))
        if fault == "rle":
            data = rle_encode(data)
        if fault in ("truncate", "close"):
            t.write((b"$" + data)[: 1 + int(rule.get("keep", 3))])
            if fault == "close":
                raise Closed()
            return
        if fault == "reset_after_reply":
            t.write(frame(data))
            reset(t)
        if fault == "delay":
            time.sleep(float(rule.get("seconds", 1)))
        if fault == "garbage":
            t.write(rule.get("junk", "\x00noise").encode("latin-1"))
        if fault == "badsum":
            bad = [int(rule.get("count", 1))]

            def resend():
                bad[0] -= 1
                return frame(data, bad_sum=bad[0] > 0)

            t.write(frame(data, bad_sum=True))
            self.wait_ack(resend)
            return
        t.write(frame(data))
        self.wait_ack(lambda: frame(data))
        for more in (rule or {}).get("then", []):
            extra = more.encode("latin-1")
            t.write(frame(extra))
            self.wait_ack(lambda: frame(extra))

    def answer(self, payload):
        rule = self.find_rule(payload)
        reply = None
        if self.handler is not None:
            reply = self.handler(payload.decode("latin-1"))
        if reply is None:
            reply = rule.get("reply") if rule is not None else self.script.get("default", "")
        return rule, reply

    def serve(self, transport):
        self.transport = transport
        if not transport.accept(self.timeout):
            self.record(event="timeout")
            return
        greeting = self.script.get("greeting")
        if greeting:
            transport.write(greeting.encode("latin-1"))
        try:
            while True:
                c = self.getbyte()
                if c == 0x03:
                    self.record(event="interrupt")
                    reply = self.script.get("on_interrupt", "S05")
                    if reply is not None:
                        transport.write(frame(reply.encode("latin-1")))
                        self.wait_ack(lambda: frame(reply.encode("latin-1")))
                    continue
                if c == ord("+"):
                    self.record(event="ack")
                    continue
                if c == ord("-"):
                    self.record(event="nak")
                    continue
                if c != ord("$"):
                    continue
                payload = self.read_frame()
                if payload is None:
                    self.record(event="bad_checksum")
                    transport.write(b"-")
                    continue
                self.record(event="packet", payload=payload.decode("latin-1"))
                if self.packets_left is not None:
                    self.packets_left -= 1
                    if self.packets_left <= 0:
                        reset(transport)
                if self.script.get("no_ack"):
                    continue
                if self.naks_left > 0:
                    self.naks_left -= 1
                    transport.write(b"-")
                    continue
                rule, reply = self.answer(payload)
                fault = rule.get("fault") if rule else None
                if fault == "no_ack":
                    continue
                if fault == "reset":
                    reset(transport)
                if fault == "packet_before_ack":
                    transport.write(frame(rule.get("extra", "S05").encode("latin-1")))
                transport.write(b"+")
                self.send_reply(rule, reply)
        except Closed:
            pass
        finally:
            transport.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="scriptable fake remote stub")
    how = parser.add_mutually_exclusive_group(required=True)
    how.add_argument("--tcp", type=int, metavar="PORT")
    how.add_argument("--stdio", action="store_true")
    how.add_argument("--pty", action="store_true")
    parser.add_argument("--script")
    parser.add_argument("--record")
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args(argv)

    script = {}
    if args.script:
        with open(args.script) as f:
            script = json.load(f)
    record = open(args.record, "a") if args.record else None

    if args.tcp is not None:
        transport = TcpTransport(args.tcp)
    elif args.pty:
        transport = PtyTransport()
    else:
        transport = StdioTransport()
    note = transport.announce()
    if note is not None:
        print(note, flush=True)
    FakeStub(script, record=record, timeout=args.timeout).serve(transport)
    if record is not None:
        record.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
