#!/usr/bin/env python3
"""kivserver given a program it cannot serve: a program of another
architecture (run directly or as a script's interpreter) is refused before it
runs, and a program whose exec fails ends the server with an error.  In
every case the server exits with status 1 instead of listening for a
debugger (or corrupting its heap on the x86-64 program's registers)."""
import argparse
import os
import shlex
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def elf64_x86_64_exit():
    """A complete x86-64 program that exits with status 0."""
    code = bytes([0x31, 0xFF,                    # xor %edi,%edi
                  0xB8, 0x3C, 0, 0, 0,           # mov $60,%eax (exit)
                  0x0F, 0x05])                   # syscall
    base = 0x400000
    size = 64 + 56 + len(code)
    ehdr = struct.pack("<4sBBBBB7xHHIQQQIHHHHHH", b"\x7fELF", 2, 1, 1, 0, 0,
                       2, 62, 1, base + 64 + 56, 64, 0, 0, 64, 56, 1, 0, 0, 0)
    phdr = struct.pack("<IIQQQQQQ", 1, 5, 0, base, base, size, size, 0x1000)
    return ehdr + phdr + code


def elf32_i386_without_segments():
    """An i386 ELF header without program headers: no kernel executes it."""
    return struct.pack("<4sBBBBB7xHHIIIIIHHHHHH", b"\x7fELF", 1, 1, 1, 0, 0,
                       2, 3, 1, 0x08048000, 0, 0, 0, 52, 32, 0, 40, 0, 0)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class StartFailures(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="acc_srv_")
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data, mode=0o755):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def serve(self, *args):
        cmd = shlex.split(ARGS.emulator) + [ARGS.kivserver, ":%d" % free_port()]
        try:
            p = subprocess.run(cmd + list(args), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=30)
        except subprocess.TimeoutExpired as e:
            out = (e.output or b"").decode(errors="replace")
            self.fail("kivserver still running after 30 s:\n" + out)
        return p.returncode, p.stdout.decode(errors="replace")

    def test_refused_and_unstartable_programs_end_the_server(self):
        prog64 = self.file("prog64", elf64_x86_64_exit())
        script = self.file("script", ("#!%s\n" % prog64).encode())
        noexec = self.file("noexec", elf32_i386_without_segments())
        plain = self.file("plain", elf32_i386_without_segments(), 0o644)
        missing = os.path.join(self.dir.name, "missing")
        cases = [
            (prog64, ["Cannot serve %s: it is a 64-bit program for x86-64; "
                      "kivserver serves only i386 programs" % prog64]),
            (script, ["Cannot serve %s: %s is a 64-bit program for x86-64; "
                      "kivserver serves only i386 programs" % (script, prog64)]),
            (noexec, ["Cannot exec %s: Exec format error." % noexec,
                      "Cannot start %s: it ended before its first stop" % noexec]),
            (plain, ["Cannot exec %s: Permission denied." % plain,
                     "Cannot start %s: it ended before its first stop" % plain]),
            (missing, ["Cannot exec %s: No such file or directory." % missing,
                       "Cannot start %s: it ended before its first stop" % missing]),
        ]
        for prog, expect in cases:
            with self.subTest(prog=os.path.basename(prog)):
                rc, out = self.serve(prog, "arg")
                self.assertEqual(rc, 1, out)
                for line in expect:
                    self.assertIn(line + "\n", out)
                self.assertTrue(out.endswith("Exiting\n"), out)
                self.assertNotIn("Listening on port", out)
        # The refused program never ran: it leaves no process behind.
        self.assertNotIn("Process %s created" % prog64, self.serve(prog64)[1])


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kivserver", required=True)
    ap.add_argument("--emulator", default="")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
