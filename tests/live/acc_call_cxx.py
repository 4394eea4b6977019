#!/usr/bin/env python3
"""C++ expressions against the acc_call_cxx fixture, with no process and
live under qemu-i386's stub: calls choose the overload that fits their
arguments, a const member function is callable, a reference argument
shows its value in frame lines, addresses of elements and variables are
found or refused with the reason, and $pc is a code pointer.

Commands are read from standard input, so that a session goes on after an
error; each command's output is checked against its expected transcript
(text between << and >> is a regular expression)."""

import argparse
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
import remote_session  # noqa: E402
from remote_session import QemuStub  # noqa: E402
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402

FIXTURE = None
SRC = "<<[^\\n]*>>acc_call_cxx.cc"
ADDR = "<<0x[0-9a-f]+>>"


def line_of(text):
    """The fixture's line number of the first line containing TEXT."""
    with open(os.path.join(HERE, "..", "fixtures", "acc_call_cxx.cc")) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise AssertionError("no line with " + text)


class CxxCalls(KivTestCase):
    def session(self, commands, live=True):
        """The output of each of COMMANDS, run by kiv on the fixture (with
        the program stopped at its first instruction under the stub when
        LIVE)."""
        text = "set width 0\n"
        if live:
            stub = QemuStub(self, FIXTURE)
            text += "target remote 127.0.0.1:%d\n" % stub.port
        text += "".join(c + "\n" for c in commands)
        # Errors and output in one stream, in the order kiv wrote them.
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "-nx", "-q", FIXTURE], input=text,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              cwd=self.work, env=self.env(), timeout=120)
        out = proc.stdout
        self.assertEqual(proc.returncode, 0, out)
        return out.split("(kiv) ")[3 if live else 2:]

    def run_table(self, table, live=True):
        outputs = self.session([c for c, _ in table], live)
        self.assertEqual(len(outputs), len(table) + 1, "\n----\n".join(outputs))
        for got, (cmd, want) in zip(outputs, table):
            self.assertTranscript(got, want, "command: " + cmd)

    def stop_in_twice(self, args="<<[^)]*>>"):
        """Runs to twice(); ARGS is the expected argument list of its
        frame line."""
        return [
            ("break twice", "Breakpoint 1 at %s: file %s, line %d.\n"
             % (ADDR, SRC, line_of("return ref * 2"))),
            ("continue", "Continuing.\n<<.*>>\nBreakpoint 1, twice (%s) at %s:%d\n"
             "%d\t  return ref * 2;\n"
             % (args, SRC, line_of("return ref * 2"), line_of("return ref * 2"))),
        ]

    def test_addresses_without_a_process(self):
        # Typing an element's address needs no memory; a local of a
        # function has no address while no frame runs it.
        self.run_table([
            ("whatis &g_arr[1]", "type = int *\n"),
            ("ptype &g_table[1]",
             "type = struct Row {\n    int key;\n    const char *name;\n} *\n"),
            ("whatis &g_table[2].name", "type = const char **\n"),
            ("print &g_arr[1] == &g_arr[0] + 1", "$1 = true\n"),
            ("print &scaled::local", 'Address of "local" is unknown.\n'),
        ], live=False)

    def test_overloaded_calls_pick_the_best_fit(self):
        self.run_table(self.stop_in_twice() + [
            # pick(double) comes first in the program: an int or a char
            # argument still calls pick(int).
            ("print pick(3)", "$1 = 103\n"),
            ("print pick('a')", "$2 = 197\n"),
            ("print pick(2.5)", "$3 = 202\n"),
            ("print pick(1, 2, 3)", "$4 = 306\n"),
            ("print pick(1, 2)", "Cannot resolve function pick to any overloaded instance\n"),
            ("print pick(1, 2, 3, 4)",
             "Cannot resolve function pick to any overloaded instance\n"),
            ("whatis pick(1.0)", "type = int\n"),
            ("up", "#1  %s in main () at %s:%d\n<<[^\\n]*>>\n" % (ADDR, SRC, line_of("twice(value)"))),
            # Methods: the object is the implicit first argument, a const
            # one included.
            ("print c.get()", "$5 = 8\n"),
            ("print c.bump(2)", "$6 = 10\n"),
            ("print c.bump(0.5)", "$7 = 1010\n"),
            ("print (&c)->get()", "$8 = 1010\n"),
            ("print c.bump(1, 2)",
             "Cannot resolve method Counter::bump to any overloaded instance\n"),
        ])

    def test_namespace_function_calls_pick_the_best_fit(self):
        # geom::area(double) comes first: naming the namespace before the
        # function does not stop the choice among its overloads.
        self.run_table(self.stop_in_twice() + [
            ("print geom::area(3)", "$1 = 503\n"),
            ("print geom::area('a')", "$2 = 597\n"),
            ("print geom::area(2.5)", "$3 = 402\n"),
            ("whatis geom::area(1)", "type = int\n"),
            ("print geom::area(1, 2)",
             "Cannot resolve function area to any overloaded instance\n"),
        ])

    def test_member_calls_through_virtual_bases(self):
        # Box reaches Shape through two virtual bases; its methods, and
        # virtual ones called through a reference to a base, run on the
        # object itself.
        line = line_of("sum += box.volume()")
        self.run_table([
            ("break %d" % line, "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, line)),
            ("continue", "Continuing.\n<<.*>>\nBreakpoint 1, main () at %s:%d\n<<.*>>\n"
             % (SRC, line)),
            ("print box.volume()", "$1 = 10\n"),
            ("print box.kind()", "$2 = 40\n"),
            ("print wide.kind()", "$3 = 40\n"),
            ("print (&box)->volume() + box.id", "$4 = 11\n"),
            ("print wide.w", "$5 = 2\n"),
            # Down from the second base: back by its offset in the object.
            ("print ((Box *) (Tall *) &box)->volume()", "$6 = 10\n"),
            ("print (char *) (Box *) (Tall *) &box - (char *) &box", "$7 = 0\n"),
        ])

    def test_function_pointer_members_are_called_through(self):
        # ops.step holds a function pointer: calling it calls the function
        # it points to with the arguments given; the method beside it is
        # still resolved as a method.
        line = line_of("sum += ops.step(1)")
        self.run_table([
            ("break %d" % line, "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, line)),
            ("continue", "Continuing.\n<<.*>>\nBreakpoint 1, main () at %s:%d\n<<.*>>\n"
             % (SRC, line)),
            ("print ops.step(4)", "$1 = 7\n"),
            ("print opsp->step(10)", "$2 = 13\n"),
            ("print opsp->apply(2)", "$3 = 35\n"),
            ("whatis ops.step(1)", "type = int\n"),
            ("print ops.nosuch(1)", "Couldn't find method Ops::nosuch\n"),
        ])

    def test_overload_trace(self):
        outputs = self.session([c for c, _ in self.stop_in_twice()] +
                               ["set debug overload 1", "print pick(4)"])
        trace = outputs[3]
        for want in ("Overloaded function instance pick(double) # of parms 1\n",
                     "Overloaded function instance pick(int) # of parms 1\n",
                     "Overloaded function instance pick(int, int, int) # of parms 3\n",
                     "------ Arg is int [", "Overload resolution champion is "):
            self.assertIn(want, trace)
        self.assertTrue(trace.endswith("$1 = 104\n"), trace)

    def test_reference_argument_in_frame_lines(self):
        # The reference argument shows the int it refers to.
        self.run_table(self.stop_in_twice("ref=@%s: 21" % ADDR) + [
            ("bt", "#0  twice (ref=@%s: 21) at %s:%d\n#1  %s in main () at %s:%d\n"
             % (ADDR, SRC, line_of("return ref * 2"), ADDR, SRC, line_of("twice(value)"))),
            ("info frame", "<<.*>>source language c++.\n Arglist at %s, args: ref=@%s: 21\n"
             "<<.*>>" % (ADDR, ADDR)),
        ])

    def test_pc_is_a_code_pointer(self):
        # It prints with the function and offset it points into.
        fn = "twice(int&)"
        self.run_table(self.stop_in_twice() + [
            ("print $pc", "$1 = (void (*)(void)) %s <%s+<<\\d+>>>\n" % (ADDR, fn)),
            ("info registers eip", "eip            %s\t%s <%s+<<\\d+>>>\n" % (ADDR, ADDR, fn)),
            ("print $pc == $eip", "$2 = true\n"),
        ])

    def test_address_of_variables(self):
        line = line_of("return r * 2")
        self.run_table([
            ("break %d" % line, "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, line)),
            ("continue", "Continuing.\n<<.*>>\nBreakpoint 1, in_register (seed=4) at %s:%d\n"
             "%d\t  return r * 2;\n" % (SRC, line, line)),
            ("print r", "$1 = 5\n"),
            ("print &r", 'Address requested for identifier "r" which is in register $esi\n'),
            # scaled() has returned: the selected frame is not its frame.
            ("print &scaled::local", 'Address of "local" is unknown.\n'),
            ("print *&seed", "$2 = 4\n"),
            ("print &g_arr[2] == &g_arr[0] + 2", "$3 = true\n"),
        ])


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
