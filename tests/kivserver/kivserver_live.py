#!/usr/bin/env python3
"""kivserver of this build serving i386 programs directly on the host, for
hosts whose kernel runs i386 programs (the test says so and is skipped
elsewhere): memory writes through a raw protocol client, and kiv's
sessions through `target remote` (break, finish, step; two threads at one
breakpoint; a breakpoint set before the threads start; calls into a
position-independent program; every thread listed after one took a
joined thread's place, the server and its program sharing one busy
processor; a detach that lets three threads go from one breakpoint; a
program the server attached to, its one thread current); and a server that
cannot open its connection, which leaves no program behind.
With the build's kiv able to run i386 programs natively here, the memory
session's transcript is also compared with the same session on the native
target, and the calls session runs there too."""
import argparse
import ctypes
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "vm"))
import served_cases as sc  # noqa: E402
from test_kivserver import Client, reg  # noqa: E402

ARGS = None
SKIP = 77
# The longest one step may take here (a server starting, kiv under the
# emulator answering): the host may have every core busy with other work.
HOST_WAIT = 300


def can_trace(program):
    """Whether PROGRAM (a static i386 program) runs here under ptrace: it
    stops at its first instruction for its tracer."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    pid = os.fork()
    if pid == 0:
        try:
            if libc.ptrace(0, 0, None, None) == 0:  # PTRACE_TRACEME
                os.execv(program, [program])
        finally:
            os._exit(127)
    _, st = os.waitpid(pid, 0)
    stopped = os.WIFSTOPPED(st) and os.WSTOPSIG(st) == 5
    if stopped:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    return stopped


def probe():
    """None when the host can run and trace i386 programs and this build's
    kivserver, else why not."""
    try:
        p = subprocess.run([ARGS.memory], capture_output=True, timeout=HOST_WAIT)
    except OSError as e:
        return "this kernel does not run i386 programs (%s)" % e
    if p.returncode != 72:
        return "a static i386 program does not run here (status %d)" % p.returncode
    if not can_trace(ARGS.memory):
        return "i386 programs cannot be traced here (ptrace refused)"
    try:
        p = subprocess.run([ARGS.kivserver], capture_output=True, text=True, timeout=HOST_WAIT)
    except OSError as e:
        return "kivserver does not run directly on this host (%s)" % e
    if "Usage:" not in p.stderr + p.stdout:
        return "kivserver does not run directly on this host: " + (p.stderr + p.stdout)[-300:]
    return None


def pinned(cpu):
    """A preexec function that pins the child to CPU (None: no pinning)."""
    if cpu is None:
        return None
    return lambda: os.sched_setaffinity(0, {cpu})


class Server:
    """A kivserver serving PROGRAM on a free port, its output collected;
    with CPU, it and its program run on that processor alone."""

    def __init__(self, program, *args, cpu=None):
        self.port = sc.free_port()
        self.listen(":%d" % self.port, program, *args, cpu=cpu)

    def listen(self, *argv, cpu=None):
        """Starts the server with ARGV and waits until it listens."""
        self.out = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([ARGS.kivserver, *argv],
                                     stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=subprocess.STDOUT, preexec_fn=pinned(cpu))
        deadline = time.monotonic() + HOST_WAIT
        while b"Listening on port" not in self.output():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("kivserver did not listen:\n" + self.output().decode())
            time.sleep(0.05)

    def output(self):
        self.out.seek(0)
        return self.out.read()

    def client(self):
        return Client(self.port)

    def program_pid(self):
        return int(re.search(rb"created; pid = (\d+)", self.output()).group(1))

    def finish(self, hopeless=None):
        """Waits for the server to end (killing it after HOST_WAIT, or once
        HOPELESS, called while it waits, says that it never will): its
        status and output."""
        deadline = time.monotonic() + HOST_WAIT
        while self.proc.poll() is None:
            if time.monotonic() > deadline or (hopeless is not None and hopeless()):
                self.proc.kill()
                break
            time.sleep(0.05)
        self.proc.wait()
        text = self.output().decode(errors="replace")
        self.out.close()
        return self.proc.returncode, text


class AttachedServer(Server):
    """PROGRAM run with a pipe for its input, blocked in its read of it,
    and a kivserver attached to it on a free port of 127.0.0.1.  The
    program reads the end of its input once `end` closes the pipe."""

    def __init__(self, program, args=()):
        rfd, self.input = os.pipe()
        self.threads = 3 if "threads" in args else None
        self.program = subprocess.Popen([program, *args], stdin=rfd, stdout=subprocess.DEVNULL)
        os.close(rfd)
        deadline = time.monotonic() + HOST_WAIT
        while not self.in_read():
            if self.program.poll() is not None or time.monotonic() > deadline:
                self.end()
                raise AssertionError("%s did not block in read" % program)
            time.sleep(0.01)
        self.port = sc.free_port()
        try:
            self.listen("127.0.0.1:%d" % self.port, "--attach", str(self.program.pid))
        except AssertionError:
            self.end()
            raise

    def in_read(self):
        """Whether every thread of the program waits in the read system
        call (3)."""
        try:
            tasks = os.listdir("/proc/%d/task" % self.program.pid)
            for task in tasks:
                with open("/proc/%d/task/%s/syscall" % (self.program.pid, task)) as f:
                    if f.read().split()[0] != "3":
                        return False
            return self.threads is None or len(tasks) == self.threads
        except (OSError, IndexError):
            return False

    def untraced_in_read(self):
        """Waits until the program, let go, waits in its read again with no
        tracer; False if it never does (or has ended)."""
        deadline = time.monotonic() + HOST_WAIT
        while self.program.poll() is None and time.monotonic() < deadline:
            with open("/proc/%d/status" % self.program.pid) as f:
                status = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
            if status["State"].split()[0] == "S" and status["TracerPid"].strip() == "0" and \
                    self.in_read():
                return True
            time.sleep(0.01)
        return False

    def close(self):
        """Ends the server if it is still there, then the program."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self.out.closed:
            self.out.close()
        self.end()

    def end(self):
        """Closes the program's input: its exit status (it is killed
        when it does not end by itself)."""
        if self.input is not None:
            os.close(self.input)
            self.input = None
        try:
            return self.program.wait(timeout=HOST_WAIT)
        except subprocess.TimeoutExpired:
            self.program.kill()
            return self.program.wait()


# A session with a server attached to a program blocked in read: its
# thread is listed as the current one, and its stack reaches main.
KIV_ATTACHED = """info threads
bt
detach
"""


def run_kiv(script, program, work, name, more=(), kiv=None):
    """kiv (this build's, under the emulator, unless KIV is given) in batch
    mode on PROGRAM with SCRIPT and then each script of MORE, each its own
    command file: an error ends only the file it is in."""
    files = []
    for k, text in enumerate([script, *more]):
        path = os.path.join(work, "%s%s.kiv" % (name, k or ""))
        with open(path, "w") as f:
            f.write(text)
        files += ["-x", path]
    argv = (shlex.split(ARGS.emulator) + [ARGS.kiv] if kiv is None else [kiv]) + \
        ["-batch", "-nx"] + files + [program]
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=3 * HOST_WAIT)
    except subprocess.TimeoutExpired as e:
        return -1, (e.stdout or b"").decode(errors="replace"), "kiv timed out\n"
    return p.returncode, p.stdout, p.stderr


def wait_until_running(pid):
    """Waits until process PID is running, not stopped for its tracer."""
    deadline = time.monotonic() + HOST_WAIT
    while True:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state == "R":
            return
        if time.monotonic() > deadline:
            raise AssertionError("process %d still in state %s" % (pid, state))
        time.sleep(0.01)


def process_of(pid, marker):
    """Whether process PID is there (a zombie too) with MARKER among its
    arguments."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return marker.encode() in f.read().split(b"\0")
    except OSError:
        return False


def stopped_untraced(pid):
    """Whether every thread of process PID is stopped with no tracer: a
    program left so never goes on by itself."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
        for task in tasks:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                status = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
            if not status["State"].strip().startswith("T") or status["TracerPid"].strip() != "0":
                return False
    except (OSError, KeyError):
        return False
    return bool(tasks)


def kill_program(pid, marker):
    """Ends process PID if it is still the program run with MARKER."""
    if process_of(pid, marker):
        try:
            os.kill(pid, 9)
        except OSError:
            pass


class KivserverOnHost(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="kivserver_live_")
        self.addCleanup(self.work.cleanup)

    def busy_core(self, loops=2):
        """A processor of this test's own with LOOPS busy loops pinned to
        it, ended when the test ends."""
        cpu = sorted(os.sched_getaffinity(0))[-1]
        for _ in range(loops):
            p = subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                 stdin=subprocess.DEVNULL, preexec_fn=pinned(cpu))
            self.addCleanup(p.wait)
            self.addCleanup(p.kill)
        return cpu

    def serve_kiv(self, program, script, name, more=(), args=(), cpu=None, hopeless=None):
        """A session of kiv with a server of PROGRAM (and ARGS); HOPELESS
        (given the program's process id) tells once the server need not
        be waited for."""
        server = Server(program, *args, cpu=cpu)
        # A program the server failed to let go of is ended with the test.
        pid = server.program_pid()
        self.addCleanup(kill_program, pid, program)
        rc, out, err = run_kiv("target remote 127.0.0.1:%d\n" % server.port + script, program,
                               self.work.name, name, more)
        if rc != 0:
            try:
                c = Client(server.port)
                c.sock.settimeout(HOST_WAIT)
                c.ask("k")
            except (OSError, EOFError, AssertionError):
                pass
        status, text = server.finish(None if hopeless is None else lambda: hopeless(pid))
        return rc, out, err, status, text

    def test_memory_writes_change_only_the_bytes_asked_for(self):
        server = Server(ARGS.memory)
        r = sc.memory_session(server.client(), ARGS.memory, ARGS.memory)
        server.finish()
        sc.check_memory(self, r)

    def test_vcont_for_every_any_and_a_missing_thread(self):
        # -1 is every thread and 0 any thread; an action for a thread the
        # program does not have is an error reply and resumes nothing.
        server = Server(ARGS.memory)
        c = server.client()
        try:
            self.assertTrue(c.ask("?").startswith("T05"))
            eip = reg(c.ask("g"), 8)
            self.assertRegex(c.ask("vCont;c:1"), r"^E[0-9a-f]{2}$")
            self.assertRegex(c.ask("vCont;s:1;c"), r"^E[0-9a-f]{2}$")
            self.assertEqual(reg(c.ask("g"), 8), eip)
            self.assertTrue(c.ask("vCont;s:-1").startswith("T05"))
            self.assertNotEqual(reg(c.ask("g"), 8), eip)
            self.assertEqual(c.ask("vCont;c:0"), "W48")
        finally:
            c.close()
            status, text = server.finish()
        self.assertEqual(status, 0, text)
        self.assertIn("Child exited with status 72", text)

    def test_break_finish_step_session(self):
        rc, out, err, status, text = self.serve_kiv(ARGS.memory, sc.KIV_MEMORY, "memory")
        self.assertEqual(rc, 0, out + err + text)
        sc.check_kiv_lines(self, out, sc.KIV_MEMORY_EXPECT)
        self.assertIn("Child exited with status 102", text)
        if ARGS.native_kiv:
            p = subprocess.run([ARGS.native_kiv, "-batch", "-nx", "-ex", "run", "-ex", "kill",
                                ARGS.memory], capture_output=True, text=True, timeout=3 * HOST_WAIT)
            if "Don't know how to run" in p.stdout + p.stderr:
                return
            path = os.path.join(self.work.name, "native.kiv")
            with open(path, "w") as f:
                f.write(sc.KIV_MEMORY.replace("continue\n", "run\n", 1))
            p = subprocess.run([ARGS.native_kiv, "-batch", "-nx", "-x", path, ARGS.memory],
                               capture_output=True, text=True, timeout=3 * HOST_WAIT)
            self.assertEqual(sc.kiv_lines(out), sc.kiv_lines(p.stdout), p.stdout + p.stderr)

    def test_interrupt_stops_the_program_whenever_it_comes(self):
        """The interrupt byte in the same write as the resuming packet (the
        server reads both at once, before it waits for the program), and
        sent once the program is seen running (it comes during the wait)."""
        for when in ("with-the-packet", "while-running"):
            with self.subTest(when=when):
                server = Server(ARGS.loop)
                c = server.client()
                c.sock.settimeout(HOST_WAIT)
                self.assertTrue(c.ask("?").startswith("T05"))
                if when == "with-the-packet":
                    reply = c.ask("c", then=b"\x03")
                else:
                    pid = int(re.search(rb"created; pid = (\d+)", server.output()).group(1))
                    c.sock.sendall(b"$c#63")
                    self.assertEqual(c._byte(), b"+")
                    wait_until_running(pid)
                    c.sock.sendall(b"\x03")
                    reply = c.reply("c")
                self.assertTrue(reply.startswith("T02"), reply)
                c.sock.sendall(b"$k#6b")
                c.close()
                status, text = server.finish()
                self.assertIn("Killing inferior", text)
    def test_resuming_from_a_breakpoint_and_a_signal(self):
        # Served (the server's watchpoints), then by the native target of
        # a kiv that runs i386 programs here (the debug registers).
        rc, out, err, status, text = self.serve_kiv(ARGS.resume, sc.KIV_RESUME, "resume")
        self.assertEqual(rc, 0, out + err + text)
        sc.check_kiv_lines(self, out, sc.KIV_RESUME_EXPECT)
        if not ARGS.native_kiv or not os.path.exists(ARGS.native_kiv):
            return
        path = os.path.join(self.work.name, "native-resume.kiv")
        with open(path, "w") as f:
            f.write(sc.KIV_RESUME.replace("continue\n", "run\n", 1))
        p = subprocess.run([ARGS.native_kiv, "-batch", "-nx", "-x", path, ARGS.resume],
                           capture_output=True, text=True, timeout=3 * HOST_WAIT)
        if "Don't know how to run" in p.stdout + p.stderr:
            return
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        sc.check_kiv_lines(self, p.stdout, sc.KIV_RESUME_EXPECT)
        self.assertIn("Hardware watchpoint 2: local", p.stdout)

    def test_two_threads_pass_a_deleted_breakpoint(self):
        for run in range(3):
            with self.subTest(run=run):
                rc, out, err, status, text = self.serve_kiv(ARGS.both, sc.KIV_BOTH_AFTER,
                                                            "after%d" % run)
                self.assertEqual(rc, 0, out + err + text)
                sc.check_both_after(self, out)
                self.assertIn("Child exited with status 3", text)

    def test_breakpoint_set_before_the_threads_start(self):
        # Statically linked, and with the system's shared C library.
        for program in (ARGS.both, ARGS.both_shared):
            with self.subTest(program=os.path.basename(program)):
                rc, out, err, status, text = self.serve_kiv(program, sc.KIV_BOTH_BEFORE,
                                                            "before")
                self.assertEqual(rc, 0, out + err + text)
                sc.check_both_before(self, out)
                self.assertNotIn("Cannot", text)
                self.assertIn("Child exited with status 3", text)

    def test_every_thread_listed_after_one_took_a_joined_ones_place(self):
        """The thread-list fixture's sessions with the server and the
        program on one processor beside two busy loops, where the server
        often meets the creation of the thread that took a joined thread's
        descriptor before that thread's end."""
        cpu = self.busy_core()
        programs = (ARGS.lwps, ARGS.lwps_pie)
        for run in range(12):
            program = programs[run % 2]
            with self.subTest(run=run, program=os.path.basename(program)):
                rc, out, err, status, text = self.serve_kiv(
                    program, sc.KIV_LWPS_LIST, "list%d" % run, args=["list"], cpu=cpu)
                self.assertEqual(rc, 0, out + err + text)
                sc.check_lwps_list(self, out)
                self.assertNotIn("Cannot", text)
                self.assertEqual(status, 0, text)

    def test_detach_lets_every_thread_go(self):
        # Three threads released into one breakpoint at once: others than
        # the one reported have often stopped there too.
        for program in (ARGS.lwps, ARGS.lwps_pie):
            for run in range(2):
                with self.subTest(program=os.path.basename(program), run=run):
                    rc, out, err, status, text = self.serve_kiv(
                        program, sc.KIV_LWPS_DETACH, "detach%d" % run, args=["detach"],
                        hopeless=stopped_untraced)
                    self.assertEqual(rc, 0, out + err + text)
                    sc.check_lwps_detach(self, out, text)
                    self.assertEqual(status, 0, text)

    def test_an_attached_program_has_its_thread_current(self):
        # One thread, and three (the current one is the attached process's
        # own, whose stack reaches main); the library-event breakpoint is
        # found in the attached program's dynamic linker.
        for program, args in ((ARGS.attach, ()), (ARGS.attach_static, ()),
                              (ARGS.attach, ("threads",)), (ARGS.attach_static, ("threads",))):
            with self.subTest(program=os.path.basename(program), args=args):
                server = AttachedServer(program, args)
                self.addCleanup(server.close)
                rc, out, err = run_kiv("target remote 127.0.0.1:%d\n" % server.port +
                                       KIV_ATTACHED, program, self.work.name,
                                       os.path.basename(program))
                status, text = server.finish()
                self.assertEqual(rc, 0, out + err + text)
                self.assertIn("Attached; pid = %d" % server.program.pid, text)
                self.assertNotIn("Unable to find dynamic linker breakpoint", out + err)
                rows = sc.thread_rows(out)
                self.assertEqual(len(rows), 3 if args else 1, out + err)
                self.assertEqual([r[0] for r in rows].count("*"), 1, out)
                self.assertRegex(sc.joined(out), r"(?m)^#\d+ +0x[0-9a-f]+ in main \(.*\) at ")
                self.assertIn("Detaching from inferior", text)
                self.assertEqual(status, 0, text)
                self.assertTrue(server.untraced_in_read(), "the program did not go on")
                self.assertEqual(server.end(), 0)

    def server_without_connection(self, *args):
        """A kivserver given a device it cannot open, with ARGS: its exit
        status and output.  The output goes to a file, for a program left
        running would hold a pipe open."""
        with tempfile.TemporaryFile() as f:
            rc = subprocess.run([ARGS.kivserver, "notaport", *args], cwd=self.work.name,
                                stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT,
                                timeout=HOST_WAIT).returncode
            f.seek(0)
            text = f.read().decode(errors="replace")
        self.assertEqual(rc, 1, text)
        self.assertIn("Could not open remote device", text)
        self.assertIn("Exiting", text)
        return text

    def test_a_connection_it_cannot_open_ends_the_program(self):
        # The program, created before the connection is opened, would
        # write its marker and stay for minutes: no process of it remains.
        for program in (ARGS.lwps, ARGS.lwps_pie):
            with self.subTest(program=os.path.basename(program)):
                marker = os.path.join(self.work.name, "ran-" + os.path.basename(program))
                text = self.server_without_connection(program, "stay", marker)
                pid = int(re.search(r"created; pid = (\d+)", text).group(1))
                self.addCleanup(kill_program, pid, marker)
                self.assertFalse(process_of(pid, marker), "the program is still there")
                self.assertFalse(os.path.exists(marker), "the program ran")

    def test_a_connection_it_cannot_open_lets_an_attached_program_go_on(self):
        marker = os.path.join(self.work.name, "ran")
        prog = subprocess.Popen([ARGS.lwps, "stay", marker], stdin=subprocess.DEVNULL)
        self.addCleanup(prog.wait)
        self.addCleanup(prog.kill)
        deadline = time.monotonic() + HOST_WAIT
        while not os.path.exists(marker):
            self.assertLess(time.monotonic(), deadline, "the program did not start")
            time.sleep(0.01)
        text = self.server_without_connection("--attach", str(prog.pid))
        self.assertIn("Attached; pid = %d" % prog.pid, text)
        # Back in its sleep, untraced.
        while True:
            with open("/proc/%d/status" % prog.pid) as f:
                status = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
            if status["State"].split()[0] == "S" and status["TracerPid"].strip() == "0":
                break
            self.assertFalse(stopped_untraced(prog.pid), "the program was left stopped")
            self.assertLess(time.monotonic(), deadline, status["State"])
            time.sleep(0.01)
        self.assertIsNone(prog.poll())

    def test_calls_in_a_position_independent_program(self):
        # Served by this build's kivserver, and run by the kiv that runs
        # i386 programs natively.
        rc, out, err, status, text = self.serve_kiv(ARGS.pie, sc.KIV_PIE_CALLS, "pie",
                                                    [sc.KIV_PIE_AFTER])
        with self.subTest(target="kivserver"):
            sc.check_pie_calls(self, out, err)
            self.assertIn("Child exited with status 29", text)
        if not ARGS.native_kiv:
            return
        p = subprocess.run([ARGS.native_kiv, "-batch", "-nx", "-ex", "run", "-ex", "kill",
                            ARGS.memory], capture_output=True, text=True, timeout=3 * HOST_WAIT)
        if "Don't know how to run" in p.stdout + p.stderr:
            return
        rc, out, err = run_kiv(sc.KIV_PIE_CALLS.replace("continue\n", "run\n", 1), ARGS.pie,
                               self.work.name, "pie-native", [sc.KIV_PIE_AFTER],
                               kiv=ARGS.native_kiv)
        with self.subTest(target="native"):
            sc.check_pie_calls(self, out, err)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kivserver", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--native-kiv", default="",
                    help="a kiv that runs i386 programs natively, for the comparison")
    ap.add_argument("--memory", required=True)
    ap.add_argument("--both", required=True)
    ap.add_argument("--both-shared", required=True)
    ap.add_argument("--loop", required=True, help="a program that spins until released")
    ap.add_argument("--pie", required=True)
    ap.add_argument("--resume", required=True)
    ap.add_argument("--lwps", required=True)
    ap.add_argument("--lwps-pie", required=True)
    ap.add_argument("--attach", required=True, help="a program blocked in read")
    ap.add_argument("--attach-static", required=True)
    ap.add_argument("--emulator", default="")
    ARGS, rest = ap.parse_known_args()
    why = probe()
    if why:
        print("kivserver_live skipped: " + why)
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]] + rest)
