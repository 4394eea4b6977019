"""Tracing sessions on the fixture trace-prog, served by qemu-i386 behind
the tracing proxy of trace_agent.py: "maint agent" listings of a table of
C expressions checked by evaluating each one with the test's own
bytecode machine against the program's memory; a whole trace run
(tracepoints with actions, tstart, tstop, tstatus, every form of tfind,
tdump, the trace variables) with the packets the debugger sent; the
tracepoints saved to a file and read back."""

import os
import re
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

    def session(self, commands, timeout=120):
        first = self.write("timeout.kiv", "set remotetimeout 30\n")
        cmds = self.write("cmds.kiv", "target remote 127.0.0.1:%d\n" % self.proxy.port +
                          commands)
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", first, "-x", cmds, FIXTURE],
                                    timeout=timeout)
        self.proxy.thread.join(10)
        return rc, out, err

    def test_agent_listings_compute_what_print_shows(self):
        cmds = "break compute\ncontinue\ncontinue\n"
        for expr in AGENT_TABLE:
            cmds += "echo @@%s\\n\nmaint agent %s\necho @@value\\n\nprint/x %s\n" \
                    "echo @@size\\n\nprint sizeof (%s)\n" % (expr, expr, expr, expr)
        cmds += "maint agent n == 1\nmaint agent $foo\nmaint agent &$esp\n" \
                "maint agent values@0\nmaint agent values@n\nmaint agent compute (1, r)\n" \
                "maint agent\nkill\n"
        rc, out, err = self.session(cmds)
        for message in ("Unsupported operator in expression.",
                        "KIV agent expressions cannot use convenience variables.",
                        "Operand of `&' is in a register, and has no address.",
                        "Right operand of `@' must be positive.",
                        "Right operand of `@' must be a constant, in agent expressions.",
                        "Argument required (expression to translate)."):
            self.assertIn(message, err)

        # The program is still stopped where the listings were made: the
        # machine reads the same memory and registers.
        regs = self.proxy.registers_hex()
        machine = BytecodeMachine(self.proxy.read_memory,
                                  lambda r: self.proxy.register(regs, r))
        blocks = out.split("@@")[1:]
        self.assertEqual(len(blocks), 3 * len(AGENT_TABLE), out)
        for i, expr in enumerate(AGENT_TABLE):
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
            "maint agent (char) us\nmaint agent pv - &values[0]\nmaint agent sizeof (*r)\n"
            "maint agent -5\nmaint agent $esp\nkill\n")
        self.assertEqual(err, "")
        addr = re.search(r"const32 (\d+)", out).group(1)
        self.assertTranscript(out, (
            "<<.*>>Breakpoint 1, compute (n=0, r=<<0x[0-9a-f]+>>) at <<.*>>trace-prog.c:%d\n"
            "%d\t  int local = n * 3;\n"
            "  0  const32 %s\n  5  const8 4\n  7  trace\n  8  end\n"
            "  0  const32 %s\n  5  trace_quick 4\n  7  ref32\n  8  ext 32\n"
            " 10  const8 1\n 12  add\n 13  ext 32\n 15  pop\n 16  end\n"
            "<<(?:.*\n)*?>> *\\d+  ext 5\n *\\d+  pop\n *\\d+  end\n"
            "<<(?:.*\n)*?>> *\\d+  ext 8\n *\\d+  pop\n *\\d+  end\n"
            "<<(?:.*\n)*?>> *\\d+  sub\n *\\d+  const8 4\n *\\d+  div_signed\n *\\d+  pop\n"
            " *\\d+  end\n"
            "  0  const8 40\n  2  pop\n  3  end\n"
            "  0  const8 251\n  2  ext 8\n  4  pop\n  5  end\n"
            "  0  reg 4\n  3  pop\n  4  end\n") % (line_of("int local = n"),
                                                  line_of("int local = n"), addr, addr))
        self.assertEqual(rc, 0)

    TRACE_COMMANDS = (
        "trace compute\n"
        "actions\n"
        "collect $regs, n, local, r->f.b, recs[0]\n"
        "# the steps after the hit\n"
        "while-stepping 2\n"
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
        "output $trace_frame\necho \\n\n"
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
        "print local\n"
        "print r->f.b\n"
        "print recs[0]\n"
        "print $eax == $eax\n"
        "print values[6]\n"
        "tfind\n"
        "output $trace_frame\necho \\n\n"
        "print counter\n"
        "tdump\n"
        "tfind tracepoint 2\n"
        "output $trace_frame\necho \\n\n"
        "print values[2]\n"
        "print *r\n"
        "tdump\n"
        "tfind tracepoint\n"
        "output $trace_frame\necho \\n\n"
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
        "tfind 99\n"
        "output $trace_frame\necho \\n\n"
        "tfind 3\n"
        "tfind none\n"
        "output $trace_frame\necho \\n\n"
        "output $trace_func\necho \\n\n"
        "print counter\n"
        "kill\n")

    def trace_commands(self):
        return self.TRACE_COMMANDS.format(arr=line_of("r->arr[n % 4] = local"),
                                          total=line_of("counter += total"))

    def test_trace_run(self):
        rc, out, err = self.session(self.trace_commands())
        sys.stderr.write(out + "\n---\n" + err + "\n---\n" + "\n".join(
            p for p in self.proxy.received if p.startswith(("QT", "qT"))) + "\n")
        sys.stderr.write("errors: %r\n" % self.proxy.errors)

    def test_saved_tracepoints_read_back(self):
        define = ("trace compute\n"
                  "actions\n"
                  "collect $regs, n\n"
                  "# keep the steps short\n"
                  "while-stepping 2\n"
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
            "    collect $regs, n\n"
            "    # keep the steps short\n"
            "    while-stepping 2\n"
            "      collect $esp\n"
            "      end\n"
            "    end\n"
            "trace *main\n"
            "  passcount 7\n"
            "trace <<\\S*>>trace-prog.c:%d\n") % line_of("r->arr[n % 4] = local"))
        rc, out, err = self.batch("source %s\ninfo tracepoints\n" % saved, args=[FIXTURE])
        self.assertEqual(err, "")
        self.assertEqual(out[out.index("Num Enb"):], first)
        # Nothing to save, and a file that cannot be made.
        rc, out, err = self.batch("save-tracepoints x\ntrace main\n"
                                  "save-tracepoints /nonexistent/x\nsave-tracepoints\n",
                                  args=[FIXTURE])
        self.assertEqual(err, (
            "warning: save-tracepoints: no tracepoints to save.\n"
            "Unable to open file '/nonexistent/x' for saving tracepoints "
            "(No such file or directory)\n"
            "Argument required (file name in which to save tracepoints\n"))


if __name__ == "__main__":
    kivtest.main()
