"""kiv on a pseudo-terminal, for the tests of paging and questions."""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

PROMPT = "(kiv) "
PAUSE = "---Type <return> to continue, or q <return> to quit---"
TIMEOUT = 20.0


def take_terminal():
    """In the child: a new session whose controlling terminal is the pty,
    so that ^C typed on it interrupts kiv."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Session:
    """kiv on the slave side of a pty of ROWS x COLS."""

    def __init__(self, argv, rows=24, cols=80):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))
        self.home = tempfile.TemporaryDirectory()
        env = dict(os.environ, TERM="xterm", HOME=self.home.name,
                   LINES=str(rows), COLUMNS=str(cols))
        env.pop("HALVA", None)
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave,
                                     stderr=slave, env=env,
                                     cwd=self.home.name,
                                     preexec_fn=take_terminal)
        os.close(slave)
        self.buf = ""

    def expect(self, pattern, what):
        """Reads until PATTERN (a regex) appears; returns the text before
        it and consumes through the match."""
        deadline = time.monotonic() + TIMEOUT
        rx = re.compile(pattern)
        while True:
            m = rx.search(self.buf)
            if m:
                before = self.buf[:m.start()]
                self.buf = self.buf[m.end():]
                return before
            left = deadline - time.monotonic()
            if left <= 0:
                fail("timed out waiting for %s; output so far:\n%r"
                     % (what, self.buf))
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                if not data:
                    fail("kiv ended while waiting for %s; output:\n%r"
                         % (what, self.buf))
                self.buf += data.decode("latin-1")

    def send(self, text):
        os.write(self.master, text.encode())

    def command(self, text):
        self.send(text + "\r")

    def run(self, text):
        """Runs one command to its next prompt; returns its output."""
        self.command(text)
        return self.expect(re.escape(PROMPT), "the prompt after " + text)

    def close(self):
        try:
            self.command("quit")
            self.proc.wait(timeout=10)
        except Exception:
            pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        os.close(self.master)
        self.home.cleanup()


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]")


def screen_lines(text):
    """The lines of TEXT without the terminal's control sequences."""
    return ESCAPE.sub("", text).replace("\r", "").split("\n")


def kiv_argv(args):
    """The command that starts kiv from this script's arguments KIV
    [EMULATOR]: quiet, without init files."""
    emulator = args[2] if len(args) > 2 and args[2] else None
    return ([emulator] if emulator else []) + [args[1], "-nx", "-q"]
