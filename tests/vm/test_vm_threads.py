#!/usr/bin/env python3
"""Threads of a native i386 program inside the VM: kiv finds the thread
library through libthread_db, lists the threads, shows each one's stack,
reports a breakpoint hit by two threads, keeps other threads still under
scheduler locking, catches a hardware watchpoint written by a thread that
is not the main one, switches threads with their registers read and written
through the library, prints nothing about threads for a statically
linked program without them, and stops in the thread of a statically
linked program that starts one.  Attached to a dynamically linked program
blocked in read, it reads every library but the kernel's system-call page,
which it lists without an error, unwinds the system-call entry to read and
main, and keeps the thread events of a program that then starts a thread.
A threaded program that execs another, both linked dynamically or both
statically, has its exec caught and the new image's thread stopped in, runs
to its end and again, and leaving kiv after the exec ends the new image;
following a fork's child lists the child alone."""
import argparse
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm  # noqa: E402

ARGS = None

SCRIPTS = {
    "run": "run\n",
    "two_hits": ("break hit_point\nrun\ninfo threads\nthread apply all bt\n"
                 "continue\ninfo threads\ndelete\ncontinue\n"),
    "lock": ("break step_here\nrun\nprint spins\nnext\nprint spins\n"
             "set scheduler-locking on\nprint spins\nnext\nprint spins\n"
             "set scheduler-locking off\nkill\n"),
    "watch": "break main\nrun\nwatch watched\ncontinue\ninfo threads\ndelete\ncontinue\n",
    "switch": ("break hit_point\nrun\nthread 1\nprint/x $pc\nthread 2\nprint/x $pc\n"
               "thread 3\nprint/x $pc\nset var $edi = 0x5eed\nthread 2\nthread 3\n"
               "print/x $edi\ninfo threads\nkill\n"),
    "static": "break triple\nrun\ninfo threads\ncontinue\n",
    # Unwrapped, so that the stop's line naming a long source path matches.
    "static_thread": "set width 0\nbreak worker\nrun\ninfo threads\ncontinue\n",
    "bad_thread": "break hit_point\nrun\nkill\nthread 9\n",
    # The script ends with every thread stopped: leaving kills them.
    "quit": "break hit_point\nrun\n",
    # The second run starts the exec'd program itself.
    "exec": ("set width 0\ncatch exec\nrun\nbreak image_worker\ncontinue\ninfo threads\n"
             "continue\nrun\ncontinue\n"),
    "fork_child": "set width 0\nset follow-fork-mode child\nbreak in_child\nrun\ninfo threads\n"
                  "continue\n",
}

# name -> (script, program and its arguments) of the exec and fork sessions,
# each run on the dynamically and the statically linked programs.
EXEC_FORK = {
    "exec": ("exec", "/bin/exec_prog /bin/exec_target"),
    "exec_static": ("exec", "/bin/exec_prog_s /bin/exec_target_s"),
    "exec_quit": ("exec_quit", "/bin/exec_prog"),
    "exec_quit_static": ("exec_quit_static", "/bin/exec_prog_s"),
    "fork_child": ("fork_child", "/bin/fork_prog"),
    "fork_child_static": ("fork_child", "/bin/fork_prog_s"),
}
# Leaving kiv at a breakpoint in the exec'd image: an image left running
# would end printing its last line into the file.
for name, target in (("exec_quit", "/bin/exec_target"), ("exec_quit_static", "/bin/exec_target_s")):
    SCRIPTS[name] = f"catch exec\nrun {target} > /tmp/{name}.out\nbreak image_worker\ncontinue\n"

RUNNER = vm.RUNNER_START + """K="/bin/kiv -batch -nx -x"
run run $K /cases/run.kiv /bin/tp
run two_hits $K /cases/two_hits.kiv /bin/tp
run lock $K /cases/lock.kiv /bin/tp
run watch $K /cases/watch.kiv /bin/tp
run switch $K /cases/switch.kiv /bin/tp
run bad_thread $K /cases/bad_thread.kiv /bin/tp
run quit $K /cases/quit.kiv /bin/tp
await -t 60 sh -c "! ps | grep -q '[/]bin/tp'"
run leftover sh -c "ps | grep -c '[/]bin/tp'"
run static $K /cases/static.kiv /bin/sp
run static_thread $K /cases/static_thread.kiv /bin/st
mkfifo /tmp/brf /tmp/brt
/bin/br < /tmp/brf & br=$!
/bin/br thread < /tmp/brt & brt=$!
exec 7>/tmp/brf 8>/tmp/brt
# Attached to once each is blocked in its read.
for p in $br $brt; do
  await sh -c "readlink /proc/$p/exe | grep -q /bin/br && grep -q 'State:.*S' /proc/$p/status"
done
# Then, detached, to the other process of the same program, whose
# libraries lie elsewhere.
printf "attach $br\\nbt\\ninfo sharedlibrary\\ndetach\\nattach $brt\\nbt\\ninfo sharedlibrary\\ndetach\\n" > /tmp/br.kiv
run attach_blocked $K /tmp/br.kiv /bin/br
kill $br
# Its input arrives while it is attached, so it starts its thread once kiv
# lets it go on.
printf "attach $brt\\nshell printf x > /tmp/brt\\ncontinue\\n" > /tmp/brt.kiv
run attach_threaded $K /tmp/brt.kiv /bin/br
exec 7>&- 8>&-
""" + "".join(f"run {name} $K /cases/{script}.kiv --args {prog}\n"
              for name, (script, prog) in EXEC_FORK.items()) + """\
await -t 60 sh -c "! ps | grep -q '[/]bin/exec_'"
run exec_left sh -c "cat /tmp/exec_quit.out /tmp/exec_quit_static.out; ps | grep -c '[/]bin/exec_'"
"""

THREAD_LINE = re.compile(r"^(\*| ) (\d+) Thread (-?\d+) \(LWP (\d+)\)", re.M)


class VmThreads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        initrd = vm.build_initrd(os.path.join(ARGS.work, "threads"), ARGS.kernel_dir,
                                 ARGS.busybox, RUNNER,
                                 files={"/bin/tp": ARGS.fixture, "/bin/sp": ARGS.static,
                                        "/bin/st": ARGS.static_thread,
                                        "/bin/kiv": ARGS.kiv, "/bin/br": ARGS.blocked,
                                        "/bin/exec_prog": ARGS.exec_prog,
                                        "/bin/exec_target": ARGS.exec_target,
                                        "/bin/exec_prog_s": ARGS.exec_prog_static,
                                        "/bin/exec_target_s": ARGS.exec_target_static,
                                        "/bin/fork_prog": ARGS.fork_prog,
                                        "/bin/fork_prog_s": ARGS.fork_prog_static},
                                 scripts=SCRIPTS, libs=["libthread_db.so.1"])
        with vm.VM(ARGS.kernel_dir, initrd) as v:
            cls.output = v.run_to_end()
        # Kept with the rest of the run's files when they are kept.
        if os.environ.get("KIV_KEEP_TEST_FILES"):
            with open(os.path.join(ARGS.work, "threads", "output.txt"), "w") as f:
                f.write(cls.output)
        cls.cases = vm.sections(cls.output)

    def case(self, name):
        self.assertIn(name, self.cases, self.output[-3000:])
        return self.cases[name]

    def test_run_announces_the_threads(self):
        status, text = self.case("run")
        self.assertIn("[Thread debugging using libthread_db enabled]\n", text)
        new = re.findall(r"^\[New Thread (-?\d+) \(LWP (\d+)\)\]$", text, re.M)
        # The main thread and the two workers, each once, on LWPs of their own.
        self.assertEqual(len(new), 3, text)
        self.assertEqual(len(set(new)), 3, text)
        self.assertEqual(len({lwp for _, lwp in new}), 3, text)
        self.assertIn("watched=42", text)
        self.assertIn("Program exited normally.", text)
        self.assertNotIn("internal-error", text)

    def test_breakpoint_hit_by_two_threads(self):
        status, text = self.case("two_hits")
        hits = re.findall(r"^Breakpoint 1, hit_point \(id=(\d)\)", text, re.M)
        self.assertEqual(sorted(hits), ["1", "2"], text)
        listings = re.split(r"^Breakpoint 1, ", text, flags=re.M)[1:]
        current = []
        for listing in listings:
            rows = THREAD_LINE.findall(listing)
            if rows:
                current.append([num for mark, num, _, _ in rows if mark == "*"])
        self.assertEqual(len(current), 2, text)
        # Both stops are reported by different threads.
        self.assertEqual(len(current[0]), 1)
        self.assertEqual(len(current[1]), 1)
        self.assertNotEqual(current[0], current[1], text)
        # The first listing has all three threads.
        self.assertEqual(len(THREAD_LINE.findall(listings[0])), 3, listings[0])
        # thread apply all bt: every thread with its own stack.
        applied = re.findall(r"^Thread (\d+) \(Thread -?\d+ \(LWP \d+\)\):\n#0  (.*)$", text,
                             re.M)
        self.assertEqual(len(applied), 3, text)
        self.assertEqual(len({num for num, _ in applied}), 3)
        frames = text[text.index("Thread "):]
        self.assertRegex(frames, r"hit_point \(id=\d\)\s+at .*threads_prog\.c:\d+\n#1  .* worker ")
        self.assertRegex(frames, r"#\d+  0x[0-9a-f]+ in main \(argc=1, argv=0x[0-9a-f]+\)\n"
                                 r"\s+at .*threads_prog\.c:\d+")
        self.assertIn("Program exited normally.", text)

    def values(self, text):
        return [int(v) for v in re.findall(r"^\$\d+ = (\d+)$", text, re.M)]

    def test_scheduler_locking_keeps_other_threads_still(self):
        status, text = self.case("lock")
        self.assertIn("Breakpoint 1, step_here (id=1)", text)
        v = self.values(text)
        self.assertEqual(len(v), 4, text)
        # Unlocked, the spinning thread runs while the stepped one computes.
        self.assertGreater(v[1], v[0], text)
        # Locked, it does not.
        self.assertEqual(v[2], v[3], text)

    def test_hardware_watchpoint_in_another_thread(self):
        status, text = self.case("watch")
        self.assertIn("Hardware watchpoint 2: watched", text)
        self.assertRegex(text, r"Old value = 0\nNew value = 42\n")
        self.assertRegex(text, r"worker \(arg=0x2\)\s+at .*threads_prog\.c:\d+")
        after = text[text.index("New value = 42"):]
        rows = THREAD_LINE.findall(after)
        self.assertTrue(rows, text)
        # The thread that wrote is not the main thread (number 1).
        self.assertEqual([num for mark, num, _, _ in rows if mark == "*"] != ["1"], True, text)
        self.assertIn("watched=42", text)
        self.assertIn("Program exited normally.", text)

    def test_switching_threads_reads_their_registers(self):
        status, text = self.case("switch")
        switches = re.findall(r"^\[Switching to thread (\d) \(Thread -?\d+ \(LWP \d+\)\)\]#0", text,
                              re.M)
        self.assertEqual(switches, ["1", "2", "3", "2", "3"], text)
        pcs = re.findall(r"^\$\d+ = (0x[0-9a-f]+)$", text, re.M)
        self.assertEqual(len(pcs), 4, text)
        # Thread 1 waits in the C library; 2 and 3 both stopped in hit_point
        # (one at the breakpoint, one pushed back to it) or just before it.
        self.assertEqual(pcs[3], "0x5eed", text)
        self.assertNotEqual(pcs[0], pcs[1])

    def test_unknown_thread_is_refused(self):
        status, text = self.case("bad_thread")
        self.assertIn("Thread ID 9 not known.", text)
        self.assertNotIn("internal-error", text)

    def test_leaving_kiv_kills_every_thread(self):
        status, text = self.case("quit")
        self.assertIn("Breakpoint 1, hit_point", text)
        status, text = self.case("leftover")
        self.assertEqual(text.strip(), "0", text)

    def test_static_program_without_threads(self):
        status, text = self.case("static")
        self.assertIn("Breakpoint 1, triple", text)
        self.assertNotIn("Thread", text)
        self.assertNotIn("libthread_db", text)
        self.assertNotIn("[New ", text)
        self.assertIn("Program exited with code 07.", text)

    def test_breakpoint_in_the_thread_of_a_static_program(self):
        status, text = self.case("static_thread")
        self.assertNotIn("SIGTRAP", text)
        self.assertIn("[Thread debugging using libthread_db enabled]\n", text)
        self.assertEqual(len(re.findall(r"^\[New Thread", text, re.M)), 2, text)
        self.assertRegex(text, r"(?m)^Breakpoint 1, worker \(n=3\)\s+at ")
        self.assertRegex(text, r"(?m)^\* 2 +Thread -?\d+ \(LWP \d+\) +worker \(n=3\)")
        self.assertIn("Program exited with code 03.", text)

    def test_attach_to_a_dynamic_program_blocked_in_read(self):
        # Two processes in turn, each read as its own.
        status, text = self.case("attach_blocked")
        backtrace = (r"(?m)^#0  0x[0-9a-f]+ in (?:\?\?|__kernel_vsyscall) \(\)\n"
                     r"#1  0x[0-9a-f]+ in (?:__libc_)?read \(\).*\n"
                     r"#2  0x[0-9a-f]+ in main \(.*\)\s+at .*blocked_read\.c:\d+\n"
                     r"(?!#3)")
        self.assertEqual(len(re.findall(backtrace, text)), 2, text)
        self.assertNotIn("Error", text)
        self.assertNotIn("Cannot", text)
        self.assertEqual(len(re.findall(r"\n\s+No\s+linux-gate\.so\.1\n", text)), 2, text)
        self.assertEqual(len(re.findall(r"0x[0-9a-f]+\s+0x[0-9a-f]+\s+Yes\s+/\S*libc\.so\.6\n",
                                        text)), 2, text)
        self.assertRegex(text, r"(?m)0x[0-9a-f]+\s+0x[0-9a-f]+\s+Yes\s+/\S*ld-linux\.so\.2$")

    def test_attached_program_that_starts_a_thread(self):
        status, text = self.case("attach_threaded")
        # The attached main thread, then the new one through its creation
        # event while the program runs.
        self.assertEqual(len(re.findall(r"^\[New Thread", text, re.M)), 2, text)
        self.assertNotIn("Cannot enable", text)
        self.assertNotIn("Error", text)
        self.assertIn("Program exited normally.", text)

    def test_exec_caught_and_the_new_image_debugged(self):
        for name, target in (("exec", "/bin/exec_target"), ("exec_static", "/bin/exec_target_s")):
            with self.subTest(name=name):
                status, text = self.case(name)
                self.assertNotIn("Cannot", text)
                self.assertNotIn("Error", text)
                self.assertRegex(text, rf"(?m)^Catchpoint 1 \(exec'd {target}\), ")
                self.assertEqual(len(re.findall(r"(?m)^Breakpoint 2, image_worker \(n=5\)", text)),
                                 2, text)
                rows = THREAD_LINE.findall(text)
                self.assertEqual([mark for mark, _, _, _ in rows], ["*", " "], text)
                self.assertEqual(text.count("Program exited with code 05."), 2, text)

    def test_leaving_kiv_after_an_exec_ends_the_new_image(self):
        for name in ("exec_quit", "exec_quit_static"):
            with self.subTest(name=name):
                status, text = self.case(name)
                self.assertRegex(text, r"(?m)^Breakpoint 2, image_worker \(n=5\)")
                self.assertNotIn("Cannot", text)
        status, text = self.case("exec_left")
        self.assertNotIn("image done", text)
        self.assertEqual(text.strip().split("\n")[-1], "0", text)

    def test_follow_fork_child_lists_the_child(self):
        for name in ("fork_child", "fork_child_static"):
            with self.subTest(name=name):
                status, text = self.case(name)
                m = re.search(r"(?m)^Attaching after fork to child process (\d+)\.$", text)
                self.assertIsNotNone(m, text)
                self.assertNotIn("Couldn't get registers", text)
                rows = re.findall(r"(?m)^[* ] \d+ .*$", text)
                self.assertEqual(len(rows), 1, text)
                self.assertRegex(rows[0], rf"^\* 1 +process {m.group(1)} +in_child \(n=7\) at ")
                self.assertIn("Program exited with code 07.", text)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for opt in ("--kernel-dir", "--busybox", "--kiv", "--fixture", "--static", "--static-thread",
                "--blocked", "--exec-prog", "--exec-target", "--exec-prog-static",
                "--exec-target-static", "--fork-prog", "--fork-prog-static", "--work"):
        parser.add_argument(opt, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_threads")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
