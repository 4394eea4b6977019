#!/usr/bin/env python3
"""Native i386 support in the VM, against a real kernel: registers read and
written through ptrace, the x87 state through the FXSAVE block, hardware
breakpoints and watchpoints through the debug registers, "info proc" from
/proc, redirections of the program's input and output, and "gcore" files:
read back in the guest, and fetched to the host, where llvm-readelf lists
their notes and the host's kiv shows the backtrace the live program had."""
import argparse
import os
import re
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

ARGS = None
CORE_PORT = 7100

SCRIPTS = {
    "regs": "break bump\nrun\nprint i\nset var $ecx = 0x1234\nstepi\nprint/x $ecx\n"
            "print $pc > (int) bump\nkill\n",
    "watch": "break main\nrun\nmaint set show-debug-regs on\nwatch counter\ncontinue\n"
             "maint set show-debug-regs off\ncontinue\nkill\n",
    "proc": "break bump\nrun\ninfo proc\ninfo proc mappings\nkill\n",
    "gcore": "break bump\nrun\ncontinue\nbt\nset verbose on\ngcore /tmp/c1\nkill\n",
    "float": "break bump\nrun\ncontinue\ninfo float\nkill\n",
    "hbreak": "hbreak bump\nrun\nbt 1\ncontinue\ninfo breakpoints\ndelete\ncontinue\n",
    "redirect": "run tag < /tmp/in > /tmp/out\n",
    "proc_all": "break bump\nrun\ninfo proc all\nkill\n",
    "gcore_again": "break bump\nrun\ngcore /tmp/c1\n",
    "gcore_force": "break bump\nrun\ngcore -f /tmp/c1\nkill\n",
    "readcore": "print counter\nprint heap_block[0]\nprint heap_block[199999]\nbt\n",
}

RUNNER = vm.RUNNER_START + """K="/bin/kiv -batch -nx -x"
run regs $K /cases/regs.kiv /bin/fx
run watch $K /cases/watch.kiv /bin/fx
run proc $K /cases/proc.kiv /bin/fx
run gcore $K /cases/gcore.kiv /bin/fx
nc -l -p %d < /tmp/c1 &
nc=$!
await sh -c "netstat -ltn | grep -q ':%d '"
echo "@@CORE-SIZE $(wc -c < /tmp/c1)@@"
wait $nc
run float $K /cases/float.kiv /bin/fx
run hbreak $K /cases/hbreak.kiv /bin/fx
echo "line from a file" > /tmp/in
run redirect $K /cases/redirect.kiv /bin/fx
run redirected cat /tmp/out
run proc_all $K /cases/proc_all.kiv /bin/fx
run gcore_again $K /cases/gcore_again.kiv /bin/fx
run readcore $K /cases/readcore.kiv /bin/fx /tmp/c1
run gcore_force $K /cases/gcore_force.kiv /bin/fx
""" % (CORE_PORT, CORE_PORT)




def fetch_core(port, size, path):
    """Reads SIZE bytes that the guest's nc, already listening, serves on PORT
    (forwarded) into PATH."""
    data = b""
    with socket.create_connection(("127.0.0.1", port), timeout=vm.GUEST_WAIT) as s:
        while len(data) < size:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            data += chunk
    with open(path, "wb") as f:
        f.write(data)


class VmI386Native(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        initrd = vm.build_initrd(os.path.join(ARGS.work, "i386nat"), ARGS.kernel_dir, ARGS.busybox,
                                 RUNNER, files={"/bin/fx": ARGS.fixture, "/bin/kiv": ARGS.kiv},
                                 scripts=SCRIPTS)
        cls.core = os.path.join(ARGS.work, "i386nat", "gcore.core")
        with vm.VM(ARGS.kernel_dir, initrd, forwards=[CORE_PORT]) as v:
            cls.core_size = size = int(v.wait_for_match(r"@@CORE-SIZE (\d+)@@", vm.GUEST_WAIT).group(1))
            fetch_core(v.host_port(CORE_PORT), size, cls.core)
            cls.output = v.run_to_end()
        cls.cases = vm.sections(cls.output)

    def case(self, name):
        self.assertIn(name, self.cases, self.output[-3000:])
        return self.cases[name]

    def test_registers_read_and_written(self):
        status, text = self.case("regs")
        self.assertIn("$1 = 1", text)
        # Written into the process, still there after a step.
        self.assertIn("$2 = 0x1234", text)
        self.assertIn("$3 = 1", text)

    def test_hardware_watchpoint_sees_writes(self):
        status, text = self.case("watch")
        self.assertIn("Hardware watchpoint 2: counter", text)
        self.assertIn("Old value = 0", text)
        self.assertIn("New value = 1", text)
        self.assertIn("New value = 3", text)
        # The mirror as written: a 4-byte write watch in DR0, enabled in DR7.
        self.assertRegex(text, r"insert_watchpoint \(addr=[0-9a-f]+, len=4, type=data-write\):")
        self.assertRegex(text, r"CONTROL \(DR7\): 000d0101 ")
        self.assertRegex(text, r"watchpoint_hit")

    def test_info_proc(self):
        status, text = self.case("proc")
        self.assertRegex(text, r"process \d+")
        self.assertIn("exe = '/bin/fx'", text)
        self.assertIn("Mapped address spaces:", text)
        self.assertRegex(text, r"0x[0-9a-f]+ +0x[0-9a-f]+ +0x[0-9a-f]+ +\S+ +/bin/fx")

    def test_gcore_refuses_to_replace_without_force(self):
        status, text = self.case("gcore_again")
        self.assertIn("'/tmp/c1' exists; use \"generate-core-file -f /tmp/c1\" to replace it.",
                      text)
        self.assertNotIn("Saved corefile", text)
        status, text = self.case("gcore_force")
        self.assertEqual(status, "0", text)
        self.assertIn("Saved corefile /tmp/c1", text)

    def test_core_file_reads_back(self):
        status, text = self.case("gcore")
        self.assertIn("Saved corefile /tmp/c1", text)
        status, text = self.case("readcore")
        self.assertIn("$1 = 1", text)  # stopped in the second call of bump
        self.assertIn("$2 = 75 'K'", text)
        self.assertIn("$3 = 81 'Q'", text)
        self.assertRegex(text, r"#0 +.*bump")
        self.assertRegex(text, r"#1 +.*main")

    def test_core_notes_and_backtrace_on_the_host(self):
        status, live = self.case("gcore")
        # The 8 MiB PROT_NONE reservation is left out of the core.
        self.assertRegex(live, r"Ignore segment, 8388608 bytes at 0x[0-9a-f]+")
        self.assertLess(self.core_size, 8 << 20)
        self.assertEqual(os.path.getsize(self.core), self.core_size, "the core did not reach the host")
        notes = subprocess.run(["llvm-readelf", "-n", self.core], capture_output=True, text=True,
                               check=True).stdout
        for note in ("NT_PRSTATUS", "NT_PRPSINFO", "NT_FPREGSET", "NT_AUXV"):
            self.assertIn(note, notes)
        self.assertRegex(notes, r"LINUX +0x00000200\s+NT_PRXFPREG")  # the whole FXSAVE block
        cmds = os.path.join(ARGS.work, "i386nat", "host-bt.kiv")
        with open(cmds, "w") as f:
            f.write("bt\nprint counter\n")
        host = subprocess.run([*ARGS.emulator.split(), ARGS.kiv, "-batch", "-nx", "-x", cmds,
                               ARGS.fixture, self.core], capture_output=True, text=True,
                               timeout=vm.GUEST_WAIT, env=vm.host_env_like_guest())
        def frames(text):  # the last backtrace (opening a core shows its frame #0 first)
            lines = [l for l in text.splitlines() if re.match(r"#\d+ ", l)]
            starts = [i for i, l in enumerate(lines) if l.startswith("#0 ")]
            return lines[starts[-1]:] if starts else []
        self.assertEqual(frames(host.stdout), frames(live), host.stdout + host.stderr)
        self.assertEqual(len(frames(live)), 2, live)
        self.assertIn("$1 = 1", host.stdout)

    def test_x87_state_through_the_fxsave_block(self):
        status, text = self.case("float")
        # 1 / 4.0 was computed on the x87 stack and stored: its register is
        # empty again but keeps the value; every tag reads empty.
        self.assertRegex(text, r"R[67]: Empty   0x3ffd8000000000000000")
        self.assertIn("Tag Word:            0xffff", text)
        self.assertIn("Control Word:        0x037f", text)
        self.assertIn("PC: Extended Precision (64-bits)", text)

    def test_hardware_breakpoint(self):
        status, text = self.case("hbreak")
        self.assertRegex(text, r"Hardware assisted breakpoint 1 at 0x[0-9a-f]+: file .*, line \d+\.")
        self.assertRegex(text, r"Breakpoint 1, bump \(i=1\)")
        self.assertRegex(text, r"Breakpoint 1, bump \(i=2\)")
        self.assertRegex(text, r"1 +hw breakpoint +keep y +0x[0-9a-f]+ in bump\n\s+at .*:17\n"
                               r"\s+breakpoint already hit 2 times")
        self.assertIn("counter 15", text)
        self.assertIn("exited normally", text)

    def test_run_with_redirections(self):
        status, text = self.case("redirect")
        self.assertIn("exited normally", text)
        self.assertNotIn("counter 15", text)  # the program's output went to the file
        status, text = self.case("redirected")
        self.assertEqual(text.strip().splitlines(), ["counter 15", "tag read line from a file"])

    def test_info_proc_all(self):
        status, text = self.case("proc_all")
        self.assertIn("cmdline = '/bin/fx'", text)
        self.assertIn("cwd = '/'", text)
        self.assertRegex(text, r"State:\s+t \(tracing stop\)")
        self.assertRegex(text, r"Process: \d+")
        self.assertRegex(text, r"0x[0-9a-f]+ +0x[0-9a-f]+ +0x800000 +0 *\n")  # the 8 MiB map


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--emulator", default="")
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_i386nat")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
