#!/usr/bin/env python3
"""Paging on a real terminal: kiv runs on a pseudo-terminal, the pager
pauses after a page with its prompt, return shows the next page, "q" or
an interrupt abandons the command, and long lines count as the screen
lines they fill.

usage: paging_pty_test.py KIV [EMULATOR]
"""

import re
import sys

from kivsession import PAUSE, PROMPT, Session, fail, kiv_argv, screen_lines


def main():
    s = Session(kiv_argv(sys.argv), rows=24, cols=80)
    try:
        s.expect(re.escape(PROMPT), "the first prompt")

        # A page of 6 lines holds 5 lines of output before the pause
        # (with no width limit, so that no line of help fills two).
        s.run("set width 0")
        s.run("set height 6")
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
        s.run("set width 60")
        s.command("echo " + "x" * 320 + "\\n")
        s.expect(re.escape(PAUSE), "a pause inside one long line")
        s.send("\r")
        s.expect(re.escape(PROMPT), "the prompt after the long line")

        # A height of 1 still shows one line per page (it must not pause
        # before every character).
        s.run("set width 80")
        s.run("set height 1")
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
        s.run("set height 24")

        # With paging off nothing pauses.
        s.run("set pagination off")
        out = s.run("help all")
        if PAUSE in out:
            fail("paused with pagination off")
    finally:
        s.close()
    print("PASS")


if __name__ == "__main__":
    main()
