#!/usr/bin/env python3
"""The native child target inside the VM: kiv runs, stops, reads and writes
memory, kills, attaches to and detaches from real i386 processes, reports a
program the shell cannot start, and follows forks."""
import argparse
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

ARGS = None

# name -> (kiv script, program arguments given through "run")
CASES = {
    "run": "run > /tmp/run.out\n",
    "break": "break triple\nrun\nprint x\nbacktrace 1\nfinish\ncontinue\n",
    "memory": ("break triple\nrun > /tmp/memory.out\nprint/x counter = 0x11223344\nprint text[3] = 'X'\n"
               "print text\nx/2xw &counter\nset var text[6] = 'Z'\nprint text\n"
               "print/x counter\ncontinue\n"),
    "kill": "break triple\nrun\nkill\ninfo program\n",
    "udot": "break triple\nrun\ninfo udot\nkill\n",
    "terminal": "info terminal\nbreak triple\nrun\ninfo terminal\nkill\n",
    "noshell": "run\n",
    "fork_parent": "run fork > /tmp/fork_parent.out\n",
    "vfork_parent": "run vfork > /tmp/vfork_parent.out\n",
    # While kiv still runs (its exit would free a held parent anyway), the
    # parent must have finished.
    "vfork_child": ("set follow-fork-mode child\nrun vfork > /tmp/vfork_child.out\n"
                    "shell " + vm.await_output("/tmp/vfork_child.out", ["parent done"]) + "\n"),
}

RUNNER_HEAD = vm.RUNNER_START


def make_runner():
    lines = [RUNNER_HEAD]
    for name in CASES:
        if name == "noshell":
            lines.append(f"run {name} env SHELL=/bin/no-such-shell /bin/kiv -batch -nx "
                         f"-x /cases/{name}.kiv /bin/native_prog < /dev/null")
        else:
            lines.append(f"run {name} /bin/kiv -batch -nx -x /cases/{name}.kiv "
                         f"/bin/native_prog < /dev/null")
        if "/tmp/" + name + ".out" in CASES[name]:
            # A program released by a detach may still be finishing.
            lines.append(f"run {name}_out sh -c \"{vm.await_output(f'/tmp/{name}.out')}\"")
    # Attach to a running process, look at it, detach: it must run on.
    # Attached before its exec, kiv would see the shell.
    lines.append("/bin/native_prog spin > /dev/null &\nspin=$!")
    lines.append('await sh -c "readlink /proc/$spin/exe | grep -q native_prog"')
    lines.append('printf "attach $spin\\ninfo program\\nprint counter > 0\\ndetach\\n" '
                 '> /tmp/attach.kiv')
    lines.append("run attach /bin/kiv -batch -nx -x /tmp/attach.kiv /bin/native_prog < /dev/null")
    # Let go by the detach, it runs (or is between two of its loops' turns).
    lines.append('await -t 60 sh -c "grep -q \'State:.*[RS]\' /proc/$spin/status"')
    lines.append('run after_detach sh -c "grep State /proc/$spin/status; kill -9 $spin"')
    for name in ("attach_bad", "attach_none"):
        lines.append(f"run {name} /bin/kiv -batch -nx -x /cases/{name}.kiv < /dev/null")
    return "\n".join(lines) + "\n"




class NativeTarget(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        scripts = dict(CASES)
        scripts["attach_bad"] = "attach abc\n"
        scripts["attach_none"] = "attach\n"
        initrd = vm.build_initrd(os.path.join(ARGS.work, "native"), ARGS.kernel_dir, ARGS.busybox,
                                 make_runner(),
                                 files={"/bin/native_prog": ARGS.fixture, "/bin/kiv": ARGS.kiv},
                                 scripts=scripts)
        with vm.VM(ARGS.kernel_dir, initrd) as v:
            cls.output = v.run_to_end()
        cls.cases = vm.sections(cls.output)

    def case(self, name):
        self.assertIn(name, self.cases, self.output[-3000:])
        status, text = self.cases[name]
        if "The target supplied no value for register" in text:
            self.skipTest("this build has no native register transfer")
        return status, text

    def program_output(self, name):
        return self.cases[name + "_out"][1]

    def test_run_to_exit(self):
        status, text = self.case("run")
        self.assertEqual(status, "0")
        self.assertIn("Program exited with code 07.", text)
        self.assertEqual(self.program_output("run").strip(), "text abcdefg counter 2")

    def test_breakpoint_finish_continue(self):
        status, text = self.case("break")
        self.assertIn("Breakpoint 1, triple (x=2)", text)
        self.assertIn("$1 = 2", text)
        self.assertIn("Value returned is $2 = 6", text)
        self.assertIn("Program exited with code 07.", text)

    def test_memory_writes_keep_neighbouring_bytes(self):
        status, text = self.case("memory")
        self.assertIn("$1 = 0x11223344", text)
        self.assertIn("$2 = 88 'X'", text)
        self.assertIn('$3 = "abcXefg"', text)
        self.assertIn('$4 = "abcXefZ"', text)
        # The program's own increment lands on the value written.
        self.assertIn("text abcXefZ counter 287454021", self.program_output("memory"))
        self.assertIn("Program exited with code 07.", text)

    def test_kill(self):
        status, text = self.case("kill")
        self.assertIn("Breakpoint 1, triple", text)
        self.assertIn("The program being debugged is not being run.", text)

    def test_info_udot(self):
        status, text = self.case("udot")
        lines = [l for l in text.splitlines()
                 if re.fullmatch(r"[0-9a-fx]+:( 0x[0-9a-f]{8})+", l)]
        words = sum(l.count(" 0x") for l in lines)
        self.assertEqual((len(lines), words), (12, 71), text)

    def test_info_terminal_without_a_terminal(self):
        status, text = self.case("terminal")
        self.assertIn("No saved terminal information.", text)
        self.assertIn("This KIV does not control a terminal.", text)

    def test_shell_that_cannot_start_is_an_exit_not_a_trap(self):
        status, text = self.case("noshell")
        self.assertIn("Cannot exec /bin/no-such-shell: No such file or directory.", text)
        self.assertIn("During startup program exited with code 127.", text)
        # The exit is reported once, as the startup's; the run does not go
        # on as if a trap came.
        self.assertEqual(text.count("exited with code"), 1, text)
        self.assertNotIn("Breakpoint", text)

    def test_fork_followed_in_the_parent(self):
        status, text = self.case("fork_parent")
        self.assertIn("Detaching after fork from child process", text)
        self.assertIn("parent done, child status 4", self.program_output("fork_parent"))
        self.assertIn("Program exited with code 06.", text)

    def test_vfork_followed_in_the_parent(self):
        status, text = self.case("vfork_parent")
        self.assertIn("Detaching after fork from child process", text)
        self.assertIn("parent done, child status 3", self.program_output("vfork_parent"))
        self.assertIn("Program exited with code 05.", text)

    def test_vfork_child_that_exits_releases_the_parent(self):
        status, text = self.case("vfork_child")
        self.assertIn("Attaching after fork to child process", text)
        self.assertIn("Program exited with code 03.", text)
        # The parent, held while the child borrowed its memory, runs on.
        self.assertIn("parent done, child status 3", text)

    def test_attach_and_detach(self):
        status, text = self.case("attach")
        self.assertIn("Using the running image of attached process", text)
        self.assertIn("$1 = 1", text)
        status, text = self.case("after_detach")
        # Running or sleeping, never left stopped under tracing.
        self.assertRegex(text, r"State:\s+[RS]")

    def test_attach_errors(self):
        status, text = self.case("attach_bad")
        self.assertIn("Illegal process-id: abc", text)
        status, text = self.case("attach_none")
        self.assertIn("Argument required (process-id to attach).", text)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture", required=True)
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_native")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
