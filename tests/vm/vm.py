"""Boots the test VM and talks to it through its serial console.

The VM is qemu-system-x86_64 in software emulation with the kernel that
fetch-kernel.sh unpacked and an initramfs from mkinitrd.py.  Its init
prints "@@VM-UP@@", runs /runner and powers off after "@@VM-DONE@@".
A VM object always ends its qemu, also when the test fails.
"""
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
# Every run writes its images and command files into a folder of its own.
from workdir import private as private_work  # noqa: E402,F401

# The longest one step of a guest may take: booting, starting a server,
# answering one request.  The guest is emulated, and on a host whose cores
# are all busy it runs many times slower than on a quiet one, so every wait
# for the guest is a wait for its event, with this much headroom.
GUEST_WAIT = 600


def host_env_like_guest():
    """The environment for a kiv run on the host whose output is compared
    with the guest's.  The guest has no terminal descriptions, so its kiv
    wraps lines at the width of a terminal without one; on the host the
    width follows TERM (and COLUMNS), so they are set to what gives the
    same width: a dumb terminal."""
    env = {k: v for k, v in os.environ.items() if k not in ("COLUMNS", "LINES")}
    env["TERM"] = "dumb"
    return env


def check_prerequisites(kernel_dir, busybox):
    """Ends the test with a clear message when the VM cannot be booted here."""
    missing = []
    if not os.path.exists(os.path.join(kernel_dir, "vmlinuz")):
        missing.append(f"the test kernel in {kernel_dir} (run ./setup.sh, which calls "
                       "tests/vm/fetch-kernel.sh)")
    if not shutil.which("qemu-system-x86_64"):
        missing.append("qemu-system-x86_64 (package qemu-system-x86)")
    if not busybox or not os.path.exists(busybox):
        missing.append("the static i386 busybox (package busybox-static:i386)")
    if missing:
        raise SystemExit("vm tests need: " + "; ".join(missing))


# Every guest has the thread-debugging library matching its C library, as
# a system that runs kiv has: the debugger opens it for dynamic programs.
GUEST_LIBS = ("libthread_db.so.1",)


def build_initrd(work, kernel_dir, busybox, runner, files=None, scripts=None, libs=GUEST_LIBS):
    """Writes WORK/initrd.gz: RUNNER (shell text) as /runner, FILES {dest: host path},
    SCRIPTS {name: kiv commands} as /cases/NAME.kiv, LIBS (names) in /lib.
    Returns the image's path."""
    os.makedirs(work, exist_ok=True)
    runner_path = os.path.join(work, "runner")
    with open(runner_path, "w") as f:
        f.write(runner)
    args = []
    for dest, src in (files or {}).items():
        args += ["--file", f"{dest}={src}"]
    for name, text in (scripts or {}).items():
        path = os.path.join(work, name + ".kiv")
        with open(path, "w") as f:
            f.write(text)
        args += ["--file", f"/cases/{name}.kiv={path}"]
    for lib in libs:
        args += ["--lib", lib]
    initrd = os.path.join(work, "initrd.gz")
    subprocess.run([sys.executable, os.path.join(HERE, "mkinitrd.py"), initrd,
                    "--kernel-dir", kernel_dir, "--busybox", busybox,
                    "--runner", runner_path] + args, check=True)
    return initrd


def free_ports(n):
    """N distinct ports free now: each socket stays bound until all are chosen."""
    socks = []
    try:
        for _ in range(n):
            s = socket.socket()
            socks.append(s)
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


# What qemu says when a forwarded host port is taken: between the choice of
# a free port and qemu's binding it, another test may take it.
FORWARD_REFUSED = "Could not set up host forwarding rule"
FORWARD_TRIES = 10


class VM:
    def __init__(self, kernel_dir, initrd, forwards=(), memory=512, extra_args=()):
        """FORWARDS: guest TCP ports reachable on the host; host_port(N) says where."""
        self.forwards = list(forwards)
        self.kernel_dir, self.initrd, self.memory = kernel_dir, initrd, memory
        self.extra_args = list(extra_args)
        self.ports_given = False
        self.tries = 1
        self._choose_ports()
        self.output = ""
        self.proc = None
        self.seen = {}

    def _choose_ports(self):
        self.ports = dict(zip(self.forwards, free_ports(len(self.forwards))))
        net = ["-nic", "none"]
        append = "console=ttyS0 quiet panic=-1 no_timer_check"
        if self.ports:
            append += " vm_net"
            fwd = ",".join(f"hostfwd=tcp:127.0.0.1:{h}-:{g}" for g, h in self.ports.items())
            # No option ROM: the guest boots its kernel directly, iPXE only costs time.
            net = ["-netdev", f"user,id=n0,{fwd}", "-device", "virtio-net-pci,netdev=n0,romfile="]
        self.argv = ["qemu-system-x86_64", "-m", str(self.memory), "-nographic", "-no-reboot",
                     "-kernel", os.path.join(self.kernel_dir, "vmlinuz"), "-initrd", self.initrd,
                     "-append", append, *net, *self.extra_args]

    def host_port(self, guest_port):
        self.ports_given = True
        return self.ports[guest_port]

    def _start_again(self):
        """Whether qemu, refused a forwarded port before any was handed out,
        was started again on other ports."""
        if (self.ports_given or self.tries >= FORWARD_TRIES or FORWARD_REFUSED not in self.output):
            return False
        self.stop()
        self.tries += 1
        self._choose_ports()
        self.output = ""
        self.seen = {}
        self.__enter__()
        return True

    def __enter__(self):
        self.proc = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
        if self.proc:
            rest = self.proc.stdout.read()
            if rest:
                self.output += rest.decode(errors="replace")
            self.proc.wait()
            self.proc.stdout.close()
            self.proc = None

    def wait_for(self, marker, timeout):
        """Reads the console until MARKER appears; the output so far is in self.output."""
        self.wait_for_match(re.escape(marker), timeout, what=repr(marker))
        return self.output

    def wait_for_next(self, marker, timeout=GUEST_WAIT):
        """Reads the console until MARKER appears once more than the earlier
        calls for the same marker saw: a server that prints it each time it
        listens again is met at each of its turns, never at an old one."""
        n = self.seen.get(marker, 0) + 1
        self._wait(lambda: self.output.count(marker) >= n, timeout,
                   f"{marker!r} (time {n})")
        self.seen[marker] = n
        return self.output

    def wait_for_match(self, pattern, timeout, what=None):
        """Reads the console until the regular expression PATTERN matches; returns the match."""
        return self._wait(lambda: re.search(pattern, self.output), timeout,
                          what or f"match of {pattern!r}")

    def _wait(self, found, timeout, what):
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while True:
            m = found()
            if m:
                return m
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"VM: no {what} within {timeout} s; console:\n{self.output[-4000:]}")
            r, _, _ = select.select([fd], [], [], left)
            if r:
                chunk = os.read(fd, 65536)
                if not chunk:
                    if self._start_again():
                        fd = self.proc.stdout.fileno()
                        deadline = time.monotonic() + timeout
                        continue
                    raise RuntimeError(f"VM: qemu ended before {what}; console:\n{self.output[-4000:]}")
                self.output += chunk.decode(errors="replace").replace("\r\n", "\n")

    def run_to_end(self, timeout=GUEST_WAIT):
        """Reads the console until the guest's runner is done.  TIMEOUT
        bounds each of its cases (from one "@@END" line to the next), not
        the whole run, which on a busy host may take many times longer."""
        while "@@VM-DONE@@" not in self.output:
            ends = self.output.count("@@END ")
            self._wait(lambda: "@@VM-DONE@@" in self.output or
                       self.output.count("@@END ") > ends, timeout, "'@@VM-DONE@@'")
        self.proc.wait(timeout=GUEST_WAIT)
        return self.output


# The start of a runner script: "run NAME CMD ARGS..." runs one case and
# frames its output and exit status for sections() below.
RUNNER_START = """#!/bin/sh
run() { name=$1; shift; echo "@@CASE $name@@"; "$@" 2>&1; echo "@@END $name $?@@"; }
"""


def await_output(path, last=("parent done", "^text ")):
    """Shell text that waits until the file PATH holds a line that the
    program writes last (one of the patterns LAST: by default the last
    lines of the VM's test programs), then prints the file: a program that
    a detach let go may still be running when kiv ends."""
    patterns = " ".join(f"-e '{p}'" for p in last)
    return f"await grep -q {patterns} {path}; cat {path}"


def sections(output):
    """The runner's results: {name: (status, text)} from blocks
    "@@CASE name@@" ... "@@END name STATUS@@"."""
    result = {}
    lines = output.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        if line.startswith("@@CASE ") and line.endswith("@@"):
            name = line[7:-2]
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(f"@@END {name} "):
                body.append(lines[i])
                i += 1
            status = lines[i].strip()[len(f"@@END {name} "):-2] if i < len(lines) else "missing"
            result[name] = (status, "\n".join(body))
        i += 1
    return result
