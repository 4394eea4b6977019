"""Timing of one benchmark run, and the ports of the servers a benchmark
starts, shared by the benchmark scripts."""

import os
import resource
import socket
import subprocess
import sys
import time


def timed_run(cmd):
    """Wall time and CPU time (user + system of the child) of one run of
    CMD, and its output; a failed run ends the benchmark with its error."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    if proc.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(cmd), proc.stderr.decode(errors="replace")))
    return elapsed, cpu, proc.stdout.decode(errors="replace")


def free_port():
    """A port on 127.0.0.1 that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on PORT (read from /proc/net/tcp)."""
    with open("/proc/net/tcp") as f:
        for line in list(f)[1:]:
            fields = line.split()
            if fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                return True
    return False


def max_rss_kib(cmd):
    """The largest resident size of one run of CMD, in KiB."""
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit("%s failed" % " ".join(cmd))
    return usage.ru_maxrss
