#!/usr/bin/env python3
"""Ada end to end: kiv debugging the Ada fixture (tests/fixtures/ada-prog)
live under qemu-i386's stub and on the core file it leaves when it aborts.

The fixture prints its own values with 'Image and Put_Line before it
stops; the expected values below are those lines, checked against the
program's own output in test_fixture_prints_its_values.  Commands are read
from standard input, so a session goes on after an error; each command's
output is checked against its expected transcript (text between << and >>
is a regular expression).

The fixture's run time names the main program's name "__gnat_ada_main_
program_name"; the build renames it in the program's string table to the
name kiv reads (patch-main-name.py), and the main-program tests rely on
that."""

import argparse
import glob
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import remote_session  # noqa: E402
from remote_session import QemuStub  # noqa: E402
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402

FIXTURE = None
ADDR = "<<0x[0-9a-f]+>>"
SRC_DIR = os.path.join(HERE, "..", "fixtures", "ada-prog")


def line_of(text, name="ada_prog.adb"):
    """The fixture's line number of the first line containing TEXT."""
    with open(os.path.join(SRC_DIR, name)) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise AssertionError("no line with " + text)


class AdaSessions(KivTestCase):
    def kiv(self, args, commands):
        text = "set width 0\nset height 0\n" + "".join(c + "\n" for c in commands)
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "-nx", "-q"] + args, input=text,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              cwd=self.work, env=self.env(), timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        return proc.stdout

    def live(self, commands):
        """The outputs of COMMANDS, with the program stopped in
        Pck.Stop_Here under the stub."""
        stub = QemuStub(self, FIXTURE)
        prefix = ["target remote 127.0.0.1:%d" % stub.port, "break pck.stop_here", "continue"]
        out = self.kiv([FIXTURE], prefix + commands)
        parts = out.split("(kiv) ")
        # Each part follows a prompt: the first is what came before any,
        # then set width, set height and the prefix.
        return parts[3 + len(prefix):], parts

    def run_table(self, table, runner=None):
        """Runs TABLE's commands in one session (a command of several
        lines is a command and the answers to its menu); "$?" in an
        expected output stands for the next value-history number."""
        outputs, parts = (runner or self.live)([c for c, _ in table])
        self.assertEqual(len(outputs), len(table) + 1, "\n----\n".join(parts))
        number = 0
        for got, (cmd, want) in zip(outputs, table):
            if "$?" in want:
                number += 1
                want = want.replace("$?", "$%d" % number)
            self.assertTranscript(got, want, "command: " + cmd)

    # Each kind of value, as the fixture images it (see
    # test_fixture_prints_its_values), in Ada notation.
    VALUES = [
        ("print i", "$? = -42\n"),
        ("print sm", "$? = -3\n"),
        ("print by", "$? = 200\n"),
        ("print m2", "$? = 150\n"),
        ("print co", "$? = green\n"),
        ("print ch", "$? = 65 'A'\n"),
        ("print fx", "$? = 2.5\n"),
        ("print fl", "$? = 1.5\n"),
        ("print lf", "$? = -0.25\n"),
        ("print arr", "$? = (1, 2, 3, 4, 5)\n"),
        ("print zeros", "$? = (0 => 0, 0, 0)\n"),
        ("print ca", "$? = (7, 8, 9)\n"),
        ("print mat", "$? = ((0 => 1, 2), (0 => 3, 4), (0 => 5, 6))\n"),
        ("print fla", "$? = (true, false, true, false, false, false, false, false, false, true)\n"),
        ("print nib", "$? = (1, -2, 3, -4, 5, 10)\n"),
        ("print long", "$? = (4, 0 <repeats 18 times>, 5)\n"),
        ("print pt", "$? = (x => 6, y => 8)\n"),
        ("print pr", "$? = (c => 77, a => -5, b => true)\n"),
        ("print v1", "$? = (d => 1, f => 2.0, i => 99)\n"),
        ("print v3", "$? = (d => 3, f => 0.5, ch => 122 'z')\n"),
        ("print v9", "$? = (d => 9, f => -1.0)\n"),
        ("print sh", "$? = (id => 1)\n"),
        ("print ci", "$? = (id => 2, radius => 10)\n"),
        # The parent's component, through the extension's parent part.
        ("print ci.id", "$? = 2\n"),
        ("print str", "$? = \"Hello\"\n"),
        ("print quote", "$? = \"a[\"\"\"]b\"\n"),
        ("print heap_str.all", "$? = \"fat pointer\"\n"),
        ("print thin.all", "$? = \"thin\"\n"),
        ("print ip", "$? = (access integer) %s\n" % ADDR),
        ("print ip.all", "$? = 17\n"),
        ("print pp.all", "$? = (x => 5, y => 6)\n"),
        ("print pp.x", "$? = 5\n"),
        ("print ren", "$? = 2\n"),
        ("print pck.global_counter", "$? = 3\n"),
        # Objects of a record whose discriminant has a default, alone and
        # in an array, print the variant they hold.
        ("print fg", "$? = (k => green, g => 113 'q')\n"),
        ("print fgs", "$? = ((k => red, r => 5), (k => blue, g => 98 'b'))\n"),
        ("print fgs(2)", "$? = (k => blue, g => 98 'b')\n"),
        ("print fgs(1).r", "$? = 5\n"),
        ("print v1.i", "$? = 99\n"),
        ("print v3.ch", "$? = 122 'z'\n"),
        # Ch is a component of another variant than V1's.
        ("print v1.ch", "There is no member named ch.\n"),
        ("print fla(3)", "$? = true\n"),
        ("print nib(4)", "$? = -4\n"),
        ("print pr.a", "$? = -5\n"),
        ("print mat(3, 1)", "$? = 6\n"),
    ]

    # Slices, attributes and operators.
    EXPRESSIONS = [
        ("print arr(2..4)", "$? = (2 => 2, 3, 4)\n"),
        ("print str(2..3)", "$? = \"el\"\n"),
        ("print heap_str(1..3)", "$? = \"fat\"\n"),
        ("print arr(1..0)", "$? = ()\n"),
        ("print arr'first", "$? = 1\n"),
        ("print arr'last", "$? = 5\n"),
        ("print arr'length", "$? = 5\n"),
        ("print mat'last(2)", "$? = 1\n"),
        ("print heap_str'length", "$? = 11\n"),
        ("print thin'last", "$? = 4\n"),
        ("print arr'size", "$? = 160\n"),
        ("print color'pos(blue)", "$? = 2\n"),
        ("print color'val(2)", "$? = blue\n"),
        ("print color'first", "$? = red\n"),
        ("print color'last", "$? = blue\n"),
        ("print integer'max(i, 3)", "$? = 3\n"),
        ("print integer'min(i, 3)", "$? = -42\n"),
        ("print i mod 5", "$? = 3\n"),
        ("print i rem 5", "$? = -2\n"),
        ("print -i ** 2", "$? = -1764\n"),
        ("print abs i", "$? = 42\n"),
        ("print i in -50 .. 0", "$? = 1\n"),
        ("print i not in -50 .. 0", "$? = 0\n"),
        ("print 3 in arr'range", "$? = 1\n"),
        ("print co = green and then i < 0", "$? = 1\n"),
        ("print co /= green or else i > 0", "$? = 0\n"),
        ("print arr'address", "$? = (system.address) %s\n" % ADDR),
        ("print arr(2)'access", "$? = (access integer) %s\n" % ADDR),
        ("print character'('B')", "$? = 66 'B'\n"),
        ("print fx * 2", "$? = 5.0\n"),
        ("print i / 0", "second operand of / must not be zero.\n"),
        ("print arr(1, 2)", "too many subscripts (1 expected)\n"),
        ("print nosuch", "No definition of \"nosuch\" in current context.\n"),
        ("print pck.counter + pck2.counter", "$? = 3\n"),
        # Byte (mod 256) is described as a plain unsigned byte, Mod200 as
        # a range of one.
        ("print byte'modulus", "$? = 256\n"),
        ("print mod200'modulus", "$? = 200\n"),
        ("print integer'modulus", "'modulus must be applied to modular type\n"),
        ("print heap_str'first", "$? = 1\n"),
        # The packaged run time's tags point at the table of primitives
        # (no "tsd" component there): a tag prints as the access value
        # without the specific type's name.
        ("print sh'tag", "$? = (access ada.tags.dispatch_table) %s\n" % ADDR),
        ("print ci'tag = sh'tag", "$? = 0\n"),
    ]

    # What needs the live program: calls, assignments and the user's
    # operator functions, called by name or found for an operator whose
    # operands are not of predefined types.
    CALLS = [
        ("print i := 5", "$? = 5\n"),
        ("print twice(i)", "$? = 10\n"),
        ("print bump(1)", "$? = void\n"),
        ("print pck.\"+\" (pt, pt)", "$? = (x => 12, y => 16)\n"),
        ("print pt + pt", "$? = (x => 12, y => 16)\n"),
        ("print pt + pt + pt", "$? = (x => 18, y => 24)\n"),
        ("print (pt + pt).y", "$? = 16\n"),
        ("print pt + pp.all", "$? = (x => 11, y => 14)\n"),
        # No "-" on points: the predefined operator stays, and fails.
        ("print pt - pt", "Argument to arithmetic operation not a number or boolean.\n"),
        ("print i + 1", "$? = 6\n"),
    ]

    TYPES = [
        ("ptype pt", "type = record\n    x: integer;\n    y: integer;\nend record\n"),
        ("ptype pck.variant",
         "type = record\n    d: integer;\n    f: float;\n    case d is\n        when 1 =>\n"
         "            i: integer;\n        when 2 .. 4 =>\n            ch: character;\n"
         "        when others => null;\n    end case;\nend record\n"),
        ("ptype arr", "type = array (1 .. 5) of integer\n"),
        ("ptype mat", "type = array (1 .. 3, 0 .. 1) of integer\n"),
        ("ptype color", "type = (red, green, blue)\n"),
        ("whatis co", "type = pck.color\n"),
        ("ptype fx", "type = delta 0.0625\n"),
        ("ptype sm", "type = range -5 .. 10\n"),
        ("ptype m2", "type = mod 200\n"),
        ("ptype long", "type = array (1 .. 20) of integer\n"),
        ("ptype ci", "type = new pck.shape with record\n    radius: integer;\nend record\n"),
        ("ptype sh", "type = tagged record\n    id: integer;\nend record\n"),
        ("ptype nib", "type = array (1 .. 6) of pck.small <packed: 5-bit elements>\n"),
        ("ptype fla", "type = array (1 .. 10) of boolean <packed: 1-bit elements>\n"),
        ("ptype heap_str", "type = array (<>) of character\n"),
        # A function's name alone is a call: its result's type.
        ("ptype twice", "type = <4-byte integer>\n"),
        ("ptype i", "type = <4-byte integer>\n"),
        ("whatis i", "type = integer\n"),
        # A slice is of its array's type.
        ("whatis arr(2..4)", "type = pck.int_array\n"),
    ]

    # The main program's frame: its locals (the declarations' order).
    LOCALS = [
        ("info locals", "i = -42\nsm = -3\nby = 200\nm2 = 150\nco = green\n<<(.*\n)*>>ren = 2\n"),
    ]

    # The two overload menus, answered on standard input: two packages'
    # Counter (asked in the main program's frame: inside Pck its own
    # Counter hides the other), and Bump's two bodies for a breakpoint, by
    # its simple and its expanded name.
    VAR_MENU = ("Multiple matches for counter\n[0] cancel\n"
                "[1] pck2.counter at <<.*>>pck2.ads:3\n"
                "[2] pck.counter at <<.*>>:<<[0-9]+>>\n> ")
    BREAK_MENU = ("[0] cancel\n[1] all\n[2] pck.bump at <<.*>>pck.adb:%d\n"
                  "[3] pck.bump at <<.*>>pck.adb:%d\n> "
                  % (line_of("Global_Counter + X;", "pck.adb"), line_of("Integer (X);", "pck.adb")))
    MENUS = [
        ("print counter\n0", VAR_MENU + "cancelled\n"),
        ("print counter\n2", VAR_MENU + "$? = 1\n"),
        ("print counter\n1", VAR_MENU + "$? = 2\n"),
        ("print counter\n3", VAR_MENU + "Argument must be choice number\n"),
        ("print counter\n", VAR_MENU + "Argument required (one or more choice numbers).\n"),
        ("break pck.bump\n0", BREAK_MENU + "canceled\n"),
        ("break Pck.Bump\n3", BREAK_MENU + "Breakpoint %%d at %s: file <<.*>>pck.adb, line %d.\n"
         % (ADDR, line_of("Integer (X);", "pck.adb"))),
        ("break bump\n1", BREAK_MENU + "Breakpoint %%d at %s: file <<.*>>pck.adb, line %d.\n"
         "<<(Note: .*\n)?>>Breakpoint %%d at %s: file <<.*>>pck.adb, line %d.\n"
         "warning: Multiple breakpoints were set.\n<<.*>>\n"
         % (ADDR, line_of("Global_Counter + X;", "pck.adb"), ADDR,
            line_of("Integer (X);", "pck.adb"))),
        # A name with one body takes it without asking.
        ("break pck.twice", "Breakpoint %%d at %s: file <<.*>>pck.adb, line %d.\n"
         % (ADDR, line_of("return 2 * X;", "pck.adb"))),
    ]

    @staticmethod
    def numbered_breakpoints(table, first):
        """TABLE with its "Breakpoint %d" numbered from FIRST."""
        out = []
        for cmd, want in table:
            while "Breakpoint %d" in want:
                want = want.replace("Breakpoint %d", "Breakpoint %d" % first, 1)
                first += 1
            out.append((cmd, want))
        return out

    def in_main(self, table):
        """TABLE run in the main program's frame, the program stopped in
        Pck.Stop_Here."""
        return [("up", "#1  %s in ada_prog () at <<.*>>ada_prog.adb:%d\n%d\t   Stop_Here (I);\n"
                 % (ADDR, line_of("Stop_Here (I);"), line_of("Stop_Here (I);")))] + table

    def test_values_live(self):
        self.run_table(self.in_main(self.LOCALS + self.VALUES))

    def test_expressions_live(self):
        self.run_table(self.in_main(self.EXPRESSIONS))

    def test_calls_live(self):
        self.run_table(self.in_main(self.CALLS))

    def test_types_live(self):
        self.run_table(self.in_main(self.TYPES))

    def test_menus_live(self):
        # Breakpoint 1 is the session's own at Pck.Stop_Here.
        self.run_table(self.in_main(self.numbered_breakpoints(self.MENUS, 2)))

    def test_stop_and_frames(self):
        stop = line_of("Global_Counter := Global_Counter + N;", "pck.adb")
        out, parts = self.live(["bt", "info frame", "info args"])
        stopped = "".join(parts[3:6])
        self.assertTranscript(stopped, "Remote debugging using 127.0.0.1:<<[0-9]+>>\n<<(.*\n)*>>"
                              "Breakpoint 1 at %s: file <<.*>>pck.adb, line %d.\n"
                              "Continuing.\n<<(.*\n)*>>Breakpoint 1, pck.stop_here (n=-42) at "
                              "<<.*>>pck.adb:%d\n%d\t      Global_Counter := Global_Counter + N;\n"
                              % (ADDR, stop, stop, stop))
        self.assertTranscript(out[0], "#0  pck.stop_here (n=-42) at <<.*>>pck.adb:%d\n"
                              "#1  %s in ada_prog () at <<.*>>ada_prog.adb:%d\n"
                              % (stop, ADDR, line_of("Stop_Here (I);")))
        self.assertIn(" source language ada.\n", out[1])
        self.assertEqual(out[2], "n = -42\n")

    def test_breakpoint_menu_stops(self):
        # "1" takes all of Bump's bodies: the program stops in each.
        stub = QemuStub(self, FIXTURE)
        out = self.kiv([FIXTURE], ["target remote 127.0.0.1:%d" % stub.port, "break pck.bump",
                                   "1", "continue", "continue"])
        parts = out.split("(kiv) ")[4:]
        self.assertTranscript(parts[0], self.numbered_breakpoints([self.MENUS[-2]], 1)[0][1])
        self.assertIn("Breakpoint 1, pck.bump (x=1) at ", parts[1])
        self.assertIn("Breakpoint 2, pck.bump (x=2.0) at ", parts[2])

    def test_dynamic_record_passed_by_reference(self):
        # Show_Named's record arrives by reference and its components'
        # sizes follow its discriminant: its layout is read where it lies,
        # in the frame line, in print and in component selection.
        stub = QemuStub(self, FIXTURE)
        # (The breakpoint follows the frame's set-up, which the line table
        # gives the procedure's own line.)
        line = line_of("procedure Show_Named", "pck.adb")
        table = [
            ("print r", "$? = (n => 3, name => \"abc\", vals => (7, 8, 9))\n"),
            ("print r.n", "$? = 3\n"),
            ("print r.name", "$? = \"abc\"\n"),
            ("print r.vals(2)", "$? = 8\n"),
            ("print r.vals", "$? = (7, 8, 9)\n"),
            ("print r.name(2..3)", "$? = \"bc\"\n"),
            ("print r.vals'length", "$? = 3\n"),
            ("up", "#1  %s in ada_prog () at <<.*>>\n<<.*>>\n" % ADDR),
            ("print nm", "$? = (n => 3, name => \"abc\", vals => (7, 8, 9))\n"),
        ]

        def session(commands):
            out = self.kiv([FIXTURE], ["target remote 127.0.0.1:%d" % stub.port,
                                       "break pck.show_named", "continue"] + commands)
            parts = out.split("(kiv) ")
            self.assertTranscript(
                parts[5], "Continuing.\n<<(.*\n)*>>Breakpoint 1, pck.show_named "
                "(r=(n => 3, name => \"abc\", vals => (7, 8, 9))) at <<.*>>pck.adb:%d\n<<.*>>\n"
                % line)
            return parts[6:], parts
        self.run_table(table, session)

    def test_core_file(self):
        # The program raises SIGQUIT in its main procedure; the core shows
        # the same Ada values.
        work = tempfile.mkdtemp(dir=self.work)
        proc = subprocess.run("ulimit -c unlimited; exec %s %s crash"
                              % (remote_session.QEMU, FIXTURE), shell=True, cwd=work,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.assertNotEqual(proc.returncode, 0)
        cores = glob.glob(os.path.join(work, "qemu_*.core"))
        self.assertEqual(len(cores), 1, os.listdir(work))
        frame_line = line_of("C_Raise (3);")

        def core_session(commands):
            out = self.kiv([FIXTURE, cores[0]], commands)
            parts = out.split("(kiv) ")
            return parts[3:], parts

        table = [
            ("bt", "#0  <<.*>>\n<<(#[0-9].*\n)*>>#%s  %s in ada_prog () at <<.*>>ada_prog.adb:%d\n"
             % ("<<[0-9]+>>", ADDR, frame_line)),
            ("frame 3", "#3  %s in ada_prog () at <<.*>>ada_prog.adb:%d\n%d\t      C_Raise (3);\n"
             % (ADDR, frame_line, frame_line)),
        ] + self.LOCALS + self.VALUES + self.EXPRESSIONS + self.TYPES + [
            ("break pck.stop_here", "Breakpoint 1 at %s: file <<.*>>pck.adb, line %d.\n"
             % (ADDR, line_of("Global_Counter := Global_Counter + N;", "pck.adb")))
        ] + self.numbered_breakpoints(self.MENUS, 2)
        self.run_table(table, core_session)

    def test_main_program_name(self):
        # The run time's record of the main program's name (_ada_ada_prog):
        # "list" centres on it, and the frame chain stops at it
        # (test_stop_and_frames).
        out = self.kiv([FIXTURE], ["list"])
        self.assertIn("\tprocedure Ada_Prog is\n", out)

    def test_fixture_prints_its_values(self):
        # The oracle: the program's own images of the values the tables
        # below expect.
        proc = subprocess.run([remote_session.QEMU, FIXTURE], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        for line in ["I =-42", "Sm =-3", "By = 200", "Co = GREEN", "Fx = 2.50", "Ren = 2",
                     "Heap_Str = fat pointer", "Thin = thin", "Pt.X = 3", "Ip.all = 17",
                     "Twice (21) = 42", "M2 = 150", "Long (2) = 0 Long (20) = 5",
                     "R.N = 3 R.Name = abc R.Vals (2) = 8",
                     "Fg.G = q Fgs (1).R = 5 Fgs (2).G = b"]:
            self.assertIn(line + "\n", proc.stdout)


def main():
    global FIXTURE
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixture", required=True)
    args, rest = parser.parse_known_args()
    kivtest.KIV = os.path.abspath(args.kiv)
    kivtest.EMULATOR = [args.emulator] if args.emulator else []
    remote_session.QEMU = args.qemu
    FIXTURE = os.path.abspath(args.fixture)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
