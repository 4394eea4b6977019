#!/usr/bin/env python3
"""Native i386 support in the VM, against a real kernel: registers read and
written through ptrace, hardware watchpoints through the debug registers,
"info proc" from /proc, and "gcore" files that kiv reads back as cores."""
import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

ARGS = None

SCRIPTS = {
    "regs": "break bump\nrun\nprint i\nset var $ecx = 0x1234\nstepi\nprint/x $ecx\n"
            "print $pc > (int) bump\nkill\n",
    "watch": "break main\nrun\nmaint set show-debug-regs on\nwatch counter\ncontinue\n"
             "maint set show-debug-regs off\ncontinue\nkill\n",
    "proc": "break bump\nrun\ninfo proc\ninfo proc mappings\nkill\n",
    "gcore": "break bump\nrun\ncontinue\ngcore /tmp/c1\nkill\n",
    "gcore_again": "break bump\nrun\ngcore /tmp/c1\n",
    "gcore_force": "break bump\nrun\ngcore -f /tmp/c1\nkill\n",
    "readcore": "print counter\nprint heap_block[0]\nprint heap_block[199999]\nbt\n",
}

RUNNER = """#!/bin/sh
run() { name=$1; shift; echo "@@CASE $name@@"; "$@" 2>&1; echo "@@END $name $?@@"; }
K="/bin/kiv -batch -nx -x"
run regs $K /cases/regs.kiv /bin/fx
run watch $K /cases/watch.kiv /bin/fx
run proc $K /cases/proc.kiv /bin/fx
run gcore $K /cases/gcore.kiv /bin/fx
run gcore_again $K /cases/gcore_again.kiv /bin/fx
run readcore $K /cases/readcore.kiv /bin/fx /tmp/c1
run gcore_force $K /cases/gcore_force.kiv /bin/fx
"""




class VmI386Native(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        initrd = vm.build_initrd(os.path.join(ARGS.work, "i386nat"), ARGS.kernel_dir, ARGS.busybox,
                                 RUNNER, files={"/bin/fx": ARGS.fixture, "/bin/kiv": ARGS.kiv},
                                 scripts=SCRIPTS)
        with vm.VM(ARGS.kernel_dir, initrd) as v:
            cls.output = v.run_to_end(240)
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


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
