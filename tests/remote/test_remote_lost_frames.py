"""Sessions whose stub goes away while the debugger builds the program's
frames or prints them: at the register read that builds the innermost
frame (when the connection is made, after "set var" wrote the program's
memory) and at the read of an argument the frame line shows (at the stop
that ends "continue", in "backtrace").  The command that met the loss
ends with "Remote connection closed", said once; nothing goes on with the
frames the loss took away, and the session goes on without the program.
The same holds with the text-UI windows on, which show the frame as it
is selected, and for the front end's variable objects.

The program is stopped three calls deep, main -> outer -> inner, each
passing a string of its own page; the stub serves the program's loaded
contents from its file and the stack from a table of words."""

import json
import os
import re
import struct
import subprocess
import sys

import remote_session
import kivtest
from kivtest import KivTestCase

FIXTURE = os.path.join(os.environ.get("REMOTE_FIXTURE_DIR", ""), "remote_lost_frames")
STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lost_frames_stub.py")
LOST = "Remote connection closed\n"
# Where the stack of the stopped program lies: inner's frame, then outer's
# and main's above it.
INNER_FP, OUTER_FP, MAIN_FP = 0x40800100, 0x40800110, 0x40800120


def symbols(program):
    out = subprocess.run(["llvm-nm", program], capture_output=True, text=True,
                         check=True).stdout
    return {m.group(2): int(m.group(1), 16)
            for m in re.finditer(r"^([0-9a-f]+) [TDdB] (\w+)$", out, re.M)}


def disassembly(program, function):
    """(address, text) of each instruction of FUNCTION."""
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn",
                          "--disassemble-symbols=" + function, program],
                         capture_output=True, text=True, check=True).stdout
    return [(int(m.group(1), 16), m.group(2).strip())
            for m in re.finditer(r"^\s*([0-9a-f]+):\s+(.*)$", out, re.M)]


def return_address(program, caller, callee):
    """The address after CALLER's call of CALLEE."""
    code = disassembly(program, caller)
    for (address, text), (after, _) in zip(code, code[1:]):
        if text.startswith("call") and "<%s>" % callee in text:
            return after
    raise AssertionError("%s does not call %s" % (caller, callee))


def words(*values):
    return struct.pack("<%dI" % len(values), *values).hex()


def registers(pc, sp, fp):
    regs = [0] * 16
    regs[4], regs[5], regs[8] = sp, fp, pc
    regs[10:16] = [0x23, 0x2b, 0x2b, 0x2b, 0, 0]
    return regs


class LostFramesSession(KivTestCase):
    @classmethod
    def setUpClass(cls):
        cls.sym = symbols(FIXTURE)
        # inner is stopped after its prologue (its frame pointer set up).
        cls.inner_pc = disassembly(FIXTURE, "inner")[2][0]
        cls.outer_resumes = return_address(FIXTURE, "outer", "inner")
        cls.stack = {
            str(INNER_FP): words(OUTER_FP, cls.outer_resumes,
                                 cls.sym["inner_name"], 2),
            str(OUTER_FP): words(MAIN_FP, return_address(FIXTURE, "main", "outer"),
                                 cls.sym["outer_name"], 1),
            str(MAIN_FP): words(0, 0, 0, 0),
        }
        cls.sections = [[a, o, s] for _, a, o, s in remote_session.loaded_sections(FIXTURE)]

    def stub(self, close_at, at_connect=None):
        """The command that starts a stub serving the program, stopped in
        inner (or at AT_CONNECT's registers until a "c"), which goes away
        at CLOSE_AT."""
        self.record = os.path.join(self.work, "requests")
        config = {
            "program": FIXTURE, "sections": self.sections, "stack": self.stack,
            "registers": {"at_connect": at_connect or registers(self.inner_pc, INNER_FP, INNER_FP),
                          "at_stop": registers(self.inner_pc, INNER_FP, INNER_FP)},
            "close_at": close_at, "record": self.record,
        }
        path = self.write("stub.json", json.dumps(config))
        return "%s %s %s" % (sys.executable, STUB, path)

    def requests(self):
        with open(self.record) as f:
            return f.read().split()

    def session(self, close_at, commands, at_connect=None):
        """kiv -batch: "target remote" to the stub and COMMANDS in one
        file, and a second file, which runs after the first one stopped at
        its error: the session goes on without the program."""
        first = self.write("first.kiv", "set width 0\nset remotetimeout 30\n"
                                        "target remote | %s\n%s"
                                        % (self.stub(close_at, at_connect), commands))
        then = self.write("then.kiv", "print 6 * 7\ninfo registers eip\n")
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", first, "-x", then, FIXTURE],
                                    timeout=120)
        gone = ("%s:2: Error in sourced command file:\n"
                "The program has no registers now.\n" % then)
        return out, err, gone

    def test_loss_while_the_innermost_frame_is_built(self):
        # The first command that needs a frame reads the registers (the
        # connection read none); after "set var" wrote the program's
        # memory, the frames are built again from registers read afresh.
        first_read = {"packet": "g"}
        cases = [
            # (the commands, what they print before the loss, the stub's
            # registers at connection, when it goes away, the line of
            # the command that meets the loss)
            ("print $pc\n", "", None, first_read, 4),
            ("info registers\n", "", None, first_read, 4),
            ("x/i $pc\n", "", None, first_read, 4),
            ("print inner_name\nset var inner_name[0] = 'I'\n",
             "$1 = \"inner\", '\\0' <repeats 58 times>\n",
             registers(0, 0, 0), {"packet": "g", "count": 2}, 5),
        ]
        for commands, shown, at_connect, close_at, line in cases:
            with self.subTest(commands=commands):
                out, err, gone = self.session(close_at, commands + "echo not reached\n",
                                              at_connect)
                self.assertEqual(out, "[New Thread 42]\n%s$%d = 42\n"
                                 % (shown, 2 if shown else 1))
                self.assertEqual(err, "%s/first.kiv:%d: Error in sourced command file:\n%s%s"
                                 % (self.work, line, LOST, gone))
                self.assertEqual(self.requests()[-1], "g")

    def test_loss_while_a_frame_line_is_printed(self):
        at_main = registers(self.sym["main"], MAIN_FP + 4, 0)
        source = "<<.*>>remote_lost_frames.c"
        cases = [
            # (what prints the frame line, the stub's registers at
            # connection, the name whose read the stub goes away at, the
            # output before)
            ("break inner\ncontinue\n", at_main, "inner_name",
             "Breakpoint 1 at 0x%x: file %s, line 10.\n\nBreakpoint 1, inner (name="
             % (self.inner_pc, source)),
            ("backtrace\n", None, "inner_name", "#0  inner (name="),
            ("backtrace\n", None, "outer_name",
             "#0  inner (name=0x%x \"inner\", n=2) at %s:10\n#1  0x%08x in outer (name="
             % (self.sym["inner_name"], source, self.outer_resumes)),
            ("print $pc\nup\n", None, "outer_name",
             "$1 = (void (*)()) 0x%x <inner+3>\n#1  0x%08x in outer (name="
             % (self.inner_pc, self.outer_resumes)),
        ]
        for commands, at_connect, name, shown in cases:
            with self.subTest(commands=commands, name=name):
                out, err, gone = self.session({"memory": self.sym[name]},
                                              commands + "echo not reached\n", at_connect)
                # The message stands where the argument's value would; the
                # line, and the command, end there.
                numbered = "$2" if commands.startswith("print") else "$1"
                self.assertTranscript(out, "[New Thread 42]\n%s%s = 42\n" % (shown, numbered))
                self.assertEqual(err, LOST + gone)
                self.assertRegex(self.requests()[-1], r"^m%x," % self.sym[name])

    def test_loss_while_the_stop_is_printed_from_the_event_loop(self):
        # The asynchronous vectors take the stop from the event loop, in the
        # connection's own event handler, which the loss closes.  At a
        # terminal, where the command runs in the background of the loop.
        for vector in ("async", "extended-async"):
            with self.subTest(vector=vector):
                term = kivtest.Terminal(self, ["-nx", FIXTURE])
                term.expect("(kiv) ")
                stub = self.stub({"memory": self.sym["inner_name"]},
                                 registers(self.sym["main"], MAIN_FP + 4, 0))
                for command in ("target %s | %s" % (vector, stub), "break inner"):
                    term.send(command)
                    term.expect("(kiv) ")
                term.send("continue")
                self.assertTrue(term.expect("(kiv) ").endswith(
                    "\nBreakpoint 1, inner (name=" + LOST + "(kiv) "))
                term.send("print 6 * 7")
                self.assertIn("$1 = 42\n", term.expect("(kiv) "))
                term.send("info registers eip")
                self.assertIn("The program has no registers now.\n", term.expect("(kiv) "))
                term.send("quit")
                self.assertEqual(term.wait(), 0)

    def test_loss_while_the_text_ui_shows_the_frame(self):
        # At a terminal with the text-UI windows on: the frame selected
        # first is shown in the source window as it is selected, and the
        # register read for it meets the loss.
        term = kivtest.Terminal(self, ["-nx", "--tui", FIXTURE], env={"TERM": "xterm"})
        term.expect("(kiv) ")
        term.send("target remote | " + self.stub({"packet": "g"}))
        term.expect("(kiv) ")
        term.send("print $pc")
        shown = term.expect("(kiv) ")
        self.assertIn("Remote connection closed", shown)
        self.assertNotIn("$1", shown)
        term.send("print 6 * 7")
        self.assertIn("$1 = 42", term.expect("(kiv) "))
        self.assertEqual(self.requests()[-1], "g")

    def test_loss_while_a_variable_object_finds_its_frame(self):
        # The front end's variable objects made in the selected frame and
        # in the frame at a stack address: the register read that finds
        # the frame meets the loss, and the request fails with it.
        for frame, expression in (("*", "inner_name"), ("0x%x" % INNER_FP, "name")):
            with self.subTest(frame=frame):
                requests = ("-target-select remote | %s\n-var-create v %s %s\n"
                            "-data-evaluate-expression 6*7\n-kiv-exit\n"
                            % (self.stub({"packet": "g"}), frame, expression))
                # Leaks are not looked for: every front-end session that
                # reads a program is reported to leak the front end's
                # register data of the program's architecture, with or
                # without a connection.
                rc, out, err = self.run_kiv(["--interpreter=mi", "-nx", FIXTURE],
                                            stdin=requests, timeout=120,
                                            env={"ASAN_OPTIONS": "detect_leaks=0"})
                answers = [line for line in out.splitlines() if line[:1] in "^&"]
                self.assertEqual(answers, ["^connected",
                                           '&"Remote connection closed\\n"',
                                           '^error,msg="Remote connection closed"',
                                           '^done,value="42"', '^exit'])
                self.assertEqual(err, "")


if __name__ == "__main__":
    kivtest.main()
