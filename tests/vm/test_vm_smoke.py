#!/usr/bin/env python3
"""The VM itself: it boots, runs an i386 program and the i386 kiv, reports
their results on the console, and carries TCP from the host to a guest
port.  kiv's answers inside the VM must equal those of the same kiv run on
the host under qemu-i386."""
import argparse
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

ARGS = None
SCRIPT = "info line triple\nprint triple\nprint 6*7\n"

RUNNER = vm.RUNNER_START + """run fixture /bin/vm_fixture hello
run kiv /bin/kiv -batch -nx -x /cases/smoke.kiv /bin/vm_fixture
run i386 sh -c 'uname -m; /bin/vm_fixture > /dev/null; echo $?'
echo pong | nc -l -p 7000 &
while ! netstat -ltn | grep -q ':7000 '; do sleep 0.05; done
echo "@@READY@@"
wait
"""




class VmSmoke(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = os.path.join(ARGS.work, "smoke")
        initrd = vm.build_initrd(work, ARGS.kernel_dir, ARGS.busybox, RUNNER,
                                 files={"/bin/vm_fixture": ARGS.fixture, "/bin/kiv": ARGS.kiv},
                                 scripts={"smoke": SCRIPT})
        with vm.VM(ARGS.kernel_dir, initrd, forwards=[7000]) as v:
            v.wait_for("@@READY@@", vm.GUEST_WAIT)
            with socket.create_connection(("127.0.0.1", v.host_port(7000)), timeout=vm.GUEST_WAIT) as s:
                cls.reply = s.recv(100)
            cls.output = v.run_to_end()
        cls.cases = vm.sections(cls.output)
        host = [a for a in ARGS.emulator.split() if a] + [ARGS.kiv, "-batch", "-nx", "-x",
                                                         os.path.join(work, "smoke.kiv"), ARGS.fixture]
        cls.host_kiv = subprocess.run(host, capture_output=True, text=True,
                                      timeout=vm.GUEST_WAIT, env=vm.host_env_like_guest()).stdout

    def test_program_runs_with_arguments_and_status(self):
        status, text = self.cases["fixture"]
        self.assertEqual(status, "42")
        self.assertIn("vm fixture: 2 args, first hello", text)

    def test_guest_kernel_runs_i386_programs(self):
        status, text = self.cases["i386"]
        self.assertEqual(status, "0")
        self.assertEqual(text.split(), ["x86_64", "42"])

    def test_kiv_in_the_vm_answers_as_on_the_host(self):
        status, text = self.cases["kiv"]
        self.assertEqual(status, "0")
        self.assertIn("$2 = 42", text)
        self.assertEqual(text.strip().splitlines(), self.host_kiv.strip().splitlines())

    def test_host_port_reaches_the_guest(self):
        self.assertEqual(self.reply, b"pong\n")


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_smoke")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
