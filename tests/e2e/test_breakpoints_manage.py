"""Changing and listing breakpoints on a program that is not running:
conditions (a condition that does not parse keeps the old one), ignore
counts, command lists, enable/disable with their once and delete forms,
delete by numbers, ranges and convenience variables, clear by place, the
note about other breakpoints at an address, watchpoints (hardware or
software by what the expression reads, and "set can-use-hw-watchpoints"),
catchpoints, and the table of "info breakpoints", "info watchpoints" and
"maint info breakpoints".
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivtest  # noqa: E402
import subprocess  # noqa: E402
from test_breakpoints import BreakSession, SRC, fixture, tool  # noqa: E402

HEADER = "Num Type           Disp Enb Address    What\n"
ADDR = "<<0x[0-9a-f]{8}>>"


class Transcript(BreakSession):
    def test_command_file(self):
        commands = """set width 0
break add
break util_scale
break util_twice
break bpcmd_main.c:21
condition 1 a == 2
condition 4 counter > 10 && sum != 0
ignore 2 3
commands 3
silent
print v
end
tbreak util_twice
disable 1 4
enable once 2
enable delete 3
info breakpoints
print $_ == $bpnum
print $bpnum
delete 2-3
info breakpoints 4
condition 4
info watchpoints
"""
        rc, out, err = self.batch(commands, args=[fixture("bpcmd_prog")])
        self.assertEqual((rc, err), (0, ""))
        out = out.replace(SRC + "/", "SRC/")
        self.assertTranscript(out, (
            "Breakpoint 1 at <<0x[0-9a-f]+>>: file SRC/bpcmd_main.c, line 18.\n"
            "Breakpoint 2 at <<0x[0-9a-f]+>>: file SRC/bpcmd_util.c, line 11.\n"
            "Breakpoint 3 at <<0x[0-9a-f]+>>: file SRC/bpcmd_util.c, line 16.\n"
            "Breakpoint 4 at <<0x[0-9a-f]+>>: file SRC/bpcmd_main.c, line 21.\n"
            "Breakpoint 5 at <<0x[0-9a-f]+>>: file SRC/bpcmd_util.c, line 16.\n"
            + HEADER +
            "1   breakpoint     keep n   " + ADDR + " in add at SRC/bpcmd_main.c:18\n"
            "\tstop only if a == 2\n"
            "2   breakpoint     dis  y   " + ADDR + " in util_scale at "
            "SRC/bpcmd_util.c:11\n"
            "\tignore next 3 hits\n"
            "3   breakpoint     del  y   " + ADDR + " in util_twice at "
            "SRC/bpcmd_util.c:16\n"
            "        silent\n"
            "        print v\n"
            "4   breakpoint     keep n   " + ADDR + " in add at SRC/bpcmd_main.c:21\n"
            "\tstop only if counter > 10 && sum != 0\n"
            "5   breakpoint     del  y   " + ADDR + " in util_twice at "
            "SRC/bpcmd_util.c:16\n"
            # $_ is the last address listed, an address, not a number.
            "$1 = 0\n"
            "$2 = 5\n"
            + HEADER +
            "4   breakpoint     keep n   " + ADDR + " in add at SRC/bpcmd_main.c:21\n"
            "\tstop only if counter > 10 && sum != 0\n"
            + HEADER +
            "1   breakpoint     keep n   " + ADDR + " in add at SRC/bpcmd_main.c:18\n"
            "\tstop only if a == 2\n"
            "4   breakpoint     keep n   " + ADDR + " in add at SRC/bpcmd_main.c:21\n"
            "5   breakpoint     del  y   " + ADDR + " in util_twice at "
            "SRC/bpcmd_util.c:16\n"))

    def test_the_last_address_listed_is_examined_next(self):
        rc, out, err = self.batch("break util_twice\nbreak add\n"
                                  "info breakpoints 1\nprint $_\n"
                                  "info breakpoints\nprint $_\n",
                                  args=[fixture("bpcmd_prog")])
        self.assertEqual((rc, err), (0, ""), out)
        first = out.split("Breakpoint 1 at ")[1].split(":")[0]
        second = out.split("Breakpoint 2 at ")[1].split(":")[0]
        self.assertIn("$1 = (void *) %s\n" % first, out)
        self.assertIn("$2 = (void *) %s\n" % second, out)


class Management(BreakSession):
    def setup_commands(self):
        return ["break add", "break util_scale", "break util_twice",
                "break bpcmd_main.c:21"]

    def run_cases(self, cases, tail=()):
        """Runs the (command, expected output) CASES after the four
        breakpoints of setup_commands, then TAIL; returns TAIL's outputs.
        <ADDR4> in an expected output is breakpoint 4's address."""
        chunks = self.session(fixture("bpcmd_prog"), self.setup_commands()
                              + [c[0] for c in cases] + list(tail))
        setup = chunks[:len(self.setup_commands())]
        addr4 = setup[3].split(" at ")[1].split(":")[0]
        chunks = chunks[len(self.setup_commands()):]
        for (command, expected), got in zip(cases, chunks):
            expected = expected.replace("<ADDR4>", addr4)
            with self.subTest(command=command):
                self.assertEqual(got, expected)
        return chunks[len(cases):]

    def test_condition(self):
        tail = self.run_cases([
            ("condition", "Argument required (breakpoint number).\n"),
            ("condition 0 a", "Bad breakpoint argument: '0 a'\n"),
            ("condition x a", "Bad breakpoint argument: 'x a'\n"),
            ("condition 99 a", "No breakpoint number 99.\n"),
            ("condition 1 a == 2", ""),
            # Neither a condition that does not parse nor one with junk
            # after it replaces the condition in place.
            ("condition 1 a ==", "A syntax error in expression, near `'.\n"),
            ("condition 1 nosuchvar > 1",
             "No symbol \"nosuchvar\" in current context.\n"),
            # The condition is parsed where the breakpoint is: v is
            # util_scale's argument, not add's.
            ("condition 1 v > 1", "No symbol \"v\" in current context.\n"),
            ("condition 2 v > 1", ""),
            ("condition 3", "Breakpoint 3 now unconditional.\n"),
        ], tail=["info breakpoints 1", "info breakpoints 2",
                 "condition 2", "info breakpoints 2"])
        self.assertRegex(tail[0], r"in add at SRC/bpcmd_main.c:18\n"
                                  r"\tstop only if a == 2\n$")
        self.assertRegex(tail[1], r"\n\tstop only if v > 1\n$")
        self.assertEqual(tail[2], "Breakpoint 2 now unconditional.\n")
        self.assertRegex(tail[3], r"SRC/bpcmd_util.c:11\n$")

    def test_ignore(self):
        tail = self.run_cases([
            ("ignore", "Argument required (a breakpoint number).\n"),
            ("ignore x 1", "bad breakpoint number: 'x 1'\n"),
            ("ignore 1", "Second argument (specified ignore-count) is "
                         "missing.\n"),
            ("ignore 99 2", "No breakpoint number 99.\n"),
            ("ignore 1 junk", "No symbol \"junk\" in current context.\n"),
            ("ignore 1 -5", "Will stop next time breakpoint 1 is reached.\n"),
            ("ignore 2 1", "Will ignore next crossing of breakpoint 2.\n"),
            ("ignore 3 2+2", "Will ignore next 4 crossings of breakpoint 3.\n"),
            ("ignore $bpnum 7", "Will ignore next 7 crossings of breakpoint "
                                "4.\n"),
        ], tail=["info breakpoints"])
        self.assertNotIn("ignore next", tail[0].split("\n2 ")[0])
        self.assertIn("\tignore next 1 hits\n", tail[0])
        self.assertIn("\tignore next 4 hits\n", tail[0])
        self.assertIn("\tignore next 7 hits\n", tail[0])

    def test_commands(self):
        tail = self.run_cases([
            ("commands 99", "No breakpoint number 99.\n"),
            ("commands 1 2", "Unexpected extra arguments following "
                             "breakpoint number.\n"),
            ("commands x", "No breakpoint number 0.\n"),
            # Without a number: the last breakpoint set.
            ("commands\nsilent\nprint sum\nend", ">>>"),
        ], tail=["commands 2\nif v > 1\necho big\\n\nend\nend",
                 "info breakpoints", "commands 4\nend", "info breakpoints 4"])
        tail = tail[1:]
        self.assertIn("4   breakpoint     keep y   0x", tail[0])
        self.assertTrue(tail[0].endswith(
            "SRC/bpcmd_main.c:21\n        silent\n        print sum\n"), tail[0])
        self.assertIn("SRC/bpcmd_util.c:11\n        if v > 1\n"
                      "          echo big\\n\n        end\n", tail[0])
        # An empty list replaces the old one.
        self.assertTrue(tail[2].endswith("SRC/bpcmd_main.c:21\n"), tail[2])

    def test_enable_disable_and_numbers(self):
        tail = self.run_cases([
            ("disable 2-4", ""),
            ("enable once", "Argument required (one or more breakpoint "
                            "numbers).\n"),
            ("enable delete 3 99", "No breakpoint number 99.\n"),
            # The long form keeps the disposition enable gave.
            ("disable breakpoints 3", ""),
            ("enable once 4-2", "inverted range\n"),
            ("disable -3", "negative value\n"),
            ("enable once 4-4", ""),
            ("disable 1 foo", "warning: bad breakpoint number at or near "
                              "'foo'\n"),
            ("set $f = 1.5", ""),
            ("enable $f", "Convenience variable must have integer value.\n"
                          "warning: bad breakpoint number at or near '$f'\n"),
            ("set $n = 2", ""),
            ("enable breakpoints $n", ""),
        ], tail=["info breakpoints", "disable", "info breakpoints", "enable",
                 "info breakpoints"])
        rows = [l for l in tail[0].splitlines() if l[:1].isdigit()]
        self.assertEqual([r[:25] for r in rows], [
            "1   breakpoint     keep n",
            "2   breakpoint     keep y",
            "3   breakpoint     del  n",
            "4   breakpoint     dis  y"])
        self.assertEqual(tail[2].count(" n   0x"), 4)
        self.assertEqual(tail[4].count(" y   0x"), 4)

    def test_delete_and_clear(self):
        tail = self.run_cases([
            ("delete 99", "No breakpoint number 99.\n"),
            ("delete 4-2", "inverted range\n"),
            ("delete -3", "negative value\n"),
            # Items before and after a bad one are still handled.
            ("delete 3-3 foo 1", "warning: bad breakpoint number at or near "
                                 "'foo 1'\n"),
            ("break bpcmd_main.c:21", "Note: breakpoint 4 also set at pc "
                                   "<ADDR4>.\nBreakpoint 5 at <ADDR4>: file "
                                   "SRC/bpcmd_main.c, line 21.\n"),
            ("clear bpcmd_main.c:21", "Deleted breakpoints 5 4 \n"),
            ("clear bpcmd_main.c:21", "No breakpoint at bpcmd_main.c:21.\n"),
            ("clear", "No source file specified.\n"),
            ("clear nosuch", "Function \"nosuch\" not defined.\n"),
            ("clear util_twice", "No breakpoint at util_twice.\n"),
            ("d 2", ""),
            ("delete breakpoints 2", "No breakpoint number 2.\n"),
            # Past the last number set nothing can exist: a huge range
            # ends there instead of counting to its end.
            ("delete 4-2000000000", "No breakpoint number 4.\n"
                                    "No breakpoint number 5.\n"
                                    "No breakpoint number 6.\n"),
        ], tail=["info breakpoints"])
        self.assertEqual(tail[0], "No breakpoints or watchpoints.\n")

    def test_numbers_in_the_table_argument_are_an_expression(self):
        tail = self.run_cases([
            ("info breakpoints 1-3", "No breakpoint or watchpoint number "
                                     "-2.\n"),
            ("info breakpoints 9", "No breakpoint or watchpoint number 9.\n"),
            ("info breakpoints nosuch", "No symbol \"nosuch\" in current "
                                        "context.\n"),
        ], tail=["info breakpoints 2+1"])
        self.assertEqual(tail[0].count("\n"), 2)
        self.assertIn("3   breakpoint     keep y", tail[0])


class OtherBreakpointsAtAPlace(BreakSession):
    def test_note_lists_them_with_separators_and_states(self):
        chunks = self.session(fixture("bpcmd_prog"), [
            "break add", "break add", "break add", "disable 2", "break add"])
        addr = chunks[0].split(" at ")[1].split(":")[0]
        self.assertEqual(chunks[1].split("\n")[0],
                         "Note: breakpoint 1 also set at pc %s." % addr)
        self.assertEqual(chunks[2].split("\n")[0],
                         "Note: breakpoints 1 and 2 also set at pc %s." % addr)
        self.assertEqual(chunks[4].split("\n")[0],
                         "Note: breakpoints 1, 2 (disabled) and 3 also set "
                         "at pc %s." % addr)


class Watchpoints(BreakSession):
    def test_kinds_and_the_table(self):
        chunks = self.session(fixture("bpcmd_prog"), [
            "watch counter",
            "rwatch counter",
            "awatch table[1]",
            # Eight bytes are more than one debug register holds.
            "watch origin",
            "watch origin.x if counter > 1",
            "rwatch origin",
            "watch 5",
            "rwatch 5",
            "watch counter junk",
            "watch counter if",
            "watch",
            "set can-use-hw-watchpoints 0",
            "show can-use-hw-watchpoints",
            "watch counter",
            "info watchpoints",
            "delete 1-8",
            "maint info breakpoints",
        ])
        self.assertEqual(chunks[:11], [
            "Hardware watchpoint 1: counter\n",
            "Hardware read watchpoint 2: counter\n",
            "Hardware access (read/write) watchpoint 3: table[1]\n",
            "Watchpoint 4: origin\n",
            "Hardware watchpoint 5: origin.x\n",
            "Expression cannot be implemented with read/access watchpoint.\n",
            "Watchpoint 6: 5\n",
            "Expression cannot be implemented with read/access watchpoint.\n",
            "A syntax error in expression, near `junk'.\n",
            "Argument required (expression to compute).\n",
            "Argument required (expression to watch).\n",
        ])
        self.assertEqual(chunks[12], "Debugger's willingness to use watchpoint "
                                     "hardware is 0.\n")
        self.assertEqual(chunks[13], "Watchpoint 7: counter\n")
        self.assertEqual(chunks[14], HEADER +
                         "1   hw watchpoint  keep y              counter\n"
                         "2   read watchpoint keep y              counter\n"
                         "3   acc watchpoint keep y              table[1]\n"
                         "4   watchpoint     keep y              origin\n"
                         "5   hw watchpoint  keep y              origin.x\n"
                         "\tstop only if counter > 1\n"
                         "6   watchpoint     keep y              5\n"
                         "7   watchpoint     keep y              counter\n")
        self.assertEqual(chunks[16], "No breakpoints or watchpoints.\n")


class Catchpoints(BreakSession):
    def test_events_and_their_arguments(self):
        chunks = self.session(fixture("bpcmd_prog"), [
            "catch",
            "catch !",
            "catch frob",
            "catch fork",
            "tcatch vfork if 1",
            "catch exec junk",
            "catch exec",
            "catch fork if",
            "catch s",
            "catch thre",
            "catch thread_join",
            "catch st",
            "catch e",
            "catch load",
            "catch load libc.so.6",
            "catch load libc.so.6 extra",
            "catch unload if x",
            # The program has no C++ run time.
            "catch t",
            "catch catch",
            "info breakpoints",
        ])
        self.assertEqual(chunks[:19], [
            "Catch requires an event name.\n",
            "catch requires an event\n",
            "Unknown event kind specified for catch\n",
            "Catchpoint 1 (fork)\n",
            "Catchpoint 2 (vfork)\n",
            "Junk at end of arguments.\n",
            "Catchpoint 3 (exec)\n",
            "Junk at end of arguments.\n",
            "Catch of signal not yet implemented\n",
            "Catch of thread_start not yet implemented\n",
            "Catch of thread_join not yet implemented\n",
            "Catch of start not yet implemented\n",
            "Catch of exit not yet implemented\n",
            "catch of library loads not yet implemented on this platform\n",
            "catch of library loads not yet implemented on this platform\n",
            "Junk at end of arguments.\n",
            "catch of library unloads not yet implemented on this platform\n",
            "warning: Unsupported with this platform/compiler combination.\n",
            "warning: Unsupported with this platform/compiler combination.\n",
        ])
        self.assertEqual(chunks[19], HEADER +
                         "1   catch fork     keep y              \n"
                         "2   catch vfork    del  y              \n"
                         "3   catch exec     keep y              \n")


    def test_cxx_exceptions_break_in_the_run_time(self):
        prog = fixture("bpcmd_cxx_static")
        nm = subprocess.run([tool("llvm-nm", "llvm-nm-14"), "--defined-only",
                             prog], capture_output=True, text=True,
                            check=True).stdout
        addr = {}
        for line in nm.splitlines():
            words = line.split()
            if len(words) == 3 and words[2] in ("__cxa_throw",
                                                "__cxa_begin_catch"):
                addr[words[2]] = int(words[0], 16)
        self.assertEqual(len(addr), 2, nm[:200])
        chunks = self.session(prog, ["catch throw", "catch catch",
                                     "tcatch throw if 1", "catch catch junk",
                                     "info breakpoints"])
        self.assertEqual(chunks[:4], [
            "Catchpoint 1 (throw)\n", "Catchpoint 2 (catch)\n",
            "Catchpoint 3 (throw)\n", "Junk at end of arguments.\n"])
        self.assertEqual(chunks[4], HEADER +
                         "1   breakpoint     keep y   0x%08x exception throw\n"
                         "2   breakpoint     keep y   0x%08x exception catch\n"
                         "3   breakpoint     del  y   0x%08x exception throw\n"
                         % (addr["__cxa_throw"], addr["__cxa_begin_catch"],
                            addr["__cxa_throw"]))


if __name__ == "__main__":
    kivtest.main()
