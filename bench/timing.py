"""Timing of one benchmark run, shared by the benchmark scripts."""

import resource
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
