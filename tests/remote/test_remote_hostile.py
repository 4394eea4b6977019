"""Sessions with a fake stub whose replies are hostile rather than merely
wrong: each case's stub sends one damaged reply the debugger once could
not get past (it hung, or the session could not go on), and the case
checks that the debugger refuses it with an error and the session goes
on with the next command."""

import json
import os
import sys

import remote_session
import kivtest
from kivtest import KivTestCase

CONNECT_RULES = [
    {"match": "Hc", "reply": "OK"},
    {"match": "Hg", "reply": "OK"},
    {"match": "qC", "exact": True, "reply": "QC2a"},
    {"match": "qOffsets", "reply": "Text=0;Data=0;Bss=0"},
    {"match": "?", "exact": True, "reply": "T05thread:2a;"},
    {"match": "g", "exact": True, "reply": "00" * 64},
]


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
            "print remote_counter\n" % self.stub_command(fan_out_description(10, 8)),
            args=[remote_session.FIXTURE], timeout=60)
        self.assertEqual(err, "")
        self.assertTranscript(out, "[New Thread 42]\n"
                                   "eip            0x0\t0\n"
                                   "$1 = <<-?\\d+>>\n")
        reads = [p for p in self.received() if p.startswith("qXfer:features:read:")]
        self.assertGreater(len(reads), 1)
        self.assertLessEqual(len(reads), 65)


if __name__ == "__main__":
    kivtest.main()
