"""Shared helpers of the end-to-end tests: run kiv in a private directory
with a private home, and compare its output with an expected transcript.

In a transcript, <<REGEX>> stands for text that moves between runs (paths,
the host triplet); everything else must match exactly.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

KIV = None
KIVTUI = None
EMULATOR = []


def main():
    global KIV, KIVTUI, EMULATOR
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--kivtui", required=True)
    parser.add_argument("--emulator", default="")
    args, rest = parser.parse_known_args()
    KIV = os.path.abspath(args.kiv)
    KIVTUI = os.path.abspath(args.kivtui)
    EMULATOR = [args.emulator] if args.emulator else []
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def transcript_regex(expected):
    parts = re.split(r"<<(.*?)>>", expected, flags=re.S)
    pattern = ""
    for i, part in enumerate(parts):
        pattern += part if i % 2 else re.escape(part)
    return pattern


class KivTestCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kiv-e2e-")
        self.dir = os.path.realpath(self._tmp.name)
        self.home = os.path.join(self.dir, "home")
        self.work = os.path.join(self.dir, "work")
        os.mkdir(self.home)
        os.mkdir(self.work)

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, text, mode=0o644, where=None):
        path = os.path.join(where or self.work, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def env(self, extra=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "TERM": "dumb",
            "LANG": "C",
        }
        if extra:
            env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def run_kiv(self, args, stdin="", program=None, cwd=None, env=None,
                timeout=60):
        cmd = EMULATOR + [program or KIV] + list(args)
        proc = subprocess.run(cmd, input=stdin, capture_output=True,
                              text=True, cwd=cwd or self.work,
                              env=self.env(env), timeout=timeout)
        return proc.returncode, proc.stdout, proc.stderr

    def assertTranscript(self, actual, expected, msg=None):
        if re.fullmatch(transcript_regex(expected), actual, flags=re.S):
            return
        self.assertEqual(actual, expected, msg)

    def batch(self, commands, args=(), **kw):
        """Runs COMMANDS as a command file with -batch -nx -x."""
        path = self.write("cmds.kiv", commands)
        return self.run_kiv(["-batch", "-nx", "-x", path] + list(args), **kw)


class Terminal:
    """kiv on a pseudo-terminal: send lines, wait for text."""

    def __init__(self, case, args, env=None, rows=24, cols=80,
                 program=None):
        import fcntl
        import pty
        import struct
        import termios
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))
        cmd = EMULATOR + [program or KIV] + list(args)
        def controlling_terminal():
            # A session of its own, with the pty as its terminal, so that
            # control characters typed there raise signals.
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(cmd, stdin=slave, stdout=slave,
                                     stderr=slave, cwd=case.work,
                                     env=case.env(env), close_fds=True,
                                     preexec_fn=controlling_terminal)
        os.close(slave)
        self.output = ""
        case.addCleanup(self.close)

    def expect(self, text, timeout=20):
        """Reads until TEXT has appeared; returns everything read since the
        previous expect, up to and including TEXT."""
        import select
        import time
        deadline = time.monotonic() + timeout
        while text not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r"
                                     % (text, self.output))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                if not data:
                    raise AssertionError("kiv ended while waiting for %r; "
                                         "got %r" % (text, self.output))
                self.output += data.decode("latin-1").replace("\r\n", "\n")
        end = self.output.index(text) + len(text)
        seen, self.output = self.output[:end], self.output[end:]
        return seen

    def send(self, line):
        os.write(self.master, (line + "\r").encode())

    def wait(self, timeout=20):
        return self.proc.wait(timeout=timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        try:
            os.close(self.master)
        except OSError:
            pass
