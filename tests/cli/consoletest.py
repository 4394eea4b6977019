"""Helpers of the console tests: the shared end-to-end harness, plus a
session that feeds lines on the standard input (so definitions show their
">" prompts) and returns standard output and error merged in the order
they were written."""

import os
import resource
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))

import kivtest  # noqa: E402
from kivtest import KivTestCase, main  # noqa: E402,F401


class ConsoleCase(KivTestCase):
    def session(self, lines, env=None, args=("-q", "-nx"), stack=None):
        """Types LINES with an empty prompt and no line wrapping; returns
        everything kiv printed on both streams.  STACK: the size limit of
        kiv's stack in bytes, when not the one inherited."""
        cmd = kivtest.EMULATOR + [kivtest.KIV] + list(args)

        def limit_stack():
            hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
            resource.setrlimit(resource.RLIMIT_STACK, (stack, hard))

        proc = subprocess.run(cmd, input="set prompt\nset width 0\n" + lines,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True,
                              cwd=self.work, env=self.env(env), timeout=60,
                              preexec_fn=limit_stack if stack else None)
        self.assertTrue(proc.stdout.startswith("(kiv) "), proc.stdout)
        return proc.stdout[len("(kiv) "):]

    def check_sessions(self, cases, env=None):
        """CASES: (lines typed, expected transcript) pairs."""
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertTranscript(self.session(lines, env=env), expected)
