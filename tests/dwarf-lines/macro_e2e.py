"""End-to-end: the macro commands as a user types them, on the -g3 fixture
program and without a program: the prefix alone, each subcommand and its
alias, their errors and their help.  Each command runs in its own batch
session, since an error ends a command file."""

import os
import sys

import kivtest

FIXTURES = None

NO_INFO = "KIV has no preprocessor macro information for that code.\n"

MACRO_ALONE = """\
"macro" must be followed by the name of a macro command.
List of macro subcommands:

macro define -- Define a new C/C++ preprocessor macro
macro expand -- Fully expand any C/C++ preprocessor macro invocations in EXPRESSION
macro expand-once -- Expand C/C++ preprocessor macro invocations appearing directly in EXPRESSION
macro list -- List all the macros defined using the `macro define' command
macro undef -- Remove the definition of the C/C++ preprocessor macro with the given name

Type "help macro" followed by macro subcommand name for full documentation.
Command name abbreviations are allowed if unambiguous.
"""

HELP_EXPAND_ONCE = """\
Expand C/C++ preprocessor macro invocations appearing directly in EXPRESSION.
Show the expanded expression.

This command differs from `macro expand' in that it only expands macro
invocations that appear directly in EXPRESSION; if expanding a macro
introduces further macro invocations, those are left unexpanded.

`macro expand-once' helps you see how a particular macro expands,
whereas `macro expand' shows you how all the macros involved in an
expression work together to yield a pre-processed expression.
"""

HELP_DEFINE = """\
Define a new C/C++ preprocessor macro.
The KIV command `macro define DEFINITION' is equivalent to placing a
preprocessor directive of the form `#define DEFINITION' such that the
definition is visible in all the inferior's source files.
For example:
  (kiv) macro define PI (3.1415926)
  (kiv) macro define MIN(x,y) ((x) < (y) ? (x) : (y))
"""


def failed(message):
    return "<<.*>>cmds.kiv:1: Error in sourced command file:\n" + message + "\n"


# (command, standard output, standard error, exit status)
CASES = [
    ("macro", MACRO_ALONE, "", 0),
    ("macro expand DWL_SCALE * 2", NO_INFO, "", 0),
    ("macro exp DWL_SCALE", NO_INFO, "", 0),
    ("macro expand", "", failed("You must follow the `macro expand' command with the "
                                "expression you\nwant to expand."), 1),
    ("macro expand-once DWL_TWICE(1)", NO_INFO, "", 0),
    ("macro exp1 DWL_TWICE(1)", NO_INFO, "", 0),
    ("macro expand-once", "", failed("You must follow the `macro expand-once' command with "
                                     "the expression\nyou want to expand."), 1),
    ("info macro DWL_SCALE", "", failed(NO_INFO.rstrip("\n")), 1),
    ("info macro", "", failed("You must follow the `info macro' command with the name of the "
                              "macro\nwhose definition you want to see."), 1),
    ("macro define PI (3.14)", "", failed("Command not implemented yet."), 1),
    ("macro undef PI", "", failed("Command not implemented yet."), 1),
    ("macro list", "", failed("Command not implemented yet."), 1),
    ("help macro expand-once", HELP_EXPAND_ONCE, "", 0),
    ("help macro define", HELP_DEFINE, "", 0),
    ("help macro undef",
     "Remove the definition of the C/C++ preprocessor macro with the given name.\n", "", 0),
    ("help macro list", "List all the macros defined using the `macro define' command.\n", "",
     0),
    ("help info macro", "Show the definition of MACRO, and its source location.\n", "", 0),
    ("help macro expand", "Fully expand any C/C++ preprocessor macro invocations in "
                          "EXPRESSION.\nShow the expanded expression.\n", "", 0),
]


class MacroCommands(kivtest.KivTestCase):
    def check(self, program_args):
        for command, out, err, status in CASES:
            with self.subTest(command=command, args=program_args):
                rc, o, e = self.batch(command + "\n", args=program_args)
                self.assertTranscript(o, out)
                self.assertTranscript(e, err)
                self.assertEqual(rc, status)

    def test_with_the_macro_fixture(self):
        self.check([os.path.join(FIXTURES, "dwl_macros")])

    def test_at_a_listed_line(self):
        # A listing sets the position whose macros are in force: the
        # definitions there (DWL_LIMIT redefined to 6 before main, the
        # header's macros included at line 3) serve info macro, macro
        # expand and the expressions of print and whatis.
        prog = os.path.join(FIXTURES, "dwl_macros")
        rc, out, err = self.batch(
            "list main\nmacro expand DWL_SQUARE(DWL_LIMIT)\ninfo macro DWL_TWICE\n"
            "print DWL_SQUARE(DWL_LIMIT)\nprint DWL_TWICE(DWL_SCALE) + 1\n"
            "whatis DWL_SQUARE(2.0)\n", args=[prog])
        self.assertEqual((rc, err), (0, ""))
        after_listing = out[out.index("expands to:"):]
        self.assertTranscript(after_listing, (
            "expands to: ((6) * (6))\n"
            "Defined at <<.*>>dwl_shared.h:7\n"
            "  included at <<.*>>dwl_prog.c:3\n"
            "#define DWL_TWICE(x) ((x) + (x))\n"
            "$1 = 36\n$2 = 7\ntype = double\n"))

    def test_without_a_program(self):
        self.check([])


class MacroGrowth(kivtest.KivTestCase):
    """Expansions that grow without bound: too large for memory, or too
    long to wait for."""

    def program(self):
        return os.path.join(FIXTURES, "dwl_macro_growth")

    def test_expansion_too_large_for_memory_is_an_error_of_its_command(self):
        if kivtest.EMULATOR:
            self.skipTest("the address space of an emulated kiv cannot be bounded")
        # DWL_WIDE5 is 2^32 tokens; under a 100 MiB bound the buffer soon
        # cannot grow.  The next command file still runs.
        expand = self.write("expand.kiv", "list main\nmacro expand DWL_WIDE5(1)\n")
        after = self.write("after.kiv", "print dwl_growth_value + 1\n")
        rc, out, err = self.run_kiv_bounded(
            ["-batch", "-nx", "-x", expand, "-x", after, self.program()],
            limit=100 << 20)
        self.assertRegex(err, r"\A[^\n]*expand\.kiv:2: Error in sourced command file:\n"
                              r"Cannot allocate memory for a macro expansion of \d+ bytes\.\n\Z")
        self.assertTrue(out.endswith("$1 = 4\n"), out[-200:])
        self.assertEqual(rc, 1)

    def test_interrupt_stops_a_long_expansion(self):
        import termios
        import time
        # DWL_DEEP40 expands to one token after 2^40 steps.
        t = kivtest.Terminal(self, ["-q", "-nx", self.program()])
        t.expect("(kiv) ")
        t.send("list main")
        t.expect("(kiv) ")
        for command in ("macro expand DWL_DEEP40(7)", "print DWL_DEEP40(dwl_growth_value)"):
            with self.subTest(command=command):
                t.send(command)
                # The line is read once the editor hands the terminal back
                # in its ordinary mode: from then on Ctrl-C is an interrupt.
                deadline = time.monotonic() + 20
                while not t.stty()[3] & termios.ICANON:
                    self.assertLess(time.monotonic(), deadline, "the line was never read")
                    time.sleep(0.01)
                t.write(b"\x03")
                self.assertIn("Quit\n", t.expect("Quit\n"))
                t.expect("(kiv) ")
        t.send("print dwl_growth_value")
        self.assertIn("$1 = 3\n", t.expect("(kiv) "))


if __name__ == "__main__":
    i = sys.argv.index("--fixtures")
    FIXTURES = os.path.abspath(sys.argv[i + 1])
    del sys.argv[i:i + 2]
    kivtest.main()
