"""Sessions with a small program of the user's (a function to break in, a
long loop that leaves the watched global alone, a crash on request),
served by qemu-i386 as a fixed and as a position-independent program and
read from its core file, and sessions with a fake stub whose replies do
not fit the debugger's buffer.

- disassemble without an argument lists the function around the selected
  frame's pc, live and on a core;
- a breakpoint set before connecting to a position-independent program
  moves with the program and is hit;
- an interrupt while a software watchpoint steps the program stops it with
  the signal report (qemu's stub ignores the interrupt byte itself);
- a reply refused as too long is not read as the reply to a later request,
  and after refused replies the register commands fail with an error
  instead of stopping the debugger.
"""

import json
import os
import re
import signal
import subprocess
import sys
import time

import remote_session
import kivtest

# The longest one step may take: the host may have every core busy.
HOST_WAIT = 300
from kivtest import KivTestCase

FIXTURES = os.environ.get("ACC_RUN_FIXTURES", "")
QEMU = os.environ.get("REMOTE_QEMU", "qemu-i386")


def fixture(kind):
    return os.path.join(FIXTURES, "acc_run_loop-" + kind)


def nm_address(program, name):
    out = subprocess.run(["llvm-nm", program], capture_output=True, text=True,
                         check=True).stdout
    return int(re.search(r"^([0-9a-f]+) T %s$" % name, out, re.M).group(1), 16)


class QemuSessions(KivTestCase):
    def session(self, program, commands, before=""):
        """kiv -batch on PROGRAM: BEFORE, "target remote" to a fresh
        qemu-i386 stub serving it, then COMMANDS."""
        stub = remote_session.QemuStub(self, program)
        path = self.write("cmds.kiv", "set width 0\n" + before +
                          "target remote 127.0.0.1:%d\n" % stub.port + commands)
        return self.run_kiv(["-batch", "-nx", "-x", path, program], timeout=120)

    def test_disassemble_without_argument_lists_the_selected_frame_function(self):
        # (how the program is examined, program, where it stops, function)
        cases = []
        for kind in ("static", "pie"):
            cases.append(("live " + kind, fixture(kind), "break square\ncontinue\n", "square"))
            cases.append(("live %s, outer frame" % kind, fixture(kind),
                          "break square\ncontinue\nup\n", "main"))
        for label, program, stop, function in cases:
            with self.subTest(label):
                rc, out, err = self.session(program, stop + "disassemble\n")
                self.assertNotIn("No function contains", out + err)
                self.assertIn("Dump of assembler code for function %s:\n" % function, out)
                self.assertTrue(out.endswith("End of assembler dump.\n"), out)
                # The listing marks no error and holds the function's return.
                listing = out.split("for function %s:\n" % function)[1]
                self.assertRegex(listing, r"\bret\b")
                self.assertEqual(err, "")

    def test_disassemble_without_argument_on_a_core(self):
        program = fixture("static")
        subprocess.run(["sh", "-c", 'ulimit -c unlimited; exec "$0" "$1" crash', QEMU, program],
                       cwd=self.work, capture_output=True, timeout=120)
        cores = [f for f in os.listdir(self.work) if f.endswith(".core")]
        if len(cores) != 1:
            self.skipTest("qemu-i386 wrote no core file")
        rc, out, err = self.batch("disassemble\nup\ndisassemble\n",
                                  args=[program, os.path.join(self.work, cores[0])])
        start = nm_address(program, "crash")
        self.assertIn("Dump of assembler code for function crash:\n0x%08x <crash+0>:" % start, out)
        self.assertIn("Dump of assembler code for function main:\n", out)
        self.assertNotIn("No function contains", out + err)

    def test_disassemble_without_argument_needs_a_frame(self):
        rc, out, err = self.batch("disassemble\n", args=[fixture("static")])
        self.assertIn("\nNo frame selected.\n", err)

    def test_breakpoint_set_before_connecting_moves_with_the_program(self):
        for kind in ("static", "pie"):
            with self.subTest(kind):
                rc, out, err = self.session(fixture(kind), "continue\ninfo breakpoints\n",
                                            before="break square\n")
                self.assertRegex(out, r"\nBreakpoint 1, square \(x=3\) at .*acc_run_loop\.c:9\n")
                self.assertNotIn("exited", out)
                # Hit once, at the address the program runs the function at.
                self.assertRegex(out, r"\n\tbreakpoint already hit 1 time\n")

    def test_interrupt_stops_software_watchpoint_stepping(self):
        # Stepping the loop one instruction at a time would take for ever
        # (its count is made huge); the interrupt ends it.
        program = fixture("static")
        stub = remote_session.QemuStub(self, program)
        path = self.write("cmds.kiv", "set width 0\ntarget remote 127.0.0.1:%d\n"
                          "break spin\ncontinue\nset var n = 100000000\nwatch hits\ncontinue\n"
                          "print hits\ninfo watchpoints\n" % stub.port)
        proc = subprocess.Popen(kivtest.EMULATOR + [kivtest.KIV, "-batch", "-nx", "-x", path,
                                                    program],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                cwd=self.work, env=self.env())
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        seen = ""
        while "Watchpoint 2: hits\n" not in seen:
            line = next(proc.stdout, "")
            if not line:
                self.fail("kiv ended before the watchpoint:\n" + seen + proc.stderr.read())
            seen += line
        # The interrupt comes once kiv is seen stepping: a second of its own
        # time spent after the watchpoint was set, which only the stepping
        # takes.
        begun = cpu_seconds(proc.pid)
        deadline = time.monotonic() + HOST_WAIT
        while cpu_seconds(proc.pid) < begun + 1.0:
            self.assertLess(time.monotonic(), deadline, "kiv is not stepping")
            self.assertIsNone(proc.poll(), "kiv finished before the interrupt")
            time.sleep(0.05)
        proc.send_signal(signal.SIGINT)
        try:
            out, err = proc.communicate(timeout=HOST_WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            self.fail("the interrupt did not stop the stepping:\n" + seen + out + err)
        out = seen + out
        # kiv's own messages go with a failure: an interrupt taken for a
        # quit of the command shows there.
        self.assertRegex(out, r"\nProgram received signal SIGINT, Interrupt\.\n"
                              r"(0x[0-9a-f]+ in )?spin \(n=100000000\) at .*acc_run_loop\.c:\d+\n",
                         "standard error:\n" + err)
        # The session goes on after the stop.
        self.assertIn("$1 = 0\n", out)
        self.assertNotIn("exited", out)


def cpu_seconds(pid):
    """The user and system time process PID has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# The replies a connection needs, with every register "p" can read set to
# its own number (eax 0x10000000, ecx 0x11000000, ...).
REGISTER_VALUES = {n: 0x10000000 + (n << 24) for n in range(16)}


def register_rules():
    rules = [{"match": "p%x" % n, "exact": True,
              "reply": REGISTER_VALUES[n].to_bytes(4, "little").hex()} for n in range(16)]
    return rules + [
        {"match": "Hc", "reply": "OK"},
        {"match": "Hg", "reply": "OK"},
        {"match": "qC", "exact": True, "reply": "QC2a"},
        {"match": "qOffsets", "reply": "Text=0;Data=0;Bss=0"},
        {"match": "?", "exact": True, "reply": "T05thread:2a;"},
    ]


class BadReplies(KivTestCase):
    def session(self, bad_rules, commands):
        script = {"rules": bad_rules + register_rules(), "default": ""}
        path = self.write("stub.json", json.dumps(script))
        self.record = os.path.join(self.work, "record.jsonl")
        stub = "%s %s --stdio --timeout 20 --script %s --record %s" % (
            sys.executable, remote_session.FAKE_STUB, path, self.record)
        cmds = self.write("cmds.kiv", "set width 0\ntarget remote | %s\n%s" % (stub, commands))
        # A second file runs even when the first one stopped at an error.
        after = self.write("after.kiv", "echo still here\\n\n")
        return self.run_kiv(["-batch", "-nx", "-x", cmds, "-x", after, fixture("static")],
                            timeout=120)

    def test_reply_refused_as_too_long_is_not_taken_for_the_next(self):
        # The first pc read is answered with 70 000 bytes, sent again on
        # every negative acknowledgement.
        rc, out, err = self.session(
            [{"match": "p8", "exact": True, "times": 1, "fault": "oversize", "size": 70000}],
            "info registers\n")
        self.assertIn("Remote packet too long: ", out)
        self.assertIn("still here\n", out)
        shown = {}
        for line in out.splitlines():
            m = re.match(r"(e[a-z]{2})\s+0x([0-9a-f]+)\s", line)
            if m:
                shown[m.group(1)] = int(m.group(2), 16)
        names = ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip"]
        for n, name in enumerate(names):
            # Every register shown is its own, none is another's.
            if name in shown:
                self.assertEqual(shown[name], REGISTER_VALUES[n], name + "\n" + out)
        self.assertIn("eax", shown, out)

    def test_registers_after_refused_replies_fail_with_an_error(self):
        # (what goes wrong, the stub's rules, what is printed about it)
        cases = [
            ("run-length past the buffer",
             [{"match": "p8", "exact": True, "fault": "rle", "reply": "00" * 1000}],
             "Repeat count 97 too large for buffer: "),
            ("too long", [{"match": "p8", "exact": True, "fault": "oversize", "size": 70000}],
             "Remote packet too long: "),
            # The stub goes away when the pc of the frame being selected is
            # read: the command ends with the lost connection.
            ("connection closed at the pc read",
             [{"match": "p8", "exact": True, "fault": "close", "keep": 0}], ""),
        ]
        for label, rules, message in cases:
            with self.subTest(label):
                rc, out, err = self.session(rules, "info registers\nbacktrace\n")
                self.assertIn(message, out)
                if not message:
                    self.assertIn(":3: Error in sourced command file:\n"
                                  "Remote connection closed\n", err)
                self.assertNotIn("Assertion", err)
                self.assertNotIn("internal", err.lower())
                self.assertTrue(out.endswith("still here\n"), out + err)
                self.assertIn(rc, (0, 1), err)


if __name__ == "__main__":
    kivtest.main()
