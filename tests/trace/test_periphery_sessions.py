"""The remote periphery in sessions: the kernel-object display ("set os
cisco", "info cisco") against a stub that serves a model of a Cisco
system's objects, the monitor command and "remotedevice", the trace
commands on a target that cannot trace, and an action list typed at a
terminal."""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
import remote_session  # noqa: E402
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402

CONNECT_RULES = remote_session.CONNECT_RULES

# Three objects, listed in two replies.
CISCO_MODEL = [
    {"match": "qKoI;", "exact": True, "reply": "0 kod 0.0.0"},
    {"match": "qKaL;", "exact": True, "reply": "KAL,02,0,00000100;0000000a;0000000b;"},
    {"match": "qKaL,00000100;", "exact": True, "reply": "KAL,01,1,00000000;0000000c;"},
    {"match": "qKaI,0000000a;", "exact": True, "reply": "KAI,0000000a,08001000,00000001;"},
    {"match": "qKaI,0000000b;", "exact": True, "reply": "KAI,0000000b,08002000,00000002;"},
    {"match": "qKaI,0000000c;", "exact": True, "reply": "KAI,0000000c,08003000,00000003;"},
]


class PeripherySessions(KivTestCase):
    def steps(self, *chunks, args=()):
        """Runs each chunk of commands as a command file of its own, in
        one session (an error ends only its file), and returns the
        output and the error messages without their file prefixes."""
        extra = args
        args = ["-batch", "-nx"]
        for i, chunk in enumerate(chunks):
            args += ["-x", self.write("step%d.kiv" % i, chunk)]
        rc, out, err = self.run_kiv(args + list(extra))
        err = re.sub(r"(?m)^\S+step\d+\.kiv:\d+: Error in sourced command file:\n", "", err)
        return rc, out, err

    def stub(self, rules):
        path = self.write("stub.json", json.dumps({"rules": rules + CONNECT_RULES}))
        return "%s %s --stdio --timeout 20 --script %s" % (sys.executable,
                                                           remote_session.FAKE_STUB, path)

    def test_cisco_kernel_objects(self):
        rc, out, err = self.steps(
            "set remotetimeout 30\ntarget remote | %s\n" % self.stub(CISCO_MODEL),
            "set os linux\n",
            "info cisco\n",
            "set os cisco\nshow os\ninfo cisco\ninfo cisco any\nset os\n",
            "info cisco any\n",
            "detach\n")
        self.assertEqual(out, (
            "[New Thread 42]\n"
            "cisco -  Cisco Kernel Object Display\n"
            "Operating system is \"cisco\".\n"
            "List of Cisco Kernel Objects\n"
            "Object\tDescription\n"
            "any\tAny and all objects\n"
            "Object ID\tObject Pointer\tThread ID\n"
            "0000000a\t08001000\t00000001\n"
            "0000000b\t08002000\t00000002\n"
            "0000000c\t08003000\t00000003\n"))
        self.assertEqual(err, (
            "Unknown operating system: linux\n\n"
            "Undefined info command: \"cisco\".  Try \"help info\".\n"
            "Undefined info command: \"cisco\".  Try \"help info\".\n"))

    def test_cisco_stub_answers_badly(self):
        rules = [{"match": "qKoI;", "exact": True, "reply": "0 kod 9.9"},
                 {"match": "qKaL;", "exact": True, "reply": "KAL,02,1,00000000;0000000a;"}]
        rc, out, err = self.steps(
            "set remotetimeout 30\ntarget remote | %s\n" % self.stub(rules),
            "set os cisco\n",
            "info cisco any\n",
            "detach\n")
        self.assertEqual(err, "Remote returned unknown stub version: 9.9\n\n"
                              "Undefined info command: \"cisco\".  Try \"help info\".\n")

    def test_bad_trace_replies(self):
        """Trace replies that are errors, malformed or missing end the
        command with a clear error and change nothing."""
        fixture = os.environ["TRACE_FIXTURE"]
        rules = [
            {"match": "QTinit", "exact": True, "reply": "OK", "times": 1},
            {"match": "QTinit", "exact": True, "reply": "OK"},
            {"match": "QTDP:1:", "reply": "E22", "times": 1},
            {"match": "QTDP:1:", "reply": "OK"},
            {"match": "QTDP:-1:", "reply": "E13", "times": 1},
            {"match": "QTDP:-1:", "reply": "OK"},
            {"match": "QTro", "reply": "E01"},
            {"match": "QTStart", "exact": True, "reply": "O" + b"starting\n".hex(),
             "then": ["XYZ"], "times": 1},
            {"match": "QTStart", "exact": True, "reply": "XYZ"},
            {"match": "qTStatus", "exact": True, "reply": "T2"},
            {"match": "QTStop", "exact": True, "reply": ""},
            {"match": "QTFrame:0", "exact": True, "reply": "F0T1OKx", "times": 1},
            {"match": "QTFrame:0", "exact": True, "reply": "Fzz", "times": 1},
            {"match": "QTFrame:0", "exact": True, "reply": "F123456789", "times": 1},
            {"match": "QTFrame:0", "exact": True, "reply": "F0T-1", "times": 1},
            {"match": "QTFrame:0", "exact": True, "reply": "E1", "times": 1},
            {"match": "QTFrame:0", "exact": True, "reply": "F-1"},
            {"match": "QTFrame:pc:", "reply": "F2T1"},
            {"match": "QTFrame:ffffffff", "exact": True, "reply": "OK"},
            {"match": "m", "reply": "E01"},
        ]
        # The tracepoint is set while the memory is the file's (the stub
        # serves none).
        rc, out, err = self.steps(
            "trace compute\nactions\ncollect $regs\nend\n",
            "set remotetimeout 30\ntarget remote | %s\n" % self.stub(rules),
            "tstart\n", "tstart\n", "tstart\n", "tstart\n",
            "tstatus\n", "tstop\n",
            "tfind start\n", "tfind start\n", "tfind start\n", "tfind start\n",
            "tfind start\n",
            "tfind start\noutput $trace_frame\necho \\n\n",
            "tfind tracepoint\n",
            "tfind pc 0x1234\noutput $trace_frame\necho \\n\noutput $tracepoint\necho \\n\n"
            "tfind -2\n",
            "detach\n", args=[fixture])
        self.assertEqual(err, (
            "trace API error 0x2.\n"
            "tracepoint: error in outgoing packet at field #3.\n"
            "starting\n"  # console output of the target before the reply
            "Bogus reply from target: XYZ\n"
            "Bogus reply from target: XYZ\n"
            "Bogus reply from target: T2\n"
            "Target does not support this command.\n"
            "Bogus reply from target: OKx\n"
            "Bogus reply from target: Fzz\n"
            "Bogus reply from target: F123456789\n"
            "Target failed to find requested trace frame.\n"
            "tracepoint: error in outgoing packet at field #0.\n"
            "No current tracepoint -- please supply an argument.\n"
            "invalid input (-2 is less than zero)\n"))
        self.assertEqual(out.split("\n", 1)[1], "[New Thread 42]\n-1\n2\n1\n")
        self.assertTrue(out.startswith("Tracepoint 1 at 0x"), out)

    def test_trace_frame_numbers_out_of_range(self):
        """Frame and tracepoint numbers from the agent that do not fit a
        frame number are bogus replies; the last frame number an int
        holds has no frame after it; a number typed beyond an int is not
        cut to one.  $trace_frame keeps the frame selected last."""
        fixture = os.environ["TRACE_FIXTURE"]
        rules = [
            {"match": "QTFrame:0", "exact": True, "reply": "F7fffffffT1"},
            {"match": "QTFrame:1", "exact": True, "reply": "F80000000T1"},
            {"match": "QTFrame:2", "exact": True, "reply": "F-2T1"},
            {"match": "QTFrame:3", "exact": True, "reply": "F3T80000000"},
            {"match": "QTFrame:", "reply": "F5T1"},
            {"match": "m", "reply": "E01"},
        ]
        show = "output $trace_frame\necho \\n\n"
        record = os.path.join(self.dir, "stub.record")
        rc, out, err = self.steps(
            "trace compute\nactions\ncollect $regs\nend\n",
            "set remotetimeout 30\ntarget remote | %s --record %s\n" % (self.stub(rules), record),
            "tfind 0\n" + show, "tfind\n", show,
            "tfind 1\n", "tfind 2\n", "tfind 3\n", show,
            "tfind 4294967296\n", "tfind 0x100000005\n", show,
            "detach\n", args=[fixture])
        self.assertEqual(err, (
            "invalid input (2147483648 is too large)\n"
            "Bogus reply from target: F80000000T1\n"
            "Bogus reply from target: F-2T1\n"
            "Bogus reply from target: F3T80000000\n"
            "invalid input (4294967296 is too large)\n"
            "invalid input (4294967301 is too large)\n"))
        self.assertEqual(out.split("\n", 1)[1],
                         "[New Thread 42]\n" + "2147483647\n" * 4)
        # The numbers refused here were never sent.
        with open(record) as f:
            sent = [e["payload"] for e in map(json.loads, f) if e.get("event") == "packet"]
        self.assertEqual([p for p in sent if p.startswith("QTFrame")],
                         ["QTFrame:0", "QTFrame:1", "QTFrame:2", "QTFrame:3"])

    def test_actions_typed_at_a_terminal(self):
        """The instructions, the prompts of the list and of a
        while-stepping block, comment lines kept, a refused line dropped,
        and the typed lines in the history."""
        term = kivtest.Terminal(self, ["-q", "-nx", os.environ["TRACE_FIXTURE"]])
        term.expect("(kiv) ")
        term.send("trace compute")
        term.expect("(kiv) ")
        term.send("actions")
        term.expect("Enter actions for tracepoint 1, one per line.\n"
                    "End with a line saying just \"end\".\n> ")
        typed = {}
        for line, prompt in (("# first the argument", "> "), ("collect n", "> "),
                             ("frobnicate", "> "), ("while-stepping 2", "  > "),
                             ("  # then the stack", "  > "), ("collect $sp", "  > "),
                             ("end", "> "), ("end", "(kiv) ")):
            term.send(line)
            typed[line] = term.expect(prompt)
        self.assertIn("warning: 'frobnicate' is not an action that I know, or is ambiguous.\n",
                      typed["frobnicate"])
        term.send("info tracepoints")
        listing = term.expect("(kiv) ")
        self.assertIn("  Actions for tracepoint 1: \n"
                      "\t# first the argument\n"
                      "\tcollect n\n"
                      "\twhile-stepping 2\n"
                      "\t  # then the stack\n"
                      "\tcollect $sp\n"
                      "\tend\n"
                      "\tend\n", listing)
        term.send("show commands")
        history = term.expect("(kiv) ")
        self.assertRegex(history, r"\d+  # first the argument\n\s+\d+  collect n\n")
        term.send("quit")
        self.assertEqual(term.wait(), 0)

    def test_without_a_target(self):
        rc, out, err = self.steps(
            "set os cisco\n", "remote status\n",
            "set remotedevice /dev/ttyS9\nshow remotedevice\n",
            "tstart\n", "tstop\n", "tstatus\n", "tfind\n", "tfind start\n", "tdump\n",
            "collect $regs\n", "while-stepping 3\n", "end\n")
        self.assertEqual(out, "Device for remote serial I/O is \"/dev/ttyS9\".\n")
        self.assertEqual(err, (
            "Remote returned unknown stub version: Object Display not supported by current "
            "target\n\n\n"
            "Remote device not open\n"
            + "Trace can only be run on remote targets.\n" * 6
            + "This command can only be used in a tracepoint actions list.\n" * 2
            + "This command cannot be used at the top level.\n"))


if __name__ == "__main__":
    kivtest.main()
