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


# Runs its arguments and prints the child's largest resident size.  A
# child's figure counts the memory of the process it was forked from until
# it runs the program, so it is started from this small process and not
# from the benchmark, which may hold the large outputs of earlier runs.
_MEASURE = """
import os, subprocess, sys
proc = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(proc.pid, 0)
print(status, usage.ru_maxrss)
"""


def max_rss_kib(cmd):
    """The largest resident size of one run of CMD, in KiB."""
    out = subprocess.run([sys.executable, "-c", _MEASURE] + list(cmd), stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, check=True).stdout.split()
    if int(out[0]) != 0:
        sys.exit("%s failed" % " ".join(cmd))
    return int(out[1])
