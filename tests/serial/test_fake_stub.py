"""The fake stub's own behaviour, so that a test that uses it fails for
the debugger's faults and not for the stub's: run-length encoding that
decodes back, rule selection ("exact", "times", the default), Python
callbacks, faults on the wire and the record of events."""

import json
import os
import socket
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "remote"))

import fake_stub  # noqa: E402


def rle_decode(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == ord("*"):
            out += bytes([out[-1]]) * (data[i + 1] - 29)
            i += 2
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


class SocketTransport:
    """One end of a socket pair, as the stub's transports are."""

    def __init__(self, sock):
        self.sock = sock

    def accept(self, timeout):
        return True

    def fileno(self):
        return self.sock.fileno()

    def write(self, data):
        self.sock.sendall(data)

    def read(self):
        return self.sock.recv(4096)

    def close(self):
        self.sock.close()


class Client:
    """The debugger's side, reduced to what these checks need."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(5)
        self.pending = b""

    def byte(self):
        if not self.pending:
            self.pending = self.sock.recv(4096)
            if not self.pending:
                raise EOFError
        c, self.pending = self.pending[:1], self.pending[1:]
        return c

    def frame(self):
        """The next frame: (payload as sent, checksum text)."""
        while self.byte() != b"$":
            pass
        payload = b""
        while True:
            c = self.byte()
            if c == b"#":
                return payload, self.byte() + self.byte()
            payload += c

    def request(self, payload, ack=True):
        self.sock.sendall(fake_stub.frame(payload.encode()))
        assert self.byte() == b"+"
        reply, cs = self.frame()
        if ack:
            self.sock.sendall(b"+")
        return reply, cs


class FakeStubTest(unittest.TestCase):
    def serve(self, script, handler=None):
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        record = tempfile.NamedTemporaryFile("w+", delete=False)
        self.addCleanup(os.unlink, record.name)
        stub = fake_stub.FakeStub(script, handler=handler, record=record,
                                  timeout=5)
        thread = threading.Thread(target=stub.serve,
                                  args=(SocketTransport(theirs),))
        thread.start()
        self.addCleanup(thread.join)
        self.record = record
        self.thread = thread
        return Client(ours)

    def events(self):
        # Callers close their end first; the record is complete only once
        # the stub has seen the end of the connection and stopped serving.
        self.thread.join(timeout=10)
        self.record.flush()
        with open(self.record.name) as f:
            return [json.loads(line) for line in f]

    def test_rle_decodes_back_and_avoids_framing_bytes(self):
        for payload in [b"", b"a", b"aaaa", b"0" * 8, b"0" * 9, b"x" * 200,
                        b"abbbbbbbc", b"0" * 4 + b"1" * 7 + b"2" * 40]:
            encoded = fake_stub.rle_encode(payload)
            self.assertEqual(rle_decode(encoded), payload, payload)
            for i, c in enumerate(encoded):
                if c == ord("*"):
                    self.assertNotIn(chr(encoded[i + 1]), "#$+-")

    def test_frame_checksum(self):
        self.assertEqual(fake_stub.frame(b"OK"), b"$OK#9a")
        self.assertEqual(fake_stub.frame(b""), b"$#00")
        self.assertEqual(fake_stub.frame(b"OK", bad_sum=True), b"$OK#9b")

    def test_rules_times_exact_default_and_handler(self):
        client = self.serve(
            {"rules": [{"match": "m", "reply": "first", "times": 1},
                       {"match": "m", "reply": "later"},
                       {"match": "g", "exact": True, "reply": "regs"}],
             "default": "E99"},
            handler=lambda p: "called" if p == "qCall" else None)
        cases = [("m1,1", b"first"), ("m1,1", b"later"), ("g", b"regs"),
                 ("gx", b"E99"), ("qCall", b"called"), ("qOther", b"E99")]
        for request, reply in cases:
            self.assertEqual(client.request(request)[0], reply, request)
        client.sock.close()
        packets = [e["payload"] for e in self.events()
                   if e["event"] == "packet"]
        self.assertEqual(packets, [r for r, _ in cases])

    def test_faults_on_the_wire(self):
        client = self.serve({"rules": [
            {"match": "bad", "reply": "ab", "fault": "badsum"},
            {"match": "raw", "fault": "raw", "bytes": "$x#00"},
            {"match": "big", "fault": "oversize", "size": 10},
            {"match": "rle", "reply": "0000000", "fault": "rle"}]})
        payload, cs = client.request("bad", ack=False)
        self.assertNotEqual(int(cs, 16), sum(payload) & 0xFF)
        client.sock.sendall(b"-")
        payload, cs = client.frame()
        self.assertEqual((payload, int(cs, 16)), (b"ab", sum(b"ab") & 0xFF))
        client.sock.sendall(b"+")
        self.assertEqual(client.request("raw", ack=False), (b"x", b"00"))
        self.assertEqual(client.request("big")[0], b"x" * 10)
        self.assertEqual(rle_decode(client.request("rle")[0]), b"0000000")
        client.sock.sendall(b"\x03")
        self.assertEqual(client.frame()[0], b"S05")
        client.sock.close()
        kinds = [e["event"] for e in self.events()]
        self.assertIn("nak", kinds)
        self.assertIn("interrupt", kinds)
        self.assertEqual(kinds[-1], "eof")

    def serve_tcp(self, script):
        """The stub on its TCP transport, and a client connected to it."""
        transport = fake_stub.TcpTransport(0)
        stub = fake_stub.FakeStub(script, timeout=5)
        thread = threading.Thread(target=stub.serve, args=(transport,))
        thread.start()
        self.addCleanup(thread.join)
        sock = socket.create_connection(("127.0.0.1", transport.port), timeout=5)
        self.addCleanup(sock.close)
        return Client(sock)

    def test_resets_reach_the_peer(self):
        # Each way of resetting: what the peer can still read first, and
        # that the connection then fails with a reset rather than ending.
        cases = [
            ("fault reset", {"rules": [{"match": "m", "fault": "reset"}]}, ["g"], b""),
            ("reset after 2", {"reset_after": 2}, ["g"], b""),
            ("after the reply", {"rules": [{"match": "m", "reply": "2a",
                                            "fault": "reset_after_reply"}]}, [],
             b"+" + fake_stub.frame(b"2a")),
        ]
        for title, script, before, readable in cases:
            with self.subTest(title):
                client = self.serve_tcp(script)
                for request in before:
                    client.request(request)
                client.sock.sendall(fake_stub.frame(b"m1000,4"))
                got = b""
                with self.assertRaises(ConnectionResetError):
                    while True:
                        data = client.sock.recv(4096)
                        if not data:
                            break
                        got += data
                self.assertEqual(got, readable)


if __name__ == "__main__":
    unittest.main(verbosity=2)
