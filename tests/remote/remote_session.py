"""Helpers of the remote-target transcripts: a qemu-i386 stub serving the
fixture on a free loopback port, and the fake stub on a pipe or a pty."""

import os
import re
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import kivtest  # noqa: E402,F401

FIXTURE = os.environ.get("REMOTE_FIXTURE", "")
QEMU = os.environ.get("REMOTE_QEMU", "qemu-i386")
READELF = os.environ.get("REMOTE_READELF", "llvm-readelf")
FAKE_STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_stub.py")

# What the fake stub answers to the requests of a connection (thread 0x2a,
# stopped by a trap, every register zero), for scripts to append to their
# own rules.
CONNECT_RULES = [
    {"match": "Hc", "reply": "OK"},
    {"match": "Hg", "reply": "OK"},
    {"match": "qC", "exact": True, "reply": "QC2a"},
    {"match": "qOffsets", "reply": "Text=0;Data=0;Bss=0"},
    {"match": "?", "exact": True, "reply": "T05thread:2a;"},
    {"match": "g", "exact": True, "reply": "00" * 64},
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class QemuStub:
    """qemu-i386 -g PORT PROGRAM, stopped at the program's first
    instruction until a debugger connects; killed when the case ends."""

    def __init__(self, case, program=None):
        self.program = program or FIXTURE
        for _ in range(5):
            self.port = free_port()
            self.proc = subprocess.Popen([QEMU, "-g", str(self.port), self.program],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         start_new_session=True)
            if self._listening():
                break
            self.stop()
        else:
            case.fail("qemu-i386 did not start listening")
        case.addCleanup(self.stop)

    def _listening(self):
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.proc.poll() is not None:
                return False
            if self._port_listens():
                return True
            time.sleep(0.05)
        return False

    def _port_listens(self):
        # Probing with a connection would count as the debugger's; the
        # kernel's socket table says whether qemu listens.
        with open("/proc/net/tcp") as f:
            for line in list(f)[1:]:
                fields = line.split()
                if fields[1].endswith(":%04X" % self.port) and fields[3] == "0A":
                    return True
        return False

    def wait(self, timeout=30):
        return self.proc.wait(timeout)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def entry_point(program):
    out = subprocess.run([READELF, "-h", program], capture_output=True, text=True,
                         check=True).stdout
    return int(re.search(r"Entry point address:\s+0x([0-9a-f]+)", out).group(1), 16)


def loaded_sections(program):
    """(name, address, file offset, size) of the sections with contents
    that are loaded."""
    out = subprocess.run([READELF, "-S", "-W", program], capture_output=True, text=True,
                         check=True).stdout
    sections = []
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+"
                     r"([0-9a-f]+)\s+\S+\s+(\S*)", line)
        if not m:
            continue
        name, kind, addr, off, size, flags = m.groups()
        if "A" in flags and kind != "NOBITS" and int(size, 16) > 0:
            sections.append((name, int(addr, 16), int(off, 16), int(size, 16)))
    return sections


def crc32_mpeg2(data, crc=0xFFFFFFFF):
    """The section checksum, bit by bit."""
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def raw_registers(text):
    """{name: value} from the lines of "maint print raw-registers"."""
    regs = {}
    for line in text.splitlines():
        m = re.match(r"\s*(\w+)\s+\d+\s+\d+\s+\d+\s+\d+\s+\S+\s+0x([0-9a-f]+)\s*$", line)
        if m:
            regs[m.group(1)] = int(m.group(2), 16)
    return regs
