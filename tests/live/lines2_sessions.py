#!/usr/bin/env python3
"""Breakpoints when the symbols under them are read again: a conditional
breakpoint keeps working after "symbol-file" reads the program afresh (its
condition is parsed again instead of pointing into the freed symbols), a
breakpoint on a line without code keeps the line it was announced with,
breakpoints follow their functions and lines into a rebuilt program
whose code moved, and one that the rebuilt program cannot place keeps no
condition parsed with the old symbols.  Addresses and lines come from llvm-dwarfdump's line
table of each build; the stops are checked live under qemu-i386's stub
against the values the program computes.

Commands are read from standard input, so that a session goes on after an
error; each command's output is checked on its own."""

import argparse
import os
import re
import shutil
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
SHIFTED = None
SOURCE = os.path.join(HERE, "..", "fixtures", "lines2_prog.c")


def line_of(text):
    """The number of the fixture's first line that contains TEXT."""
    with open(SOURCE) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise AssertionError("no line with " + text)


def rows(prog):
    """[(address, line)] of the fixture's rows in PROG's line table."""
    tool = shutil.which("llvm-dwarfdump") or shutil.which("llvm-dwarfdump-14")
    out = subprocess.run([tool, "--debug-line", prog], capture_output=True, text=True,
                         check=True).stdout
    found, files = [], {}
    for text in out.splitlines():
        if text.startswith("debug_line["):
            files = {}
        m = re.match(r"file_names\[\s*(\d+)\]:", text)
        if m:
            entry = int(m.group(1))
        m = re.match(r'\s+name: "(.*)"', text)
        if m:
            files[entry] = os.path.basename(m.group(1))
        m = re.match(r"0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s(.*)$", text)
        if m and "end_sequence" not in m.group(4) and files.get(int(m.group(3))) == \
                "lines2_prog.c":
            found.append((int(m.group(1), 16), int(m.group(2))))
    return found


def address_of_line(prog, line):
    """The lowest address of LINE's rows in PROG."""
    return min(a for a, n in rows(prog) if n == line)


class ReadAgain(KivTestCase):
    def session(self, program, commands, live=True):
        """The output of each of COMMANDS run by kiv on PROGRAM (live: with
        the program stopped at its first instruction under the stub)."""
        text = "set width 0\n"
        if live:
            stub = QemuStub(self, program)
            text += "target remote 127.0.0.1:%d\n" % stub.port
        text += "".join(c + "\n" for c in commands)
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "-nx", "-q", program], input=text,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              cwd=self.work, env=self.env(), timeout=120)
        out = proc.stdout
        self.assertEqual(proc.returncode, 0, out)
        chunks = out.split("(kiv) ")[3 if live else 2:]
        self.assertEqual(len(chunks), len(commands) + 1, out)
        return chunks

    def announced(self, number, address, line):
        return (r"Breakpoint %d at 0x%x: file \S*lines2_prog\.c, line %d\.\n"
                % (number, address, line))

    def test_a_condition_outlives_the_symbols_it_was_parsed_with(self):
        twice = line_of("int twice = n * 2;")
        blank = line_of("int twice = n * 2;") + 1
        code = line_of("total += twice;")
        chunks = self.session(FIXTURE, [
            "break step_value if n == 3",
            "break lines2_prog.c:%d" % blank,
            "symbol-file " + FIXTURE,
            "info breakpoints",
            "continue",
            "print n",
            "delete 2",
            "continue",
            "print n",
            "print total",
            "kill",
        ])
        self.assertRegex(chunks[0], "^" + self.announced(1, address_of_line(FIXTURE, twice),
                                                         twice) + "$")
        self.assertRegex(chunks[1], "^" + self.announced(2, address_of_line(FIXTURE, code),
                                                         code) + "$")
        # Reading the same program again moves nothing, so nothing is
        # announced again; the line without code keeps the line it named.
        self.assertNotIn("Breakpoint", chunks[2])
        self.assertRegex(chunks[3], r"\n1 +breakpoint +keep y +0x0*%x in step_value at "
                         r"\S*lines2_prog\.c:%d\n\tstop only if n == 3\n"
                         r"2 +breakpoint +keep y +0x0*%x in step_value at \S*lines2_prog\.c:%d\n$"
                         % (address_of_line(FIXTURE, twice), twice,
                            address_of_line(FIXTURE, code), code))
        # The unconditional one stops at the first call, the conditional one
        # only when the condition, parsed again, holds.
        self.assertRegex(chunks[4], r"Breakpoint 2, step_value \(n=0\) at \S*lines2_prog\.c:%d\n"
                         % code)
        self.assertEqual(chunks[5], "$1 = 0\n")
        self.assertRegex(chunks[7], r"Breakpoint 1, step_value \(n=3\) at \S*lines2_prog\.c:%d\n"
                         % twice)
        self.assertEqual(chunks[8], "$2 = 3\n")
        # The calls with 0, 1 and 2 added their doubles.
        self.assertEqual(chunks[9], "$3 = %d\n" % sum(2 * n for n in range(3)))

    def test_a_breakpoint_the_new_symbols_cannot_place_keeps_no_stale_condition(self):
        # The rebuilt program has no first_only: the breakpoint is left
        # disabled where it was.  Enabled again, it stops the program (still
        # the first build) without evaluating the condition parsed with the
        # symbols that are gone.
        chunks = self.session(FIXTURE, [
            "break first_only if x == 2",
            "symbol-file " + SHIFTED,
            "info breakpoints",
            "enable 1",
            "continue",
            "kill",
        ])
        self.assertIn('Error in re-setting breakpoint 1:\nFunction "first_only" not defined.\n',
                      chunks[1])
        self.assertRegex(chunks[2], r"\n1 +breakpoint +keep n +0x")
        self.assertRegex(chunks[4], r"\nBreakpoint 1, ")

    def test_the_machine_interface_names_a_line_without_code_as_the_command_line_does(self):
        # Set by the front end or typed, a breakpoint on a line without code
        # names the line whose code it got, and keeps it when the symbols
        # are read again.
        blank = line_of("int twice = n * 2;") + 1
        code = line_of("total += twice;")
        text = "".join(c + "\n" for c in [
            "-break-insert lines2_prog.c:%d" % blank,
            "-file-symbol-file " + FIXTURE,
            "-break-list",
        ])
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "--interpreter=mi", "-nx", "-q",
                                                  FIXTURE], input=text, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, cwd=self.work, env=self.env(),
                              timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        records = [r for r in proc.stdout.splitlines() if r.startswith("^")]
        self.assertEqual(len(records), 3, proc.stdout)
        place = r'addr="0x0*%x",func="step_value",file="[^"]*lines2_prog\.c",line="%d"' % (
            address_of_line(FIXTURE, code), code)
        self.assertRegex(records[0], r'^\^done,bkpt=\{number="1",.*' + place)
        self.assertEqual(records[1], "^done")
        self.assertRegex(records[2], r'body=\[bkpt=\{number="1",.*' + place)

    def test_breakpoints_follow_their_places_into_a_rebuilt_program(self):
        twice = line_of("int twice = n * 2;")
        blank = line_of("int twice = n * 2;") + 1
        code = line_of("total += twice;")
        old_twice, new_twice = address_of_line(FIXTURE, twice), address_of_line(SHIFTED, twice)
        old_code, new_code = address_of_line(FIXTURE, code), address_of_line(SHIFTED, code)
        self.assertNotEqual(old_twice, new_twice)
        chunks = self.session(FIXTURE, [
            "break step_value",
            "break lines2_prog.c:%d" % blank,
            "break lines2_prog.c:%d" % code,
            "file " + SHIFTED,
            "info breakpoints",
            "info line *0x%x" % new_code,
        ], live=False)
        self.assertRegex(chunks[0], "^" + self.announced(1, old_twice, twice) + "$")
        self.assertRegex(chunks[1], "^" + self.announced(2, old_code, code) + "$")
        self.assertRegex(chunks[2], r"^Note: breakpoint 2 also set at pc 0x0*%x\.\n"
                         % old_code + self.announced(3, old_code, code) + "$")
        # Each one moves with the code and is announced at its new place,
        # with the line it named before.
        self.assertRegex(chunks[3], self.announced(1, new_twice, twice) +
                         self.announced(2, new_code, code) + self.announced(3, new_code, code))
        self.assertRegex(chunks[4], r"\n1 +breakpoint +keep y +0x0*%x in step_value at "
                         r"\S*lines2_prog\.c:%d\n"
                         r"2 +breakpoint +keep y +0x0*%x in step_value at \S*lines2_prog\.c:%d\n"
                         r"3 +breakpoint +keep y +0x0*%x in step_value at \S*lines2_prog\.c:%d\n$"
                         % (new_twice, twice, new_code, code, new_code, code))
        self.assertRegex(chunks[5], r'^Line %d of "\S*lines2_prog\.c" starts at address 0x%x '
                         % (code, new_code))


def main():
    global FIXTURE, SHIFTED
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--shifted", required=True)
    args, rest = parser.parse_known_args()
    kivtest.KIV = os.path.abspath(args.kiv)
    kivtest.EMULATOR = [args.emulator] if args.emulator else []
    remote_session.QEMU = args.qemu
    FIXTURE = os.path.abspath(args.fixture)
    SHIFTED = os.path.abspath(args.shifted)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
