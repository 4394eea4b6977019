#!/usr/bin/env python3
"""The i386 kiv running programs that exec and fork on this host's own
kernel.  A threaded program that execs another threaded one, both linked
dynamically (position-independent) or both statically: the exec is caught,
the thread layer starts again for the new image, a breakpoint in the new
image stops in its thread, the program runs to its end, and runs again in
the same session; kill, or quitting kiv, after the exec ends the new image.
With follow-fork-mode child, the followed child is the one thread listed
and runs to its end.  Skips where the kernel does not run i386 programs."""
import argparse
import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SKIP = 77
# The longest one session may take: the host may have every core busy.
HOST_WAIT = 300
PR_SET_CHILD_SUBREAPER = 36


def kernel_runs_i386(prog):
    try:
        return subprocess.run([prog], stdin=subprocess.DEVNULL,
                              timeout=HOST_WAIT).returncode == 5
    except OSError:
        return False


def adopted():
    """{pid: (name, state)} of the processes this test adopted: those whose
    parent (kiv) ended before them, this process being their subreaper.
    Zombies stay until reaped."""
    me = str(os.getpid())
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
        except OSError:
            continue
        fields = tail.split()
        if fields[1] == me:
            found[int(entry)] = (head.split("(", 1)[1], fields[0])
    return found


def reap(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


class Session:
    """One kiv batch session in a private directory; the processes it leaves
    behind are found once it ends and are always cleaned up."""

    def __init__(self, test, script, prog, *args):
        self.test = test
        self.dir = tempfile.mkdtemp(prefix="kiv-exec-fork-")
        path = os.path.join(self.dir, "session.kiv")
        with open(path, "w") as f:
            # Unwrapped, so that a line naming a long build path still matches.
            f.write("set width 0\n" + script)
        try:
            r = subprocess.run([ARGS.kiv, "-batch", "-nx", "-x", path, "--args", prog, *args],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=HOST_WAIT)
            self.out = r.stdout + r.stderr
        finally:
            os.unlink(path)
            os.rmdir(self.dir)
            found = adopted()
            test.addCleanup(reap, list(found))
        # Those that ran the programs (kiv's own probes of the kernel end
        # as zombies of kiv's name); the kernel keeps 15 bytes of a name.
        names = {os.path.basename(p)[:15] for p in (prog, *args)}
        self.left = {pid: v for pid, v in found.items() if v[0] in names}

    def assert_nothing_running(self):
        """Every process kiv left behind has ended (a fork's unfollowed
        parent does once its child has)."""
        end = time.monotonic() + HOST_WAIT
        while any(state != "Z" for _, state in adopted().values()):
            if time.monotonic() > end:
                self.test.fail(f"processes left running: {adopted()}\n{self.out}")
            time.sleep(0.01)


def thread_lines(out):
    return re.findall(r"(?m)^[* ] \d+ +(?:Thread|process|LWP) .*$", out)


class ExecSessions(unittest.TestCase):
    def pairs(self):
        return (("dynamic", ARGS.exec_prog, ARGS.exec_target),
                ("static", ARGS.exec_prog_static, ARGS.exec_target_static))

    def test_exec_caught_then_the_new_image_debugged_and_run_again(self):
        # The second "run" starts the exec'd program itself (its symbols
        # replaced the old ones); after "file" the old one execs again.
        for kind, prog, target in self.pairs():
            with self.subTest(kind=kind):
                # Breakpoint 2 would end disabled when the old program's
                # symbols are read again: the second exec gets its own.
                once = "break image_worker\ncontinue\ninfo threads\ncontinue\n"
                s = Session(self, "catch exec\nrun\n" + once +
                            "run\ninfo threads\ncontinue\n" +
                            f"delete 2\nfile {prog}\nrun\n" + once, prog, target)
                out = s.out
                self.assertNotIn("Cannot", out)
                self.assertNotIn("generic error", out)
                self.assertNotIn("Error", out)
                self.assertNotIn("SIGTRAP", out)
                name = re.escape(target)
                self.assertEqual(len(re.findall(rf"(?m)^Catchpoint 1 \(exec'd {name}\), ", out)),
                                 2, out)
                self.assertEqual(len(re.findall(
                    r"(?m)^Breakpoint [23], image_worker \(n=5\)\s+at .*exec_target\.c:\d+$", out)),
                    3, out)
                self.assertEqual(out.count("Program exited with code 05."), 3, out)
                # Each stop lists the new image's two threads, the worker
                # current, and none of the old image's.
                listed = thread_lines(out)
                self.assertEqual(len(listed), 6, out)
                for current, other in zip(listed[0::2], listed[1::2]):
                    self.assertRegex(current, r"^\* \d+ +Thread -?\d+ \(LWP \d+\) +image_worker ")
                    self.assertRegex(other, r"^  \d+ +Thread -?\d+ \(LWP \d+\) ")
                self.assertEqual(s.left, {}, out)

    def test_kill_or_quit_after_the_exec_ends_the_new_image(self):
        endings = {
            "kill at the catchpoint": ("", "kill\ninfo program\n"),
            "quit at the catchpoint": ("", ""),
            "kill at the breakpoint": ("break image_worker\ncontinue\n", "kill\ninfo program\n"),
            "quit at the breakpoint": ("break image_worker\ncontinue\n", ""),
        }
        for kind, prog, target in self.pairs():
            for ending, (more, last) in endings.items():
                with self.subTest(kind=kind, ending=ending):
                    s = Session(self, "catch exec\nrun\n" + more + last, prog, target)
                    self.assertRegex(s.out, r"(?m)^Catchpoint 1 \(exec'd ")
                    if more:
                        self.assertRegex(s.out, r"(?m)^Breakpoint 2, image_worker \(n=5\)")
                    if last:
                        self.assertIn("The program being debugged is not being run.", s.out)
                    self.assertNotIn("Cannot", s.out)
                    self.assertEqual(s.left, {}, s.out)


class ForkSessions(unittest.TestCase):
    def test_follow_fork_child_lists_the_child(self):
        for kind, prog in (("dynamic", ARGS.fork_prog), ("static", ARGS.fork_prog_static)):
            with self.subTest(kind=kind):
                s = Session(self, "set follow-fork-mode child\nbreak in_child\nrun\n"
                            "info threads\ncontinue\n", prog)
                out = s.out
                m = re.search(r"(?m)^Attaching after fork to child process (\d+)\.$", out)
                self.assertIsNotNone(m, out)
                child = m.group(1)
                self.assertRegex(out, r"(?m)^Breakpoint 1, in_child \(n=7\)\s+at .*fork_prog\.c:")
                self.assertNotIn("Couldn't get registers", out)
                listed = thread_lines(out)
                self.assertEqual(len(listed), 1, out)
                self.assertRegex(listed[0], rf"^\* 1 +(?:process|Thread -?\d+ \(LWP) {child}\b"
                                 r".* in_child \(n=7\) at ")
                self.assertIn("Program exited with code 07.", out)
                s.assert_nothing_running()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    for name in ("exec-prog", "exec-target", "exec-prog-static", "exec-target-static",
                 "fork-prog", "fork-prog-static"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    if not kernel_runs_i386(ARGS.exec_target):
        print("skipped: this kernel does not run i386 programs")
        sys.exit(SKIP)
    # What kiv leaves running when it ends comes to this process, where it
    # is seen and cleaned up.
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("skipped: cannot become the subreaper of kiv's processes")
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
