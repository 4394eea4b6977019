"""kiv at its prompt on a pseudo-terminal (the shared pty driver), for the
tests of paging and questions: quiet, without init files, in a private
home directory."""

import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "support"))
from ptydriver import PtyError, PtyProcess, screen_lines  # noqa: E402,F401

PROMPT = "(kiv) "
PAUSE = "---Type <return> to continue, or q <return> to quit---"
TIMEOUT = 20.0


class Session:
    """kiv on a pty of ROWS x COLS, with LINES and COLUMNS saying the same."""

    def __init__(self, argv, rows=24, cols=80):
        self.home = tempfile.mkdtemp(prefix="kiv-pty-")
        env = dict(os.environ, HOME=self.home, LINES=str(rows),
                   COLUMNS=str(cols))
        env.pop("HALVA", None)
        try:
            self.pty = PtyProcess(argv, rows=rows, cols=cols, term="xterm",
                                  env=env, cwd=self.home)
        except BaseException:
            shutil.rmtree(self.home, True)
            raise

    def expect(self, pattern, what):
        """Reads until PATTERN (a regular expression) appears; returns the
        text before it and consumes through the match."""
        try:
            self.pty.expect(re.compile(pattern), TIMEOUT, what)
        except PtyError as e:
            # A program gone wild (a bell for every read) writes megabytes.
            msg = str(e)
            fail(msg if len(msg) < 4000 else msg[:2000] + " ... " + msg[-1000:])
        return self.pty.before

    def send(self, text):
        self.pty.write(text)

    def command(self, text):
        self.send(text + "\r")

    def run(self, text):
        """Runs one command to its next prompt; returns its output."""
        self.command(text)
        return self.expect(re.escape(PROMPT), "the prompt after " + text)

    def close(self):
        """Asks kiv to quit, then cleans up whatever is left."""
        try:
            self.command("quit")
            self.pty.wait(timeout=10)
        except Exception:
            pass
        self.pty.close()
        shutil.rmtree(self.home, True)


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def kiv_argv(args):
    """The command that starts kiv from this script's arguments KIV
    [EMULATOR]: quiet, without init files."""
    emulator = args[2] if len(args) > 2 and args[2] else None
    return ([emulator] if emulator else []) + [args[1], "-nx", "-q"]
