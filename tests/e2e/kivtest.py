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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "support"))
from ptydriver import EXPECT_TIMEOUT, PtyProcess  # noqa: E402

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
        # A sanitizer build's settings (leak checking off, say) reach kiv.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if extra:
            env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    # Several shared fixtures are built with gcc's default -g (DWARF 5),
    # whose units kiv skips with one warning per file; cases about other
    # things see their standard error without it.  Cases about that
    # warning set KEEP_UNREAD_DWARF_WARNINGS.
    KEEP_UNREAD_DWARF_WARNINGS = False
    UNREAD_DWARF_WARNING = re.compile(
        r"(?m)(^\n)?^warning: [^\n]*: \d+ of \d+ compilation units skipped: DWARF version "
        r"\d+ is not read, only version 2 \(compile with -gdwarf-2\)\.\n")

    def run_kiv(self, args, stdin="", program=None, cwd=None, env=None,
                timeout=60):
        cmd = EMULATOR + [program or KIV] + list(args)
        proc = subprocess.run(cmd, input=stdin, capture_output=True,
                              text=True, cwd=cwd or self.work,
                              env=self.env(env), timeout=timeout)
        err = proc.stderr
        if not self.KEEP_UNREAD_DWARF_WARNINGS:
            err = self.UNREAD_DWARF_WARNING.sub("", err)
        return proc.returncode, proc.stdout, err

    def run_kiv_bounded(self, args, limit=1 << 30, timeout=60):
        """Runs kiv with its memory bounded to LIMIT bytes, for damaged
        files whose sizes claim far more than they hold: a buffer of the
        claimed size then ends in "virtual memory exhausted".  A sanitizer
        build cannot start under an address-space limit and is bounded by
        its allocator's setting; an i386 kiv under qemu-i386 has 4 GiB."""
        import resource

        def bound():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        preexec = None
        if not EMULATOR:
            probe = subprocess.run([KIV, "--version"], capture_output=True, preexec_fn=bound)
            preexec = bound if probe.returncode == 0 else None
        env = self.env({"ASAN_OPTIONS": "max_allocation_size_mb=%d:allocator_may_return_null=1:"
                                        "detect_leaks=0" % (limit >> 20)})
        proc = subprocess.run(EMULATOR + [KIV] + list(args), capture_output=True, text=True,
                              cwd=self.work, env=env, timeout=timeout, preexec_fn=preexec)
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
    """kiv (or PROGRAM) on a pseudo-terminal in the case's directory and
    environment: send lines, write keys, wait for text.  CR LF reads as
    LF.  Closed when the case ends."""

    def __init__(self, case, args, env=None, rows=24, cols=80,
                 program=None):
        cmd = EMULATOR + [program or KIV] + list(args)
        self.pty = PtyProcess(cmd, rows=rows, cols=cols, env=case.env(env),
                              cwd=case.work, crlf=True)
        case.addCleanup(self.close)

    @property
    def proc(self):
        return self.pty.proc

    def expect(self, text, timeout=None):
        """Reads until TEXT has appeared; returns everything read since the
        previous expect, up to and including TEXT."""
        return self.pty.expect(text, timeout or EXPECT_TIMEOUT)

    def send(self, line):
        """Types LINE and a return."""
        self.pty.write(line + "\r")

    def write(self, keys):
        """Types KEYS (bytes) as they are."""
        self.pty.write(keys)

    def stty(self):
        return self.pty.stty()

    def hang_up(self):
        self.pty.hang_up()

    def wait(self, timeout=20):
        return self.pty.wait(timeout)

    def close(self):
        self.pty.close()
