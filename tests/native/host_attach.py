#!/usr/bin/env python3
"""The i386 kiv on a host whose kernel runs i386 programs: attached to a
dynamically linked program blocked in read, it reads every library but the
kernel's system-call page (which it lists without an error), unwinds the
system-call entry to read and main, and keeps the thread events of a
program that starts a thread; run and an interrupt typed at the terminal
stop the program in the same call.  A breakpoint in the thread of a
statically linked program stops there and the program runs to its end.
"next" steps over the start of threads, and through lines while they end,
in a dynamically and a statically linked program.  Skips where the kernel
does not run i386 programs."""
import argparse
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
SKIP = 77
# The longest one step may take: the host may have every core busy.
HOST_WAIT = 300


def kernel_runs_i386(prog):
    try:
        return subprocess.run([prog], stdin=subprocess.DEVNULL,
                              timeout=HOST_WAIT).returncode == 0
    except OSError:
        return False


def proc_status(pid):
    """The fields of /proc/PID/status, {} once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    except OSError:
        return {}


def wait_until(what, check):
    """Waits until CHECK() is true, for HOST_WAIT seconds at most."""
    end = time.monotonic() + HOST_WAIT
    while not check():
        if time.monotonic() > end:
            raise AssertionError("still not " + what)
        time.sleep(0.01)


def blocked_in_read(pid, prog=None):
    """Whether process PID runs PROG (the fixture) and sleeps (in its read)."""
    try:
        exe = os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return False
    return (os.path.samefile(exe, prog or ARGS.fixture) and
            proc_status(pid).get("State", "")[:1] == "S")


class Blocked:
    """The fixture (or PROG, built from it) blocked in read on a pipe;
    write() releases it."""

    def __init__(self, *args, prog=None):
        self.proc = subprocess.Popen([prog or ARGS.fixture, *args], stdin=subprocess.PIPE)
        wait_until("blocked in read", lambda: blocked_in_read(self.proc.pid, prog))

    def release(self):
        self.proc.stdin.write(b"x")
        self.proc.stdin.flush()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()


def kiv_batch(script, prog=None, core=None, kiv=None):
    with tempfile.NamedTemporaryFile("w", suffix=".kiv", delete=False) as f:
        # Unwrapped, so that a line naming a long build path still matches.
        f.write("set width 0\n" + script)
    try:
        r = subprocess.run([kiv or ARGS.kiv, "-batch", "-nx", "-x", f.name, prog or ARGS.fixture] +
                           ([core] if core else []),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=HOST_WAIT)
        return r.stdout + r.stderr
    finally:
        os.unlink(f.name)


def core_loads(path):
    """(address, memory size, file size, flags) of each loadable segment of
    the 32-bit core file PATH."""
    with open(path, "rb") as f:
        data = f.read()
    phoff, = struct.unpack_from("<I", data, 28)
    phentsize, phnum = struct.unpack_from("<HH", data, 42)
    loads = []
    for i in range(phnum):
        kind, _, vaddr, _, filesz, memsz, flags, _ = struct.unpack_from(
            "<8I", data, phoff + i * phentsize)
        if kind == 1:
            loads.append((vaddr, memsz, filesz, flags))
    return loads


BACKTRACE = re.compile(r"^#0  0x[0-9a-f]+ in (?:\?\?|__kernel_vsyscall) \(\)\n"
                       r"#1  0x[0-9a-f]+ in (?:__libc_)?read \(\).*\n"
                       r"#2  0x[0-9a-f]+ in main \(.*\)\s+at .*blocked_read\.c:\d+\n(?!#3)", re.M)


class HostAttach(unittest.TestCase):
    def test_attach_to_a_program_blocked_in_read(self):
        p = Blocked()
        try:
            out = kiv_batch(f"attach {p.proc.pid}\nbt\ninfo sharedlibrary\ndetach\n")
        finally:
            p.close()
        self.assertRegex(out, BACKTRACE)
        self.assertNotIn("Error", out)
        self.assertNotIn("Cannot enable", out)
        self.assertNotIn("warning", out)
        self.assertRegex(out, r"\n\s+No\s+linux-gate\.so\.1\n")
        self.assertRegex(out, r"0x[0-9a-f]+\s+0x[0-9a-f]+\s+Yes\s+/\S*libc\.so\.6\n")
        self.assertRegex(out, r"0x[0-9a-f]+\s+0x[0-9a-f]+\s+Yes\s+/\S*ld-linux\.so\.2\n")

    def test_attach_detach_and_attach_to_another_process(self):
        # Two processes of one program, each with its own placement of the
        # program and its libraries: the second is read afresh, not through
        # the first's library list and dynamic linker.
        a, b = Blocked(), Blocked()
        try:
            attach = "attach %d\nbt\ninfo sharedlibrary\ndetach\n"
            out = kiv_batch(attach % a.proc.pid + attach % b.proc.pid)
        finally:
            a.close()
            b.close()
        self.assertEqual(len(BACKTRACE.findall(out)), 2, out)
        self.assertEqual(len(re.findall(r"0x[0-9a-f]+\s+0x[0-9a-f]+\s+Yes\s+/\S*libc\.so\.6\n",
                                        out)), 2, out)
        self.assertNotIn("Cannot access memory", out)
        self.assertNotIn("Error", out)

    def test_attached_thread_is_the_current_one(self):
        # The thread layer is looked for at the attach as at a run: the one
        # thread is listed, marked as the current one, in a dynamically and
        # a statically linked program.
        for prog in (ARGS.fixture, ARGS.blocked_static):
            with self.subTest(prog=os.path.basename(prog)):
                p = Blocked(prog=prog)
                try:
                    out = kiv_batch(f"attach {p.proc.pid}\ninfo threads\ndetach\n", prog)
                finally:
                    p.close()
                self.assertNotIn("Error", out)
                threads = re.findall(r"(?m)^[* ] \d+ +.*$", out)
                self.assertEqual(len(threads), 1, out)
                self.assertRegex(threads[0], r"^\* 1 +(?:Thread -?\d+ \(LWP %d\)|process %d) "
                                 % (p.proc.pid, p.proc.pid))

    def test_core_of_an_attached_program_lists_its_libraries(self):
        # The core of a position-independent program keeps what the library
        # list is found through (the program's dynamic section, protected
        # read-only once relocated): read back, it lists the libraries and
        # the backtrace names the library's read; the libraries' text stays
        # out of the file.
        p = Blocked("thread")
        with tempfile.TemporaryDirectory() as tmp:
            core = os.path.join(tmp, "core")
            try:
                made = kiv_batch(f"attach {p.proc.pid}\ngcore {core}\nkill\n")
            finally:
                p.close()
            self.assertIn("Saved corefile " + core, made)
            # Read back by this build's kiv and by the other build's (the
            # x86-64 one reads i386 cores too), where it was built.
            readers = [ARGS.kiv]
            if ARGS.other_kiv and os.access(ARGS.other_kiv, os.X_OK):
                readers.append(ARGS.other_kiv)
            else:
                print("the other build's kiv is not built: the core is read back by this one only")
            outs = [kiv_batch("info sharedlibrary\nbt\n", core=core, kiv=k) for k in readers]
            loads = core_loads(core)
        for kiv, out in zip(readers, outs):
            with self.subTest(kiv=kiv):
                self.assertNotIn("No shared libraries loaded", out)
                libc = re.search(r"(0x[0-9a-f]+)\s+0x[0-9a-f]+\s+Yes\s+/\S*libc\.so\.6\n", out)
                self.assertIsNotNone(libc, out)
                self.assertRegex(out, BACKTRACE)
                text = int(libc.group(1), 16)
                seg = [s for s in loads if s[0] <= text < s[0] + s[1]]
                self.assertEqual(len(seg), 1, loads)
                self.assertEqual(seg[0][2:], (0, 5), "the library's text is written into the core")

    def test_symbols_of_the_system_call_page_from_memory(self):
        # This kernel's page keeps its section headers past its one
        # segment, in the page's mapping: they are read from memory too.
        p = Blocked()
        try:
            with open(f"/proc/{p.proc.pid}/auxv", "rb") as f:
                auxv = f.read()
            pairs = struct.unpack("<%dI" % (len(auxv) // 4), auxv)
            ehdr = dict(zip(pairs[0::2], pairs[1::2])).get(33)  # AT_SYSINFO_EHDR
            self.assertIsNotNone(ehdr)
            out = kiv_batch(f"attach {p.proc.pid}\nbt 1\n"
                            f"add-symbol-file-from-memory {ehdr:#x}\nbt 1\ndetach\n")
        finally:
            p.close()
        self.assertNotIn("Error", out)
        self.assertRegex(out, r"#0  0x[0-9a-f]+ in \?\? \(\)\n")
        self.assertRegex(out, r"#0  0x[0-9a-f]+ in __kernel_vsyscall \(\)\n")

    def test_threaded_program_keeps_its_events(self):
        p = Blocked("thread")
        try:
            # The byte arrives while the program is stopped under kiv, so it
            # starts its thread once continued: the new thread must be
            # reported through its creation event.
            out = kiv_batch(f"attach {p.proc.pid}\nshell printf x > /proc/{p.proc.pid}/fd/0\n"
                            "continue\n")
        finally:
            p.close()
        self.assertIn("[Thread debugging using libthread_db enabled]", out)
        self.assertEqual(len(re.findall(r"^\[New Thread", out, re.M)), 2, out)
        self.assertNotIn("Cannot enable", out)
        self.assertIn("Program exited normally.", out)

    def test_breakpoint_in_the_thread_of_a_static_program(self):
        # The thread library is found at the program's first instruction,
        # before it has set itself up: the new thread is traced from its
        # creation, stops at the breakpoint and the program runs to its end.
        out = kiv_batch("break worker\nrun\nbt 1\ninfo threads\ncontinue\n",
                        ARGS.static_thread)
        self.assertNotIn("SIGTRAP", out)
        self.assertIn("[Thread debugging using libthread_db enabled]", out)
        self.assertEqual(len(re.findall(r"^\[New Thread -?\d+ \(LWP \d+\)\]$", out, re.M)), 2,
                         out)
        self.assertRegex(out, r"\[Switching to Thread -?\d+ \(LWP \d+\)\]\n\n"
                              r"Breakpoint 1, worker \(n=3\)\s+at .*static_thread\.c:\d+\n")
        self.assertRegex(out, r"(?m)^#0  worker \(n=3\) at ")
        self.assertRegex(out, r"(?m)^\* 2 +Thread -?\d+ \(LWP \d+\) +worker \(n=3\)")
        self.assertRegex(out, r"(?m)^  1 +Thread -?\d+ \(LWP \d+\) ")
        self.assertIn("Program exited with code 03.", out)

    def test_next_over_the_start_and_end_of_threads(self):
        # Each thread is started with "next" and ends while main is stepped
        # through its next line: its creation and death reports stay the
        # debugger's own and every "next" ends on the line after.
        src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "next_threads.c")
        with open(src) as f:
            lines = f.read().split("\n")
        first = next(n for n, text in enumerate(lines, 1) if "(void *)1L" in text)
        last = next(n for n, text in enumerate(lines, 1) if "return total;" in text)
        for prog in (ARGS.next_threads, ARGS.next_threads_static):
            with self.subTest(prog=os.path.basename(prog)):
                out = kiv_batch(f"break next_threads.c:{first}\nrun\n" +
                                "next\n" * (last - first) + "continue\n", prog)
                self.assertNotIn("SIGTRAP", out)
                self.assertNotIn("should not stop", out)
                self.assertNotIn("Error", out)
                shown = [int(m) for m in re.findall(r"(?m)^(\d+)\t", out)]
                self.assertEqual(shown, list(range(first, last + 1)), out)
                self.assertEqual(len(re.findall(r"^\[New Thread -?\d+ \(LWP \d+\)\]$", out,
                                                re.M)), 4, out)
                self.assertEqual(len(re.findall(r"^\[Thread -?\d+ \(LWP \d+\) exited\]$", out,
                                                re.M)), 3, out)
                # Only the first stop switches, to the main thread.
                self.assertEqual(out.count("[Switching to"), 1, out)
                self.assertIn("Program exited with code 06.", out)

    def test_hardware_watchpoint_on_a_counter_that_threads_change(self):
        # The main thread waits while three workers add to the counter:
        # every change is reported in a worker on the line after its
        # addition, never in another thread (the status of the debug
        # registers is each thread's own); a "next" that another thread's
        # breakpoint ended is not taken up again by "continue"; and the
        # trap of a thread still pending when the watchpoint is deleted is
        # not reported as a signal.  The threads race, so the session runs
        # a few times.
        src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "watch_threads.c")
        with open(src) as f:
            after = next(n for n, text in enumerate(f.read().split("\n"), 1)
                         if "after the addition" in text)
        script = ("break worker\nrun\ninfo threads\nthread apply all bt 2\nnext\nnext\n"
                  "watch counter\ncontinue\ncontinue\ndelete\ncontinue\n")
        for attempt in range(4):
            with self.subTest(attempt=attempt):
                out = kiv_batch(script, ARGS.watch_threads)
                self.assertNotIn("SIGTRAP", out)
                self.assertNotIn("should not stop", out)
                self.assertNotIn("Error", out)
                reports = re.findall(r"(?m)^Hardware watchpoint 2: counter\n\nOld value = (\d+)\n"
                                     r"New value = (\d+)\n(.*)\n", out)
                for old, new, where in reports:
                    self.assertLess(int(old), int(new), out)
                    self.assertRegex(where, r"^worker \(arg=0x[0-9a-f]+\) at .*watch_threads\.c:"
                                     + str(after) + "$", out)
                self.assertIn("Program exited with code 022.", out)

    def test_run_of_a_file_without_the_execute_bit(self):
        # The shell cannot run it and exits with 126 before the program's
        # first instruction: the exit is reported once, as the startup's.
        with tempfile.TemporaryDirectory() as tmp:
            prog = os.path.join(tmp, "noexec")
            with open(ARGS.fixture, "rb") as src, open(prog, "wb") as dst:
                dst.write(src.read())
            os.chmod(prog, 0o644)
            out = kiv_batch("run\n", prog)
        self.assertIn("During startup program exited with code 126.", out)
        self.assertEqual(len(re.findall(r"exited with code", out)), 1, out)

    def test_run_and_interrupt_in_the_read(self):
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(ARGS.kiv, [ARGS.kiv, "-nx", "-q", ARGS.fixture])
        out = b""

        def until(pattern, timeout=HOST_WAIT):
            nonlocal out
            end = time.time() + timeout
            while not re.search(pattern, out):
                left = end - time.time()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    break
                try:
                    out += os.read(fd, 4096)
                except OSError:
                    break
            return re.search(pattern, out)

        try:
            self.assertTrue(until(rb"\(kiv\) "), out)
            os.write(fd, b"run\n")
            # The interrupt is typed once the program waits in its read.
            wait_until("started and blocked in read", lambda: any(
                proc_status(c).get("PPid") == str(pid) and blocked_in_read(c)
                for c in map(int, filter(str.isdigit, os.listdir("/proc")))))
            os.write(fd, b"\x03")
            self.assertTrue(until(rb"SIGINT.*\n(.*\n)*?\(kiv\) "), out)
            os.write(fd, b"bt\n")
            self.assertTrue(until(rb"#2 .*main.*\n(.*\n)*?\(kiv\) "), out)
            os.write(fd, b"kill\ny\nquit\n")
            until(rb"$^", 3)
        finally:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
            os.waitpid(pid, 0)
            os.close(fd)
        text = out.decode(errors="replace").replace("\r\n", "\n")
        self.assertIn("Program received signal SIGINT, Interrupt.", text)
        self.assertRegex(text, BACKTRACE)
        self.assertNotIn("Error while", text)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--other-kiv", default="")
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--static-thread", required=True)
    parser.add_argument("--blocked-static", required=True)
    parser.add_argument("--next-threads", required=True)
    parser.add_argument("--next-threads-static", required=True)
    parser.add_argument("--watch-threads", required=True)
    ARGS, rest = parser.parse_known_args()
    if not kernel_runs_i386(ARGS.fixture):
        print("skipped: this kernel does not run i386 programs")
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
