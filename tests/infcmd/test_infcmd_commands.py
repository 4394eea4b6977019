"""The execution commands without a running program: their preconditions
and messages, the argument string, the terminal setting and the call
settings, each leaving kiv usable for the next command."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402

FIXTURE = os.environ.get("REMOTE_FIXTURE", "")


class NoProgram(KivTestCase):
    def errors(self, commands, args=()):
        """Runs each command in its own session; returns the error texts."""
        out = []
        for cmd in commands:
            rc, o, err = self.batch(cmd + "\n", args=args)
            out.append(err.split("\n", 1)[1] if err else o)
        return out

    def test_commands_that_need_a_program(self):
        cases = [
            ("continue", "The program is not being run.\n"),
            ("continue 3", "The program is not being run.\n"),
            ("step", "The program is not being run.\n"),
            ("next 2", "The program is not being run.\n"),
            ("stepi", "The program is not being run.\n"),
            ("nexti", "The program is not being run.\n"),
            ("until", "The program is not running.\n"),
            ("until main", "The program is not running.\n"),
            ("advance main", "The program is not running.\n"),
            ("jump main", "The program is not being run.\n"),
            ("signal SIGINT", "The program is not being run.\n"),
            ("finish", "The program is not running.\n"),
            ("finish 1", "The \"finish\" command does not take any arguments.\n"),
            ("kill", "The program is not being run.\n"),
            ("run", "Don't know how to run.  Try \"help target\".\n"),
            ("run &", "Asynchronous execution not supported on this target.\n"),
            ("attach 1", "Don't know how to attach.  Try \"help target\".\n"),
            ("print add(1, 2)", "You can't do that without a process to debug.\n"),
            ("call bump()", "You can't do that without a process to debug.\n"),
        ]
        got = self.errors([c for c, _ in cases], args=[FIXTURE])
        for (cmd, want), text in zip(cases, got):
            self.assertEqual(text, want, cmd)
        # "start" needs symbols first.
        self.assertEqual(self.errors(["start"]),
                         ["No symbol table loaded.  Use the \"file\" command.\n"])

    def test_missing_arguments(self):
        # "advance" and "jump" want an argument before anything else only
        # once a program runs; "tty" always does.
        rc, out, err = self.batch("tty\n")
        self.assertEqual(err.split("\n", 1)[1],
                         "Argument required (terminal name for running target process).\n")

    def test_dummy_frame_dump_to_a_file(self):
        out_file = os.path.join(self.work, "frames.txt")
        rc, out, err = self.batch("maintenance print dummy-frames %s\n" % out_file)
        self.assertEqual((out, err), ("", ""))
        # No call has been made: the file is there and empty.
        with open(out_file) as f:
            self.assertEqual(f.read(), "")
        self.assertEqual(self.errors(["maintenance print dummy-frames /nonexistent/dir/f"]),
                         ["maintenance print dummy-frames: No such file or directory.\n"])

    def test_program_status_and_interrupt(self):
        rc, out, err = self.batch("info program\ninterrupt\ninfo program\n", args=[FIXTURE])
        self.assertEqual(err, "")
        self.assertEqual(out, "The program being debugged is not being run.\n" * 2)

    def test_args_tty_and_call_settings(self):
        rc, out, err = self.batch(
            "show args\n"
            "set args one 'two three' $HOME\n"
            "show args\n"
            "set args\n"
            "show args\n"
            "tty /dev/null\n"
            "tty /dev/tty\n"
            "show coerce-float-to-double\n"
            "set coerce-float-to-double off\n"
            "show coerce-float-to-double\n"
            "show unwindonsignal\n"
            "set unwindonsignal on\n"
            "show unwindonsignal\n"
            "maintenance print dummy-frames\n")
        self.assertEqual(err, "")
        self.assertEqual(out, """\
Argument list to give program being debugged when it is started is "".
Argument list to give program being debugged when it is started is 
    "one 'two three' $HOME".
Argument list to give program being debugged when it is started is "".
Coercion of floats to doubles when calling functions is on.
Coercion of floats to doubles when calling functions is off.
Unwinding of stack if a signal is received while in a call dummy is off.
Unwinding of stack if a signal is received while in a call dummy is on.
""")

    def test_args_after_the_program_name_are_joined_for_the_shell(self):
        rc, out, err = self.batch("show args\n",
                                  args=["--args", FIXTURE, "a b", "", "x\ny", "$HOME"])
        self.assertEqual(err, "")
        self.assertEqual(out, "Argument list to give program being debugged when it is "
                              "started is \"a\\ b '' x'\n'y \\$HOME\".\n")


if __name__ == "__main__":
    kivtest.main()
