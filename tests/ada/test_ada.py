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
import re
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
        outputs, parts = (runner or self.live)([c for c, _ in table])
        self.assertEqual(len(outputs), len(table) + 1, "\n----\n".join(parts))
        for got, (cmd, want) in zip(outputs, table):
            self.assertTranscript(got, want, "command: " + cmd)

    # Each kind of value, as the fixture images it (see
    # test_fixture_prints_its_values), in Ada notation.
    VALUES = [
        ("print i", "$1 = -42\n"),
        ("print sm", "$2 = -3\n"),
        ("print by", "$3 = 200\n"),
        ("print co", "$4 = green\n"),
        ("print ch", "$5 = 65 'A'\n"),
        ("print fx", "$6 = 2.5\n"),
        ("print fl", "$7 = 1.5\n"),
        ("print lf", "$8 = -0.25\n"),
        ("print arr", "$9 = (1, 2, 3, 4, 5)\n"),
        ("print zeros", "$10 = (0 => 0, 0, 0)\n"),
        ("print ca", "$11 = (7, 8, 9)\n"),
        ("print mat", "$12 = ((0 => 1, 2), (0 => 3, 4), (0 => 5, 6))\n"),
        ("print fla", "$13 = (true, false, true, false, false, false, false, false, false, true)\n"),
        ("print nib", "$14 = (1, -2, 3, -4, 5, 10)\n"),
        ("print pt", "$15 = (x => 6, y => 8)\n"),
        ("print pr", "$16 = (c => 77, a => -5, b => true)\n"),
        ("print v1", "$17 = (d => 1, f => 2.0, i => 99)\n"),
        ("print v3", "$18 = (d => 3, f => 0.5, ch => 122 'z')\n"),
        ("print v9", "$19 = (d => 9, f => -1.0)\n"),
        ("print sh", "$20 = (id => 1)\n"),
        ("print ci", "$21 = (id => 2, radius => 10)\n"),
        ("print str", "$22 = \"Hello\"\n"),
        ("print quote", "$23 = \"a[\"\"\"]b\"\n"),
        ("print heap_str.all", "$24 = \"fat pointer\"\n"),
        ("print thin.all", "$25 = \"thin\"\n"),
        ("print ip", "$26 = (access integer) %s\n" % ADDR),
        ("print ip.all", "$27 = 17\n"),
        ("print pp.all", "$28 = (x => 5, y => 6)\n"),
        ("print pp.x", "$29 = 5\n"),
        ("print ren", "$30 = 2\n"),
        ("print pck.global_counter", "$31 = 3\n"),
        ("print v1.i", "$32 = 99\n"),
        ("print v3.ch", "$33 = 122 'z'\n"),
        ("print v1.ch", "Type record ... end record has no component named ch\n"),
        ("print fla(3)", "$34 = true\n"),
        ("print nib(4)", "$35 = -4\n"),
        ("print pr.a", "$36 = -5\n"),
        ("print mat(3, 1)", "$37 = 6\n"),
    ]

    # Slices, attributes and operators.
    EXPRESSIONS = [
        ("print arr(2..4)", "$1 = (2 => 2, 3, 4)\n"),
        ("print str(2..3)", "$2 = \"el\"\n"),
        ("print heap_str(1..3)", "$3 = \"fat\"\n"),
        ("print arr(1..0)", "$4 = ()\n"),
        ("print arr'first", "$5 = 1\n"),
        ("print arr'last", "$6 = 5\n"),
        ("print arr'length", "$7 = 5\n"),
        ("print mat'last(2)", "$8 = 1\n"),
        ("print heap_str'length", "$9 = 11\n"),
        ("print thin'last", "$10 = 4\n"),
        ("print arr'size", "$11 = 160\n"),
        ("print color'pos(blue)", "$12 = 2\n"),
        ("print color'val(2)", "$13 = blue\n"),
        ("print color'first", "$14 = red\n"),
        ("print color'last", "$15 = blue\n"),
        ("print integer'max(i, 3)", "$16 = 3\n"),
        ("print integer'min(i, 3)", "$17 = -42\n"),
        ("print i mod 5", "$18 = 3\n"),
        ("print i rem 5", "$19 = -2\n"),
        ("print -i ** 2", "$20 = -1764\n"),
        ("print abs i", "$21 = 42\n"),
        ("print i in -50 .. 0", "$22 = 1\n"),
        ("print i not in -50 .. 0", "$23 = 0\n"),
        ("print 3 in arr'range", "$24 = 1\n"),
        ("print co = green and then i < 0", "$25 = 1\n"),
        ("print co /= green or else i > 0", "$26 = 0\n"),
        ("print arr'address", "$27 = (system.address) %s\n" % ADDR),
        ("print arr(2)'access", "$28 = (access integer) %s\n" % ADDR),
        ("print character'('B')", "$29 = 66 'B'\n"),
        ("print fx * 2", "$30 = 5.0\n"),
        ("print i / 0", "second operand of / must not be zero.\n"),
        ("print arr(1, 2)", "too many subscripts (1 expected)\n"),
        ("print nosuch", "No definition of \"nosuch\" in current context.\n"),
        ("print i := 5", "$31 = 5\n"),
        ("print twice(i)", "$32 = 10\n"),
        ("print bump(1)", "$33 = void\n"),
        ("print pck.counter + pck2.counter", "$34 = 3\n"),
        ("print byte'modulus", "'modulus must be applied to modular type\n"),
        # A user's operator function, called by its name.
        ("print pck.\"+\" (pt, pt)", "$35 = (x => 12, y => 16)\n"),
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
        ("ptype ci", "type = new pck.shape with record\n    radius: integer;\nend record\n"),
        ("ptype sh", "type = tagged record\n    id: integer;\nend record\n"),
        ("ptype nib", "type = array (1 .. 6) of pck.small <packed: 5-bit elements>\n"),
        ("ptype fla", "type = array (1 .. 10) of boolean <packed: 1-bit elements>\n"),
        ("ptype heap_str", "type = array (<>) of character\n"),
        # A function's name alone is a call: its result's type.
        ("ptype twice", "type = <4-byte integer>\n"),
        ("ptype i", "type = <4-byte integer>\n"),
        ("whatis i", "type = integer\n"),
        ("whatis arr(2..4)", "type = array (...) of integer\n"),
    ]

    def in_main(self, table):
        """TABLE run in the main program's frame, the program stopped in
        Pck.Stop_Here."""
        return [("up", "#1  %s in ada_prog () at <<.*>>ada_prog.adb:%d\n%d\t   Stop_Here (I);\n"
                 % (ADDR, line_of("Stop_Here (I);"), line_of("Stop_Here (I);")))] + table

    def test_values_live(self):
        self.run_table(self.in_main(self.VALUES))

    def test_expressions_live(self):
        self.run_table(self.in_main(self.EXPRESSIONS))

    def test_types_live(self):
        self.run_table(self.in_main(self.TYPES))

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

    def test_overload_menu(self):
        # Two packages' Counter: the menu, answered on standard input.
        menu = ("Multiple matches for counter\n[0] cancel\n"
                "[1] pck2.counter at <<.*>>pck2.ads:3\n"
                "[2] pck.counter at <<.*>>:<<[0-9]+>>\n> ")
        # (Inside Pck, its own Counter hides the other: the menu is asked
        # in the main program's frame.)
        outputs, parts = self.live(["up", "print counter", "0", "print counter", "2",
                                    "print counter", "1", "print counter", "3"])
        outputs = outputs[1:]
        self.assertTranscript(outputs[0], menu + "cancelled\n")
        self.assertTranscript(outputs[1], menu + "$1 = 1\n")
        self.assertTranscript(outputs[2], menu + "$2 = 2\n")
        self.assertTranscript(outputs[3], menu + "Argument must be choice number\n")

    def test_breakpoint_menu(self):
        # Bump has two bodies: "break bump" asks which, on standard input,
        # and "1" takes all; the menu remembers each by its linkage name.
        stub = QemuStub(self, FIXTURE)
        out = self.kiv([FIXTURE], ["target remote 127.0.0.1:%d" % stub.port, "break bump", "1",
                                   "break bump", "0", "continue", "continue"])
        menu = ("[0] cancel\n[1] all\n[2] pck.bump at <<.*>>pck.adb:%d\n"
                "[3] pck.bump at <<.*>>pck.adb:%d\n> "
                % (line_of("Global_Counter + X;", "pck.adb"),
                   line_of("Integer (X);", "pck.adb")))
        parts = out.split("(kiv) ")[4:]
        self.assertTranscript(parts[0], menu + "Breakpoint 1 at %s: file <<.*>>pck.adb, line "
                              "<<[0-9]+>>.\nBreakpoint 2 at %s: file <<.*>>pck.adb, line "
                              "<<[0-9]+>>.\nwarning: Multiple breakpoints were set.\n"
                              "<<.*>>\n" % (ADDR, ADDR))
        self.assertTranscript(parts[1], menu + "canceled\n")
        self.assertIn("Breakpoint 1, pck.bump (x=1) at ", parts[2])
        self.assertIn("Breakpoint 2, pck.bump (x=2.0) at ", parts[3])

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
            ("info locals", "i = -42\nsm = -3\nby = 200\nco = green\n<<(.*\n)*>>ren = 2\n"),
        ] + [(c, re.sub(r"^\$[0-9]+ =", "$<<[0-9]+>> =", w))
             for c, w in self.VALUES if "global_counter" not in c]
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
                     "Twice (21) = 42"]:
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
