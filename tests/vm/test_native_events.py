#!/usr/bin/env python3
"""The native child target's events inside the VM: an interrupt typed on
kiv's real terminal (and forwarded when the program runs on a terminal of
its own), stepping out of a signal handler through the sigreturn
trampoline, fork, vfork and exec followed in either process with
catchpoints and breakpoints in the followed program, and programs that
cannot be started."""
import argparse
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

ARGS = None
PROG = "/bin/native_events"

# Batch sessions: name -> (kiv script, program kiv loads).
BATCH = {
    # SIGALRM stops main's loop; the handler is entered on continue; stepi
    # goes on through the handler's return, the trampoline and its
    # sigreturn, back to the instruction the signal interrupted.
    "sigreturn": ("handle SIGALRM stop print\nbreak on_alarm\nrun alarm\nset $interrupted = $pc\n"
                  "continue\nbt 3\n" + "stepi\nprint $pc == $interrupted\n" * 10 +
                  "bt 1\ncontinue\n", PROG),
    # finish from the handler stops at the trampoline (whose code is
    # recognised with the finish breakpoint still planted in it).
    "sigreturn_finish": ("handle SIGALRM stop print\nbreak on_alarm\nrun alarm\n"
                         "set $interrupted = $pc\ncontinue\nfinish\nbt 2\n" +
                         "stepi\nprint $pc == $interrupted\n" * 4 + "continue\n", PROG),
    # A program stopped in a system call waits in the kernel's page, whose
    # symbols come out of the program's memory (its ELF header starts the
    # page that holds the entry).
    "syscall_page": ("handle SIGALRM stop print\nrun pause\nbt 1\n"
                     "add-symbol-file-from-memory (int) $pc & ~0xfff\nbt 1\ncontinue\n", PROG),
    "catch_fork": ("catch fork\ninfo breakpoints\nrun fork > /tmp/catch_fork.out\ncontinue\n",
                   PROG),
    "catch_vfork": ("catch vfork\nrun vfork > /tmp/catch_vfork.out\ncontinue\n", PROG),
    "follow_fork_child": ("set follow-fork-mode child\nshow follow-fork-mode\nbreak in_child\n"
                          "run fork > /tmp/follow_fork_child.out\nfinish\ncontinue\n"
                          "shell " + vm.await_output("/tmp/follow_fork_child.out", ["parent done"]) + "\n", PROG),
    # The exec'd program's symbols replace the first one's.
    "catch_exec": ("catch exec\nrun exec /bin/native_prog > /tmp/catch_exec.out\n"
                   "break triple\ncontinue\nbt\ncontinue\nprint in_child\n", PROG),
    "exec_through": ("break in_child\nrun exec /bin/native_prog > /tmp/exec_through.out\n", PROG),
    # The parent stays stopped while the child borrows its memory, and is
    # let go at the child's exec.
    "vforkexec_child": ("set follow-fork-mode child\ncatch exec\n"
                        "run vforkexec /bin/native_prog > /tmp/vforkexec_child.out\n"
                        "break triple\ncontinue\ncontinue\n"
                        "shell " + vm.await_output("/tmp/vforkexec_child.out", ["parent done"]) + "\n", PROG),
    "vforkexec_parent": ("catch exec\nrun vforkexec /bin/native_prog > /tmp/vforkexec_parent.out\n",
                         PROG),
    # Programs that cannot be started: the shell's failure is an exit.
    "not_executable": ("run\n", "/tmp/not_executable"),
    "gone": ("shell rm /tmp/gone\nrun\n", "/tmp/gone"),
    "bad_tty": ("tty /no/such/tty\nrun\n", PROG),
}

# Interactive sessions on a pseudo-terminal: name -> native_pty steps.
PTY = {
    "pty_interrupt": """expect (kiv) 
send set height 0
expect (kiv) 
send run loop
expect spinning
intr
expect (kiv) 
send info program
expect (kiv) 
send info terminal
expect (kiv) 
send continue
expect spinning
intr
expect (kiv) 
send print spins > 0
expect (kiv) 
send kill
expect (y or n) 
send y
expect (kiv) 
send info program
expect (kiv) 
send quit
""",
    # On a terminal of its own the program is not in the terminal's
    # foreground group: kiv passes the interrupt on.
    "pty_own_tty": """expect (kiv) 
send tty /tmp/own_tty.out
expect (kiv) 
send run loop
until /tmp/own_tty.out spinning
intr
expect (kiv) 
send info terminal
expect (kiv) 
send kill
expect (y or n) 
send y
expect (kiv) 
send quit
""",
}

RUNNER_HEAD = vm.RUNNER_START + """: > /tmp/own_tty.out
cp /bin/native_prog /tmp/not_executable
chmod 644 /tmp/not_executable
cp /bin/native_prog /tmp/gone
"""


def make_runner():
    lines = [RUNNER_HEAD]
    for name, (script, prog) in BATCH.items():
        lines.append(f"run {name} timeout {vm.GUEST_WAIT} /bin/kiv -batch -nx "
                     f"-x /cases/{name}.kiv {prog} < /dev/null")
        if f"/tmp/{name}.out" in script and "shell" not in script:
            lines.append(f"run {name}_out sh -c \"{vm.await_output(f'/tmp/{name}.out')}\"")
    for name in PTY:
        lines.append(f"run {name} env TERM=dumb timeout {3 * vm.GUEST_WAIT} /bin/native_pty "
                     f"/cases/{name}.steps /bin/kiv -nx {PROG}")
    return "\n".join(lines) + "\n"


class NativeEvents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = os.path.join(ARGS.work, "native_events")
        files = {"/bin/kiv": ARGS.kiv}
        for f in ("native_events", "native_prog", "native_pty"):
            files["/bin/" + f] = os.path.join(ARGS.fixture_dir, f)
        os.makedirs(work, exist_ok=True)
        for name, steps in PTY.items():
            path = os.path.join(work, name + ".steps")
            with open(path, "w") as f:
                f.write(steps)
            files[f"/cases/{name}.steps"] = path
        initrd = vm.build_initrd(work, ARGS.kernel_dir, ARGS.busybox, make_runner(), files=files,
                                 scripts={n: s for n, (s, _) in BATCH.items()})
        with vm.VM(ARGS.kernel_dir, initrd) as v:
            cls.output = v.run_to_end()
        cls.cases = vm.sections(cls.output)

    def case(self, name):
        self.assertIn(name, self.cases, self.output[-3000:])
        return self.cases[name]

    def test_interrupt_on_the_terminal(self):
        status, text = self.case("pty_interrupt")
        self.assertNotIn("@@PTY-TIMEOUT", text, text)
        self.assertEqual(text.count("Program received signal SIGINT, Interrupt."), 2, text)
        pid = re.search(r"Using the running image of child process (\d+)\.", text)
        self.assertTrue(pid, text)
        # The program's terminal state, saved while it was stopped: its
        # own process group (it runs in a group of its own).
        self.assertIn("Inferior's terminal status (currently saved by KIV):", text)
        self.assertRegex(text, r"File descriptor flags = O_RDWR")
        self.assertIn(f"Process group = {pid.group(1)}", text)
        # It ran on after the first interrupt.
        self.assertIn("$1 = 1", text)
        self.assertIn("The program being debugged is not being run.", text)
        self.assertIn("@@PTY-EXIT 0@@", text)

    def test_interrupt_forwarded_to_a_program_on_its_own_terminal(self):
        status, text = self.case("pty_own_tty")
        self.assertNotIn("@@PTY-TIMEOUT", text, text)
        self.assertIn("Program received signal SIGINT, Interrupt.", text)
        self.assertIn("@@PTY-EXIT 0@@", text)

    def test_stepping_out_of_a_signal_handler(self):
        status, text = self.case("sigreturn")
        self.assertIn("Program received signal SIGALRM, Alarm clock.", text)
        self.assertIn("Breakpoint 1, on_alarm (sig=14)", text)
        self.assertRegex(text, r"#1  <signal handler called>\n#2  (0x[0-9a-f]+ in )?main \(")
        # Exactly one stepi lands on the interrupted instruction, in main,
        # and the handler is not entered again.
        results = re.findall(r"^\$\d+ = ([01])$", text, re.M)
        self.assertEqual(len(results), 10, text)
        self.assertEqual(results.count("1"), 1, text)
        self.assertRegex(text, r"#0  (0x[0-9a-f]+ in )?main \(")
        self.assertEqual(text.count("Breakpoint 1, on_alarm"), 1, text)
        self.assertIn("Program exited normally.", text)

    def test_finish_out_of_a_signal_handler(self):
        status, text = self.case("sigreturn_finish")
        self.assertIn("Breakpoint 1, on_alarm (sig=14)", text)
        after = text.split("Breakpoint 1, on_alarm (sig=14)", 1)[1]
        self.assertRegex(after, r"#0  <signal handler called>\n#1  (0x[0-9a-f]+ in )?main \(")
        results = re.findall(r"^\$\d+ = ([01])$", after, re.M)
        self.assertEqual(len(results), 4, text)
        self.assertEqual(results.count("1"), 1, text)
        self.assertIn("Program exited normally.", text)

    def test_symbols_of_the_system_call_page(self):
        status, text = self.case("syscall_page")
        self.assertIn("Program received signal SIGALRM, Alarm clock.", text)
        self.assertRegex(text, r"#0  0x[0-9a-f]+ in \?\? \(\)")
        self.assertRegex(text, r"#0  0x[0-9a-f]+ in __kernel_vsyscall \(\)")
        self.assertIn("Program exited normally.", text)

    def test_catch_fork_and_vfork(self):
        for name, kind, pid_kind, code in (("catch_fork", "fork", "forked", "06"),
                                           ("catch_vfork", "vfork", "vforked", "05")):
            with self.subTest(name):
                status, text = self.case(name)
                self.assertIn(f"Catchpoint 1 ({kind})", text)
                self.assertRegex(text, rf"\nCatchpoint 1 \({pid_kind} process \d+\), ")
                self.assertIn(f"Program exited with code {code}.", text)
                self.assertIn("parent done, child status", self.cases[name + "_out"][1])
        status, text = self.case("catch_fork")
        self.assertRegex(text, r"\n1\s+catch fork\s+keep y\s*\n")

    def test_following_the_fork_child(self):
        status, text = self.case("follow_fork_child")
        self.assertIn('Debugger response to a program call of fork or vfork is "child".', text)
        self.assertRegex(text, r"Attaching after fork to child process \d+\.")
        self.assertIn("Breakpoint 1, in_child (v=3)", text)
        self.assertIn("Value returned is $1 = 4", text)
        self.assertIn("Program exited with code 04.", text)
        self.assertIn("parent done, child status 4", text)

    def test_catch_exec_reads_the_new_program(self):
        status, text = self.case("catch_exec")
        self.assertRegex(text, r"\nCatchpoint 1 \(exec'd /bin/native_prog\), ")
        self.assertIn('No symbol "in_child" in current context.', text)
        self.assertRegex(text, r"Breakpoint 2 at 0x[0-9a-f]+: file .*native_prog\.c, line \d+\.")
        self.assertIn("Breakpoint 2, triple (x=2)", text)
        self.assertRegex(text, r"#1  0x[0-9a-f]+ in main \(argc=1")
        self.assertIn("Program exited with code 07.", text)
        self.assertIn("text abcdefg counter 2", self.cases["catch_exec_out"][1])

    def test_exec_without_a_catchpoint_runs_on(self):
        status, text = self.case("exec_through")
        self.assertIn("Program exited with code 07.", text)
        self.assertNotIn("Breakpoint 1, ", text)
        self.assertIn("text abcdefg counter 2", self.cases["exec_through_out"][1])

    def test_vfork_child_followed_through_its_exec(self):
        status, text = self.case("vforkexec_child")
        self.assertRegex(text, r"Attaching after fork to child process \d+\.")
        self.assertIn("Catchpoint 1 (exec'd /bin/native_prog), ", text)
        self.assertIn("Breakpoint 2, triple (x=2)", text)
        self.assertIn("Program exited with code 07.", text)
        # The parent, let go at the exec, saw its child's status.
        self.assertIn("parent done, child status 7", text)

    def test_vfork_parent_followed_past_the_childs_exec(self):
        status, text = self.case("vforkexec_parent")
        self.assertRegex(text, r"Detaching after fork from child process \d+\.")
        self.assertNotIn("Catchpoint 1 (exec'd", text)
        self.assertIn("Program exited with code 010.", text)
        self.assertIn("parent done, child status 7", self.cases["vforkexec_parent_out"][1])

    def test_programs_that_cannot_start(self):
        for name, code, message in (
                ("not_executable", 126, "Permission denied"),
                ("gone", 127, "not found"),
                ("bad_tty", 1, "/no/such/tty: No such file or directory.")):
            with self.subTest(name):
                status, text = self.case(name)
                self.assertIn(message, text)
                self.assertIn(f"During startup program exited with code {code}.", text)
                # The exit is reported once, as the startup's, in decimal.
                self.assertEqual(text.count("exited with code"), 1, text)
                self.assertNotIn("Program received signal", text)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture-dir", required=True)
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_native_events")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
