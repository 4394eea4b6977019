#!/usr/bin/env python3
"""Paging on a real terminal: kiv runs on a pseudo-terminal, the pager
pauses after a page with its prompt, return shows the next page, "q" or
an interrupt abandons the command, and long lines count as the screen
lines they fill.

usage: paging_pty_test.py KIV [EMULATOR]
"""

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


def main():
    kiv = sys.argv[1]
    emulator = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    argv = ([emulator] if emulator else []) + [kiv, "-nx", "-q"]

    s = Session(argv, rows=24, cols=80)
    try:
        s.expect(re.escape(PROMPT), "the first prompt")

        # A page of 6 lines holds 5 lines of output before the pause.
        s.command("set height 6")
        s.expect(re.escape(PROMPT), "prompt after set height")
        s.command("help all")
        first_page = s.expect(re.escape(PAUSE), "the first page pause")
        lines = screen_lines(first_page)
        # The echoed command line, five lines of output, and the empty
        # start of the line that holds the pause prompt.
        if len(lines) != 7 or lines[-1] != "" or "help all" not in lines[0]:
            fail("expected 5 lines before the pause, got:\n%r" % lines)

        # Return shows the next page and pauses again.
        s.send("\r")
        second_page = s.expect(re.escape(PAUSE), "the second page pause")
        if len([l for l in screen_lines(second_page) if l.strip()]) < 5:
            fail("the second page was short:\n%r" % second_page)

        # "  q" quits the command and returns to the prompt.
        s.send("  q\r")
        rest = s.expect(re.escape(PROMPT), "the prompt after q")
        if "Quit" not in rest:
            fail("expected Quit after answering q, got %r" % rest)

        # An interrupt while the pager waits quits the command at once.
        s.command("help all")
        s.expect(re.escape(PAUSE), "the pause before the interrupt")
        s.send("\x03")
        rest = s.expect(re.escape(PROMPT), "the prompt after ^C")
        if "Quit" not in rest:
            fail("expected Quit after ^C at the pause, got %r" % rest)

        # Long lines count as the screen lines they fill: with a width of
        # 60, one echo of 320 characters passes 5 lines and pauses inside.
        # (The width stays above the pause prompt's length, which the line
        # editor would otherwise break across screen lines.)
        s.command("set width 60")
        s.expect(re.escape(PROMPT), "prompt after set width")
        s.command("echo " + "x" * 320 + "\\n")
        s.expect(re.escape(PAUSE), "a pause inside one long line")
        s.send("\r")
        s.expect(re.escape(PROMPT), "the prompt after the long line")

        # A height of 1 still shows one line per page (it must not pause
        # before every character).
        s.command("set width 80")
        s.expect(re.escape(PROMPT), "prompt after set width 80")
        s.command("set height 1")
        s.expect(re.escape(PROMPT), "prompt after set height 1")
        s.command("echo one\\ntwo\\nthree\\n")
        page = s.expect(re.escape(PAUSE), "the pause after one line")
        if "one" not in page:
            fail("expected the first line before the pause, got %r" % page)
        s.send("\r")
        page = s.expect(re.escape(PAUSE), "the pause after the second line")
        if "two" not in page or "three" in page:
            fail("expected only the second line, got %r" % page)
        s.send("q\r")
        s.expect(re.escape(PROMPT), "the prompt after quitting the echo")
        s.command("set height 24")
        s.expect(re.escape(PROMPT), "prompt after set height 24")

        # With paging off nothing pauses.
        s.command("set pagination off")
        s.expect(re.escape(PROMPT), "prompt after set pagination")
        s.command("help all")
        out = s.expect(re.escape(PROMPT), "help all without paging")
        if PAUSE in out:
            fail("paused with pagination off")
    finally:
        s.close()
    print("PASS")


if __name__ == "__main__":
    main()
