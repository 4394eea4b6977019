"""Reading command lines: continuation lines, comments, the repeat of an
empty line, the "server " prefix, and, at a terminal, the command history
with its file and expansion, and the page pause."""

import os

import kivtest
from kivtest import KivTestCase, Terminal

PAGE_PROMPT = "---Type <return> to continue, or q <return> to quit---"


class LineAssembly(KivTestCase):
    def typed(self, lines):
        rc, out, err = self.run_kiv(["-q", "-nx"],
                                    stdin="set prompt\n" + lines)
        self.assertEqual((rc, err), (0, ""))
        return out[len("(kiv) "):]

    def test_cases(self):
        cases = [
            # A trailing backslash joins the next line, without a space.
            ("echo a\\\nb\\n\n", "ab\n"),
            ("echo a\\\n\\\nb\\n\n", "ab\n"),
            # An empty line repeats the previous command.
            ("echo x\\n\n\n\n", "x\nx\nx\n"),
            ("echo x\\n\n  \t\n", "x\nx\n"),
            # A comment line runs nothing and leaves nothing to repeat.
            ("echo x\\n\n  # a comment\n\n", "x\n"),
            # A "#" after the command word reaches the command.
            ("echo a # b\\n\n", "a # b\n"),
            # A "server " line is not saved for repetition.
            ("echo x\\n\nserver echo s\\n\n\n", "x\ns\nx\n"),
            ("server echo s\\n\n\n", "s\n"),
            # dont-repeat empties the line an empty input repeats.
            ("echo x\\n\ndont-repeat\n\n", "x\n"),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertEqual(self.typed(lines), expected)

    def test_lines_of_a_command_file_do_not_repeat(self):
        rc, out, err = self.batch("echo x\\n\n\n\necho y\\n\n")
        self.assertEqual((rc, out, err), (0, "x\ny\n", ""))

    def test_error_does_not_end_the_session(self):
        rc, out, err = self.run_kiv(["-q", "-nx"],
                                    stdin="nosuch\necho after\\n\n")
        self.assertEqual((rc, out), (0, "(kiv) (kiv) after\n(kiv) "))
        self.assertEqual(err, "Undefined command: \"nosuch\".  Try "
                              "\"help\".\n")


    def test_interrupt_at_the_prompt_quits_the_line_only(self):
        import signal
        import subprocess
        import time
        proc = subprocess.Popen(kivtest.EMULATOR + [kivtest.KIV, "-q", "-nx"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.work,
                                env=self.env())
        self.addCleanup(proc.kill)
        # Wait until the prompt shows that kiv is reading.
        os.set_blocking(proc.stdout.fileno(), False)
        deadline = time.monotonic() + 30
        seen = b""
        while b"(kiv) " not in seen and time.monotonic() < deadline:
            seen += proc.stdout.read() or b""
            time.sleep(0.05)
        os.set_blocking(proc.stdout.fileno(), True)
        proc.send_signal(signal.SIGINT)
        time.sleep(0.5)
        out, err = proc.communicate(b"echo alive\\n\n", timeout=30)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(err, b"Quit\n")
        self.assertEqual(seen + out, b"(kiv) (kiv) alive\n(kiv) ")

    def test_annotated_prompt(self):
        rc, out, err = self.run_kiv(["-q", "-nx", "--annotate=2"],
                                    stdin="echo hi\\n\n")
        self.assertEqual((rc, err), (0, ""))
        prompt = ("\n\032\032pre-prompt\n(kiv) \n\032\032prompt\n"
                  "\n\032\032post-prompt\n")
        self.assertEqual(out, prompt + "hi\n" + prompt)


class RedirectedOutput(KivTestCase):
    """Input at a terminal and output to a file, as in "kiv ... > out.txt":
    the output never pauses and holds nothing terminal-specific."""

    def run_redirected(self, args, lines=(), timeout=60):
        import pty
        import subprocess
        master, slave = pty.openpty()
        out_path = os.path.join(self.dir, "out.txt")
        # A terminal with a meta key, whose set-up would be written.
        env = self.env({"TERM": "xterm"})
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(kivtest.EMULATOR + [kivtest.KIV] + args,
                                    stdin=slave, stdout=out,
                                    stderr=subprocess.PIPE, cwd=self.work,
                                    env=env)
        os.close(slave)
        self.addCleanup(os.close, master)
        for line in lines:
            os.write(master, (line + "\r").encode())
        try:
            _, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            err = b"(kiv waited at the terminal)"
        with open(out_path, "rb") as f:
            return proc.returncode, f.read().decode("latin-1"), err.decode()

    def assertPlainOutput(self, out):
        self.assertNotIn(PAGE_PROMPT, out)
        self.assertNotIn("\x1b", out)

    def test_batch_run_never_pauses(self):
        self.write(".kivinit", "set height 10\n", where=self.home)
        script = self.write("script", "help all\nset height 3\nhelp all\n")
        rc, out, err = self.run_redirected(["-batch", "-x", script])
        self.assertEqual((rc, err), (0, ""))
        # The aliases class ("ni", "si", "where") comes first.
        self.assertTrue(out.startswith("ni -- "), out[:200])
        self.assertIn("\nappend binary -- ", out)
        self.assertPlainOutput(out)

    def test_session_with_redirected_output(self):
        rc, out, err = self.run_redirected(
            ["-q", "-nx"], ["set height 5", "help all", "set editing on",
                            "show editing", "quit"])
        self.assertEqual(rc, 0, err)
        self.assertEqual(err, "warning: Editing needs the output on a "
                              "terminal; it stays off.\n")
        self.assertTrue(out.startswith("(kiv) (kiv) ni -- "), out[:200])
        self.assertIn("\nappend binary -- ", out)
        self.assertIn("(kiv) Editing of command lines as they are typed is "
                      "off.\n(kiv) ", out)
        self.assertPlainOutput(out)


class AtTerminal(KivTestCase):
    def test_history_file_is_written_and_read(self):
        histfile = os.path.join(self.work, "hist")
        env = {"KIVHISTFILE": histfile}
        t = Terminal(self, ["-q", "-nx"], env=env)
        t.expect("(kiv) ")
        for line in ["set history save on", "echo one\\n", "echo two\\n"]:
            t.send(line)
            t.expect("(kiv) ")
        t.send("show history save")
        self.assertIn("Saving of the history record on exit is on.\n", t.expect("(kiv) "))
        t.send("quit")
        self.assertEqual(t.wait(), 0)
        with open(histfile) as f:
            self.assertEqual(f.read(), "set history save on\necho one\\n\n"
                                       "echo two\\n\nshow history save\nquit\n")

        t = Terminal(self, ["-q", "-nx"], env=env)
        t.expect("(kiv) ")
        t.send("show commands")
        seen = t.expect("(kiv) ")
        self.assertIn("    1  set history save on\n"
                      "    2  echo one\\n\n"
                      "    3  echo two\\n\n"
                      "    4  show history save\n"
                      "    5  quit\n"
                      "    6  show commands\n", seen)
        t.send("quit")
        self.assertEqual(t.wait(), 0)

    def test_history_size_from_the_environment(self):
        histfile = os.path.join(self.work, "hist")
        with open(histfile, "w") as f:
            f.write("".join("echo %d\\n\n" % i for i in range(20)))
        t = Terminal(self, ["-q", "-nx"],
                     env={"KIVHISTFILE": histfile, "HISTSIZE": "5"})
        t.expect("(kiv) ")
        t.send("show history size")
        self.assertIn("The size of the command history is 5.",
                      t.expect("(kiv) "))
        t.send("show commands")
        seen = t.expect("(kiv) ")
        self.assertNotIn("echo 15", seen)
        self.assertIn("echo 19\\n\n", seen)
        self.assertIn("show history size\n", seen)
        # A smaller size set at the prompt cuts the history to the newest
        # lines at once.
        t.send("set history size 3")
        t.expect("(kiv) ")
        t.send("show commands")
        self.assertEqual(t.expect("(kiv) "), "show commands\n"
                         "   22  show commands\n   23  set history size 3\n"
                         "   24  show commands\n(kiv) ")
        t.send("show history size")
        self.assertIn("The size of the command history is 3.\n", t.expect("(kiv) "))

    def test_show_commands_pages_through_the_history(self):
        histfile = os.path.join(self.work, "hist")
        with open(histfile, "w") as f:
            f.write("".join("echo %d\n" % i for i in range(1, 61)))
        t = Terminal(self, ["-q", "-nx"], env={"KIVHISTFILE": histfile})
        t.expect("(kiv) ")
        t.send("show commands 50")
        listing = "".join("%5d  echo %d\n" % (i, i) for i in range(45, 55))
        self.assertEqual(t.expect("(kiv) "),
                         "show commands 50\n" + listing + "(kiv) ")
        # An empty line continues where the listing stopped, keeping a
        # full page: the last ten entries (the command itself is entry 61).
        t.send("")
        listing = "".join("%5d  echo %d\n" % (i, i) for i in range(52, 61))
        self.assertEqual(t.expect("(kiv) "),
                         "\n" + listing + "   61  show commands 50\n(kiv) ")

    def test_empty_history_when_histsize_is_zero(self):
        t = Terminal(self, ["-q", "-nx"], env={"HISTSIZE": "0"})
        t.expect("(kiv) ")
        t.send("echo one\\n")
        t.expect("(kiv) ")
        t.send("show commands")
        self.assertEqual(t.expect("(kiv) "), "show commands\n(kiv) ")

    def test_history_expansion(self):
        t = Terminal(self, ["-q", "-nx"])
        t.expect("(kiv) ")
        t.send("echo abc\\n")
        t.expect("(kiv) ")
        t.send("!!")
        # Without expansion the line is an undefined command.
        self.assertIn("Undefined command", t.expect("(kiv) "))
        t.send("show history expansion")
        self.assertIn("History expansion on command input is off.\n", t.expect("(kiv) "))
        t.send("set history expansion on")
        t.expect("(kiv) ")
        t.send("show history expansion")
        self.assertIn("History expansion on command input is on.\n", t.expect("(kiv) "))
        t.send("echo xyz\\n")
        t.expect("(kiv) ")
        t.send("!e")
        self.assertEqual(t.expect("(kiv) "), "!e\necho xyz\\n\nxyz\n(kiv) ")
        # ":p" prints the expansion and puts it into the history once; it
        # runs nothing.
        t.send("!!:s/xyz/pq/:p")
        self.assertEqual(t.expect("(kiv) "), "!!:s/xyz/pq/:p\necho pq\\n\n(kiv) ")
        t.send("show commands")
        listing = t.expect("(kiv) ")
        self.assertEqual(listing.count("echo pq"), 1, listing)
        self.assertNotIn(":p", listing)

    def test_operate_and_get_next(self):
        # Control-P twice recalls "echo one"; control-O runs it and puts the
        # line that followed it into the editor; return runs that one.
        t = Terminal(self, ["-q", "-nx"])
        t.expect("(kiv) ")
        for line in ["echo one\\n", "echo two\\n"]:
            t.send(line)
            t.expect("(kiv) ")
        t.write(b"\x10\x10\x0f")
        # The editor draws each recalled line on the way; "echo one" runs.
        self.assertTrue(t.expect("(kiv) ").endswith("one\\n\none\n(kiv) "))
        t.write(b"\r")
        self.assertEqual(t.expect("(kiv) "), "echo two\\n\ntwo\n(kiv) ")

    def test_file_name_completion_marks_directories(self):
        # A directory named inside another one ends in "/", a file in a space.
        os.makedirs(os.path.join(self.work, "sub", "adir"))
        self.write(os.path.join("sub", "afile"), "")
        t = Terminal(self, ["-q", "-nx"])
        t.expect("(kiv) ")
        t.write(b"cd sub/ad\t")
        t.expect("cd sub/adir/")
        # A fresh line for the next one, so that it is drawn whole however
        # the editor groups its redraws of keys that arrive together.
        t.write(b"\x03")
        t.expect("(kiv) ")
        t.write(b"cd sub/af\t")
        t.expect("cd sub/afile ")

    def test_interrupt_while_editing_a_line(self):
        t = Terminal(self, ["-q", "-nx"])
        t.expect("(kiv) ")
        t.write(b"echo partial")
        t.expect("echo partial")
        t.write(b"\x03")
        # The typed line is dropped and the reader quits.
        self.assertIn("Quit\n", t.expect("Quit\n"))
        t.expect("(kiv) ")
        t.send("echo after\\n")
        self.assertEqual(t.expect("(kiv) "), "echo after\\n\nafter\n(kiv) ")

    def test_hang_up_quits_without_asking_and_saves_the_history(self):
        import signal
        histfile = os.path.join(self.work, "hist")
        t = Terminal(self, ["-q", "-nx"], env={"KIVHISTFILE": histfile})
        t.expect("(kiv) ")
        for line in ["set history save on", "echo one\\n"]:
            t.send(line)
            t.expect("(kiv) ")
        t.proc.send_signal(signal.SIGHUP)
        self.assertEqual(t.wait(), 0)
        with open(histfile) as f:
            self.assertEqual(f.read(), "set history save on\necho one\\n\n")

    def test_batch_run_at_a_terminal_never_pauses(self):
        script = self.write("script", "set height 4\nhelp all\n"
                                      "echo done\\n\n")
        t = Terminal(self, ["-batch", "-nx", "-x", script])
        out = t.expect("done\n")
        self.assertNotIn(PAGE_PROMPT, out)
        self.assertEqual(t.wait(), 0)

    def test_page_pause_and_quit(self):
        t = Terminal(self, ["-q", "-nx"], rows=24, cols=80)
        t.expect("(kiv) ")
        # No width limit: no line of help fills two screen lines.
        t.send("set width 0")
        t.expect("(kiv) ")
        # The page starts as high as the terminal.
        t.send("show height")
        self.assertIn("Number of lines kiv thinks are in a page is 24.\n", t.expect("(kiv) "))
        t.send("set height 6")
        t.expect("(kiv) ")
        t.send("help all")
        # Five lines and the pause line fill a page of six; each page
        # starts after the echo of the line typed.
        for _ in range(2):
            page = t.expect(PAGE_PROMPT)
            self.assertEqual(page.count("\n"), 6, page)
            t.send("")
        t.expect(PAGE_PROMPT)
        t.send("q")
        self.assertEqual(t.expect("(kiv) "), "q\nQuit\n(kiv) ")
        # With pagination off the height is kept but nothing pauses; on
        # again, the pages are back.
        t.send("set pagination off")
        t.expect("(kiv) ")
        t.send("help all")
        self.assertNotIn(PAGE_PROMPT, t.expect("(kiv) "))
        t.send("show pagination")
        self.assertIn("State of pagination is off.\n", t.expect("(kiv) "))
        t.send("show height")
        self.assertIn("Number of lines kiv thinks are in a page is 6.\n", t.expect("(kiv) "))
        t.send("set pagination on")
        t.expect("(kiv) ")
        t.send("help all")
        self.assertEqual(t.expect(PAGE_PROMPT).count("\n"), 6)
        t.send("q")
        t.expect("(kiv) ")
        # Output is no longer paused once the height is unlimited.
        t.send("set height 0")
        t.expect("(kiv) ")
        t.send("help all")
        self.assertNotIn(PAGE_PROMPT, t.expect("(kiv) "))

    def test_lines_wrap_at_the_width(self):
        # The width comes from the terminal; text breaks at the last wrap
        # point before the edge.
        t = Terminal(self, ["-q", "-nx"], cols=80)
        t.expect("(kiv) ")
        t.send("help set history")
        seen = t.expect("(kiv) ")
        self.assertIn("Type \"help set history\" followed by set history "
                      "subcommand name for full \ndocumentation.\n", seen)
        t.send("set width 0")
        t.expect("(kiv) ")
        t.send("help set history")
        self.assertIn("subcommand name for full documentation.\n",
                      t.expect("(kiv) "))


if __name__ == "__main__":
    kivtest.main()
