"""Boots the test VM and talks to it through its serial console.

The VM is qemu-system-x86_64 in software emulation with the kernel that
fetch-kernel.sh unpacked and an initramfs from mkinitrd.py.  Its init
prints "@@VM-UP@@", runs /runner and powers off after "@@VM-DONE@@".
A VM object always ends its qemu, also when the test fails.
"""
import os
import select
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class VM:
    def __init__(self, kernel_dir, initrd, forwards=(), memory=512, extra_args=()):
        """FORWARDS: guest TCP ports reachable on the host; host_port(N) says where."""
        self.ports = {g: free_port() for g in forwards}
        net = ["-nic", "none"]
        if self.ports:
            fwd = ",".join(f"hostfwd=tcp:127.0.0.1:{h}-:{g}" for g, h in self.ports.items())
            # No option ROM: the guest boots its kernel directly, iPXE only costs time.
            net = ["-netdev", f"user,id=n0,{fwd}", "-device", "virtio-net-pci,netdev=n0,romfile="]
        self.argv = ["qemu-system-x86_64", "-m", str(memory), "-nographic", "-no-reboot",
                     "-kernel", os.path.join(kernel_dir, "vmlinuz"), "-initrd", initrd,
                     "-append", "console=ttyS0 quiet panic=-1", *net, *extra_args]
        self.output = ""
        self.proc = None

    def host_port(self, guest_port):
        return self.ports[guest_port]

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
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while marker not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"VM: no {marker!r} within {timeout} s; console:\n{self.output[-4000:]}")
            r, _, _ = select.select([fd], [], [], left)
            if r:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise RuntimeError(f"VM: qemu ended before {marker!r}; console:\n{self.output[-4000:]}")
                self.output += chunk.decode(errors="replace").replace("\r\n", "\n")
        return self.output

    def run_to_end(self, timeout):
        self.wait_for("@@VM-DONE@@", timeout)
        self.proc.wait(timeout=30)
        return self.output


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
