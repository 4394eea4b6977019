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
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import served_cases as sc  # noqa: E402

ARGS = None
SKIP = 77
# The longest one step may take: a server starting, kiv under the emulator
# answering, on a host whose every core may be busy.
HOST_WAIT = 300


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
        self.port = sc.free_port()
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

    def finish(self, wait=True):
        """Waits for the server to end (kills it if it does not, or at once
        unless WAIT) and makes sure its program is gone; the server's
        output."""
        try:
            self.proc.wait(timeout=HOST_WAIT if wait else 0)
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


class SecondSessions(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kivserver_again_")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def programs(self):
        return (("pie", ARGS.pie), ("static", ARGS.static))

    def test_second_connection_after_each_ending(self):
        for name, program in self.programs():
            for ending, commands in sc.AGAIN_ENDINGS.items():
                with self.subTest(program=name, ending=ending):
                    first, second = Server(program, self.work), Server(program, self.work)
                    ends = [c % {"server": first.proc.pid} for c in commands]
                    rc, out, err = run_kiv(self.work, program,
                                           [sc.AGAIN_FIRST % first.port] + ends +
                                           [sc.AGAIN_SECOND % second.port])
                    # After a disconnect the server waits for the next
                    # debugger; after a kill or a detach it ends (a detached
                    # program runs to its end).
                    ends = ending in ("kill", "detach")
                    text1, text2 = first.finish(wait=ends), second.finish()
                    report = out + err + text1 + text2
                    if ends:
                        self.assertEqual(first.proc.returncode, 0, report)
                    if ending == "detach":
                        self.assertIn("counter 5", text1, report)
                    sc.check_again_second(self, name == "pie", ending, rc, out, err, report)
                    self.assertIn("counter 5", text2, report)

    def test_extended_remote_runs_the_program_again(self):
        for name, program in self.programs():
            with self.subTest(program=name):
                server = Server(program, self.work)
                scripts = [sc.AGAIN_EXTENDED[0] % server.port] + sc.AGAIN_EXTENDED[1:]
                rc, out, err = run_kiv(self.work, program, scripts)
                server.proc.send_signal(signal.SIGINT)
                text = server.finish()
                report = out + err + text
                sc.check_again_extended(self, name == "pie", rc, out, err, report)
                # (The server starts the program once more after each end,
                # which may print too as the server goes.)
                self.assertGreaterEqual(text.count("counter 5"), 3, report)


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
