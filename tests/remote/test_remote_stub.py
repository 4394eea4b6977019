"""Remote sessions with the scriptable fake stub, over a pipe ("target
remote | COMMAND") and a pseudo-terminal: compare-sections against an
independently computed checksum, monitor commands, packets typed by hand,
the packet-size settings, read-only sections read from the file, the
packet settings that keep packets off the wire, and the errors of bad
requests."""

import json
import re
import os
import subprocess
import sys
import time

import remote_session
import kivtest
from kivtest import KivTestCase

CONNECT_RULES = remote_session.CONNECT_RULES


class FakeStubSession(KivTestCase):
    def batch(self, commands, args=(), **kw):
        """As the base class's, after a first command file that gives the
        stub (a Python process, slow to start on a busy machine) time to
        answer: a late reply would be taken for the next request's."""
        first = self.write("timeout.kiv", "set remotetimeout 30\n")
        path = self.write("cmds.kiv", commands)
        return self.run_kiv(["-batch", "-nx", "-x", first, "-x", path] + list(args), **kw)

    def stub_command(self, rules, **extra):
        script = dict(extra, rules=rules + CONNECT_RULES)
        path = self.write("stub.json", json.dumps(script))
        self.record = os.path.join(self.work, "record.jsonl")
        return "%s %s --stdio --timeout 20 --script %s --record %s" % (
            sys.executable, remote_session.FAKE_STUB, path, self.record)

    def received(self):
        with open(self.record) as f:
            events = [json.loads(line) for line in f]
        return [e["payload"] for e in events if e["event"] == "packet"]

    def test_compare_sections(self):
        program = remote_session.FIXTURE
        sections = remote_session.loaded_sections(program)
        self.assertTrue(sections)
        rules = []
        with open(program, "rb") as f:
            data = f.read()
        # Every allocated section is loaded, a static program's table of
        # start-up relocations (.rel.plt) among them.
        self.assertIn(".rel.plt", [name for name, _, _, _ in sections])
        for name, addr, off, size in sections:
            crc = remote_session.crc32_mpeg2(data[off:off + size])
            if name == ".rodata":
                crc ^= 1  # one section differs on the target
            rules.append({"match": "qCRC:%x,%x" % (addr, size), "exact": True,
                          "reply": "C%x" % crc})
        rc, out, err = self.batch(
            "target remote | %s\n"
            "compare-sections .text\n"
            "compare-sections .nosuch\n"
            "compare-sections\n" % self.stub_command(rules),
            args=[program])
        lines = ["Section %s, range 0x%08x -- 0x%08x: %s" %
                 (name, addr, addr + size, "MIS-MATCHED!" if name == ".rodata" else "matched.")
                 for name, addr, off, size in sections]
        text = [line for line in lines if line.startswith("Section .text,")][0]
        printed = out.splitlines()
        self.assertEqual(printed[:3], ["[New Thread 42]", text,
                                       "No loaded section named '.nosuch'."])
        # Every loaded section once, in the executable's order.
        self.assertEqual(sorted(printed[3:]), sorted(lines))
        self.assertEqual(err, "warning: One or more sections of the remote executable does "
                              "not match\nthe loaded file\n\n")
        self.assertEqual(rc, 0)

    def test_section_offsets_relocate_the_program(self):
        program = remote_session.FIXTURE
        out = subprocess.run(["llvm-nm", program], capture_output=True, text=True,
                             check=True).stdout
        addr = {}
        for line in out.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[2] in ("main", "remote_counter"):
                addr[fields[2]] = int(fields[0], 16)
        rules = [{"match": "qOffsets", "reply": "Text=1000;Data=2000;Bss=3000"}]
        rc, out, err = self.batch(
            "target remote | %s\n"
            "info symbol 0x%x\n"
            "info symbol 0x%x\n" % (self.stub_command(rules), addr["main"] + 0x1000,
                                     addr["remote_counter"] + 0x2000),
            args=[program])
        self.assertEqual(err, "")
        self.assertEqual(out, "[New Thread 42]\n"
                              "main in section .text\n"
                              "remote_counter in section .data\n")

    def test_malformed_offsets_end_the_connection(self):
        rules = [{"match": "qOffsets", "reply": "Text=1000"}]
        rc, out, err = self.batch(
            "target remote | %s\ninfo target\n" % self.stub_command(rules),
            args=[remote_session.FIXTURE])
        # Reported once, with the connection's heading; the command file
        # stops there.
        self.assertEqual(err, "Couldn't establish connection to remote target\n"
                              "Malformed response to offset query, Text=1000\n")
        self.assertEqual(out, "")

    def test_monitor_and_packets(self):
        rules = [
            {"match": "qRcmd,68656c6c6f", "reply": "O68690a", "then": ["OK"]},
            {"match": "qRcmd,6f7574", "reply": "646f6e650a"},
            {"match": "qRcmd,", "reply": ""},
            {"match": "qTest", "reply": "a\"b"},
        ]
        rc, out, err = self.batch(
            "target remote | %s\n"
            "monitor hello\n"
            "monitor out\n"
            "maint packet qTest\n"
            "set remote memory-read-packet-size 100\n"
            "show remote memory-read-packet-size\n"
            "set remote memory-read-packet-size limit\n"
            "show remote memory-write-packet-size\n"
            "set remote memory-write-packet-size fixed\n"
            "show remote memory-write-packet-size\n"
            "set remotewritesize 0x100\n"
            "show remotewritesize\n"
            "set remote memory-write-packet-size 8\n"
            "show remote memory-write-packet-size\n"
            "monitor unknown\n" % self.stub_command(rules),
            args=[remote_session.FIXTURE])
        self.assertEqual(out, """\
[New Thread 42]
sending: "qTest"
received: "a\\"b"
The memory-read-packet-size is 100. Packets are limited to 100 bytes.
The memory-write-packet-size is 0. Packets are limited to 784 bytes.
The memory-write-packet-size is 0. Packets are fixed at 16384 bytes.
The memory-write-packet-size is 256. Packets are fixed at 256 bytes.
The memory-write-packet-size is 8. Packets are fixed at 16 bytes.
""")
        # The stub's output goes to the target stream, standard error.
        self.assertEqual(err, "hi\ndone\n%s:15: Error in sourced command file:\n"
                              "Target does not support this command\n\n"
                              % os.path.join(self.work, "cmds.kiv"))
        packets = self.received()
        self.assertEqual(packets[:4], ["Hc-1", "qC", "qOffsets", "?"])
        self.assertIn("qRcmd,756e6b6e6f776e", packets)

    def test_bad_requests(self):
        cases = [
            ("detach 1", "Argument given to \"detach\" when remotely debugging."),
            ("maint packet", "remote-packet command requires packet text as argument"),
            ("set remote memory-write-packet-size", "Argument required (integer, `fixed' or `limited')."),
            ("set remote memory-write-packet-size x1", "Invalid memory-write-packet-size (bad syntax)."),
            # The ROM-monitor command needs a monitor connection; the
            # remote protocol's own is "monitor".
            ("remote help", "Remote device not open"),
        ]
        for command, message in cases:
            with self.subTest(command=command):
                rc, out, err = self.batch(
                    "target remote | %s\n%s\n" % (self.stub_command([]), command),
                    args=[remote_session.FIXTURE])
                self.assertEqual(err, "%s:2: Error in sourced command file:\n%s\n"
                                 % (os.path.join(self.work, "cmds.kiv"), message))
        rc, out, err = self.batch("maint packet qC\ncompare-sections\n",
                                  args=[remote_session.FIXTURE])
        self.assertEqual(err, "%s:1: Error in sourced command file:\n"
                              "command can only be used with remote target\n"
                              % os.path.join(self.work, "cmds.kiv"))

    def test_readonly_sections_read_from_the_file(self):
        """trust-readonly-sections: while it is on, reads inside a read-only
        section (the code) are answered from the executable and never reach
        the stub, whose memory here differs from the file; writable data is
        still read from the target.  Off again, the code comes from the
        target."""
        program = remote_session.FIXTURE
        sections = {name: (addr, off) for name, addr, off, size
                    in remote_session.loaded_sections(program)}
        text_addr, text_off = sections[".text"]
        with open(program, "rb") as f:
            f.seek(text_off)
            code = int.from_bytes(f.read(4), "little")
        self.assertNotEqual(code, 0xa5a5a5a5)
        rules = [{"match": "m", "reply": "a5" * 4}]
        rc, out, err = self.batch(
            "target remote | %s\n"
            "show trust-readonly-sections\n"
            "x/xw 0x%x\n"
            "set trust-readonly-sections on\n"
            "show trust-readonly-sections\n"
            "x/xw 0x%x\n"
            "output/x &remote_counter\n"
            "echo \\n\n"
            "output/x remote_counter\n"
            "echo \\n\n"
            "set trust-readonly-sections off\n"
            "x/xw 0x%x\n" % (self.stub_command(rules), text_addr, text_addr, text_addr),
            args=[program])
        self.assertEqual(err, "")
        self.assertTranscript(out, (
            "[New Thread 42]\n"
            "Mode for reading from readonly sections is off.\n"
            "0x%x <<<[^>]+>>>:\t0xa5a5a5a5\n"
            "Mode for reading from readonly sections is on.\n"
            "0x%x <<<[^>]+>>>:\t0x%08x\n"
            "<<0x[0-9a-f]+>>\n"
            "0xa5a5a5a5\n"
            "0x%x <<<[^>]+>>>:\t0xa5a5a5a5\n") % (text_addr, text_addr, code, text_addr))
        counter = int(out.splitlines()[5], 16)
        # The code was read from the target twice, the variable once.
        self.assertEqual([p for p in self.received() if p.startswith("m")],
                         ["m%x,4" % text_addr, "m%x,4" % counter, "m%x,4" % text_addr])

    def test_watchpoint_packet_setting(self):
        """Against a stub that takes write watchpoints, watch makes a
        hardware watchpoint; with the write-watchpoint packet off, which is
        then never sent, it makes a software one."""
        program = remote_session.FIXTURE
        nm = subprocess.run(["llvm-nm", program], capture_output=True, text=True,
                            check=True).stdout
        counter = int(re.search(r"^([0-9a-f]+) D remote_counter$", nm, re.M).group(1), 16)
        rules = [{"match": "m%x,4" % counter, "reply": "2a000000"},
                 {"match": "Z2,", "reply": "OK"}, {"match": "z2,", "reply": "OK"}]
        cases = [
            ("", "Hardware watchpoint 1: remote_counter", True),
            ("set remote write-watchpoint-packet off", "Watchpoint 1: remote_counter", False),
        ]
        for setting, announced, z2_sent in cases:
            with self.subTest(setting=setting):
                record = os.path.join(self.work, "record.jsonl")
                if os.path.exists(record):
                    os.unlink(record)
                rc, out, err = self.batch("%s\ntarget remote | %s\nwatch remote_counter\n"
                                          "show remote hardware-watchpoint-limit\n"
                                          % (setting, self.stub_command(rules)), args=[program])
                self.assertEqual(err, "")
                self.assertIn("\n%s\n" % announced, out)
                self.assertTrue(out.endswith("The maximum number of target hardware "
                                             "watchpoints is 4294967295.\n"), out)
                sent = [p for p in self.received() if p.startswith("Z2")]
                self.assertEqual(bool(sent), z2_sent, sent)
        # The limit is the planning figure of run control; watch itself
        # makes no resource check.
        rc, out, err = self.batch("set remote hardware-watchpoint-limit 0\n"
                                  "show remote hardware-watchpoint-limit\n")
        self.assertEqual(out, "The maximum number of target hardware watchpoints is 0.\n")

    def test_packets_switched_off_stay_off_the_wire(self):
        """Each packet setting switched off: the packet is never sent, the
        session falls back (registers by "g") or refuses what needs it,
        naming the packet; with the setting left alone the same commands
        send it."""
        program = remote_session.FIXTURE
        nm = subprocess.run(["llvm-nm", program], capture_output=True, text=True,
                            check=True).stdout
        addr = {name: int(a, 16) for a, name in
                re.findall(r"^([0-9a-f]+) [DT] (remote_counter|main)$", nm, re.M)}
        rules = [{"match": "m%x,4" % addr["remote_counter"], "reply": "2a000000"},
                 {"match": "p", "reply": "00000000"}, {"match": "Z", "reply": "OK"},
                 {"match": "z", "reply": "OK"}, {"match": "c", "reply": "T05thread:2a;"}]
        cases = [
            # title, packet, its name, commands, error when off
            ("fetch-register", "p", "p", "print $pc", None),
            ("read-aux-vector", "qPart:auxv", "qPart_auxv", "info auxv",
             "No auxiliary vector found, or failed reading it."),
            ("read-watchpoint", "Z3", "Z3", "rwatch remote_counter\ncontinue",
             "Can't set hardware watchpoints without the 'Z3' (read-watchpoint) packet"),
            ("access-watchpoint", "Z4", "Z4", "awatch remote_counter\ncontinue",
             "Can't set hardware watchpoints without the 'Z4' (access-watchpoint) packet"),
            ("hardware-breakpoint", "Z1", "Z1", "hbreak *0x%x\ncontinue" % addr["main"],
             "Can't set hardware breakpoint without the 'Z1' (hardware-breakpoint) packet"),
        ]
        record = os.path.join(self.work, "record.jsonl")
        for title, packet, name, commands, error in cases:
            for setting in ("", "set remote %s-packet off" % title):
                with self.subTest(setting=setting or title):
                    if os.path.exists(record):
                        os.unlink(record)
                    rc, out, err = self.batch("%s\nshow remote %s-packet\ntarget remote | %s\n%s\n"
                                              % (setting, title, self.stub_command(rules),
                                                 commands), args=[program])
                    sent = [p for p in self.received() if p.startswith(packet)]
                    state = "disabled" if setting else "unknown"
                    self.assertIn("`%s' (%s) packet is %s %s.\n" % (
                        name, title, "currently" if setting else "auto-detected, currently",
                        state), out)
                    self.assertEqual(bool(sent), not setting, sent)
                    if setting and error:
                        self.assertIn("Error in sourced command file:\n%s\n" % error, err)
                    elif setting:
                        self.assertIn("g", self.received())
                        self.assertIn("$1 = (void (*)()) 0\n", out)

    def test_lost_connection_returns_to_the_prompt(self):
        rules = [{"match": "m", "reply": "00", "fault": "close"}]
        rc, out, err = self.batch(
            "target remote | %s\n"
            "x/4xb &remote_block\n" % self.stub_command(rules),
            args=[remote_session.FIXTURE], stdin="")
        self.assertIn("Remote connection closed\n", err)
        # Typed at the prompt: the error, and the target is gone.
        term = kivtest.Terminal(self, ["-nx", remote_session.FIXTURE])
        term.expect("(kiv) ")
        term.send("set height 0")
        term.expect("(kiv) ")
        term.send("target remote | %s" % self.stub_command(rules))
        term.expect("(kiv) ")
        term.send("x/4xb &remote_block")
        self.assertIn("Remote connection closed", term.expect("(kiv) "))
        term.send("info target")
        self.assertNotIn("Remote serial target", term.expect("(kiv) "))

    def test_pty_connection(self):
        script = self.write("stub.json", json.dumps({"rules": CONNECT_RULES + [
            {"match": "m", "reply": "2a000000"}]}))
        stub = subprocess.Popen([sys.executable, remote_session.FAKE_STUB, "--pty",
                                 "--timeout", "20", "--script", script],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(stub.kill)
        line = next(stub.stdout).split()
        self.assertEqual(line[0], "pty")
        rc, out, err = self.batch("target remote %s\nprint remote_counter\n" % line[1],
                                  args=[remote_session.FIXTURE])
        self.assertEqual(err, "")
        self.assertEqual(out, "[New Thread 42]\n$1 = 42\n")


if __name__ == "__main__":
    kivtest.main()
