#!/usr/bin/env python3
"""The line editor's own questions on a real terminal, interrupted: the
"Display all N possibilities?" question of a completion listing and the
"--More--" pause inside the listing, asked at the page pause, at the
prompt of a command's body and at the command prompt.  An interrupt
there ends the question and the line being read, as it ends a line
being typed: "Quit", the command prompt again, and a session that still
answers.  (kiv once answered every read after the interrupt with a
newline, which the question takes for a wrong key: it rang the bell
without end.)

usage: editor_questions_pty_test.py KIV [EMULATOR]
"""

import re
import sys

from kivsession import PAUSE, PROMPT, Session, fail, kiv_argv, screen_lines

QUESTION = re.escape("Display all ") + r"\d+" + re.escape(" possibilities? (y or n)")
MORE = re.escape("--More--")
BODY_PROMPT = re.escape(">")

# Where the question is asked: the keys that lead there from the command
# prompt, and what waits for the line there.
PLACES = [
    ("the page pause", "help all\r", re.escape(PAUSE)),
    ("a command body's prompt", "define body-demo\r", BODY_PROMPT),
    ("the command prompt", "", None),
]

# Which question the interrupt meets: the keys typed after ESC ? (list
# the completions of an empty word) and the text that then shows.
QUESTIONS = [
    ("the listing question", b"", None),
    ("the --More-- pause", b"y", MORE),
]


def interrupted_question(place, keys, waits, question, answer, shown):
    s = Session(kiv_argv(sys.argv), rows=4, cols=80)
    what = "%s at %s" % (question, place)
    try:
        s.expect(re.escape(PROMPT), "the first prompt")
        if keys:
            s.send(keys)
            s.expect(waits, "%s before %s" % (place, what))
        s.send(b"\x1b?")
        s.expect(QUESTION, "the question at " + place)
        if answer:
            s.send(answer)
            s.expect(shown, what)
        bells = s.pty.screen.bells
        s.send("\x03")
        # The question may draw the line again as it ends; then the quit.
        s.expect(r"\r\nQuit\r\n" + re.escape(PROMPT), "Quit and the prompt after ^C at " + what)
        # Nothing more of the listing came first: at most the line, drawn
        # again.
        drawn = "".join(screen_lines(s.pty.before))
        for prompt in (PAUSE, PROMPT, ">"):
            drawn = drawn.replace(prompt, "")
        if drawn.strip():
            fail("^C at %s went on with the listing: %r" % (what, s.pty.before))
        # The session answers the next command at once, and the interrupt
        # rang no bells meanwhile.
        out = s.run("echo still-here\\n")
        if "still-here" not in out:
            fail("no answer after ^C at %s: %r" % (what, out))
        if s.pty.screen.bells > bells + 1:
            fail("%d bells after ^C at %s" % (s.pty.screen.bells - bells, what))
        if place == "a command body's prompt":
            # The definition was abandoned with its body.
            out = s.run("help body-demo")
            if "Undefined command" not in out:
                fail("the interrupted definition was kept: %r" % out)
    finally:
        s.close()


def main():
    for place, keys, waits in PLACES:
        for question, answer, shown in QUESTIONS:
            interrupted_question(place, keys, waits, question, answer, shown)
    print("PASS")


if __name__ == "__main__":
    main()
