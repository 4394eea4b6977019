#!/usr/bin/env python3
"""Ada end to end on tests/fixtures/ada-local, live under qemu-i386's stub:
records declared inside a subprogram, whose templates and padding
descriptions the compiler puts in that subprogram's blocks; an
unconstrained array parameter, which arrives as a descriptor; calls of a
function on Float; and gnat 12's Boolean, a base type without
enumeration literals.

Commands are read from standard input, so a session goes on after an
error; each command's output is checked against its expected transcript
(text between << and >> is a regular expression).  The expected values
are the fixture's own (its aggregates in shapes.adb, its printed lines in
test_fixture_prints_its_values)."""

import argparse
import os
import subprocess
import sys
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
SRC_DIR = os.path.join(HERE, "..", "fixtures", "ada-local")


def line_of(text, name):
    """The fixture's line number of the first line of NAME that holds TEXT
    alone (but for its indentation)."""
    with open(os.path.join(SRC_DIR, name)) as f:
        for n, line in enumerate(f, 1):
            if line.strip() == text:
                return n
    raise AssertionError("no line with " + text)


class AdaLocalSessions(KivTestCase):
    def session(self, prefix, table):
        """Runs PREFIX, then TABLE's commands, on the fixture under the
        stub; checks each of TABLE's outputs and returns the outputs of
        PREFIX's commands."""
        stub = QemuStub(self, FIXTURE)
        commands = (["set width 0", "set height 0", "target remote 127.0.0.1:%d" % stub.port]
                    + prefix + [c for c, _ in table])
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "-nx", "-q", FIXTURE],
                              input="".join(c + "\n" for c in commands),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              cwd=self.work, env=self.env(), timeout=300)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        # Each part follows a prompt: the first is what came before any.
        parts = proc.stdout.split("(kiv) ")
        outputs = parts[4 + len(prefix):]
        self.assertEqual(len(outputs), len(table) + 1, "\n----\n".join(parts))
        for got, (cmd, want) in zip(outputs, table):
            self.assertTranscript(got, want, "command: " + cmd)
        return parts[4:4 + len(prefix)]

    def test_records_declared_in_a_subprogram(self):
        # Stopped in Stop_Here, called from Inner: Inner's frame selected.
        line = line_of("Show (S, P);", "shapes.adb") - 1
        prefix = ["break shapes.stop_here", "continue", "up"]
        table = [
            # A record whose size follows N: its template is Inner's.  The
            # compiler places the dynamic component last.
            ("print s", "$1 = (kind => square, radius => 7, id => \"aaa\")\n"),
            ("print s.id", "$2 = \"aaa\"\n"),
            ("print s.radius", "$3 = 7\n"),
            # An unconstrained object of a record with a defaulted
            # discriminant: padded to the largest size, the padding
            # described by an ___XVS type in Inner's block.
            ("print p", "$4 = (l => 3, kind => square, radius => 9, id => \"abc\")\n"),
            ("print p.id", "$5 = \"abc\"\n"),
            ("print p.id(2..3)", "$6 = \"bc\"\n"),
            # A constrained object of the same type.
            ("print c", "$7 = (l => 3, kind => circle, radius => 11, id => \"qqq\")\n"),
            ("print r", "$8 = (count => 2, data => (7, 8))\n"),
            # Through an access value: the template found from the frame.
            ("print a.all", "$9 = (count => 3, data => (4, 5, 6))\n"),
            ("print a.data(3)", "$10 = 6\n"),
            ("print a.data'length", "$11 = 3\n"),
            # An object with a size clause is wrapped: its value is inside.
            ("print w", "$12 = (kind => circle, id => 119 'w', radius => 5)\n"),
            # A dynamic component is of its array type, its bounds named
            # by the discriminant.
            ("ptype a", "type = access record\n    count: natural;\n"
             "    data: array (1 .. count) of integer;\nend record\n"),
            ("ptype p", "type = record\n    l: shapes.inner.len;\n    kind: shapes.inner.kind;\n"
             "    radius: integer;\n    id: array (1 .. l) of character;\nend record\n"),
            ("ptype s", "type = record\n    kind: shapes.inner.kind;\n    radius: integer;\n"
             "    id: array (1 .. 3) of character;\nend record\n"),
        ]
        out = self.session(prefix, table)
        self.assertTranscript(out[2], "#1  %s in shapes.inner (n=3) at <<.*>>shapes.adb:%d\n"
                              "%d\t      Stop_Here;\n" % (ADDR, line, line))

    def test_records_of_a_subprogram_seen_from_other_frames(self):
        # Stopped in Stop_Here called from Show, nested in Inner: the frame
        # lines print Show's argument of Inner's padded record from Stop_Here's
        # frame, and printing them there leaves Inner's own values right.
        show = line_of("procedure Show (X : Sized; Y : Padded) is", "shapes.adb") + 2
        flag = line_of("Flag := not Flag;", "shapes.adb")
        table = [
            ("bt", "#0  shapes.stop_here () at <<.*>>shapes.adb:%d\n"
             "#1  %s in shapes.inner.show (x=<<.*>>, y=(l => 3, kind => square, radius => 9, "
             "id => \"abc\")) at <<.*>>shapes.adb:%d\n<<(#.*\n)*>>"
             % (flag, ADDR, show)),
            ("up", "#1  <<.*>>\n<<.*>>\n"),
            ("print y", "$1 = (l => 3, kind => square, radius => 9, id => \"abc\")\n"),
            ("print y.id", "$2 = \"abc\"\n"),
            ("up", "#2  <<.*>>\n<<.*>>\n"),
            ("print s", "$3 = (kind => square, radius => 7, id => \"aaa\")\n"),
            ("print p", "$4 = (l => 3, kind => square, radius => 9, id => \"abc\")\n"),
        ]
        self.session(["break shapes.stop_here", "continue", "continue"], table)

    def test_unconstrained_array_parameter(self):
        # V arrives as a descriptor: it prints as the array, in the frame
        # line too; an access value prints as an access (ptype a above).
        line = line_of("function Sum (V : Vec) return Integer is", "shapes.adb")
        prefix = ["break shapes.sum", "continue"]
        table = [
            ("print v", "$1 = (4, 5, 6)\n"),
            ("print v(2)", "$2 = 5\n"),
            ("print v'length", "$3 = 3\n"),
            ("print v(2..3)", "$4 = (2 => 5, 6)\n"),
            ("whatis v", "type = shapes.vec\n"),
            ("ptype v", "type = array (<>) of integer\n"),
            ("info args", "v = (4, 5, 6)\n"),
            ("bt 1", "#0  shapes.sum (v=(4, 5, 6)) at <<.*>>shapes.adb:%d\n(More stack frames "
             "follow...)\n" % line),
        ]
        out = self.session(prefix, table)
        self.assertIn("Breakpoint 1, shapes.sum (v=(4, 5, 6)) at ", out[1])

    def in_main(self, table):
        """TABLE run in the main program's frame; the third stop in
        Stop_Here comes from there."""
        line = line_of("Stop_Here;", "local_prog.adb")
        out = self.session(["break shapes.stop_here", "continue", "continue", "continue", "up"],
                           table)
        self.assertTranscript(out[4], "#1  %s in local_prog () at <<.*>>local_prog.adb:%d\n"
                              "%d\t   Stop_Here;\n" % (ADDR, line, line))

    def test_float_calls(self):
        # A Float argument is passed as a Float and the result read as one.
        self.in_main([
            ("print twice (1.5)", "$1 = 3.0\n"),
            ("print twice (v.f)", "$2 = 2.5\n"),
            ("print shapes.twice (-0.25)", "$3 = -0.5\n"),
            ("print twice (twice (v.f))", "$4 = 5.0\n"),
            ("print v", "$5 = (f => 1.25, k => 3)\n"),
        ])

    def test_array_arguments(self):
        # Sum takes an unconstrained array: a plain array, a component or
        # a slice passed to it gets a descriptor, and the program goes on.
        stop = line_of("Stop_Here;", "local_prog.adb")
        self.in_main([
            ("print sum (data)", "$1 = 15\n"),
            ("print sum (data (2 .. 3))", "$2 = 11\n"),
            ("print shapes.sum (data (3 .. 3)) + 1", "$3 = 7\n"),
            ("print data", "$4 = (4, 5, 6)\n"),
            ("frame", "#1  %s in local_prog () at <<.*>>local_prog.adb:%d\n%d\t   Stop_Here;\n"
             % (ADDR, stop, stop)),
            ("continue", "Continuing.\n<<(.*\n)*>>Program exited normally.\n"),
        ])
        table = [
            ("print shapes.sum (r.data)", "$1 = 15\n"),
            ("print shapes.sum (a.data)", "$2 = 15\n"),
            ("print r", "$3 = (count => 2, data => (7, 8))\n"),
        ]
        self.session(["break shapes.stop_here", "continue", "up"], table)

    def test_boolean_literals(self):
        # Boolean is a base type: True and False are its values.
        self.in_main([
            ("print b", "$1 = true\n"),
            ("print b = true", "$2 = 1\n"),
            ("print b = false", "$3 = 0\n"),
            ("print true", "$4 = true\n"),
            ("print false", "$5 = false\n"),
            ("whatis true", "type = boolean\n"),
            ("print standard.true", "$6 = true\n"),
            ("set var b := false", ""),
            ("print b", "$7 = false\n"),
            ("print b = false", "$8 = 1\n"),
            ("print shapes.flag = false", "$9 = 1\n"),
            ("print shapes.flag := true", "$10 = true\n"),
            # Other names still have no definition.
            ("print truest", "No definition of \"truest\" in current context.\n"),
        ])

    def test_fixture_prints_its_values(self):
        # The oracle for the calls above.
        proc = subprocess.run([remote_session.QEMU, FIXTURE], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        for line in ["Sum = 15", "Twice (1.5) = 3.00000E+00", "Twice (V.F) = 2.50000E+00"]:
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
