"""Remote sessions with qemu-i386's stub serving the fixture: connecting,
the registers at the first instruction, memory reads and writes, the
thread list, maintenance packets, detaching, the asynchronous targets at a
terminal and the packets that settings switch off."""

import os
import re

import remote_session
from remote_session import QemuStub
import kivtest
from kivtest import KivTestCase


class QemuSession(KivTestCase):
    def test_connect_registers_memory_threads_detach(self):
        stub = QemuStub(self)
        rc, out, err = self.batch(
            "target remote 127.0.0.1:%d\n"
            "print remote_counter\n"
            "x/s &remote_text\n"
            "x/4xb &remote_block\n"
            "info threads\n"
            "maint print raw-registers\n"
            "maint packet g\n"
            "maint packet qC\n"
            "bt\n"
            "print $pc\n"
            "x/2i $pc\n"
            "thread 1\n"
            "detach\n" % stub.port,
            args=[remote_session.FIXTURE])
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        # Registers 0-15 at the program's first instruction.
        regs = remote_session.raw_registers(out)
        self.assertEqual(regs["eip"], remote_session.entry_point(remote_session.FIXTURE))
        self.assertNotEqual(regs["esp"], 0)
        self.assertEqual(regs["cs"], 0x23)
        for seg in ("ss", "ds", "es"):
            self.assertEqual(regs[seg], 0x2b, seg)
        # The same sixteen registers as the stub's own "g" reply holds.
        block = re.search(r'sending: "g"\nreceived: "([0-9a-f]+)"', out).group(1)
        names = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip", "eflags",
                 "cs", "ss", "ds", "es", "fs", "gs")
        for i, name in enumerate(names):
            self.assertEqual(regs[name], int.from_bytes(bytes.fromhex(block[8 * i:8 * i + 8]),
                                                        "little"), name)
        rest = re.sub(r"(?s) Name .*?\*1: Register type's name NULL.\n", "", out)
        rest = re.sub(r'sending: "g"\nreceived: "[0-9a-f]+"\n', "", rest)
        self.assertTranscript(rest, """\
[New Thread <<\\d+>>]
$1 = 42
<<0x[0-9a-f]+>> <remote_text>:\t"remote fixture"
<<0x[0-9a-f]+>> <remote_block>:\t0x00\t0x00\t0x00\t0x00
* 1 Thread <<\\d+>> (CPU#0 [running])  <<0x[0-9a-f]+>> in _start ()
sending: "qC"
received: "QC<<[0-9a-f]+>>"
#0  <<0x[0-9a-f]+>> in _start ()
$2 = (void (*)()) <<0x[0-9a-f]+>> <_start>
<<0x[0-9a-f]+>> <_start>:\t<<[^\n]*>>
<<0x[0-9a-f]+>> <_start+<<\\d+>>>:\t<<[^\n]*>>
[Switching to thread 1 (Thread <<\\d+>>)]#0  <<0x[0-9a-f]+>> in _start ()
""")
        entry = remote_session.entry_point(remote_session.FIXTURE)
        self.assertIn("$2 = (void (*)()) 0x%x <_start>\n" % entry, out)
        self.assertIn("#0  0x%08x in _start ()\n" % entry, out)
        # Detached, the program runs to its end.
        self.assertEqual(stub.wait(), 0)

    def test_memory_write_and_read_back(self):
        stub = QemuStub(self)
        counter = os.path.join(self.work, "counter.bin")
        with open(counter, "wb") as f:
            f.write((7).to_bytes(4, "little"))
        rc, out, err = self.batch(
            "target remote 127.0.0.1:%d\n"
            "print remote_counter\n"
            "set var remote_counter = 1234567\n"
            "print remote_counter\n"
            "print/x remote_block[2]\n"
            "set var remote_block[2] = 0x7d\n"
            "print/x remote_block[2]\n"
            "restore %s binary &remote_counter\n"
            "print remote_counter\n"
            "print remote_block[5]\n"
            "set remote memory-write-packet-size 8\n"
            "show remote memory-write-packet-size\n"
            "restore %s binary &remote_block[3]\n"
            "x/8xb &remote_block\n"
            "detach\n" % (stub.port, counter, counter),
            args=[remote_session.FIXTURE])
        self.assertEqual(err, "")
        self.assertTranscript(out, """\
[New Thread <<\\d+>>]
$1 = 42
$2 = 1234567
$3 = 0x0
$4 = 0x7d
Restoring binary file <<\\S+>> into memory (<<0x[0-9a-f]+>> to <<0x[0-9a-f]+>>)
$5 = 7
$6 = 0 '\\0'
The memory-write-packet-size is 8. Packets are limited to 16 bytes.
Restoring binary file <<\\S+>> into memory (<<0x[0-9a-f]+>> to <<0x[0-9a-f]+>>)
<<0x[0-9a-f]+>> <remote_block>:\t0x00\t0x00\t0x7d\t0x07\t0x00\t0x00\t0x00\t0x00
""")

    def test_kill(self):
        stub = QemuStub(self)
        rc, out, err = self.batch(
            "target remote 127.0.0.1:%d\n"
            "print remote_counter\n"
            "kill\n"
            "info target\n"
            "kill\n" % stub.port,
            args=[remote_session.FIXTURE])
        self.assertNotIn("Remote serial target", out)
        self.assertTrue(out.startswith("[New Thread "))
        self.assertIn("$1 = 42\n", out)
        self.assertEqual(err, "%s:5: Error in sourced command file:\n"
                              "The program is not being run.\n"
                              % os.path.join(self.work, "cmds.kiv"))
        # The stub ended the program.
        self.assertIsNotNone(stub.wait(timeout=10))

    def test_async_targets_run_in_the_background(self):
        """The asynchronous remote targets at a terminal: "continue &"
        gives the prompt back while the program runs, the stop is reported
        when it comes, followed by "completed." when exec-done-display is
        on; the program is then examined as usual."""
        for kind, done_display, longname in (
                ("async", "on", "Remote serial target in async version of the kiv-specific protocol"),
                ("extended-async", "off", "Extended remote serial target in async kiv-specific "
                                          "protocol")):
            with self.subTest(kind=kind):
                stub = QemuStub(self)
                term = kivtest.Terminal(self, ["-q", "-nx", remote_session.FIXTURE], cols=200)
                term.expect("(kiv) ")
                for line in ("set height 0", "set exec-done-display %s" % done_display):
                    term.send(line)
                    term.expect("(kiv) ")
                term.send("target %s 127.0.0.1:%d" % (kind, stub.port))
                self.assertIn("Remote debugging using 127.0.0.1:%d\n" % stub.port,
                              term.expect("(kiv) "))
                term.send("info target")
                self.assertIn("\n%s:\n" % longname, term.expect("(kiv) "))
                term.send("break fill")
                term.expect("(kiv) ")
                term.send("continue &")
                self.assertEqual(term.expect("(kiv) "), "continue &\nContinuing.\n(kiv) ")
                stop = term.expect("remote_block; i++)\n", timeout=30)
                self.assertRegex(stop, r"^\nBreakpoint 1, fill \(\) at \S+remote_prog.c:\d+\n")
                term.send("print remote_counter")
                shown = term.expect("$1 = 42\n")
                self.assertEqual("completed.\n" in shown, done_display == "on", shown)
                term.send("kill")
                term.expect("Kill the program being debugged? (y or n) ")
                term.send("y")
                term.expect("(kiv) ")
                term.send("info program")
                self.assertIn("The program being debugged is not being run.\n",
                              term.expect("(kiv) "))
                term.send("quit")
                self.assertEqual(term.wait(), 0)

    def test_packet_settings_change_what_is_sent(self):
        """A packet switched off is never sent: the session without it uses
        the fallback (memory writes by M, breakpoints written into memory,
        which qemu refuses for the program's code) or does without (no
        symbol lookup)."""
        commands = ("break main\ncontinue\nset var remote_counter = 7\n"
                    "print remote_counter\nkill\n")

        def sent(setting):
            stub = QemuStub(self)
            rc, out, err = self.batch("set width 0\n%s\nset debug remote 1\n"
                                      "target remote 127.0.0.1:%d\n%s"
                                      % (setting, stub.port, commands),
                                      args=[remote_session.FIXTURE])
            packets = re.findall(r"Sending packet: \$([^#]*)#", out + err)
            return packets, out, err

        packets, out, err = sent("")
        self.assertIn("$1 = 7\n", out)
        for prefix in ("qSymbol:", "Z0,", "X"):
            self.assertTrue([p for p in packets if p.startswith(prefix)], prefix)

        packets, out, err = sent("set remote binary-download-packet off")
        self.assertIn("$1 = 7\n", out)
        self.assertEqual([p for p in packets if p.startswith("X")], [])
        self.assertTrue([p for p in packets if re.match(r"M[0-9a-f]+,4:07000000$", p)], packets)

        packets, out, err = sent("set remote symbol-lookup-packet off")
        self.assertEqual([p for p in packets if p.startswith("qSymbol")], [])
        self.assertIn("$1 = 7\n", out)

        packets, out, err = sent("set remote software-breakpoint-packet off")
        self.assertEqual([p for p in packets if p.startswith(("Z0", "z0"))], [])
        self.assertTrue([p for p in packets if re.match(r"M[0-9a-f]+,1:cc$", p)], packets)
        # qemu's stub does not let the program's code be written: the
        # continue is refused with the breakpoint named.
        self.assertRegex(err, r"Warning:\nCannot insert breakpoint 1\.\n"
                              r"Error accessing memory address 0x[0-9a-f]+: .*\.\n")
        self.assertNotIn("vCont;c", packets)

    def test_connection_errors(self):
        port = remote_session.free_port()
        rc, out, err = self.batch(
            "target remote\n", args=[remote_session.FIXTURE])
        self.assertEqual(err, "%s:1: Error in sourced command file:\n" % os.path.join(self.work, "cmds.kiv") +
                              "To open a remote debug connection, you need to specify what\n"
                              "serial device is attached to the remote system\n"
                              "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).\n")
        rc, out, err = self.batch(
            "target remote 127.0.0.1:%d\ninfo target\n" % port,
            args=[remote_session.FIXTURE])
        self.assertRegex(err, r"^.*cmds.kiv:1: Error in sourced command file:\n"
                              r"127\.0\.0\.1:\d+: Connection refused\.\n$")


if __name__ == "__main__":
    kivtest.main()
