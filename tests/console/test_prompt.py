"""kiv at its prompt on a pseudo-terminal: line editing with the halva
keys, completion with TAB, an interrupt, a terminal stop and "fg", a
closed terminal, continuation lines and the page pause."""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase, Terminal  # noqa: E402

PROMPT = "(kiv) "
PAGE_PROMPT = "---Type <return> to continue, or q <return> to quit---"


class Editing(KivTestCase):
    def terminal(self, **kw):
        t = Terminal(self, ["-q", "-nx"], **kw)
        t.expect(PROMPT)
        return t

    def type(self, t, keys, output=""):
        """Types KEYS and waits for OUTPUT followed by the next prompt
        (the editor redraws the prompt while a line is edited)."""
        t.write(keys)
        return t.expect(output + PROMPT)

    def test_halva_keys(self):
        t = self.terminal()
        cases = [
            # control-A goes to the start of the line.
            (b"cho one\\n\x01e\r", "one\n"),
            # control-B moves back, control-D deletes under the cursor,
            # control-E goes to the end.
            (b"echo twoXY\x02\x02\x04\x04\x05\\n\r", "two\n"),
            # control-K kills to the end, control-Y yanks it back.
            (b"echo three\\nJUNK\x02\x02\x02\x02\x0b\r", "three\n"),
            (b"echo fourJK\x02\x02\x0b\x01\x06\x06\x06\x06\x06\x19 \x05\\n\r",
             "JK four\n"),
            # control-P recalls the previous line.
            (b"\x10\r", "JK four\n"),
            # Meta-B moves back a word, control-W kills the word before
            # the cursor.
            (b"echo one two\x1bb\x17\x05\\n\r", "two\n"),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                self.type(t, keys, "\n" + expected)

    def test_keys_the_terminal_description_names(self):
        # The Linux console's Home and End send sequences that only its
        # terminal description names; kiv reads the description at start-up,
        # before its editor exists, and the editor still binds them.
        if not any(os.path.exists(os.path.join(d, "l", "linux"))
                   for d in ("/etc/terminfo", "/lib/terminfo",
                             "/usr/share/terminfo")):
            self.skipTest("no terminal description for the Linux console")
        t = self.terminal(env={"TERM": "linux"})
        cases = [
            # Home goes to the start of the line.
            (b"cho one\\n\x1b[1~e\r", "one\n"),
            # End goes to the end.
            (b"echo two\x01\x1b[4~\\n\r", "two\n"),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                self.type(t, keys, "\n" + expected)

    def test_tab_completes_commands_sub_commands_and_keywords(self):
        t = self.terminal()
        # A unique sub-command completes with a space after it.
        self.type(t, b"set print pre\toff\r", "set print pretty off\n")
        seen = self.type(t, b"show print pre\t\r")
        self.assertIn("show print pretty \n", seen)
        self.assertIn("off", seen.split("show print pretty \n", 1)[1])
        # Two TABs list the candidates of an ambiguous word.
        t.write(b"set print a\t\t")
        listing = t.expect("asm-demangle")
        self.assertIn("address", listing)
        self.assertIn("array", listing)
        t.write(b"\x15\r")  # control-U empties the line
        t.expect(PROMPT)
        # The "complete" command lists what TAB would offer.
        self.type(t, b"complete set print a\r",
                  "\nset print address\nset print array\n"
                  "set print asm-demangle\n")

    def test_interrupt_discards_the_line(self):
        t = self.terminal()
        t.write(b"echo partial")
        t.expect("partial")
        t.write(b"\x03")
        t.expect("\nQuit\n" + PROMPT)
        # The discarded line never ran and the editor still works.
        seen = self.type(t, b"cho after\\n\x01e\r", "\nafter\n")
        self.assertNotIn("partial", seen)

    def test_interrupt_drops_a_waiting_continuation(self):
        t = self.terminal()
        t.write(b"echo a\\\r")
        t.expect("echo a\\\n")
        t.write(b"\x03")
        # The normal prompt is back, and the next line stands alone.
        t.expect("\nQuit\n" + PROMPT)
        self.type(t, b"echo b\\n\r", "\nb\n")

    def test_continuation_prompt_is_empty(self):
        t = self.terminal()
        t.write(b"echo a\\\r")
        t.expect("echo a\\\n")
        # Only the prompt after the command: the continuation had none.
        seen = self.type(t, b"b\\n\r", "b\\n\nab\n")
        self.assertEqual(seen.count(PROMPT), 1, repr(seen))

    def test_page_pause_at_the_prompt(self):
        t = self.terminal(rows=24, cols=80)
        self.type(t, b"set height 4\r")
        t.write(b"help set print\r")
        t.expect(PAGE_PROMPT)
        t.write(b"\r")
        t.expect(PAGE_PROMPT)
        self.type(t, b"q\r", "Quit\n")
        self.type(t, b"echo still\\n\r", "\nstill\n")

    def test_closed_terminal_ends_kiv(self):
        t = self.terminal()
        self.type(t, b"echo x\\n\r")
        t.hang_up()
        rc = t.wait(timeout=30)
        # Ended by quitting or by the hang-up signal, never by a fault.
        self.assertIn(rc, (0, -signal.SIGHUP))

    def test_termination_gives_the_terminal_back(self):
        import termios
        t = self.terminal()
        t.write(b"echo typing")
        t.expect("typing")
        # While a line is edited the terminal reads keys one by one.
        self.assertFalse(t.stty()[3] & termios.ICANON)
        t.proc.send_signal(signal.SIGTERM)
        self.assertEqual(t.wait(timeout=30), -signal.SIGTERM)
        lflag = t.stty()[3]
        self.assertTrue(lflag & termios.ICANON)
        self.assertTrue(lflag & termios.ECHO)


class JobControl(KivTestCase):
    def test_stop_and_fg_keep_the_terminal_and_the_line(self):
        # A shell with job control runs kiv, so that control-Z stops it
        # and "fg" continues it.
        emulator = kivtest.EMULATOR
        kivtest.EMULATOR = []  # the shell itself is a host program
        try:
            t = Terminal(self, ["-i"], program="/bin/sh", env={"PS1": "$ "})
        finally:
            kivtest.EMULATOR = emulator
        shell_prompt = "$ "
        t.expect(shell_prompt)
        command = " ".join(emulator + [kivtest.KIV, "-q", "-nx"])
        t.send(command)
        t.expect(PROMPT)
        t.write(b"echo par")
        t.expect("echo par")
        t.write(b"\x1a")
        t.expect(shell_prompt)
        t.send("fg")
        # The line being edited comes back; editing goes on.
        t.expect("echo par")
        t.write(b"tial\\n\x01\x06\x06\x06\x06\x06X\x02\x04\r")
        t.expect("\npartial\n" + PROMPT)
        # After the stop an interrupt still drops the line at once.
        t.write(b"echo gone")
        t.expect("gone")
        t.write(b"\x03")
        self.assertEqual(t.expect("Quit\n" + PROMPT), "\nQuit\n" + PROMPT)
        # Stopped at an empty prompt: afterwards an empty line repeats
        # nothing.
        t.write(b"\x1a")
        t.expect(shell_prompt)
        t.send("fg")
        t.expect(PROMPT)
        t.write(b"\r")
        self.assertEqual(t.expect(PROMPT), "\n" + PROMPT)
        t.send("quit")
        t.send("exit")


if __name__ == "__main__":
    kivtest.main()
