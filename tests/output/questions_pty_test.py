#!/usr/bin/env python3
"""Questions on a real terminal: an answer other than y or n asks again,
any answer starting with y or Y is yes, and an interrupt while kiv waits
for the answer quits the command instead of answering.

usage: questions_pty_test.py KIV [EMULATOR]
"""

import re
import sys

from kivsession import PROMPT, Session, fail, kiv_argv

QUESTION = "Reinitialize source path to empty? (y or n) "


def main():
    s = Session(kiv_argv(sys.argv))
    try:
        s.expect(re.escape(PROMPT), "the first prompt")
        s.run("directory /nonexistent-src")

        s.command("directory")
        s.expect(re.escape(QUESTION), "the question")
        s.send("maybe\r")
        again = s.expect(re.escape(QUESTION), "the question asked again")
        if "Please answer y or n." not in again:
            fail("expected the reminder, got %r" % again)

        # An interrupt is not an answer: the path must stay as it was.
        s.send("\x03")
        rest = s.expect(re.escape(PROMPT), "the prompt after ^C")
        if "Quit" not in rest:
            fail("expected Quit after ^C at the question, got %r" % rest)
        shown = s.run("show directories")
        if "/nonexistent-src" not in shown:
            fail("^C answered the question: %r" % shown)

        s.command("directory")
        s.expect(re.escape(QUESTION), "the question once more")
        s.send("Yes\r")
        shown = s.expect(re.escape(PROMPT), "the prompt after yes")
        if "/nonexistent-src" in shown:
            fail("yes did not reinitialise the path: %r" % shown)
    finally:
        s.close()
    print("PASS")


if __name__ == "__main__":
    main()
