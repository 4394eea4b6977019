"""The execution commands and calls into the program, live: kiv connected
to qemu-i386's stub serving the fixture.  Commands are read from standard
input so that a session goes on after an error, showing kiv usable."""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
import remote_session  # noqa: E402
from remote_session import QemuStub  # noqa: E402
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402

SRC = "<<[^\\n]*>>infcmd_prog.c"
ADDR = "<<0x[0-9a-f]+>>"


def line_of(text):
    """The fixture's line number of the first line containing TEXT."""
    src = os.path.join(HERE, "..", "fixtures", "infcmd_prog.c")
    with open(src) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise AssertionError("no line with " + text)


class LiveSession(KivTestCase):
    def session(self, commands):
        """Runs COMMANDS (one per line) against a fresh stub; returns the
        output with the prompts turned into line starts."""
        stub = QemuStub(self)
        text = "set width 0\ntarget remote 127.0.0.1:%d\n" % stub.port + commands
        # Errors and output in one stream, in the order kiv wrote them.
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "-nx", "-q", remote_session.FIXTURE],
                              input=text, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, cwd=self.work, env=self.env(), timeout=120)
        out = proc.stdout
        self.assertEqual(proc.returncode, 0, out)
        # One command's output per "(kiv) " prompt; the first two are the
        # width setting and the connection.
        parts = out.split("(kiv) ")
        return parts[3:]

    def check(self, outputs, expected):
        """Each command's output against its expected transcript."""
        self.assertEqual(len(outputs), len(expected) + 1, "\n----\n".join(outputs))
        for got, (cmd, want) in zip(outputs, expected):
            self.assertTranscript(got, want, "command: " + cmd)

    def run_table(self, table):
        cmds = "".join(c + "\n" for c, _ in table)
        self.check(self.session(cmds), table)



L = line_of  # shorter in the tables
READELF_DIR = os.path.dirname(remote_session.READELF)


def call_sites(function, callee):
    """(address of the call of CALLEE in FUNCTION, address after it), from
    llvm-objdump's disassembly of the fixture."""
    objdump = os.path.join(READELF_DIR, os.path.basename(remote_session.READELF)
                           .replace("readelf", "objdump"))
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", remote_session.FIXTURE],
                         capture_output=True, text=True, check=True).stdout
    body = re.search(r"<%s>:\n(.*?)\n\n" % function, out, re.S).group(1)
    lines = body.splitlines()
    for i, line in enumerate(lines):
        if re.search(r"call.*<%s>" % callee, line):
            nxt = lines[i + 1]
            return (int(line.split(":")[0], 16), int(nxt.split(":")[0], 16))
    raise AssertionError("no call of %s in %s" % (callee, function))



MAIN = L("int main") + 1
STOPPED = "Debugging a target over a serial line.\nProgram stopped at %s.\n" % ADDR


class Stepping(LiveSession):
    def test_step_next_and_finish_with_values(self):
        self.run_table([
            ("break main", "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, MAIN)),
            ("continue", "Continuing.\n\nBreakpoint 1, main () at %s:%d\n%d\t{\n"
             % (SRC, MAIN, MAIN)),
            # signal() has no line information: stepped over.
            ("next 2", "%d\t  int r = add(2, 3);\n" % L("int r = add")),
            ("step", "add (x=2, y=3) at %s:%d\n%d\t  int sum = x + y;\n"
             % (SRC, L("int sum"), L("int sum"))),
            ("finish", "Run till exit from #0  add (x=2, y=3) at %s:%d\n"
                       "%s in main () at %s:%d\n%d\t  int r = add(2, 3);\n"
                       "Value returned is $1 = 5\n"
             % (SRC, L("int sum"), ADDR, SRC, L("int r = add"), L("int r = add"))),
            # The value went into the history.
            ("print $1 + 1", "$2 = 6\n"),
            ("next", "%d\t  double d = scale(1.5, 4);\n" % L("double d = scale")),
            ("stepi", "%s\t%d\t  double d = scale(1.5, 4);\n" % (ADDR, L("double d = scale"))),
            ("info program", STOPPED + "It stopped after being stepped.\n"),
            # A count: into scale, to its end, and back to main's next line;
            # the intermediate stops are not reported.
            ("step 3", "main () at %s:%d\n%d\t  float h = halve(5.0f);\n"
             % (SRC, L("float h ="), L("float h ="))),
            # Over halve, make_pair and make_big.
            ("next 3", "%d\t  r += loop(5) + countdown(3);\n" % L("r += loop")),
            # A structure returned in memory.
            ("break make_pair", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("p.a = a;"))),
            ("break make_big", "Breakpoint 3 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("for (int i = 0; i < 5"))),
            ("bt", "#0  main () at %s:%d\n" % (SRC, L("r += loop"))),
        ])

    def test_struct_returns_and_finish_in_an_outer_frame(self):
        self.run_table([
            ("break make_pair", "Breakpoint 1 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("p.a = a;"))),
            ("break make_big", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("for (int i = 0; i < 5"))),
            ("continue", "Continuing.\n\nBreakpoint 1, make_pair (a=7, b=8) at %s:%d\n"
                         "%d\t  p.a = a;\n" % (SRC, L("p.a = a;"), L("p.a = a;"))),
            ("finish", "Run till exit from #0  make_pair (a=7, b=8) at %s:%d\n"
                       "%s in main () at %s:%d\n%d\t  struct pair p = make_pair(7, 8);\n"
                       "Value returned is $1 = {a = 7, b = 8}\n"
             % (SRC, L("p.a = a;"), ADDR, SRC, L("= make_pair(7"), L("= make_pair(7"))),
            ("continue", "Continuing.\n\nBreakpoint 2, make_big (base=10) at %s:%d\n"
                         "%d\t  for (int i = 0; i < 5; i++)\n"
             % (SRC, L("for (int i = 0; i < 5"), L("for (int i = 0; i < 5"))),
            # finish from the caller's frame: runs until main returns
            # into... main is the outermost frame shown.
            ("up", "#1  %s in main () at %s:%d\n%d\t  struct big b = make_big(10);\n"
             % (ADDR, SRC, L("= make_big(10)"), L("= make_big(10)"))),
            ("finish", "\"finish\" not meaningful in the outermost frame.\n"),
            ("down", "#0  make_big (base=10) at %s:%d\n%d\t  for (int i = 0; i < 5; i++)\n"
             % (SRC, L("for (int i = 0; i < 5"), L("for (int i = 0; i < 5"))),
            ("finish", "Run till exit from #0  make_big (base=10) at %s:%d\n"
                       "%s in main () at %s:%d\n%d\t  struct big b = make_big(10);\n"
                       "Value returned is $2 = {v = {10, 11, 12, 13, 14}}\n"
             % (SRC, L("for (int i = 0; i < 5"), ADDR, SRC, L("= make_big(10)"),
                L("= make_big(10)"))),
            ("print $2.v[4] - $1.b", "$3 = 6\n"),
        ])

    def test_step_out_of_code_without_lines_and_finish_of_a_void_function(self):
        # signal() is the C library's ssignal, without line information.
        call, _ = call_sites("main", "ssignal")
        self.run_table([
            ("break *0x%x" % call, "Breakpoint 1 at 0x%x: file %s, line %d.\n"
             % (call, SRC, L("signal(SIGUSR1"))),
            ("continue", "Continuing.\n\nBreakpoint 1, 0x%08x in main () at %s:%d\n"
                         "%d\t  signal(SIGUSR1, on_usr1);\n"
             % (call, SRC, L("signal(SIGUSR1"), L("signal(SIGUSR1"))),
            ("stepi", "%s in ssignal ()\n" % ADDR),
            ("step", "Single stepping until exit from function ssignal, \n"
                     "which has no line number information.\n"
                     "main () at %s:%d\n%d\t  int r = add(2, 3);\n"
             % (SRC, L("int r = add"), L("int r = add"))),
            ("advance", "Argument required (a location).\n"),
            ("break bump", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("counter++;"))),
            ("continue", "Continuing.\n\nBreakpoint 2, bump () at %s:%d\n%d\t  counter++;\n"
             % (SRC, L("counter++;"), L("counter++;"))),
            # Nothing is returned: no value line.
            ("finish", "Run till exit from #0  bump () at %s:%d\nmain () at %s:%d\n"
                       "%d\t  r += sum_pair(p)<<[^\n]*>>\n"
             % (SRC, L("counter++;"), SRC, L("r += sum_pair"), L("r += sum_pair"))),
        ])

    def test_stepi_enters_a_call_and_nexti_runs_over_it(self):
        call_main, after_main = call_sites("main", "add")
        call_twice, after_twice = call_sites("twice", "add")
        self.run_table([
            ("break *0x%x" % call_main, "Breakpoint 1 at 0x%x: file %s, line %d.\n"
             % (call_main, SRC, L("int r = add"))),
            ("break *0x%x" % call_twice, "Breakpoint 2 at 0x%x: file %s, line %d.\n"
             % (call_twice, SRC, L("return add(x, x);"))),
            ("continue", "Continuing.\n\nBreakpoint 1, 0x%08x in main () at %s:%d\n"
                         "%d\t  int r = add(2, 3);\n"
             % (call_main, SRC, L("int r = add"), L("int r = add"))),
            ("stepi", "add (x=2, y=3) at %s:%d\n%d\t{\n" % (SRC, L("int add") + 1, L("int add") + 1)),
            ("finish", "Run till exit from #0  add (x=2, y=3) at %s:%d\n"
                       "0x%08x in main () at %s:%d\n%d\t  int r = add(2, 3);\n"
                       "Value returned is $1 = 5\n"
             % (SRC, L("int add") + 1, after_main, SRC, L("int r = add"), L("int r = add"))),
            ("continue", "Continuing.\n\nBreakpoint 2, 0x%08x in twice (x=4) at %s:%d\n"
                         "%d\t  return add(x, x);\n"
             % (call_twice, SRC, L("return add(x, x);"), L("return add(x, x);"))),
            ("nexti", "0x%08x\t%d\t  return add(x, x);\n" % (after_twice, L("return add(x, x);"))),
            ("print $eax", "$2 = 8\n"),
        ])


AT_133 = [
    ("break %d" % L("r += unproto_int"), "Breakpoint 1 at %s: file %s, line %d.\n"
     % (ADDR, SRC, L("r += unproto_int"))),
    ("continue", "Continuing.\n\nBreakpoint 1, main () at %s:%d\n%d\t  r += unproto_int(1.0f) "
                 "+ take_double(1.0, 2.0f);\n"
     % (SRC, L("r += unproto_int"), L("r += unproto_int"))),
]


class Calls(LiveSession):
    def test_values_of_every_kind(self):
        # r as the program computed it up to line 133: 5 + 10 + 3 + 8 + 15 +
        # 6 + 2 + 14 + 6 + 1.
        self.run_table(AT_133 + [
            ("print r", "$1 = 70\n"),
            ("print add(2, 3)", "$2 = 5\n"),
            ("print $ * 2", "$3 = 10\n"),
            # Structures returned in memory, and passed by value.
            ("print make_pair(1, 2)", "$4 = {a = 1, b = 2}\n"),
            ("print make_big(3)", "$5 = {v = {3, 4, 5, 6, 7}}\n"),
            ("print sum_pair(p)", "$6 = 15\n"),
            ("print sum_pair(make_pair(20, 22))", "$7 = 42\n"),
            # Nested calls.
            ("print twice(add(1, 2))", "$8 = 6\n"),
            ("print add(twice(2), twice(twice(1)))", "$9 = 8\n"),
            # A void function: "call" prints nothing, "print" says void.
            ("call bump()", ""),
            ("print bump()", "$10 = void\n"),
            ("print counter", "$11 = 3\n"),
            # Arguments converted to the declared parameter types.
            ("print narrow(7)", "$12 = 14\n"),
            ("print narrow(70000)", "$13 = 8928\n"),
            ("print take_double(1.5, 0.25)", "$14 = 15\n"),
            ("print take_double(2, 3)", "$15 = 23\n"),
            # Unprototyped: a float argument arrives as a double.
            ("print unproto_int(1.5)", "$16 = 15\n"),
            ("print unproto_int((float) 2.5)", "$17 = 25\n"),
            # The program's own state is as before the calls.
            ("info program",
             STOPPED + "It stopped at breakpoint 1.\n"),
            ("bt", "#0  main () at %s:%d\n" % (SRC, L("r += unproto_int"))),
            ("next", "%d\t  r += stop_here(2);\n" % L("r += stop_here")),
            ("print r", "$18 = 92\n"),
        ])

    def test_argument_errors_leave_the_program_alone(self):
        self.run_table(AT_133 + [
            ("print add(1)", "too few arguments in function call\n"),
            ("print nosuch(1)", "No symbol \"nosuch\" in current context.\n"),
            ("print p(1)", "Invalid data type for function to be called.\n"),
            ("call add", "$1 = {int (int, int)} %s <add>\n" % ADDR),
            ("maintenance print dummy-frames", ""),
            ("print add(40, 2)", "$2 = 42\n"),
        ])

    def test_a_signal_in_a_called_function(self):
        fault = "0x[0-9a-f]+ in fault \\(x=1\\) at %s:%d\n%d\t  return \\*null_ptr \\+ x;\n" % (
            "[^\n]*infcmd_prog.c", L("return *null_ptr"), L("return *null_ptr"))
        signalled = ("\nProgram received signal SIGSEGV, Segmentation fault.\n<<%s>>"
                     "The program being debugged was signaled while in a function called from "
                     "KIV.\n" % fault)
        self.run_table(AT_133 + [
            ("print $sp", "$1 = (void *) <<(?P<sp>0x[0-9a-f]+)>>\n"),
            ("set unwindonsignal on", ""),
            ("print fault(1)", signalled +
             "KIV has restored the context to what it was before the call.\n"
             "To change this behavior use \"set unwindonsignal off\"\n"
             "Evaluation of the expression containing the function (fault) will be abandoned.\n"),
            ("bt", "#0  main () at %s:%d\n" % (SRC, L("r += unproto_int"))),
            ("print add(1, 1)", "$2 = 2\n"),
            ("set unwindonsignal off", ""),
            ("print fault(1)", signalled +
             "KIV remains in the frame where the signal was received.\n"
             "To change this behavior use \"set unwindonsignal on\"\n"
             "Evaluation of the expression containing the function (fault) will be abandoned.\n"),
            ("bt", "#0  %s in fault (x=1) at %s:%d\n#1  <function called from kiv>\n"
                   "#2  main () at %s:%d\n"
             % (ADDR, SRC, L("return *null_ptr"), SRC, L("r += unproto_int"))),
            ("info program", STOPPED + "It stopped with signal SIGSEGV, Segmentation fault.\n"),
        ])

    def test_a_breakpoint_in_a_called_function_then_finish(self):
        self.run_table(AT_133 + [
            ("break stop_here", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int y = x * 3"))),
            ("print stop_here(5)", "\nBreakpoint 2, stop_here (x=5) at %s:%d\n%d\t  int y = x * 3;\n"
             "The program being debugged stopped while in a function called from KIV.\n"
             "When the function (stop_here) is done executing, KIV will silently\n"
             "stop (instead of continuing to evaluate the expression containing\n"
             "the function call).\n" % (SRC, L("int y = x * 3"), L("int y = x * 3"))),
            ("bt", "#0  stop_here (x=5) at %s:%d\n#1  <function called from kiv>\n"
                   "#2  main () at %s:%d\n"
             % (SRC, L("int y = x * 3"), SRC, L("r += unproto_int"))),
            # Returning through the dummy frame pops it.
            ("finish", "Run till exit from #0  stop_here (x=5) at %s:%d\n"
                       "Value returned is $1 = 15\n" % (SRC, L("int y = x * 3"))),
            ("bt", "#0  main () at %s:%d\n" % (SRC, L("r += unproto_int"))),
            ("print twice(3)", "$2 = 6\n"),
            ("delete", ""),
            ("next", "%d\t  r += stop_here(2);\n" % L("r += stop_here")),
        ])

    def test_continue_out_of_an_interrupted_call_stops_silently(self):
        self.run_table(AT_133 + [
            ("print $pc", "$1 = (void (*)()) <<(?P<pc>0x[0-9a-f]+)>> <main+<<\\d+>>>\n"),
            ("break stop_here", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int y = x * 3"))),
            ("print stop_here(5)", "\nBreakpoint 2, stop_here (x=5) at %s:%d\n%d\t  int y = x * 3;\n"
             "The program being debugged stopped while in a function called from KIV.\n"
             "<<.*>>" % (SRC, L("int y = x * 3"), L("int y = x * 3"))),
            # The return to the dummy frame ends the run without a report
            # and leaves the program where the call was made.
            ("continue", "Continuing.\n"),
            ("bt", "#0  main () at %s:%d\n" % (SRC, L("r += unproto_int"))),
            ("print $pc == $1", "$2 = 1\n"),
            ("next", "%d\t  r += stop_here(2);\n" % L("r += stop_here")),
        ])

    def test_the_program_exits_during_a_call(self):
        self.run_table(AT_133 + [
            ("print leave(3)", "\nProgram exited with code 03.\n"
             "The program being debugged exited while in a function called from KIV.\n"
             "Evaluation of the expression containing the function (leave) will be "
             "abandoned.\n"),
            ("info program", "The program being debugged is not being run.\n"),
            ("print add(1, 2)", "You can't do that without a process to debug.\n"),
            ("print 1 + 2", "$1 = 3\n"),
        ])

    def test_float_and_double_results(self):
        # The returned value comes back in the x87 stack top, which kiv
        # reads from the stub's register block.
        stub = QemuStub(self)
        rc, out, err = self.batch("target remote 127.0.0.1:%d\nmaint packet g\n" % stub.port,
                                  args=[remote_session.FIXTURE])
        block = re.search(r'received: "([0-9a-f]*)"', out).group(1)
        if len(block) // 2 != 312:
            self.skipTest("qemu-i386's register block has %d bytes where kiv reads 312: "
                          "the x87 registers are elsewhere" % (len(block) // 2))
        self.run_table(AT_133 + [
            ("print scale(1.5, 4)", "$1 = 6\n"),
            ("print halve(5)", "$2 = 2.5\n"),
            ("print unproto(2.5)", "$3 = 2.5\n"),
            ("break halve", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("return f / 2"))),
            ("print halve(halve(9))", "<<.*>>"),
        ])


class Resuming(LiveSession):
    def test_until_leaves_a_loop_that_next_goes_round(self):
        bottom = "%d\t  } while (n > 0);\n" % L("} while (n > 0);")
        self.run_table([
            ("break countdown", "Breakpoint 1 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int steps = 0;"))),
            ("continue", "Continuing.\n\nBreakpoint 1, countdown (n=3) at %s:%d\n"
                         "%d\t  int steps = 0;\n" % (SRC, L("int steps = 0;"), L("int steps = 0;"))),
            ("next 3", bottom),
            # "next" at the loop's test jumps back to its body ...
            ("next", "%d\t    steps++;\n" % L("steps++;")),
            ("next 2", bottom),
            # ... "until" there runs the remaining rounds.
            ("until", "%d\t  return steps;\n" % L("return steps;")),
            ("info locals", "steps = 3\n"),
            # Elsewhere it is "next".
            ("until", "%d\t}\n" % (L("return steps;") + 1)),
        ])

    def test_until_and_advance_to_a_location(self):
        ret = L("return total;")
        self.run_table([
            ("break loop", "Breakpoint 1 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int total = 0;"))),
            ("continue", "Continuing.\n\nBreakpoint 1, loop (n=5) at %s:%d\n"
                         "%d\t  int total = 0;\n" % (SRC, L("int total = 0;"), L("int total = 0;"))),
            ("advance %d" % ret, "loop (n=5) at %s:%d\n%d\t  return total;\n" % (SRC, ret, ret)),
            ("print total", "$1 = 10\n"),
            # Both stop when the current function returns first ...
            ("advance twice", "%s in main () at %s:%d\n%d\t  r += loop(5) + countdown(3);\n"
             % (ADDR, SRC, L("r += loop"), L("r += loop"))),
            # ... "advance" stops in another function ...
            ("advance twice", "twice (x=4) at %s:%d\n%d\t  return add(x, x);\n"
             % (SRC, L("return add(x, x);"), L("return add(x, x);"))),
            # ... "until" only in the current frame.
            ("until stop_here", "%s in main () at %s:%d\n%d\t  r += twice(4);\n"
             % (ADDR, SRC, L("r += twice"), L("r += twice"))),
            ("bt", "#0  %s in main () at %s:%d\n" % (ADDR, SRC, L("r += twice"))),
            ("advance nosuch", "Function \"nosuch\" not defined.\n"),
            ("until %d" % L("r += stop_here"), "main () at %s:%d\n%d\t  r += stop_here(2);\n"
             % (SRC, L("r += stop_here"), L("r += stop_here"))),
        ])

    def test_continue_with_a_count_and_the_program_status(self):
        self.run_table([
            # At the first instruction nothing calls the frame.
            ("finish", "\"finish\" not meaningful in the outermost frame.\n"),
            ("break add", "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, L("int sum"))),
            ("continue", "Continuing.\n\nBreakpoint 1, add (x=2, y=3) at %s:%d\n"
                         "%d\t  int sum = x + y;\n" % (SRC, L("int sum"), L("int sum"))),
            ("info program", STOPPED + "It stopped at breakpoint 1.\n"),
            # add is called once more, from twice(): that crossing is ignored.
            ("continue 2", "Will ignore next crossing of breakpoint 1.  Continuing.\n"
                           "\nProgram exited normally.\n"),
            ("info program", "The program being debugged is not being run.\n"),
            ("continue", "The program is not being run.\n"),
        ])

    def test_continue_with_a_count_away_from_breakpoints(self):
        self.run_table([
            ("break stop_here", "Breakpoint 1 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int y = x * 3"))),
            ("continue 5", "Not stopped at any breakpoint; argument ignored.\nContinuing.\n"
                           "\nBreakpoint 1, stop_here (x=2) at %s:%d\n%d\t  int y = x * 3;\n"
             % (SRC, L("int y = x * 3"), L("int y = x * 3"))),
            ("info breakpoints", "<<.*>>\tbreakpoint already hit 1 time\n"),
        ])

    def test_jump(self):
        last = L("r += stop_here")
        self.run_table([
            ("break %d" % last, "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, last)),
            ("break stop_here", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int y = x * 3"))),
            ("continue", "Continuing.\n\nBreakpoint 1, main () at %s:%d\n%d\t  r += stop_here(2);\n"
             % (SRC, last, last)),
            ("jump", "Argument required (starting address).\n"),
            ("jump 1 2", "Junk at end of line specification: 2\n"),
            # Over the call of stop_here: its breakpoint is not reached.
            ("jump %d" % (last + 1), "Continuing at %s.\n\nProgram exited normally.\n" % ADDR),
            ("jump %d" % last, "The program is not being run.\n"),
        ])

    def test_jump_to_an_address_without_code(self):
        self.run_table([
            ("break main", "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, MAIN)),
            ("continue", "Continuing.\n\nBreakpoint 1, main () at %s:%d\n%d\t{\n"
             % (SRC, MAIN, MAIN)),
            ("jump *0x10", "Continuing at 0x10.\n\nProgram received signal SIGSEGV, "
                           "Segmentation fault.\n0x00000010 in ?? ()\n"),
            ("info program", STOPPED + "It stopped with signal SIGSEGV, Segmentation fault.\n"),
            ("print $pc", "$1 = (void (*)()) 0x10\n"),
            ("print 6 * 7", "$2 = 42\n"),
            ("kill", ""),
            ("info program", "The program being debugged is not being run.\n"),
        ])

    def test_signal(self):
        at = L("int r = add")
        self.run_table([
            ("break %d" % at, "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, at)),
            ("break stop_here", "Breakpoint 2 at %s: file %s, line %d.\n"
             % (ADDR, SRC, L("int y = x * 3"))),
            ("continue", "Continuing.\n\nBreakpoint 1, main () at %s:%d\n%d\t  int r = add(2, 3);\n"
             % (SRC, at, at)),
            ("signal", "Argument required (signal number).\n"),
            ("signal 20", "Only signals 1-15 are valid as numeric signals.\n"
                          "Use \"info signals\" for a list of symbolic signals.\n"),
            ("print handled", "$1 = 0\n"),
            # Delivered where the program stopped: the handler runs, and the
            # program comes back to the same breakpoint.
            ("signal SIGUSR1", "Continuing with signal SIGUSR1.\n\nBreakpoint 1, main () at %s:%d\n"
                               "%d\t  int r = add(2, 3);\n" % (SRC, at, at)),
            ("print handled", "$2 = 10\n"),
            ("set var handled = 0", ""),
            ("signal 0", "Continuing with no signal.\n\nBreakpoint 2, stop_here (x=2) at %s:%d\n"
                         "%d\t  int y = x * 3;\n" % (SRC, L("int y = x * 3"), L("int y = x * 3"))),
            ("print handled", "$3 = 0\n"),
        ])


class Session(LiveSession):
    def at_add(self):
        return [
            ("break add", "Breakpoint 1 at %s: file %s, line %d.\n" % (ADDR, SRC, L("int sum"))),
            ("continue", "Continuing.\n\nBreakpoint 1, add (x=2, y=3) at %s:%d\n"
                         "%d\t  int sum = x + y;\n" % (SRC, L("int sum"), L("int sum"))),
        ]

    def test_background_requests_on_a_synchronous_target_change_nothing(self):
        refused = "Asynchronous execution not supported on this target.\n"
        self.run_table(self.at_add() + [
            ("continue &", refused),
            ("step &", refused),
            ("next 2 &", refused),
            ("until &", refused),
            ("finish &", refused),
            ("run &", refused),
            ("start &", refused),
            # "interrupt" does nothing on a synchronous target.
            ("interrupt", ""),
            ("info program", STOPPED + "It stopped at breakpoint 1.\n"),
            ("finish", "Run till exit from #0  add (x=2, y=3) at %s:%d\n"
                       "%s in main () at %s:%d\n%d\t  int r = add(2, 3);\n"
                       "Value returned is $1 = 5\n"
             % (SRC, L("int sum"), ADDR, SRC, L("int r = add"), L("int r = add"))),
            ("info program", STOPPED +
             "It stopped at a breakpoint that has since been deleted.\n"),
        ])

    def test_run_and_start_need_a_target_that_can_run(self):
        self.run_table(self.at_add() + [
            # The remote target cannot start the program again: it is gone
            # after the attempt, and kiv is left without a process.
            ("run", "Starting program: %s \nDon't know how to run.  Try \"help target\".\n"
             % "<<[^\n]*>>infcmd_prog"),
            ("info program", "The program being debugged is not being run.\n"),
            ("start", "Breakpoint 2 at %s: file %s, line %d.\nStarting program: %s \n"
                      "Don't know how to run.  Try \"help target\".\n"
             % (ADDR, SRC, MAIN, "<<[^\n]*>>infcmd_prog")),
        ])

    def test_detach_and_disconnect(self):
        for command in ("detach", "disconnect"):
            self.run_table(self.at_add() + [
                (command, "Ending remote debugging.\n"),
                ("info program", "The program being debugged is not being run.\n"),
                ("print add(1, 2)", "You can't do that without a process to debug.\n"),
                ("print sizeof(struct big)", "$1 = 20\n"),
            ])


class Questions(LiveSession):
    """The confirmations asked at a terminal; "no" leaves everything as it
    was."""

    def test_answers_at_a_terminal(self):
        stub = QemuStub(self)
        term = kivtest.Terminal(self, ["-q", "-nx", remote_session.FIXTURE])
        term.expect("(kiv) ")
        term.send("target remote 127.0.0.1:%d" % stub.port)
        term.expect("(kiv) ")
        term.send("break add")
        term.expect("(kiv) ")
        term.send("continue")
        term.expect("(kiv) ")
        # A jump out of the current function.
        term.send("jump %d" % L("r += stop_here"))
        term.expect("Line %d is not in `add'.  Jump anyway? (y or n) " % L("r += stop_here"))
        term.send("n")
        self.assertIn("Not confirmed.", term.expect("(kiv) "))
        # Starting the program again while it runs.
        term.send("run")
        term.expect("The program being debugged has been started already.\n"
                    "Start it from the beginning? (y or n) ")
        term.send("n")
        self.assertIn("Program not restarted.", term.expect("(kiv) "))
        term.send("attach 1")
        term.expect("A program is being debugged already.  Kill it? (y or n) ")
        term.send("n")
        self.assertIn("Not killed.", term.expect("(kiv) "))
        # Still stopped in add, and it runs on: the information of a
        # terminal session has no hint at its end.
        term.send("info program")
        status = term.expect("(kiv) ")
        self.assertIn("It stopped at breakpoint 1.\n", status)
        self.assertNotIn("info stack", status)
        term.send("finish")
        self.assertIn("Value returned is $1 = 5", term.expect("(kiv) "))
        term.send("kill")
        term.expect("Kill the program being debugged? (y or n) ")
        term.send("y")
        term.expect("(kiv) ")
        term.send("info program")
        self.assertIn("The program being debugged is not being run.", term.expect("(kiv) "))

    def test_status_from_a_command_file_ends_with_a_hint(self):
        stub = QemuStub(self)
        rc, out, err = self.batch("target remote 127.0.0.1:%d\nbreak add\ncontinue\n"
                                  "info program\n" % stub.port, args=[remote_session.FIXTURE])
        self.assertEqual(err, "")
        self.assertTrue(out.endswith(
            "It stopped at breakpoint 1.\n"
            "Type \"info stack\" or \"info registers\" for more information.\n"), out)


if __name__ == "__main__":
    kivtest.main()
