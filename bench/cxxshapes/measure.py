"""Measuring helpers of the C++ shapes and regression benchmarks.

Each measured run is started by a small helper process (see
timing.max_rss_kib for why the largest resident size must not be taken
from a child of the benchmark itself), pinned with taskset to the cores
given, and yields its CPU time (user + system), its largest resident size
and, when asked, its output.  Two commands compared are run in
interleaved pairs, the order within a pair alternating, so that a busy
machine weighs on both alike; a figure is the median of the pairs with
their range.  Instructions come from valgrind's callgrind, which counts
the same for the same run whatever the load, so those runs go in
parallel.
"""

import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import tempfile

_HELPER = """
import os, subprocess, sys
out = open(sys.argv[1], "wb") if sys.argv[1] != "-" else subprocess.DEVNULL
proc = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
_, status, usage = os.wait4(proc.pid, 0)
print(status, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)
"""

HEAP = re.compile(rb"0x[0-9a-f]{9,}")


class Runner:
    """Runs commands pinned to CORES (a taskset list, or "" for none)."""

    def __init__(self, cores=""):
        self.cores = cores
        self.last_cpu = 0.0  # the CPU seconds of the last run

    def pinned(self, cmd):
        return (["taskset", "-c", self.cores] if self.cores else []) + list(cmd)

    def run(self, cmd, keep_output=False):
        """(CPU seconds, largest resident KiB, output bytes or None) of one
        run of CMD; a failed run ends the benchmark."""
        fd, path = tempfile.mkstemp(prefix="bench-out-")
        os.close(fd)
        try:
            res = subprocess.run([sys.executable, "-c", _HELPER, path if keep_output else "-"]
                                 + self.pinned(cmd), stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True)
            fields = res.stdout.split()
            if res.returncode != 0 or len(fields) != 3 or int(fields[0]) != 0:
                with open(path, "rb") as f:
                    tail = f.read()[-2000:].decode(errors="replace")
                sys.exit("%s failed: %s%s" % (" ".join(cmd), res.stderr[-2000:], tail))
            self.last_cpu = float(fields[1])
            out = None
            if keep_output:
                with open(path, "rb") as f:
                    out = f.read()
            return float(fields[1]), int(fields[2]), out
        finally:
            os.unlink(path)

    def pairs(self, a, b, n):
        """N interleaved pairs of commands A and B: (A's runs, B's runs),
        each a list of (CPU, RSS)."""
        ra, rb = [], []
        for i in range(n):
            if i % 2 == 0:
                ra.append(self.run(a)[:2])
                rb.append(self.run(b)[:2])
            else:
                rb.append(self.run(b)[:2])
                ra.append(self.run(a)[:2])
        return ra, rb

    def rounds(self, cmds, n):
        """N rounds over CMDS, each round in a turned order: for each
        command its list of (CPU, RSS)."""
        res = [[] for _ in cmds]
        for i in range(n):
            order = list(range(len(cmds)))
            if i % 2:
                order.reverse()
            for j in order:
                res[j].append(self.run(cmds[j])[:2])
        return res


def spread(values):
    """(median, lowest, highest)."""
    return statistics.median(values), min(values), max(values)


def ratios(a, b):
    return [x / max(y, 1e-6) for x, y in zip(a, b)]


def fmt_spread(values, digits=2):
    m, lo, hi = spread(values)
    return "%.*f [%.*f-%.*f]" % (digits, m, digits, lo, digits, hi)


def callgrind(cmd, work, fail_ok=False):
    """Instructions of one run of CMD under callgrind (None for a failed
    run, with FAIL_OK)."""
    fd, out = tempfile.mkstemp(prefix="callgrind-", dir=work)
    os.close(fd)
    try:
        proc = subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=no",
                               "--callgrind-out-file=" + out] + list(cmd),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    finally:
        os.unlink(out)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or m is None:
        if fail_ok:
            print("callgrind of %s failed: %s" % (" ".join(cmd), proc.stderr[-500:]))
            return None
        sys.exit("callgrind of %s failed: %s" % (" ".join(cmd), proc.stderr[-2000:]))
    return int(m.group(1))


def callgrind_all(cmds, work, jobs, fail_ok=False):
    """Instructions of each of CMDS, JOBS runs at a time."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
        return list(pool.map(lambda c: callgrind(c, work, fail_ok), cmds))


def answer(runner, cmd):
    """CMD's output, heap addresses (beyond a 32-bit program's) masked."""
    return HEAP.sub(b"0xHEAP", runner.run(cmd, keep_output=True)[2])


def kiv_launcher(kiv, emulator):
    """The command prefix that runs KIV: the program itself where this
    host runs it (a 64-bit kernel runs i386 programs unless told not to),
    else under EMULATOR; and whether callgrind can count its instructions."""
    try:
        ok = subprocess.run([kiv, "--version"], stdin=subprocess.DEVNULL,
                            capture_output=True).returncode == 0
    except OSError:
        ok = False
    if ok:
        return [kiv], True
    if not emulator:
        sys.exit("%s does not run on this host and no emulator is given" % kiv)
    return [emulator, kiv], False


def write_script(work, tag, lines):
    path = os.path.join(work, tag + ".kiv")
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in lines))
    return path


def symbol_address(nm, prog, mangled):
    """The address of the defined symbol MANGLED, or of the one defined
    symbol whose name starts with it (a prefix leaves out the parameters)."""
    out = subprocess.run([nm, "--defined-only", prog], capture_output=True, text=True,
                         check=True).stdout
    found = []
    for row in out.splitlines():
        f = row.split()
        if len(f) == 3 and f[1] in "TtWw" and (f[2] == mangled or f[2].startswith(mangled)):
            if f[2] == mangled:
                return f[0]
            found.append(f)
    if len(found) != 1:
        sys.exit("%s: %d code symbols start with %s" % (prog, len(found), mangled))
    return found[0][0]
