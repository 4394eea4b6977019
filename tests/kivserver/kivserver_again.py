#!/usr/bin/env python3
"""The same program debugged a second time in one kiv, through this build's
kivserver serving i386 programs directly on the host (skipped where the
kernel does not run them): a second `target remote` after each way the
first session can end (kill, detach, disconnect, the server killed), and
`run` again and again on an extended-remote connection.  Each runs on a
threaded program built as gcc builds by default (position-independent,
dynamic; the kernel places it and its dynamic linker anew in every
process) and on a static one."""
import argparse
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SKIP = 77
# The longest one step may take: a server starting, kiv under the emulator
# answering, on a host whose every core may be busy.
HOST_WAIT = 300


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def probe():
    """None when this host runs the i386 fixture and this build's
    kivserver, else why not."""
    try:
        p = subprocess.run([ARGS.static], capture_output=True, text=True, timeout=HOST_WAIT)
    except OSError as e:
        return "this kernel does not run i386 programs (%s)" % e
    if p.returncode != 7 or "counter 5" not in p.stdout:
        return "an i386 program does not run here (status %d)" % p.returncode
    try:
        p = subprocess.run([ARGS.kivserver], capture_output=True, text=True, timeout=HOST_WAIT)
    except OSError as e:
        return "kivserver does not run directly on this host (%s)" % e
    if "Usage:" not in p.stderr + p.stdout:
        return "kivserver does not run directly on this host"
    return None


class Server:
    """A kivserver serving PROGRAM on a free port of 127.0.0.1."""

    def __init__(self, program, work):
        self.port = free_port()
        self.out = tempfile.TemporaryFile(dir=work)
        self.proc = subprocess.Popen([ARGS.kivserver, "127.0.0.1:%d" % self.port, program],
                                     stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + HOST_WAIT
        while b"Listening on port" not in self.output():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("kivserver did not listen:\n" + self.output().decode())
            time.sleep(0.05)
        self.program_pid = int(re.search(rb"created; pid = (\d+)", self.output()).group(1))

    def output(self):
        self.out.seek(0)
        return self.out.read()

    def finish(self):
        """Waits for the server to end (kills it if it does not) and for its
        program to be gone; the server's output."""
        try:
            self.proc.wait(timeout=HOST_WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        try:
            os.kill(self.program_pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        text = self.output().decode(errors="replace")
        self.out.close()
        return text


def run_kiv(work, program, scripts):
    """kiv in batch mode on PROGRAM, each script its own command file (an
    error ends only the file it is in); its status, output and errors."""
    files = []
    for k, text in enumerate(scripts):
        path = os.path.join(work, "s%d.kiv" % k)
        with open(path, "w") as f:
            f.write(text)
        files += ["-x", path]
    argv = shlex.split(ARGS.emulator) + [ARGS.kiv, "-batch", "-nx"] + files + [program]
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=4 * HOST_WAIT,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired as e:
        return -1, (e.stdout or b"").decode(errors="replace"), "kiv timed out\n"
    return p.returncode, p.stdout, p.stderr


HIT = r"(?m)^Breakpoint 1, worker \(arg=0x[0-9a-f]+\) at \S*kivserver_again\.c:11$"
FAULTS = ("Cannot access memory", "Cannot insert breakpoint", "Cannot remove breakpoints",
          "SIGTRAP", "Remote communication error", "putpkt")

# The first session of a second connection, and each way it ends: a
# command, or the server killed under it (the next command finds the
# connection gone).
FIRST = "set width 0\ntarget remote 127.0.0.1:%d\nbreak worker\ncontinue\ninfo sharedlibrary\n"
ENDINGS = {
    "kill": ["kill\n"],
    "detach": ["detach\n"],
    "disconnect": ["disconnect\n"],
    "server-killed": ["shell kill -9 %(server)d\n", "continue\n"],
}
SECOND = """echo ==second==\\n
target remote 127.0.0.1:%d
continue
info sharedlibrary
bt
info threads
continue
"""


class SecondSessions(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kivserver_again_")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def programs(self):
        return (("pie", ARGS.pie), ("static", ARGS.static))

    def check_libraries(self, name, out):
        """A dynamic program's libraries are listed with their symbols."""
        if name == "pie":
            self.assertRegex(out, r"(?m)^0x[0-9a-f]+ +0x[0-9a-f]+ +Yes +\S*libc\.so\.6$", out)
            self.assertNotIn("No shared libraries loaded at this time.", out)

    def test_second_connection_after_each_ending(self):
        for name, program in self.programs():
            for ending, commands in ENDINGS.items():
                with self.subTest(program=name, ending=ending):
                    first, second = Server(program, self.work), Server(program, self.work)
                    ends = [c % {"server": first.proc.pid} for c in commands]
                    rc, out, err = run_kiv(self.work, program,
                                           [FIRST % first.port] + ends +
                                           [SECOND % second.port])
                    text1, text2 = first.finish(), second.finish()
                    report = out + err + text1 + text2
                    # Only the server killed under the first session makes
                    # an error, in the command that found it gone.
                    errors = 1 if ending == "server-killed" else 0
                    self.assertEqual(rc, errors, report)
                    before, _, after = out.partition("==second==")
                    self.assertRegex(before, HIT, report)
                    self.assertRegex(after, HIT, report)
                    self.check_libraries(name, before)
                    self.check_libraries(name, after)
                    # The worker is listed beside main, and the program runs
                    # on to its end.
                    self.assertGreaterEqual(len(re.findall(r"(?m)^[* ] +\d+ +Thread ", after)),
                                            2, report)
                    self.assertRegex(after, r"(?m)^#0 +worker \(arg=", report)
                    self.assertIn("Program exited with code 07.", after, report)
                    self.assertIn("counter 5", text2, report)
                    for fault in FAULTS:
                        self.assertNotIn(fault, out + err, report)
                    self.assertEqual(err.count("Error in sourced command file"), errors, report)

    def test_extended_remote_runs_the_program_again(self):
        scripts = [
            # The first process to its end, and two more runs: one to its
            # end, one killed at the breakpoint.
            """set width 0
target extended-remote 127.0.0.1:%d
break worker
continue
continue
run
info sharedlibrary
continue
run
kill
break main
""",
            # Between programs there are no registers.
            "info registers\n",
            # A run after the kill stops at both breakpoints.
            "run\ncontinue\ninfo sharedlibrary\ncontinue\ninfo registers\n",
            "echo ==end==\\n\n",
        ]
        for name, program in self.programs():
            with self.subTest(program=name):
                server = Server(program, self.work)
                rc, out, err = run_kiv(self.work, program,
                                       [scripts[0] % server.port] + scripts[1:])
                server.proc.send_signal(signal.SIGINT)
                text = server.finish()
                report = out + err + text
                # kiv's status tells that some command failed: the two
                # "info registers" between programs.
                self.assertEqual(rc, 1, report)
                self.assertIn("==end==", out, report)
                self.assertEqual(len(re.findall(HIT, out)), 4, report)
                self.assertEqual(len(re.findall(r"(?m)^Breakpoint 2, main \(\) at ", out)), 1,
                                 report)
                self.assertEqual(out.count("Program exited with code 07."), 3, report)
                # (The server starts the program once more after each end,
                # which may print too as the server goes.)
                self.assertGreaterEqual(text.count("counter 5"), 3, report)
                self.assertRegex(out, r"(?m)^Breakpoint 2 at 0x[0-9a-f]+: file ", report)
                self.check_libraries(name, out)
                for fault in FAULTS:
                    self.assertNotIn(fault, out + err, report)
                self.assertEqual(err.count("The program has no registers now."), 2, report)
                self.assertEqual(err.count("Error in sourced command file"), 2, report)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kivserver", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--pie", required=True)
    ap.add_argument("--static", required=True)
    ap.add_argument("--emulator", default="")
    ARGS, rest = ap.parse_known_args()
    why = probe()
    if why:
        print("kivserver_again skipped: " + why)
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]] + rest)
