"""A stub for downloads, between the debugger and qemu-i386's stub.

qemu's stub refuses writes into the program's read-only pages, so a
`load` through it fails at the first section.  LoadingProxy passes every
packet through to qemu except the memory writes ("M" and "X"), which it
keeps in its own copy of the memory and answers with "OK"; reads of bytes
it holds are answered from that copy.  `written` maps each address written
to its byte, so a test can compare what arrived with the file; `writes`
counts the write packets.  After PAUSE_AFTER writes the proxy waits PAUSE
seconds once before answering, so that a download lasts long enough for
the debugger's timed progress reports.

qemu's stub cannot start its program again either.  Given RESTART (a
function that starts a fresh qemu stub and returns its port), the proxy
answers a kill ("k") and a restart request ("R") by moving to a fresh
stub, as a stub that restarts its program does: a kill has no answer, a
restart right after a kill starts nothing more, and the next requests go
to the new program, stopped at its first instruction.  `restarts` counts
the stubs started so.
"""

import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "trace"))
from trace_agent import Link  # noqa: E402


class RawLink(Link):
    """The debugger's end: packets as sent, without run-length decoding
    (binary write data may hold a "*" that is no repeat)."""

    def read_packet(self):
        while True:
            b = self._byte()
            if b == b"\x03":
                return b"\x03"
            if b == b"$":
                break
        data = b""
        while True:
            b = self._byte()
            if b == b"#":
                break
            data += b
        self._byte()
        self._byte()
        self.sock.sendall(b"+")
        return data


def unescape_binary(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == 0x7D and i + 1 < len(data):
            out.append(data[i + 1] ^ 0x20)
            i += 2
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


class LoadingProxy:
    def __init__(self, qemu_port, pause_after=20, pause=0.6, restart=None):
        self._connect(qemu_port)
        self.restart = restart
        self.restarts = 0
        self.fresh = False
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.written = {}
        self.writes = 0
        self.errors = []
        self.pause_after = pause_after
        self.pause = pause
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _connect(self, port):
        qemu = socket.create_connection(("127.0.0.1", port))
        qemu.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.qemu = Link(qemu)

    def _restart(self):
        if not self.fresh:
            self.qemu.sock.close()
            self._connect(self.restart())
            self.restarts += 1
            self.fresh = True

    def _write(self, packet):
        head, sep, data = packet[1:].partition(b":")
        addr_text, comma, length_text = head.partition(b",")
        if not sep or not comma:
            return b"E01"
        try:
            addr, length = int(addr_text, 16), int(length_text, 16)
            data = bytes.fromhex(data.decode()) if packet[:1] == b"M" else unescape_binary(data)
        except ValueError:
            return b"E01"
        if len(data) != length:
            self.errors.append("write of %d bytes announced as %d" % (len(data), length))
            return b"E01"
        if length == 0:
            return b"OK"  # the debugger's probe for binary writes
        self.writes += 1
        if self.writes == self.pause_after:
            time.sleep(self.pause)
        for i, b in enumerate(data):
            self.written[addr + i] = b
        return b"OK"

    def _read(self, packet):
        """A read wholly inside written bytes, answered from them."""
        try:
            addr_text, length_text = packet[1:].split(b",")
            addr, length = int(addr_text, 16), int(length_text, 16)
        except ValueError:
            return None
        if length and all(addr + i in self.written for i in range(length)):
            return bytes(self.written[addr + i] for i in range(length)).hex().encode()
        return None

    def _serve(self):
        conn, _ = self.listener.accept()
        # An acknowledgement and the reply go out as two small writes.
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        debugger = RawLink(conn)
        try:
            while True:
                raw = debugger.read_packet()
                if raw == b"\x03":
                    self.qemu.sock.sendall(b"\x03")
                    continue
                reply = None
                if self.restart is not None and (raw == b"k" or raw[:1] == b"R"):
                    self._restart()
                    continue
                if raw[:1] in (b"c", b"s", b"v"):
                    self.fresh = False
                if raw[:1] in (b"M", b"X"):
                    reply = self._write(raw)
                elif raw[:1] == b"m":
                    reply = self._read(raw)
                if reply is None:
                    if raw == b"k":
                        self.qemu.sock.sendall(b"$k#6b")
                        continue
                    reply = self.qemu.exchange(raw)
                debugger.send_packet(reply)
        except (EOFError, OSError):
            pass
