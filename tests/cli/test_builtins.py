"""Built-in commands run through a recording shell (shell, make), the
commands that answer from the symbol tables and the program's memory
(list, edit, disassemble) while none are loaded, and complete."""

import os

from consoletest import ConsoleCase, main

RECORDER = """#!/bin/sh
# Records each call as one line: the arguments separated by "|".
out="$RECORD_FILE"
sep=""
line=""
for a in "$@"; do line="$line$sep$a"; sep="|"; done
printf '%s\\n' "$line" >> "$out"
"""


class ShellAndMake(ConsoleCase):
    def setUp(self):
        super ().setUp ()
        self.shell = self.write("recorder.sh", RECORDER, mode=0o755,
                                where=self.home)
        self.record = os.path.join(self.dir, "record.txt")

    def recorded(self, lines):
        if os.path.exists(self.record):
            os.unlink(self.record)
        out = self.session(lines, env={"SHELL": self.shell,
                                       "RECORD_FILE": self.record})
        with open(self.record) as f:
            return out, f.read().splitlines()

    def test_arguments_reach_the_shell_unchanged(self):
        cases = [
            ("shell ls -l 'a b' \"c\" $HOME;x\n",
             ["-c|ls -l 'a b' \"c\" $HOME;x"]),
            # Without text the shell runs interactively, with no option.
            ("shell\n", [""]),
            ("make\n", ["-c|make"]),
            ("make -C dir all\n", ["-c|make -C dir all"]),
            # Trailing blanks are trimmed from the argument.
            ("shell x   \n", ["-c|x"]),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                out, calls = self.recorded(lines)
                self.assertEqual((out, calls), ("", expected))

    def test_shell_that_cannot_run(self):
        out = self.session("shell true\necho after\\n\n",
                           env={"SHELL": os.path.join(self.dir, "none")})
        self.assertEqual(out, "Cannot execute %s: No such file or "
                         "directory\nafter\n" % os.path.join(self.dir,
                                                             "none"))

    def test_argument_zero_is_the_shell_name(self):
        for shell, name in [(None, "sh"), ("/bin/sh", "sh"),
                            ("/bin/bash", "bash")]:
            if shell and not os.path.exists(shell):
                continue
            with self.subTest(shell=shell):
                self.assertEqual(self.session("shell echo $0\n",
                                              env={"SHELL": shell}),
                                 name + "\n")


class WithoutSymbols(ConsoleCase):
    NO_SYMBOLS = 'No symbol table is loaded.  Use the "file" command.\n'

    def test_errors(self):
        self.check_sessions([
            ("list\n", self.NO_SYMBOLS),
            ("list -\n", self.NO_SYMBOLS),
            ("list 10,20\n", self.NO_SYMBOLS),
            ("l main\n", self.NO_SYMBOLS),
            ("edit\n", self.NO_SYMBOLS),
            ("edit file.c:3\n", self.NO_SYMBOLS),
            ("disassemble\n", "No frame selected.\n\n"),
            ("disassemble 0x1000\n",
             "No function contains specified address.\n\n"),
            ("disassemble 0x1000 bogus\n",
             'No symbol table is loaded.  Use the "file" command.\n'),
            # An empty range has nothing to read.
            ("disassemble 0x20 0x10\n",
             "Dump of assembler code from 0x20 to 0x10:\n"
             "End of assembler dump.\n"),
            ("disassemble 0x10 0x20\n",
             "Dump of assembler code from 0x10 to 0x20:\n"
             "0x00000010:\tCannot access memory at address 0x10\n"),
        ])

    def test_xdb_and_dbx_aliases(self):
        cases = [
            (("-xdb",), "v\nva\n",
             self.NO_SYMBOLS + "No frame selected.\n\n"),
            (("-dbx",), "file\n", self.NO_SYMBOLS),
        ]
        for args, lines, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.session(lines,
                                              args=("-q", "-nx") + args),
                                 expected)


class Settings(ConsoleCase):
    def test_debug_settings_of_events_and_observers(self):
        self.check_sessions([
            ("set debug observer 2\nshow debug observer\n",
             "Observer debugging is 2.\n"),
            # The old name of the event setting still works, with a
            # warning, and sets the same variable.
            ("set eventdebug 1\nshow debug event\n",
             "Warning: command 'set eventdebug' is deprecated.\n"
             "Use 'set debug event'.\n\nEvent debugging is 1.\n"),
            ("show max-user-call-depth\nset max-user-call-depth 0\n"
             "show max-user-call-depth\n",
             "The max call depth for user-defined commands is 1024.\n"
             "The max call depth for user-defined commands is unlimited.\n"),
        ])


class Complete(ConsoleCase):
    def test_candidates_with_the_line_before_the_word(self):
        self.check_sessions([
            ("complete ec\n", "echo\n"),
            ("complete info s\n",
             "info scope\ninfo selectors\ninfo set\ninfo sharedlibrary\ninfo signals\ninfo source\ninfo sources\n"
             "info stack\ninfo symbol\n"),
            # The blank after the prefix survives argument trimming, so
            # the sub-commands are listed, each after the whole line.
            ("complete set logging \n",
             "set logging file\nset logging off\nset logging on\n"
             "set logging overwrite\nset logging redirect\n"),
            ("complete show logging re\n", "show logging redirect\n"),
            ("complete help def\n", "help define\n"),
            ("complete zzz\n", ""),
            # User-defined commands are commands like any other.
            ("define mycmd\nend\ncomplete myc\n", ">mycmd\n"),
        ])


if __name__ == "__main__":
    main()
