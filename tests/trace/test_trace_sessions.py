"""Tracing sessions on the fixture trace-prog, served by qemu-i386 behind
the tracing proxy of trace_agent.py: "maint agent" listings of a table of
C expressions checked by evaluating each one with the test's own
bytecode machine against the program's memory; a whole trace run
(tracepoints with actions, tstart, tstop, tstatus, every form of tfind,
tdump, the trace variables) with the packets the debugger sent; the
tracepoints saved to a file and read back."""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
sys.path.insert(0, HERE)
import remote_session  # noqa: E402
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402
from trace_agent import BytecodeMachine, TracingProxy, parse_listing  # noqa: E402

FIXTURE = os.environ.get("TRACE_FIXTURE", "")
SOURCE = os.path.join(HERE, "..", "fixtures", "trace-prog.c")

# Expressions for the agent: globals, arguments, locals, arrays,
# pointers, bit-fields, casts, sizeof, the comma operator and registers.
AGENT_TABLE = [
    "counter", "counter + 1", "n", "local", "sh", "n * 3 - local", "values[5]",
    "values[n + 1]", "*pv", "pv[1]", "pv - &values[0]", "recs[1].s", "recs[2].u",
    "r->id", "r->f.a", "r->f.b", "r->f.c", "r->f.d", "recs[0].f.b", "recs[2].f.c",
    "r->arr[2]", "(char) us", "(unsigned char) ch", "(short) big", "big", "-n",
    "~local", "!n", "us / 7", "us % 7", "local & 6", "local | 8", "local ^ 5",
    "sizeof (*r)", "sizeof (recs)", "(n, local)", "-5", "$esp", "$eax + 1",
    "(int) big", "ch", "us", "&values[3]",
]


def line_of(text):
    with open(SOURCE) as f:
        for number, line in enumerate(f, 1):
            if text in line:
                return number
    raise AssertionError(text)


class TraceSessions(KivTestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(FIXTURE, "TRACE_FIXTURE is not set")
        self.qemu = remote_session.QemuStub(self, FIXTURE)
        self.proxy = TracingProxy(self.qemu.port)

    def session(self, *chunks, timeout=120, connect=True):
        """Runs each chunk of commands as a command file of its own (an
        error ends only its file), after connecting through the proxy;
        returns the output and the error messages without their file
        prefixes."""
        args = ["-batch", "-nx"]
        if connect:
            args += ["-x", self.write("connect.kiv", "set remotetimeout 30\n"
                                      "target remote 127.0.0.1:%d\n" % self.proxy.port)]
        for i, chunk in enumerate(chunks):
            args += ["-x", self.write("step%d.kiv" % i, chunk)]
        # Characters above 127 are printed as they are (the fixture has
        # some); they are read as single bytes.
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV] + args + [FIXTURE],
                              capture_output=True, cwd=self.work, env=self.env(),
                              timeout=timeout)
        out = proc.stdout.decode("latin-1")
        err = self.UNREAD_DWARF_WARNING.sub("", proc.stderr.decode("latin-1"))
        if connect:
            self.proxy.thread.join(10)
        err = re.sub(r"(?m)^\S+step\d+\.kiv:\d+: Error in sourced command file:\n", "", err)
        return proc.returncode, out, err

    def test_agent_listings_compute_what_print_shows(self):
        cmds = "break compute\ncontinue\ncontinue\n" + self.listing_commands(AGENT_TABLE)
        errors = ["maint agent n == 1\n", "maint agent $foo\n", "maint agent &$esp\n",
                  "maint agent values@0\n", "maint agent values@n\n",
                  "maint agent compute (1, r)\n", "maint agent\n", "maint agent nosuch\n",
                  "maint agent {int}recs[0]\n"]
        rc, out, err = self.session(cmds, *errors)
        self.assertEqual(err, (
            "Unsupported operator in expression.\n"
            "KIV agent expressions cannot use convenience variables.\n"
            "Operand of `&' is in a register, and has no address.\n"
            "Right operand of `@' must be positive.\n"
            "Right operand of `@' must be a constant, in agent expressions.\n"
            "Unsupported operator in expression.\n"
            "Argument required (expression to translate).\n"
            "No symbol \"nosuch\" in current context.\n"
            # A structure is no address.
            "Invalid type combination in memory reference.\n"))

        self.assertListingsComputeWhatPrintShows(out, AGENT_TABLE)

    def listing_commands(self, table):
        """Commands that list each expression's bytecode, its value and its
        size, between markers."""
        cmds = ""
        for expr in table:
            cmds += "echo @@%s\\n\nmaint agent %s\necho @@value\\n\nprint/x %s\n" \
                    "echo @@size\\n\nprint sizeof (%s)\n" % (expr, expr, expr, expr)
        return cmds

    def assertListingsComputeWhatPrintShows(self, out, table):
        """Runs each listing of OUT (made by listing_commands) on the test's
        own bytecode machine against the memory and registers of the
        program, still stopped where the listings were made, and compares
        the result with what print showed."""
        regs = self.proxy.registers_hex()
        machine = BytecodeMachine(self.proxy.read_memory,
                                  lambda r: self.proxy.register(regs, r))
        blocks = out.split("@@")[1:]
        self.assertEqual(len(blocks), 3 * len(table), out)
        for i, expr in enumerate(table):
            listing = blocks[3 * i].split("\n", 1)[1]
            value = re.search(r"= (\S+)", blocks[3 * i + 1]).group(1)
            size = int(re.search(r"= (\d+)", blocks[3 * i + 2]).group(1))
            code = parse_listing(listing)
            self.assertEqual(code[-1], 0x27, expr)
            traced, discarded = machine.run(code)
            if code[-2] == 0x0c:
                # An object in memory: it is recorded whole, not fetched.
                addr, length = traced[-1]
                self.assertEqual(length, size, expr)
                got = int.from_bytes(self.proxy.read_memory(addr, length), "little")
            else:
                got = discarded & ((1 << (8 * size)) - 1)
            if value.startswith("{"):
                continue
            self.assertEqual(hex(got), value, "%s:\n%s" % (expr, listing))
            # Every byte the evaluation fetched was traced first.
            self.assertTrue(all(length > 0 for _, length in traced), expr)

    def test_maint_agent_transcript(self):
        rc, out, err = self.session(
            "break compute\ncontinue\n"
            "maint agent counter\nmaint agent counter + 1\nmaint agent r->f.b\n"
            "maint agent (char) us\nmaint agent sizeof (*r)\n"
            "maint agent -5\nmaint agent $esp\nkill\n")
        self.assertEqual(err, "")
        line = line_of("int local = n")
        self.assertTranscript(out, (
            "[New Thread <<\\d+>>]\n"
            "Breakpoint 1 at <<0x[0-9a-f]+>>: file <<\\S+>>trace-prog.c, line %d.\n\n"
            # The location goes on its own line when the path is long.
            "Breakpoint 1, compute (n=0, r=<<0x[0-9a-f]+>>)<<(?:\\n    | )>>"
            "at <<\\S+>>trace-prog.c:%d\n"
            "%d\t  int local = n * 3;\n"
            # A bare variable is recorded, not fetched.
            "  0  const32 <<\\d+>>\n  5  const8 4\n  7  trace\n  8  end\n"
            # An expression fetches it, recording what it reads.
            "  0  const32 <<\\d+>>\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n"
            " 10  const8 1\n 12  add\n 13  ext 32\n 15  pop\n 16  end\n"
            # The argument r at ebp + 12, then the bit-field b (bits 3..7).
            "  0  reg 5\n  3  const8 8\n  5  add\n  6  const8 4\n  8  add\n"
            "  9  trace_quick 4\n 11  ref32\n 12  const8 8\n 14  add\n"
            " 15  trace_quick 1\n 17  ref8\n 18  const8 3\n 20  rsh_unsigned\n"
            " 21  ext 5\n 23  pop\n 24  end\n"
            "  0  const32 <<\\d+>>\n  5  trace_quick 2\n  7  ref16\n  8  ext 8\n"
            " 10  pop\n 11  end\n"
            "  0  const8 28\n  2  pop\n  3  end\n"
            "  0  const8 251\n  2  ext 8\n  4  pop\n  5  end\n"
            "  0  reg 4\n  3  pop\n  4  end\n") % (line, line, line))
        self.assertEqual(rc, 0)

    TRACE_COMMANDS = (
        "trace compute\n"
        "actions\n"
        "# what a call starts with\n"
        "collect $regs, n, local, r->f.b, recs[0]\n"
        "while-stepping 2\n"
        "# and how it goes on\n"
        "collect $esp, counter\n"
        "end\n"
        "end\n"
        "trace trace-prog.c:{arr}\n"
        "actions 2\n"
        "collect counter, values[1]@3, *r\n"
        "end\n"
        "passcount 3 2\n"
        "info tracepoints\n"
        "save-tracepoints saved.kiv\n"
        "tstatus\n"
        "tstart\n"
        "break trace-prog.c:{total}\n"
        "continue\n"
        "tstatus\n"
        "tstop\n"
        "tstatus\n"
        "tfind start\n"
        "output $trace_frame\necho \\n\n"
        "output $tracepoint\necho \\n\n"
        "output $trace_line\necho \\n\n"
        "output $trace_func\necho \\n\n"
        "output sizeof ($trace_func)\necho \\n\n"
        "output $trace_file\necho \\n\n"
        "print n\n"
        "print r->f.b\n"
        "print/x recs[0]\n"
        "print $eax == $eax\n"
        "---\nprint values[6]\n---\n"
        "tfind\n"
        "output $trace_frame\necho \\n\n"
        "print counter\n"
        "tdump\n"
        "tfind tracepoint 2\n"
        "output $trace_frame\necho \\n\n"
        "print values[2]\n"
        "print/x *r\n"
        "print r->id\n"
        "tdump\n"
        "tfind tracepoint\n"
        "output $trace_frame\necho \\n\n"
        "print r->id\n"
        "tfind pc\n"
        "output $trace_frame\necho \\n\n"
        "tfind -\n"
        "output $trace_frame\necho \\n\n"
        "tfind line trace-prog.c:{arr}\n"
        "output $trace_frame\necho \\n\n"
        "tfind range compute, compute + 4\n"
        "output $trace_frame\necho \\n\n"
        "tfind outside compute, compute + 4\n"
        "output $trace_frame\necho \\n\n"
        "---\ntfind 99\n---\n"
        "output $trace_frame\necho \\n\n"
        "tfind 3\n"
        "tfind none\n"
        "output $trace_frame\necho \\n\n"
        "output $trace_func\necho \\n\n"
        "print counter\n"
        "kill\n")

    def trace_commands(self):
        text = self.TRACE_COMMANDS.format(arr=line_of("r->arr[n % 4] = local"),
                                          total=line_of("counter += total"))
        return text.split("---\n")

    def test_trace_run(self):
        rc, out, err = self.session(*self.trace_commands())
        first, arr, total = (line_of("int local = n"), line_of("r->arr[n % 4] = local"),
                             line_of("counter += total"))
        self.assertTranscript(out, (
            "[New Thread <<\\d+>>]\n"
            "Tracepoint 1 at <<0x[0-9a-f]+>>: file <<\\S+>>trace-prog.c, line %d.\n"
            "Tracepoint 2 at <<0x[0-9a-f]+>>: file <<\\S+>>trace-prog.c, line %d.\n"
            "Num Enb Address    PassC StepC What\n"
            "1   y   <<0x[0-9a-f]{8}>> 0     2     in compute\n"
            "<< +>>at <<\\S+>>trace-prog.c:%d\n"
            "  Actions for tracepoint 1: \n"
            # Comment lines are kept as they were typed.
            "\t# what a call starts with\n"
            "\tcollect $regs, n, local, r->f.b, recs[0]\n"
            "\twhile-stepping 2\n"
            "\t# and how it goes on\n"
            "\tcollect $esp, counter\n"
            "\tend\n"
            "\tend\n"
            "2   y   <<0x[0-9a-f]{8}>> 3     0     in compute\n"
            "<< +>>at <<\\S+>>trace-prog.c:%d\n"
            "  Actions for tracepoint 2: \n"
            "\tcollect counter, values[1]@3, *r\n"
            "\tend\n"
            "Breakpoint 1 at <<0x[0-9a-f]+>>: file <<\\S+>>trace-prog.c, line %d.\n"
            "\n"
            "Breakpoint 1, main ()<<(?:\\n    | )>>at <<\\S+>>trace-prog.c:%d\n"
            "%d\t  counter += total;\n"
            # tfind start: the first hit of tracepoint 1 (n = 0, r = &recs[0]).
            "0\n1\n%d\n\"compute\"\n7\n\"<<\\S+>>trace-prog.c\"\n"
            "$1 = 0\n"
            "$2 = -7\n"
            "$3 = {id = 0x1, s = 0xfffe, u = 0xc8, f = {a = 0x5, b = 0xfffffff9, \n"
            "    c = 0xbb8, d = 0xf7}, arr = {0xa, 0x14, 0x1e, 0x28}}\n"
            "$4 = 1\n"
            # values[6] was not collected: the error follows below.
            # tfind: the first step after the hit.
            "1\n"
            "$5 = 0\n"
            "Data collected at tracepoint 1, trace frame 1:\n"
            "$esp = (void *) <<0x[0-9a-f]+>>\n"
            "counter = 0\n"
            # Tracepoint 2 in the first call: counter = 0 + 0 + -7.
            "3\n"
            "$6 = 4\n"
            "$7 = {id = 0x1, s = 0xfffe, u = 0xc8, f = {a = 0x5, b = 0xfffffff9, \n"
            "    c = 0xbb8, d = 0xf7}, arr = {0xa, 0x14, 0x1e, 0x28}}\n"
            "$8 = 1\n"
            "Data collected at tracepoint 2, trace frame 3:\n"
            "counter = -7\n"
            "values[1]@3 = {1, 4, 1}\n"
            "*r = {id = 1, s = -2, u = 200 '\xc8', f = {a = 5, b = -7, c = 3000, d = -9 '\xf7'}, \n"
            "  arr = {10, 20, 30, 40}}\n"
            # The second call's frames, then searches by pc, line, range.
            "7\n"
            "$9 = 2\n"
            "11\n"
            "10\n"
            "11\n"
            "-1\n"
            "0\n"
            # Frame 99 does not exist: from a script, no frame is selected.
            "-1\n"
            "-1\n"
            "0x0\n"
            "$10 = 22\n") % (first, arr, first, arr, total, total, total, first))
        self.assertEqual(err, "Cannot access memory at address %s\n" % self.address_of("values[6]"))

        # What the debugger sent: the definitions with their actions, the
        # read-only sections, the run and the frame requests.
        trace = [p for p in self.proxy.received if p.startswith(("QT", "qT"))]
        tp1 = re.search(r"Tracepoint 1 at 0x([0-9a-f]+)", out).group(1).rjust(8, "0")
        tp2 = re.search(r"Tracepoint 2 at 0x([0-9a-f]+)", out).group(1).rjust(8, "0")
        counter = "%08x" % int(self.address_of("counter"), 16)
        expected = [
            "qTStatus", "QTinit",
            "QTDP:1:%s:E:2:0-" % tp1,
            # Every raw register of the architecture.
            "QTDP:-1:%s:R03FFFFFFFFFF-" % tp1,
            # n and local through their frame base (ebp + 8), r->f.b,
            # recs[0] recorded whole.
            "QTDP:-1:%s:X0000000D,26000522080222000222040c27"
            "X0000000F,26000522080222f416080222040c27"
            "X00000019,2600052208022204020d04192208020d011722030b16052927"
            "X00000011,24%s2200221c04022a20221c0c27-" % (tp1, "%08x" % int(
                self.address_of("recs"), 16)),
            "QTDP:-1:%s:SR10-" % tp1,
            "QTDP:-1:%s:MFFFFFFFF,%s,4" % (tp1, counter),
            "QTDP:2:%s:E:0:3-" % tp2,
            "QTDP:-2:%s:R20-" % tp2,
            "QTDP:-2:%s:MFFFFFFFF,%s,4X00000011,24%s2201220404022a20220c0c27"
            "X00000010,2600052208022204020d0419221c0c27" % (
                tp2, counter, "%08x" % int(self.address_of("values"), 16)),
        ]
        self.assertEqual(trace[:len(expected)], expected)
        self.assertTrue(trace[len(expected)].startswith("QTro:"), trace[len(expected)])
        self.assertEqual(trace[len(expected) + 1:], [
            "QTStart", "qTStatus", "QTStop", "qTStatus",
            "QTFrame:0", "QTFrame:1", "QTFrame:tdp:2", "QTFrame:tdp:2",
            "QTFrame:pc:%s" % tp2, "QTFrame:a",
            "QTFrame:range:%s:%s" % (tp2, re.search(r"range:%s:([0-9a-f]+)" % tp2,
                                                    " ".join(trace)).group(1)),
            "QTFrame:range:%s" % self.range_of("compute", 4),
            "QTFrame:ffffffff",
            "QTFrame:outside:%s" % self.range_of("compute", 4),
            "QTFrame:63", "QTFrame:ffffffff", "QTFrame:3", "QTFrame:ffffffff"])
        # Tracepoint 2 stopped the run after 3 hits; tracepoint 1 was hit
        # in each of those three calls, each hit followed by two steps.
        self.assertEqual([(f.number, f.tpnum) for f in self.proxy.frames],
                         [(0, 1), (1, 1), (2, 1), (3, 2), (4, 1), (5, 1), (6, 1), (7, 2),
                          (8, 1), (9, 1), (10, 1), (11, 2)])
        self.assertEqual(self.proxy.errors, [])
        self.assertEqual(rc, 1)  # the command file whose print failed

    def test_typed_objects_at_an_address(self):
        """{TYPE} ADDR where ADDR is an array, a pointer variable or an
        argument takes the address the way print does (an array its first
        element): the listings compute what print shows, and a trace run
        collects the memory each one names."""
        table = ["{int}values", "{short}values", "{char}recs", "{int}pv", "{short}r",
                 "{int}&values[0]", "{int}values + 1", "({int}recs, {char}values)"]
        rc, out, err = self.session(
            "trace compute\n"
            "actions\n"
            "collect {int}values, {short}recs, {int}pv, ({char}r, {int}values)\n"
            "end\n"
            "tstart\n"
            "break trace-prog.c:%d\n"
            "continue\n" % line_of("counter += local") + self.listing_commands(table) +
            "tstop\n"
            "tfind start\n"
            "print {int}values\n"
            "print {short}recs\n"
            "print {char}r\n"
            "kill\n")
        self.assertEqual(err, "")
        self.assertEqual(self.proxy.errors, [])
        self.assertListingsComputeWhatPrintShows(out[out.index("@@"):], table)
        after = out[out.rindex("@@size"):].split("\n", 2)[2]
        self.assertTranscript(after, (
            "$<<\\d+>> = 3\n"
            "$<<\\d+>> = 1\n"
            "$<<\\d+>> = 1 '\\001'\n"))
        tp = re.search(r"Tracepoint 1 at 0x([0-9a-f]+)", out).group(1).rjust(8, "0")
        values, recs = ("%08x" % int(self.address_of(e), 16) for e in ("values", "recs"))
        # The three at fixed addresses as memory ranges ({int}values and
        # {int}pv, values[2], merge into one of 12 bytes); the expression
        # with the argument as bytecode that records the byte r points at
        # (r at ebp + 12, hence ebp in the mask) and the int at values.
        self.assertEqual([p for p in self.proxy.received if p.startswith("QTDP:-1:")], [
            "QTDP:-1:%s:R20-" % tp,
            "QTDP:-1:%s:MFFFFFFFF,%s,2MFFFFFFFF,%s,C"
            "X00000018,2600052208022204020d041922010c24%s22040c27" % (tp, recs, values, values)])
        self.assertEqual(rc, 0)

    def test_register_variables(self):
        """Variables whose DWARF locations are registers: their bytecode
        computes what print shows, and a trace run collects them through
        the register mask."""
        acc, ret, total = (line_of("acc += *where"), line_of("return acc"),
                           line_of("counter += total"))
        table = ["acc", "where", "*where", "acc + *where", "where[-1]", "w"]
        rc, out, err = self.session(
            "trace trace-prog.c:%d\n"
            "actions\n"
            "# the two register variables and what one points at\n"
            "collect acc, where, *where\n"
            "end\n"
            "tstart\n"
            "break trace-prog.c:%d\n"
            "continue\n" % (acc, ret) + self.listing_commands(table) +
            "tstop\n"
            "tfind start\n"
            "print acc\n"
            "print *where\n"
            "print where == &values[3]\n"
            "tdump\n"
            "tfind end\n"
            "output $trace_frame\necho \\n\n"
            "print acc\n"
            "tfind start\n"
            "tfind none\n"
            "print acc\n"
            "kill\n")
        self.assertEqual(err, "")
        self.assertEqual(self.proxy.errors, [])
        self.assertListingsComputeWhatPrintShows(out[out.index("@@"):], table)
        # The register variables are read from their registers (ebx, esi).
        self.assertIn("@@acc\n  0  reg 3\n  3  pop\n  4  end\n", out)
        self.assertIn("@@where\n  0  reg 6\n  3  pop\n  4  end\n", out)
        after = out[out.rindex("@@size"):].split("\n", 2)[2]
        self.assertTranscript(after, (
            # The frame of the tracepoint, before acc grew.
            "$<<\\d+>> = 15\n"
            "$<<\\d+>> = 1\n"
            "$<<\\d+>> = 1\n"
            "Data collected at tracepoint 1, trace frame 0:\n"
            "acc = 15\n"
            "where = (int *) <<0x[0-9a-f]+>>\n"
            "*where = 1\n"
            # "tfind end" leaves the trace frames as "tfind none" does:
            # the program again, stopped after acc grew.
            "-1\n"
            "$<<\\d+>> = 16\n"
            "$<<\\d+>> = 16\n"))
        self.assertEqual([p for p in self.proxy.received if p.startswith("QTFrame")],
                         ["QTFrame:0", "QTFrame:ffffffff", "QTFrame:0", "QTFrame:ffffffff"])
        tp = re.search(r"Tracepoint 1 at 0x([0-9a-f]+)", out).group(1).rjust(8, "0")
        # Registers 3 and 6 in the mask; each variable's bytecode names
        # its register, and *where records the four bytes it points at.
        self.assertEqual([p for p in self.proxy.received if p.startswith("QTDP")], [
            "QTDP:1:%s:E:0:0-" % tp,
            "QTDP:-1:%s:R48-" % tp,
            "QTDP:-1:%s:X00000005,2600032927X00000005,2600062927"
            "X00000009,2600062a2022040c27" % tp])
        self.assertEqual(rc, 0)

    def address_of(self, expr):
        """The address of EXPR in the fixture, as kiv prints it."""
        rc, out, err = self.session("print/x &%s\n" % expr, connect=False)
        return re.search(r"0x[0-9a-f]+", out).group(0)

    def range_of(self, symbol, length):
        start = int(self.address_of(symbol), 16)
        return "%08x:%08x" % (start, start + length)

    def test_leaving_the_trace_frames_at_the_terminal(self):
        """Typed at the terminal, "tfind end" and "tfind none" leave the
        trace frames and the program is read again, also from an agent
        that answers the request for no frame with F-1 (no frame found: what
        was asked for); a frame that does not exist is refused and the
        frame stays selected."""
        self.proxy.no_frame_reply = "F-1"
        setup = self.write("setup.kiv", (
            "set remotetimeout 30\ntarget remote 127.0.0.1:%d\n"
            "trace compute\nactions\ncollect n\nend\ntstart\n"
            "break trace-prog.c:%d\ncontinue\ntstop\n"
            % (self.proxy.port, line_of("counter += total"))))
        term = kivtest.Terminal(self, ["-q", "-nx", "-x", setup, FIXTURE], cols=200)
        term.expect("(kiv) ", timeout=60)
        for leave in ("tfind end", "tfind none"):
            term.send("tfind start")
            self.assertIn("compute (n=0", term.expect("(kiv) "))
            term.send("tfind 99")
            self.assertIn("Target failed to find requested trace frame.",
                          term.expect("(kiv) "))
            term.send("output $trace_frame")
            self.assertEqual(term.expect("(kiv) "), "output $trace_frame\n0(kiv) ")
            term.send(leave)
            left = term.expect("(kiv) ")
            self.assertNotIn("Target failed", left)
            self.assertIn("main ()", left)
            term.send("output $trace_frame")
            self.assertEqual(term.expect("(kiv) "), "output $trace_frame\n-1(kiv) ")
        term.send("kill")
        term.expect("(y or n) ")
        term.send("y")
        term.expect("(kiv) ")
        term.send("quit")
        self.assertEqual(term.wait(), 0)
        self.assertEqual([p for p in self.proxy.received if p.startswith("QTFrame")],
                         ["QTFrame:0", "QTFrame:63", "QTFrame:ffffffff"] * 2)

    def test_short_names_of_while_stepping(self):
        # "ws" and "stepping" open a stepping block as while-stepping does:
        # its count is the tracepoint's step count, and the block's own
        # "end" closes it.  Outside an action list they are refused.
        rc, out, err = self.session(
            "trace compute\nactions\nws 2\ncollect $esp\nend\nend\n"
            "trace *main\nactions\nstepping 3\nend\nend\ninfo tracepoints\n",
            "ws 1\n", "stepping 1\n", connect=False)
        self.assertEqual(err, "This command can only be used in a tracepoint actions list.\n" * 2)
        self.assertTranscript(out[out.index("Num Enb"):], (
            "Num Enb Address    PassC StepC What\n"
            "1   y   <<0x[0-9a-f]{8}>> 0     2     in compute\n"
            "<< +>>at <<\\S+>>trace-prog.c:<<\\d+>>\n"
            "  Actions for tracepoint 1: \n"
            "\tws 2\n\tcollect $esp\n\tend\n\tend\n"
            "2   y   <<0x[0-9a-f]{8}>> 0     3     in main\n"
            "<< +>>at <<\\S+>>trace-prog.c:<<\\d+>>\n"
            "  Actions for tracepoint 2: \n"
            "\tstepping 3\n\tend\n\tend\n"))

    def test_saved_tracepoints_read_back(self):
        define = ("trace compute\n"
                  "actions\n"
                  "  # registers first\n"
                  "collect $regs, n\n"
                  "while-stepping 2\n"
                  "# then the stack\n"
                  "collect $esp\n"
                  "end\n"
                  "end\n"
                  "trace *main\n"
                  "passcount 7\n"
                  "trace trace-prog.c:%d\n" % line_of("r->arr[n % 4] = local"))
        saved = os.path.join(self.work, "saved.kiv")
        rc, out, err = self.batch(define + "save-tracepoints %s\ninfo tracepoints\n" % saved,
                                  args=[FIXTURE])
        self.assertEqual(err, "")
        first = out[out.index("Num Enb"):]
        with open(saved) as f:
            text = f.read()
        self.assertTranscript(text, (
            "trace compute\n"
            "  actions\n"
            "    # registers first\n"
            "    collect $regs, n\n"
            "    while-stepping 2\n"
            "      # then the stack\n"
            "      collect $esp\n"
            "      end\n"
            "    end\n"
            "trace *main\n"
            "  passcount 7\n"
            "trace <<\\S*>>trace-prog.c:%d\n") % line_of("r->arr[n % 4] = local"))
        rc, out, err = self.batch("source %s\ninfo tracepoints\n" % saved, args=[FIXTURE])
        self.assertEqual(err, "")
        # The action lines come back as the file indents them.
        def unindent(text):
            return re.sub(r"(?m)^\t +", "\t", text)
        self.assertEqual(unindent(out[out.index("Num Enb"):]), unindent(first))
        # An error in an action list of a sourced file names its line,
        # counting the comment and action lines before it.
        bad = self.write("bad.kiv", "trace compute\nactions\n# a note\ncollect n\n"
                         "collect nosuch\nend\ninfo tracepoints\n")
        info = self.write("info.kiv", "info tracepoints\n")
        rc, out, err = self.batch("source %s\n" % bad, args=["-x", info, FIXTURE])
        self.assertTranscript(err, "<<\\S+>>:1: Error in sourced command file:\n"
                              "%s:5: Error in sourced command file:\n"
                              "No symbol \"nosuch\" in current context.\n" % bad)
        # The list read up to the error is dropped.
        self.assertNotIn("Actions", out)
        self.assertIn("in compute", out)
        # Nothing to save, and a file that cannot be made.
        rc, out, err = self.session("save-tracepoints x\ntrace main\n",
                                    "save-tracepoints /nonexistent/x\n", "save-tracepoints\n",
                                    connect=False)
        self.assertEqual(err, (
            "warning: save-tracepoints: no tracepoints to save.\n"
            "Unable to open file '/nonexistent/x' for saving tracepoints "
            "(No such file or directory)\n"
            "Argument required (file name in which to save tracepoints\n"))

    def test_number_lists_walk_whole_ranges(self):
        """The enable, disable and delete lists give every number of a
        range, stop a range that runs past the last tracepoint at the
        first number beyond it, and never continue a range of an earlier
        command."""
        def states(out):
            # The Enb column of every listing, one dict per listing.
            return [dict(re.findall(r"(?m)^(\d+)\s+([yn])\s", part))
                    for part in out.split("Num Enb")[1:]]
        rc, out, err = self.session("trace main\n" * 5 +
                                    "disable tracepoints 1-3\ninfo tracepoints\n"
                                    "enable tracepoints -2\n",
                                    "info tracepoints\n"
                                    "delete tracepoints 2-4 9\ninfo tracepoints\n"
                                    "enable tracepoints 1-2000000000\ninfo tracepoints\n",
                                    connect=False)
        self.assertEqual(err, "negative value\n")
        self.assertEqual(states(out), [
            {"1": "n", "2": "n", "3": "n", "4": "y", "5": "y"},
            {"1": "n", "2": "n", "3": "n", "4": "y", "5": "y"},
            {"1": "n", "5": "y"},
            {"1": "y", "5": "y"},
        ])
        self.assertEqual(re.findall(r"No tracepoint number \d+\.", out), [
            "No tracepoint number 9.", "No tracepoint number 2.", "No tracepoint number 3.",
            "No tracepoint number 4.", "No tracepoint number 6."])


if __name__ == "__main__":
    kivtest.main()
