"""The signal tables as a user changes and reads them without a program:
"handle" with its action words, numbers and ranges, "info signals" (and
its alias "info handle") for one signal and for all, the errors a bad word
gives, and the run-control settings next to them."""

import kivtest
from kivtest import KivTestCase

HEADER = "Signal        Stop\tPrint\tPass to program\tDescription\n"


def row(name, stop, prnt, passed, description):
    pad = " " * max(13 - len(name), 0)
    flags = ["Yes" if f else "No" for f in (stop, prnt, passed)]
    return "%s%s %s\t%s\t%s\t\t%s\n" % (name, pad, flags[0], flags[1],
                                        flags[2], description)


ALRM = "Alarm clock"
USR1 = "User defined signal 1"


class Handle(KivTestCase):
    def session(self, lines):
        """Types LINES at the prompt (made empty first, so the transcript
        holds only what the commands print)."""
        rc, out, err = self.run_kiv(
            ["-q", "-nx"],
            stdin="set prompt\nset width 0\nset height 0\n" + lines)
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def test_actions_change_the_flags_they_name(self):
        # Each case starts from the default tables; the last line reads
        # the row back through info signals.
        cases = [
            # stop implies print; print alone leaves stop alone.
            ("handle SIGALRM stop\n", (1, 1, 1)),
            ("handle SIGALRM print\n", (0, 1, 1)),
            # noprint also clears stop.
            ("handle SIGUSR1 noprint\n", (0, 0, 1)),
            ("handle SIGUSR1 nostop\n", (0, 1, 1)),
            # ignore is nopass, noignore is pass; shortest forms.
            ("handle SIGUSR1 i\n", (1, 1, 0)),
            ("handle SIGUSR1 nopass noi\n", (1, 1, 1)),
            ("handle SIGUSR1 s noprint pa\n", (0, 0, 1)),
            # Numbers 1-15 stand for the signals of those numbers.
            ("handle 14 stop\n", (1, 1, 1)),
        ]
        for line, flags in cases:
            with self.subTest(line=line):
                name = "SIGALRM" if "SIGALRM" in line or "14" in line \
                    else "SIGUSR1"
                desc = ALRM if name == "SIGALRM" else USR1
                out, err = self.session(line + "info signals %s\n" % name)
                self.assertEqual(err, "")
                self.assertEqual(out, (HEADER + row(name, *flags, desc)) * 2)

    def test_an_action_before_the_signal_changes_nothing(self):
        out, err = self.session("handle nostop SIGUSR1\n")
        self.assertEqual((out, err), (HEADER + row("SIGUSR1", 1, 1, 1, USR1),
                                      ""))

    def test_a_range_marks_every_signal_in_it(self):
        # 5 is SIGTRAP, which asks first; answered yes on a pipe.
        out, err = self.session("handle 5-3 nopass\n")
        self.assertEqual(err, "")
        self.assertEqual(out, HEADER +
                         row("SIGQUIT", 1, 1, 0, "Quit") +
                         row("SIGILL", 1, 1, 0, "Illegal instruction") +
                         row("SIGTRAP", 1, 1, 0, "Trace/breakpoint trap"))

    def test_all_spares_the_signals_the_debugger_uses(self):
        out, err = self.session("handle all nostop\ninfo signals SIGINT\n"
                                "info signals SIGTRAP\n")
        self.assertEqual(err, "")
        rows = out.split("\n")
        self.assertEqual(rows[0] + "\n", HEADER)
        names = [r.split(" ")[0] for r in rows[1:] if r]
        # Every named signal but SIGINT and SIGTRAP, in number order.
        self.assertEqual(names[:4], ["SIGHUP", "SIGQUIT", "SIGILL", "SIGABRT"])
        self.assertNotIn("SIGINT", names[:-2 * 2])
        self.assertNotIn("SIGTRAP", names[:-2 * 2])
        self.assertTrue(out.endswith(
            HEADER + row("SIGINT", 1, 1, 0, "Interrupt") +
            HEADER + row("SIGTRAP", 1, 1, 0, "Trace/breakpoint trap")), out)

    def test_bad_words_are_errors(self):
        cases = [
            ("handle\n", "Argument required (signal to handle).\n"),
            ("handle 16 nostop\n",
             "Only signals 1-15 are valid as numeric signals.\n"
             "Use \"info signals\" for a list of symbolic signals.\n"),
            # p is a prefix of both print and pass.
            ("handle SIGUSR1 p\n",
             "Unrecognized or ambiguous flag word: \"p\".\n"),
            ("handle SIGFROB stop\n",
             "Unrecognized or ambiguous flag word: \"SIGFROB\".\n"),
            ("handle SIGUSR1 stopp\n",
             "Unrecognized or ambiguous flag word: \"stopp\".\n"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                out, err = self.session(line)
                self.assertEqual((out, err), ("", message))

    def test_a_bad_word_keeps_the_changes_before_it(self):
        out, err = self.session("handle SIGUSR1 nopass SIGFROB\n"
                                "info signals SIGUSR1\n")
        self.assertEqual(err, "Unrecognized or ambiguous flag word: "
                              "\"SIGFROB\".\n")
        self.assertEqual(out, HEADER + row("SIGUSR1", 1, 1, 0, USR1))

    def test_a_command_file_changes_quietly(self):
        rc, out, err = self.batch("handle SIGUSR1 nostop noprint\n"
                                  "info handle SIGUSR1\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, HEADER + row("SIGUSR1", 0, 0, 1, USR1))


class XdbCommands(KivTestCase):
    def test_z_toggles_one_flag_and_lz_lists(self):
        rc, out, err = self.run_kiv(
            ["-q", "-nx", "-xdb"],
            stdin="set prompt\n"
                  "z SIGUSR1 s\nz SIGUSR1 s\nz SIGUSR1 i\nz SIGUSR1 r\n"
                  "z SIGUSR1 x\nz SIGUSR1\nz\nz SIGALRM Q\nlz SIGUSR1\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out[len("(kiv) "):],
                         HEADER + row("SIGUSR1", 0, 1, 1, USR1) +
                         HEADER + row("SIGUSR1", 1, 1, 1, USR1) +
                         HEADER + row("SIGUSR1", 1, 1, 0, USR1) +
                         # noprint also clears stop.
                         HEADER + row("SIGUSR1", 0, 0, 0, USR1) +
                         "Invalid signal handling flag.\n" +
                         HEADER + row("SIGALRM", 0, 0, 1, ALRM) +
                         HEADER + row("SIGUSR1", 0, 0, 0, USR1))


class InfoSignals(KivTestCase):
    def session(self, lines):
        rc, out, err = self.run_kiv(
            ["-q", "-nx"],
            stdin="set prompt\nset width 0\nset height 0\n" + lines)
        self.assertEqual(rc, 0)
        return out[len("(kiv) "):], err

    def test_the_whole_table(self):
        out, err = self.session("info signals\n")
        self.assertEqual(err, "")
        self.assertTrue(out.startswith(HEADER + "\n" +
                                       row("SIGHUP", 1, 1, 1, "Hangup") +
                                       row("SIGINT", 1, 1, 0, "Interrupt")),
                        out[:300])
        self.assertTrue(out.endswith(
            "\nUse the \"handle\" command to change these tables.\n"))
        rows = out.split("\n")[2:-3]
        names = [r.split(" ")[0] for r in rows]
        # The quiet signals pass without stopping or printing.
        for name in ("SIGALRM", "SIGURG", "SIGCHLD", "SIGIO", "SIGVTALRM",
                     "SIGPROF", "SIGWINCH", "SIGPOLL", "SIGWAITING",
                     "SIGLWP", "SIGCANCEL"):
            with self.subTest(name=name):
                line = rows[names.index(name)]
                self.assertEqual(line.split("\t")[:3],
                                 [name + " " * (13 - len(name)) + " No",
                                  "No", "Yes"])
        # No row for signal 0, the unknown or the default signal.
        self.assertNotIn("?", names)
        self.assertEqual(len(rows), len(set(names)))

    def test_one_signal_by_name_number_or_expression(self):
        cases = [
            ("info signals SIGSEGV\n",
             row("SIGSEGV", 1, 1, 1, "Segmentation fault")),
            ("info signals 14\n", row("SIGALRM", 0, 0, 1, ALRM)),
            ("info signals 7*2\n", row("SIGALRM", 0, 0, 1, ALRM)),
            ("info handle SIGTRAP\n",
             row("SIGTRAP", 1, 1, 0, "Trace/breakpoint trap")),
            # A 14-character name gets the single blank only.
            ("info signals EXC_BAD_ACCESS\n",
             "EXC_BAD_ACCESS Yes\tYes\tYes\t\tCould not access memory\n"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.session(line), (HEADER + expected, ""))

    def test_a_number_outside_the_old_range_fails(self):
        out, err = self.session("info signals 20\n")
        self.assertEqual(out, HEADER)
        self.assertEqual(err,
                         "Only signals 1-15 are valid as numeric signals.\n"
                         "Use \"info signals\" for a list of symbolic "
                         "signals.\n")


class Settings(KivTestCase):
    def session(self, lines):
        rc, out, err = self.run_kiv(
            ["-q", "-nx"],
            stdin="set prompt\nset width 0\nset height 0\n" + lines)
        self.assertEqual(rc, 0)
        return out[len("(kiv) "):], err

    def test_run_control_settings(self):
        cases = [
            ("show step-mode\nset step-mode on\nshow step-mode\n",
             "Mode of the step operation is off.\n"
             "Mode of the step operation is on.\n", ""),
            ("show follow-fork-mode\nset follow-fork-mode child\n"
             "show follow-fork-mode\n",
             "Debugger response to a program call of fork or vfork is "
             "\"parent\".\n"
             "Debugger response to a program call of fork or vfork is "
             "\"child\".\n", ""),
            ("set follow-fork-mode sideways\n", "",
             "Undefined item: \"sideways\".\n"),
            ("show stop-on-solib-events\nset stop-on-solib-events 2\n"
             "show stop-on-solib-events\n",
             "Stopping for shared library events is 0.\n"
             "Stopping for shared library events is 2.\n", ""),
            # Without a target that can hold threads the setting stays off.
            ("set scheduler-locking step\nshow scheduler-locking\n",
             "Mode for locking scheduler during execution is \"off\".\n",
             "Target 'None' cannot support this command.\n"),
        ]
        for lines, out, err in cases:
            with self.subTest(lines=lines):
                self.assertEqual(self.session(lines), (out, err))

    def test_the_stop_command_does_nothing_but_runs_its_hook(self):
        out, err = self.session("stop\nhelp stop\n")
        self.assertEqual(err, "")
        self.assertEqual(out,
                         "There is no `stop' command, but you can set a hook "
                         "on `stop'.\nThis allows you to set a list of "
                         "commands to be run each time execution\nof the "
                         "program stops.\n")


if __name__ == "__main__":
    kivtest.main()
