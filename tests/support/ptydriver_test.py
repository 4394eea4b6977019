#!/usr/bin/env python3
"""The pty driver itself: what a test waits for, how it fails, the size
the program sees, the screen model, and that closing leaves no process of
the program's group behind."""

import os
import re
import signal
import time
import unittest

from ptydriver import PtyError, PtyProcess


def shell(script, **kw):
    return PtyProcess(["/bin/sh", "-c", script], **kw)


class Expect(unittest.TestCase):
    def start(self, script, **kw):
        p = shell(script, **kw)
        self.addCleanup(p.close)
        return p

    def test_consumes_through_the_match(self):
        p = self.start("printf 'one two three'; sleep 5")
        self.assertEqual(p.expect("two"), "one two")
        self.assertEqual(p.before, "one ")
        self.assertEqual(p.expect(re.compile(r"t\w+")), " three")

    def test_crlf_split_between_reads_reads_as_lf(self):
        p = self.start(r"stty -onlcr; printf 'a\r'; sleep 0.3; printf '\nb\n'; sleep 5", crlf=True)
        self.assertEqual(p.expect("b\n"), "a\nb\n")

    def test_timeout_and_end_of_output_fail_with_the_output(self):
        p = self.start("printf 'partial'; sleep 5")
        with self.assertRaisesRegex(PtyError, "(?s)timed out waiting for 'never'.*partial"):
            p.expect("never", timeout=0.5)
        q = self.start("printf 'last words'")
        with self.assertRaisesRegex(PtyError, "(?s)ended while waiting for.*last words"):
            q.expect("never", timeout=10)
        self.assertEqual(q.wait(), 0)


class Terminal(unittest.TestCase):
    def test_size_terminal_type_and_controlling_terminal(self):
        p = shell("echo \"$TERM $(stty size)\"; sleep 5", rows=7, cols=33,
                  term="vt100")
        self.addCleanup(p.close)
        p.expect("vt100 7 33")
        # The pty is the controlling terminal: ^C typed there interrupts.
        p.write("\x03")
        self.assertEqual(p.wait(), -signal.SIGINT)

    def test_screen_model(self):
        p = shell(r"printf 'abcdef\b\bX\r\nsecond\033[1;2Hz'; sleep 5", rows=3, cols=4)
        self.addCleanup(p.close)
        p.wait_for("z")
        p.read(0.2)
        # Six characters wrap at four columns, BS goes back on the new
        # line, the third line scrolls the first away, and the cursor
        # position sequence writes into the top line.
        self.assertEqual(p.screen.text(), "Xz\nseco\nnd")
        self.assertEqual(p.screen.unknown, [])


class Close(unittest.TestCase):
    def test_close_ends_the_whole_process_group(self):
        p = shell("sleep 100 & echo child=$!; wait")
        seen = p.expect(re.compile(r"child=\d+"))
        child = int(seen.split("child=")[1])
        os.kill(child, 0)  # running
        p.close()
        p.close()  # a second close does nothing
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.kill(child, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            self.fail("the program's child %d outlived close()" % child)
        self.assertEqual(p.exitstatus, -signal.SIGKILL)


if __name__ == "__main__":
    unittest.main(verbosity=2)
