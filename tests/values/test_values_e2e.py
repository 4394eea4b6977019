"""The value history and convenience variables as a user meets them: show
values with and without an argument and its continuation with "+" (and
with an empty line at a terminal), show convenience empty and filled,
history references $, $$, $$N and $N with their errors, and the
overload-resolution setting; over a compiled program.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase, Terminal  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


PROGRAM = "symtab_nonpie"


class ValueHistory(KivTestCase):
    def session(self, lines):
        """Runs LINES from standard input, which goes on after errors."""
        rc, out, err = self.run_kiv(["-q", "-nx", fixture(PROGRAM)],
                                    stdin="set prompt\n" + lines)
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def test_show_values_around_an_index(self):
        prints = "".join(f"print {i} * 10\n" for i in range(1, 26))
        rc, out, err = self.batch(
            prints + "echo --- last ten\\n\n"
            "show values\n"
            "echo --- plus after the last ten\\n\n"
            "show values +\n"
            "echo --- around 3\\n\n"
            "show values 3\n"
            "echo --- plus\\n\n"
            "show values +\n"
            "echo --- around 24\\n\n"
            "show values 24\n", [fixture(PROGRAM)])
        self.assertEqual(rc, 0)
        self.assertEqual(err, "")
        listed = out.split("--- last ten\n", 1)[1]
        self.assertEqual(listed, (
            "".join(f"${i} = {i * 10}\n" for i in range(16, 26)) +
            "--- plus after the last ten\n"
            "--- around 3\n" +
            "".join(f"${i} = {i * 10}\n" for i in range(1, 11)) +
            "--- plus\n" +
            "".join(f"${i} = {i * 10}\n" for i in range(11, 21)) +
            "--- around 24\n" +
            "".join(f"${i} = {i * 10}\n" for i in range(19, 26))))

    def test_history_references_and_their_errors(self):
        out, err = self.session(
            "print $\n"
            "print 5\n"
            "print $$\n"
            "print 6\n"
            "print 7\n"
            "print $\n"
            "print $$2\n"
            "print $1 + $2\n"
            "print $$9\n"
            "print $99\n"
            "show values\n")
        self.assertEqual(out, (
            "$1 = 5\n"
            "$2 = 6\n"
            "$3 = 7\n"
            "$4 = 7\n"
            "$5 = 6\n"
            "$6 = 11\n"
            "$1 = 5\n$2 = 6\n$3 = 7\n$4 = 7\n$5 = 6\n$6 = 11\n"))
        self.assertEqual(err, (
            "The history is empty.\n"
            "There is only one value in the history.\n"
            "History does not go back to $$9.\n"
            "History has not yet reached $99.\n"))

    def test_history_values_are_not_assignable(self):
        out, err = self.session(
            "print 1\n"
            "set var $1 = 2\n"
            "print $1\n")
        self.assertEqual(out, "$1 = 1\n$2 = 1\n")
        self.assertEqual(
            err, "Left operand of assignment is not a modifiable lvalue.\n")

    def test_show_convenience(self):
        rc, out, err = self.batch(
            "show convenience\n"
            "set $a = 5\n"
            "set $b = $a * 2\n"
            "set $c = 2.5\n"
            "show convenience\n"
            "set $a = $a + 1\n"
            "print $a\n"
            "print $nothing\n", [fixture(PROGRAM)])
        self.assertEqual(rc, 0)
        self.assertEqual(err, "")
        self.assertEqual(out, (
            "No debugger convenience variables now defined.\n"
            'Convenience variables have names starting with "$";\n'
            'use "set" as in "set $foo = 5" to define them.\n'
            "$c = 2.5\n"
            "$b = 10\n"
            "$a = 5\n"
            "$1 = 6\n"
            "$2 = void\n"))

    def test_new_symbols_clear_history_and_variables(self):
        prog = fixture(PROGRAM)
        out, err = self.session(
            "print 1\n"
            "set $x = 2\n"
            f"file {prog}\n"
            "show values\n"
            "show convenience\n"
            "print 3\n")
        self.assertEqual(err, "")
        self.assertEqual(out, (
            "$1 = 1\n"
            f"Reading symbols from {prog}...done.\n"
            "No debugger convenience variables now defined.\n"
            'Convenience variables have names starting with "$";\n'
            'use "set" as in "set $foo = 5" to define them.\n'
            "$1 = 3\n"))

    def test_help_and_the_overload_setting(self):
        rc, out, err = self.batch(
            "help show values\n"
            "show overload-resolution\n"
            "set overload-resolution off\n"
            "show overload-resolution\n", [fixture(PROGRAM)])
        self.assertEqual(rc, 0)
        self.assertEqual(err, "")
        self.assertEqual(out, (
            "Elements of value history around item number IDX "
            "(or last ten).\n"
            "Overload resolution in evaluating C++ functions is on.\n"
            "Overload resolution in evaluating C++ functions is off.\n"))


class AtTerminal(KivTestCase):
    def test_empty_line_continues_the_listing(self):
        t = Terminal(self, ["-q", "-nx", fixture(PROGRAM)])
        t.expect("(kiv) ")
        for i in range(1, 26):
            t.send(f"print {i}")
            t.expect("(kiv) ")
        t.send("show values 3")
        seen = t.expect("(kiv) ")
        self.assertIn("$1 = 1\n", seen)
        self.assertIn("$10 = 10\n", seen)
        self.assertNotIn("$11 = 11\n", seen)
        # The argument became "+": an empty line lists the next ten.
        t.send("")
        seen = t.expect("(kiv) ")
        self.assertIn("$11 = 11\n", seen)
        self.assertIn("$20 = 20\n", seen)
        self.assertNotIn("$10 = 10\n", seen)
        t.send("quit")
        self.assertEqual(t.wait(), 0)


if __name__ == "__main__":
    kivtest.main()
