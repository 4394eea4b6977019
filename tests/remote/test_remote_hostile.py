"""Sessions with a fake stub whose replies are hostile rather than merely
wrong: each case's stub sends one damaged reply the debugger once could
not get past (it hung, or the session could not go on), and the case
checks that the debugger refuses it with an error and the session goes
on with the next command."""

import json
import os
import re
import subprocess
import sys

import remote_session
import kivtest
from kivtest import KivTestCase

CONNECT_RULES = remote_session.CONNECT_RULES


def fan_out_description(fan, depth):
    """Rules serving a register description whose file at each level
    includes the next level FAN times: well formed and only DEPTH deep,
    but FAN ** DEPTH files to read."""
    rules = []
    for level in range(depth + 1):
        name = "target.xml" if level == 0 else "f%d.xml" % level
        if level == depth:
            text = '<feature name="leaf"><reg name="eax" bitsize="32"/></feature>'
        else:
            text = '<xi:include href="f%d.xml"/>' % (level + 1) * fan
        rules.append({"match": "qXfer:features:read:%s:0," % name, "reply": "l" + text})
    return rules


class HostileStubSession(KivTestCase):
    def stub_command(self, rules):
        path = self.write("stub.json", json.dumps({"rules": rules + CONNECT_RULES}))
        self.record = os.path.join(self.work, "record.jsonl")
        return "%s %s --stdio --timeout 20 --script %s --record %s" % (
            sys.executable, remote_session.FAKE_STUB, path, self.record)

    def handler_stub_command(self, handler):
        """A stub of the fake stub's library whose HANDLER (the source text
        of a function of the payload) answers first, the connection rules
        after it."""
        path = self.write("stub.py", (
            "import sys\n"
            "sys.path.insert(0, %r)\n"
            "import fake_stub\n"
            "%s\n"
            "fake_stub.FakeStub({'rules': %r}, handler=handler, timeout=20).serve(\n"
            "    fake_stub.StdioTransport())\n")
            % (os.path.dirname(remote_session.FAKE_STUB), handler, CONNECT_RULES))
        return "%s %s" % (sys.executable, path)

    def received(self):
        with open(self.record) as f:
            events = [json.loads(line) for line in f]
        return [e["payload"] for e in events if e["event"] == "packet"]

    def test_register_description_that_fans_out(self):
        # Ten includes per level over eight levels: read whole, the
        # description would take 10^8 requests.  It is refused after a
        # bounded number of files, and the registers keep the debugger's
        # own layout.
        rc, out, err = self.batch(
            "set remotetimeout 30\n"
            "target remote | %s\n"
            "info registers eip\n"
            "print 6 * 7\n" % self.stub_command(fan_out_description(10, 8)),
            args=[remote_session.FIXTURE], timeout=60)
        self.assertEqual(err, "")
        self.assertTranscript(out, "[New Thread 42]\n"
                                   "eip            0x0\t0\n"
                                   "$1 = 42\n")
        reads = [p for p in self.received() if p.startswith("qXfer:features:read:")]
        self.assertGreater(len(reads), 1)
        self.assertLessEqual(len(reads), 65)

    def test_symbol_queries_without_end(self):
        # The stub asks for "main" again after every answer.
        rules = [{"match": "qSymbol", "reply": "qSymbol:6d61696e"}]
        rc, out, err = self.batch(
            "set remotetimeout 30\n"
            "target remote | %s\n"
            "info registers eip\n" % self.stub_command(rules),
            args=[remote_session.FIXTURE], timeout=60)
        self.assertEqual(err, "warning: The remote stub asked for more than 1000 symbols; "
                              "no more are looked up.\n")
        self.assertEqual(out, "[New Thread 42]\neip            0x0\t0\n")
        queries = [p for p in self.received() if p.startswith("qSymbol:")]
        # The first is the debugger's offer; each answer carries the
        # address of main.
        self.assertEqual(queries[0], "qSymbol::")
        self.assertEqual(len(queries), 1001)
        self.assertRegex(queries[1], r"^qSymbol:[0-9a-f]+:6d61696e$")

    def test_thread_list_of_new_ids_without_end(self):
        # Every round of the listing brings a hundred ids never seen
        # before, and the stub never says the list is complete.
        handler = (
            "rounds = []\n"
            "def handler(p):\n"
            "    if p in ('qfThreadInfo', 'qsThreadInfo'):\n"
            "        rounds.append(p)\n"
            "        first = 100 * len(rounds)\n"
            "        return 'm' + ','.join('%x' % t for t in range(first, first + 100))\n"
            "    return None\n")
        first = self.write("cmds.kiv", "set remotetimeout 30\n"
                                       "target remote | %s\n"
                                       "info threads\n" % self.handler_stub_command(handler))
        # The error ends its command file; the session goes on with the
        # next one.
        then = self.write("then.kiv", "print 6 * 7\n")
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", first, "-x", then,
                                     remote_session.FIXTURE], timeout=60)
        self.assertEqual(err, "%s:3: Error in sourced command file:\n"
                              "The remote target lists more than 32768 threads.\n" % first)
        self.assertEqual(out, "[New Thread 42]\n$1 = 42\n")

    def test_stop_with_a_signal_number_past_the_table(self):
        # Every resume is answered with signal 0xff, which no target
        # signal has: the program stops with the unknown signal instead of
        # being resumed again, silently, for ever.
        handler = (
            "resumes = []\n"
            "def handler(p):\n"
            "    if p.startswith('m'):\n"
            "        return '90' * int(p.split(',')[1], 16)\n"
            "    if p[:1] == 'c' or p.startswith('vCont;'):\n"
            "        resumes.append(p)\n"
            "        return 'Tffthread:2a;'\n"
            "    if p == 'vCont?':\n"
            "        return ''\n"
            "    return None\n")
        rc, out, err = self.batch(
            "set remotetimeout 30\n"
            "target remote | %s\n"
            "continue\n"
            "print 6 * 7\n" % self.handler_stub_command(handler),
            args=[remote_session.FIXTURE], timeout=60)
        self.assertEqual(out, "[New Thread 42]\n"
                              "\n"
                              "Program received signal ?, Unknown signal.\n"
                              "0x00000000 in ?? ()\n"
                              "$1 = 42\n")
        self.assertEqual(err, "")

    def test_registers_unavailable_after_a_step(self):
        # The stop at connection reports the program at main; after the
        # first step every register is unavailable, so the frame has no
        # caller to run back to.  The step ends there instead of failing
        # an assertion, and the registers say what they are.
        out = subprocess.run(["llvm-nm", remote_session.FIXTURE], capture_output=True,
                             text=True, check=True).stdout
        main = int(re.search(r"^([0-9a-f]+) T main$", out, re.M).group(1), 16)
        regs = [0] * 16
        regs[4], regs[5], regs[8] = 0x40800500, 0x40800510, main
        block = "".join(r.to_bytes(4, "little").hex() for r in regs)
        handler = (
            "fetches = []\n"
            "def handler(p):\n"
            "    if p.startswith('m'):\n"
            "        return '90' * int(p.split(',')[1], 16)\n"
            "    if p == 'g':\n"
            "        fetches.append(p)\n"
            "        return %r if len(fetches) == 1 else 'xx' * 64\n"
            "    if p[:1] in ('s', 'c'):\n"
            "        return 'T05thread:2a;'\n"
            "    return None\n" % block)
        for command in ("step", "next"):
            with self.subTest(command=command):
                rc, out, err = self.batch(
                    "set remotetimeout 30\n"
                    "target remote | %s\n"
                    "%s\n"
                    "info registers eip\n"
                    "print 6 * 7\n"
                    "print $sp\n" % (self.handler_stub_command(handler), command),
                    args=[remote_session.FIXTURE], timeout=60)
                self.assertEqual(out, "[New Thread 42]\n"
                                      "0x00000000 in ?? ()\n"
                                      "eip            *value not available*\n"
                                      "$1 = 42\n")
                # A user register is named as typed.
                self.assertTrue(err.endswith("Error in sourced command file:\n"
                                             "Value of register sp not available.\n"), err)


if __name__ == "__main__":
    kivtest.main()
