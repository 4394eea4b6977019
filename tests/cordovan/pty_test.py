#!/usr/bin/env python3
"""The line editor at a real (pseudo-)terminal of a known size.

Runs the test driver on a pty and checks the screen, the bytes written
for each step, the lines returned, and that the terminal settings survive
^C, ^Z/fg and window resizes.  Usage: pty_test.py DRIVER [EMULATOR]
"""

import os
import shutil
import signal
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ptydriver import EXPECT_TIMEOUT, PtyProcess, environment  # noqa: E402

DRIVER = None
EMULATOR = None
PROMPT = "(kiv) "
ESC = "\x1b"


def program(argv, rows=24, cols=80, term="xterm", env=None, emulator=None):
    """ARGV on a pty, in the test's environment (less LINES and COLUMNS)
    with ENV added."""
    return PtyProcess(argv, rows=rows, cols=cols, term=term, env=environment(env),
                      emulator=emulator)


def ctrl(c):
    return chr(ord(c) & 0x1F)


class EditorCase(unittest.TestCase):
    def start(self, *args, rows=24, cols=80, term="xterm", env=None, prompt=PROMPT):
        home = tempfile.mkdtemp(prefix="cv_pty_home_")
        self.addCleanup(shutil.rmtree, home, True)
        full_env = {"HOME": home, "INPUTRC": os.path.join(home, "inputrc"),
                    "LANG": "C", "LC_ALL": ""}
        if env:
            full_env.update(env)
        argv = [DRIVER, "--prompt", prompt] + list(args)
        p = program(argv, rows=rows, cols=cols, term=term, env=full_env,
                    emulator=EMULATOR)
        self.addCleanup(p.close)
        self.assertTrue(p.wait_for(prompt.replace("\x01", "").replace("\x02", "")),
                        "no prompt: %r" % p.output)
        p.read(0.3)
        self.home = home
        return p

    def accept(self, p, expect_line):
        p.send("\r", settle=0.3)
        if isinstance(expect_line, str):
            expect_line = expect_line.encode()
        self.assertTrue(p.wait_for(b"got[" + expect_line + b"]"), p.since_mark())

    def assertCursor(self, p, row, col):
        self.assertEqual((p.screen.row, p.screen.col), (row, col), p.screen.text())


class Lines(EditorCase):
    KEYS = ["hello world\r",
            "abc" + ctrl("A") + "X" + ctrl("E") + "Y\r",
            "one two" + ESC + "b" + ctrl("K") + "2\r",
            ctrl("P") + ctrl("P") + "!\r",
            ctrl("R") + "XabcY" + "\r",
            "undo me" + ctrl("_") + "\r"]
    EXPECT = ["hello world", "XabcY", "one 2", "XabcY!", "XabcY!", ""]

    def run_keys(self, *args):
        p = self.start(*args)
        got = []
        for keys, want in zip(self.KEYS, self.EXPECT):
            p.send(keys, settle=0.3)
            self.assertTrue(p.wait_for("got[%s]" % want), (keys, p.since_mark()))
            got.append(want)
        p.send(ctrl("D"), settle=0.3)
        self.assertTrue(p.wait_for("got-eof"))
        return got

    def test_blocking_and_callback_return_the_same_lines(self):
        self.assertEqual(self.run_keys(), self.EXPECT)
        self.assertEqual(self.run_keys("--callback"), self.EXPECT)

    def test_callback_fed_one_byte_at_a_time(self):
        p = self.start("--callback")
        for ch in "step by step":
            p.send(ch, settle=0.02)
        p.send(ESC, settle=0.02)
        p.send("b", settle=0.02)
        p.send("X", settle=0.05)
        self.accept(p, "step by Xstep")

    def test_history_file_round_trip(self):
        p = self.start()
        hist = os.path.join(self.home, "hist")
        p.close()
        with open(hist, "w") as f:
            f.write("from file\n")
        p = self.start("--history", hist)
        p.send(ctrl("P"), settle=0.2)
        self.accept(p, "from file")
        p.send("quit\r", settle=0.5)
        p.proc.wait(timeout=10)
        with open(hist) as f:
            self.assertEqual(f.read(), "from file\nfrom file\nquit\n")

    def test_init_file_bindings_and_conditionals(self):
        home = tempfile.mkdtemp(prefix="cv_pty_rc_")
        self.addCleanup(shutil.rmtree, home, True)
        rc = os.path.join(home, "rc")
        with open(rc, "w") as f:
            f.write('$if kiv\n"\\C-xh": "hello"\n$else\n"\\C-xh": "wrong"\n$endif\n'
                    'set editing-mode halva\n"\\C-o": upcase-word\n')
        p = self.start(env={"INPUTRC": rc})
        p.send(ctrl("X") + "h" + ESC + "b" + ctrl("O"), settle=0.3)
        self.accept(p, "HELLO")

    def test_default_inputrc_in_home(self):
        home = tempfile.mkdtemp(prefix="cv_pty_home2_")
        self.addCleanup(shutil.rmtree, home, True)
        with open(os.path.join(home, ".inputrc"), "w") as f:
            f.write('"\\C-xq": "from-home"\n')
        p = program([DRIVER], env={"HOME": home, "LANG": "C"}, emulator=EMULATOR)
        self.addCleanup(p.close)
        env_inputrc = os.environ.get("INPUTRC")
        self.assertIsNone(env_inputrc, "INPUTRC must not leak into this test")
        self.assertTrue(p.wait_for(PROMPT))
        p.send(ctrl("X") + "q", settle=0.3)
        self.accept(p, "from-home")

    def test_completion_lists_and_completes(self):
        p = self.start("--words", "apple,apricot,banana")
        p.send("ap\t", settle=0.3)
        self.assertIn(b"\x07", p.since_mark())
        out = p.send("\t", settle=0.3)
        self.assertIn(b"apple", out)
        self.assertIn(b"apricot", out)
        self.assertEqual(p.screen.line(p.screen.row), PROMPT + "ap")
        p.send("r\t", settle=0.3)
        self.accept(p, "apricot ")


class Searches(EditorCase):
    def test_escape_ends_an_incremental_search(self):
        p = self.start()
        for line in ("print a", "break b", "print c"):
            p.send(line + "\r", settle=0.2)
        p.send(ctrl("R") + "bre", settle=0.3)
        self.assertEqual(p.screen.line(p.screen.row), "(reverse-i-search)`bre': break b")
        p.send(ESC, settle=0.5)  # alone: ends the search, runs nothing
        self.assertEqual(p.screen.line(p.screen.row), PROMPT + "break b")
        p.send("X", settle=0.2)  # the cursor is where the match began
        self.accept(p, "Xbreak b")
        # An arrow key ends the search and then runs as a command.
        p.send(ctrl("R") + "print a", settle=0.3)
        p.send(ESC + "[C", settle=0.3)
        p.send("Y", settle=0.2)
        self.accept(p, "pYrint a")


class Redisplay(EditorCase):
    def test_xterm_writes_only_what_changed(self):
        p = self.start()
        self.assertEqual(p.send("a"), b"a")
        self.assertEqual(p.send("b"), b"b")
        p.send("cdefgh")
        self.assertEqual(p.send(ctrl("B") * 3), b"\x08\x08\x08")
        # Insert in the middle: the insert-character capability and the key.
        self.assertEqual(p.send("X"), b"\x1b[1@X")
        # Delete in the middle: one delete-character, no rewrite.
        self.assertEqual(p.send(ctrl("D")), b"\x1b[1P")
        self.assertEqual(p.screen.line(0), PROMPT + "abcdeXgh")
        self.assertCursor(p, 0, len(PROMPT) + 6)
        # Rubout at the end of the line erases just that character.
        p.send(ctrl("E"))
        self.assertEqual(p.send("\x7f"), b"\x08 \x08")
        self.assertEqual(p.screen.line(0), PROMPT + "abcdeXg")
        self.accept(p, "abcdeXg")
        self.assertEqual(p.screen.unknown, [])

    # Keys typed and drawn first, then keys that arrive in one write (a
    # paste, scripted input, a slow link) or one byte at a time: both must
    # leave the same screen, and it must show the line.
    BURSTS = [
        ("rubout, insert at an empty prompt", [], "", "0123456789\x7fX", "012345678X"),
        ("rubout, insert", [], "0123456789", "\x7fX", "012345678X"),
        ("insert, rubout", [], "0123456789", "X\x7f", "0123456789"),
        ("end of line, rubout", [], "0123456789" + ctrl("A"), ctrl("E") + "\x7f", "012345678"),
        ("clear-screen, insert", [], "abc", ctrl("L") + "X", "abcX"),
        ("listing, insert", ["--words", "apple,apricot"], "a", ESC + "?X", "aX"),
        ("completion, listing", ["--words", "apple,apricot"], "", "ap\t\t", "ap"),
        ("meta key, insert", [], "one two", ESC + "bX", "one Xtwo"),
        ("refresh-line, insert", [], "abc", ESC + "1" + ctrl("L") + "X", "abcX"),
        ("wrapped line: rubout, insert", [], "x" * 76, "\x7f" * 4 + "Y", "x" * 72 + "Y"),
    ]

    def screen_after(self, args, typed, keys, burst):
        p = self.start(*args)
        if typed:
            p.send(typed, settle=0.3)
        if burst:
            p.send(keys, settle=0.5)
        else:
            for ch in keys:
                p.send(ch, settle=0.15)
        p.read(0.3)
        return p, (p.screen.text(), p.screen.row, p.screen.col)

    def test_burst_input_draws_what_single_keys_draw(self):
        for what, args, typed, keys, line in self.BURSTS:
            with self.subTest(what):
                p, single = self.screen_after(args, typed, keys, burst=False)
                p.close()
                p, burst = self.screen_after(args, typed, keys, burst=True)
                self.assertEqual(p.screen.line(p.screen.row), PROMPT + line, p.screen.text())
                self.assertEqual(burst, single)
                self.accept(p, line)
                p.close()

    # Keys that arrive together and end in a prefix (ESC, quoted-insert):
    # while the editor waits for the key that completes it, the screen
    # shows the line as typed so far, as it does when the keys are typed
    # one at a time; then the completing key takes effect.
    PREFIX_WAITS = [
        ("meta prefix", "abc def" + ESC, "b", "abc def", 7, "abc def", 4),
        ("quoted insert", "abc" + ctrl("V"), ctrl("A"), "abc", 3, "abc\x01", 5),
        ("control-x prefix", "abc" + ctrl("X"), ctrl("X"), "abc", 3, "abc", 0),
    ]

    def test_burst_ending_in_a_prefix_shows_the_line(self):
        for args in ([], ["--callback"]):
            for what, burst, key, line, col, final, final_col in self.PREFIX_WAITS:
                with self.subTest(what, args=args):
                    p = self.start(*args)
                    p.send(burst, settle=0.5)
                    self.assertEqual(p.screen.text(), PROMPT + line)
                    self.assertCursor(p, 0, len(PROMPT) + col)
                    p.send(key, settle=0.3)
                    self.assertEqual(p.screen.text(),
                                     PROMPT + final.replace("\x01", "^A"))
                    self.assertCursor(p, 0, len(PROMPT) + final_col)
                    self.accept(p, final)
                    p.close()

    def test_macro_text_is_drawn_before_the_next_key(self):
        # Keys played from a macro are keys that wait too; once the last one
        # is played, the line is drawn before the editor waits for a key.
        rc = os.path.join(tempfile.mkdtemp(prefix="cv_pty_rc_"), "rc")
        self.addCleanup(shutil.rmtree, os.path.dirname(rc), True)
        with open(rc, "w") as f:
            f.write('"\\C-xh": "hello"\n')
        cases = [("bound macro", ctrl("X") + "h", "hello"),
                 ("keyboard macro", ctrl("X") + "(ab" + ctrl("X") + ")" + ctrl("X") + "e",
                  "abab")]
        for what, keys, line in cases:
            for burst in (False, True):
                with self.subTest(what, burst=burst):
                    p = self.start(env={"INPUTRC": rc})
                    if burst:
                        p.send(keys, settle=0.5)
                    else:
                        for ch in keys:
                            p.send(ch, settle=0.15)
                    self.assertEqual(p.screen.text(), PROMPT + line)
                    self.assertCursor(p, 0, len(PROMPT + line))
                    self.accept(p, line)
                    p.close()

    def test_long_paste_is_cheap_and_shows_a_screenful(self):
        # A 64 KiB paste into one line on a 24x80 screen.  Drawing the line
        # after every key once cost time growing with the square of the
        # line's length (more than a minute here); deferred drawing while
        # keys wait, and drawing at most a screenful, make it take well
        # under a second natively and a few seconds under emulation.
        p = self.start()
        text = "".join(chr(ord("a") + i % 26) for i in range(64 * 1024))
        start = time.time()
        p.paste(text)
        p.read(0.5)
        elapsed = time.time() - start
        self.assertLess(elapsed, 30, "64 KiB paste took %.1f s" % elapsed)
        full = PROMPT + text
        for row in range(24):
            self.assertEqual(p.screen.line(row), full[row * 80:(row + 1) * 80])
        self.assertCursor(p, 23, 79)
        # Editing at the start of the long line still draws what changed.
        p.send(ctrl("A") + "+", settle=0.5)
        self.assertEqual(p.screen.line(0), (PROMPT + "+" + text)[:80])
        self.assertCursor(p, 0, len(PROMPT) + 1)
        p.paste("\r")
        self.assertTrue(p.wait_for(b"got[+" + text.encode() + b"]", timeout=30))

    def test_dumb_terminal_rewrites_instead_of_inserting(self):
        p = self.start(term="dumb")
        p.send("abcdef")
        p.send(ctrl("B") * 3)
        out = p.send("X")
        self.assertEqual(out, b"Xdef\x08\x08\x08")
        out = p.send(ctrl("D"))
        self.assertEqual(out, b"ef \x08\x08\x08")
        self.assertEqual(p.screen.line(0), PROMPT + "abcXef")
        self.accept(p, "abcXef")

    def test_long_lines_wrap_and_unwrap(self):
        p = self.start(cols=20, rows=10)
        text = "0123456789abcdefghijklmnopqrstuvwxyz"
        p.send(text, settle=0.3)
        width = 20
        full = PROMPT + text
        for row in range(3):
            self.assertEqual(p.screen.line(row), full[row * width:(row + 1) * width])
        self.assertCursor(p, len(full) // width, len(full) % width)
        # Move to the start and insert: later lines shift.
        p.send(ctrl("A") + "++", settle=0.3)
        full = PROMPT + "++" + text
        for row in range(3):
            self.assertEqual(p.screen.line(row), full[row * width:(row + 1) * width])
        self.assertCursor(p, 0, len(PROMPT) + 2)
        # Kill to the end: the freed lines are cleared.
        p.send(ctrl("K"), settle=0.3)
        self.assertEqual(p.screen.line(0), PROMPT + "++")
        self.assertEqual(p.screen.line(1), "")
        self.assertEqual(p.screen.line(2), "")
        self.accept(p, "++")

    def test_line_longer_than_the_screen(self):
        p = self.start(cols=20, rows=5)
        text = "".join(chr(ord("a") + i % 26) for i in range(150))
        p.send(text, settle=0.5)
        # A screenful at most is shown; editing at the start still works.
        p.send(ctrl("A") + "+", settle=0.5)
        full = PROMPT + "+" + text
        for row in range(5):
            self.assertEqual(p.screen.line(row), full[row * 20:(row + 1) * 20])
        self.assertCursor(p, 0, len(PROMPT) + 1)
        self.accept(p, "+" + text)

    def test_exact_width_line_puts_cursor_on_next_line(self):
        p = self.start(cols=20, rows=10)
        p.send("x" * (20 - len(PROMPT)), settle=0.3)
        self.assertCursor(p, 1, 0)
        p.send("y", settle=0.2)
        self.assertEqual(p.screen.line(1), "y")
        self.accept(p, "x" * (20 - len(PROMPT)) + "y")

    def test_horizontal_scroll_without_cursor_up(self):
        p = self.start(term="dumb", cols=30)
        text = "".join(chr(ord("a") + i % 26) for i in range(60))
        p.send(text, settle=0.3)
        line = p.screen.line(0)
        self.assertTrue(line.startswith("<"), line)
        self.assertLessEqual(len(line), 29)
        self.assertTrue(text.startswith(text[:0]))
        self.assertIn(text[-5:], line)
        p.send(ctrl("A"), settle=0.3)
        line = p.screen.line(0)
        self.assertTrue(line.startswith(PROMPT + "abc"), line)
        self.assertTrue(line.endswith(">"), line)
        self.accept(p, text)

    def test_control_and_eight_bit_characters(self):
        p = self.start()
        p.send("a" + ctrl("V") + ctrl("A") + "b" + ctrl("V") + "\t" + "c", settle=0.3)
        # The tab runs to the next multiple of 8 of the screen column.
        self.assertEqual(p.screen.line(0), PROMPT + "a^Ab" + " " * 6 + "c")
        p.send(ctrl("V").encode() + b"\xe9", settle=0.3)
        self.assertEqual(p.screen.line(0), PROMPT + "a^Ab" + " " * 6 + "c\\351")
        self.accept(p, b"a\x01b\tc\xe9")

    def test_invisible_prompt_sequences(self):
        prompt = "\x01\x1b[1m\x02(kiv)\x01\x1b[0m\x02 "
        p = self.start(prompt=prompt)
        p.wait_for("(kiv)")
        p.read(0.3)
        self.assertCursor(p, 0, 6)
        p.send("abc", settle=0.2)
        self.assertCursor(p, 0, 9)
        out = p.send(ctrl("A"), settle=0.2)
        self.assertCursor(p, 0, 6)
        # Any escape written is written whole.
        for part in out.split(b"\x1b")[1:]:
            self.assertTrue(part.startswith(b"[0m") or part.startswith(b"[1m"), out)
        self.accept(p, "abc")


class Multibyte(EditorCase):
    def test_utf8_text_moves_by_characters(self):
        p = self.start(env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        p.send("h\u00e9\u65e5\u672cz".encode("utf-8"), settle=0.3)
        self.assertEqual(p.screen.line(0), PROMPT + "h\u00e9\u65e5\u672cz")
        self.assertCursor(p, 0, len(PROMPT) + 7)
        p.send(ctrl("B") * 3, settle=0.2)
        self.assertCursor(p, 0, len(PROMPT) + 2)
        p.send("X", settle=0.2)
        p.send(ctrl("E") + "\x7f", settle=0.2)
        self.accept(p, "h\u00e9X\u65e5\u672c")

    def test_first_prompt_counts_by_characters(self):
        # The first line's prompt is measured in the locale of the
        # environment: its two-byte letter takes one column.
        prompt = "\u00e9> "
        p = self.start(cols=10, prompt=prompt, env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        p.send("abcdef", settle=0.3)
        self.assertEqual(p.screen.line(0), prompt + "abcdef")
        self.assertCursor(p, 0, 9)
        p.send("g", settle=0.3)
        self.assertCursor(p, 1, 0)
        p.send("h", settle=0.3)
        self.assertEqual(p.screen.line(1), "h")
        self.accept(p, "abcdefgh")

    def test_wide_character_wraps_whole(self):
        p = self.start(cols=10, env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        p.send("abc" + "\u65e5", settle=0.3)
        self.assertEqual(p.screen.line(0).rstrip(), PROMPT + "abc")
        self.assertTrue(p.screen.line(1).startswith("\u65e5"), p.screen.text())
        self.accept(p, "abc\u65e5")


class Signals(EditorCase):
    def test_interrupt_restores_the_terminal_for_the_application(self):
        before = None
        p = self.start("--sigint-count")
        p.send("some text", settle=0.2)
        p.send(ctrl("C"), settle=0.5)
        # The line was discarded and a fresh prompt drawn.
        p.send("after\r", settle=0.3)
        self.assertTrue(p.wait_for("got[after]"), p.output)
        self.assertTrue(p.wait_for("sigints=1 cooked=1"), p.output)
        del before

    def test_fatal_signals_leave_the_terminal_sane(self):
        for sig, keys in ((signal.SIGINT, ctrl("C")), (signal.SIGTERM, None)):
            p = program([DRIVER], env={"INPUTRC": "/nonexistent", "LANG": "C"},
                        emulator=EMULATOR)
            self.addCleanup(p.close)
            original = p.initial_stty
            self.assertTrue(p.wait_for(PROMPT))
            p.send("text", settle=0.3)
            self.assertNotEqual(p.stty(), original)
            if keys:
                p.send(keys, settle=0.5)
            else:
                os.kill(p.proc.pid, sig)
            self.assertEqual(p.proc.wait(timeout=10), -sig)
            self.assertEqual(p.stty(), original)

    def test_settings_unchanged_after_interrupt_stop_and_resize(self):
        if EMULATOR:
            # qemu-user runs the program, but stop signals under job control
            # need the real kernel's handling of the emulated process.
            pass
        bash = shutil.which("bash")
        if not bash:
            self.skipTest("bash is needed as the job-control shell")
        home = tempfile.mkdtemp(prefix="cv_pty_job_")
        self.addCleanup(shutil.rmtree, home, True)
        driver = " ".join(([EMULATOR] if EMULATOR else []) + [DRIVER, "--sigint-count"])
        script = "set -m; %s; fg; echo job-done" % driver
        p = program([bash, "--norc", "--noprofile", "-c", script],
                    env={"HOME": home, "INPUTRC": os.path.join(home, "rc"), "LANG": "C"})
        self.addCleanup(p.close)
        original = p.initial_stty
        self.assertTrue(p.wait_for(PROMPT), p.output)
        p.read(0.3)
        self.assertNotEqual(p.stty()[3] & termios.ICANON, original[3] & termios.ICANON)

        p.send("kept", settle=0.3)
        p.send(ctrl("Z"), settle=1.0)
        # bash resumes the stopped job at once with fg; the editor takes the
        # terminal back and redraws the line it had.
        self.assertTrue(p.wait_for(PROMPT + "kept"), p.output)
        p.send(ctrl("C"), settle=0.5)
        p.resize(24, 40)
        p.read(0.5)
        p.send("x" * 50, settle=0.5)
        self.assertEqual(p.screen.line(p.screen.row - 1), (PROMPT + "x" * 50)[:40])
        p.send("\r", settle=0.3)
        self.assertTrue(p.wait_for("got[" + "x" * 50 + "]"), p.output)
        self.assertTrue(p.wait_for("cooked=1"), p.output)
        p.send("quit\r", settle=0.5)
        self.assertTrue(p.wait_for("job-done"), p.output)
        self.assertEqual(p.stty(), original)


class ViMode(EditorCase):
    def test_escape_alone_and_arrow_keys(self):
        p = self.start("--vi")
        p.send("one two", settle=0.2)
        p.send(ESC, settle=0.4)  # alone: movement mode after the time-out
        p.send("bD", settle=0.2)
        self.assertEqual(p.screen.line(0), PROMPT + "one")
        self.accept(p, "one ")
        p.send("new", settle=0.2)
        p.send(ESC + "[A", settle=0.3)  # together: previous-history
        self.assertEqual(p.screen.line(p.screen.row), PROMPT + "one")
        self.accept(p, "one ")

    def test_escape_then_return_accepts_at_once(self):
        # ESC and Return together, or Return within the key time-out: leave
        # insertion mode, then accept the line, without waiting for a key.
        for args in ([], ["--callback"]):
            with self.subTest(args=args):
                p = self.start("--vi", *args)
                p.send("abc" + ESC + "\r", settle=0.3)
                self.assertTrue(p.wait_for("got[abc]", timeout=EXPECT_TIMEOUT), p.since_mark())
                p.send("def", settle=0.2)
                p.send(ESC, settle=0.01)
                p.send("\r", settle=0.3)
                self.assertTrue(p.wait_for("got[def]", timeout=EXPECT_TIMEOUT), p.since_mark())
                p.close()

    def test_unbound_first_keys_ring_the_bell(self):
        # A key bound to nothing as the first key of a sequence, in the
        # replace map (whose shadow entry overstrikes) and elsewhere, is
        # dropped with the bell; fed through the callback the editor goes
        # on reading, and a cursor-position report typed as keys is only
        # keys.
        for args in ([], ["--callback"]):
            with self.subTest(args=args):
                p = self.start("--vi", *args)
                p.send("abcd" + ESC + "0R" + ctrl("X") + "2" + ctrl("X") + "Z", settle=0.3)
                self.accept(p, "2Zcd")
                p.send("x" + ESC + "[999;999R" + ctrl("X") + "2", settle=0.3)
                self.accept(p, "2")
                p.close()


def main():
    global DRIVER, EMULATOR
    DRIVER = os.path.abspath(sys.argv[1])
    EMULATOR = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    os.environ.pop("INPUTRC", None)
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])


if __name__ == "__main__":
    main()
