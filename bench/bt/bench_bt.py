"""Times kiv's backtrace of a deep core and counts its memory reads.

Three batch runs of kiv on PROGRAM and CORE:
  load   the core is loaded and nothing else is done;
  bt     the core is loaded and "bt" prints every frame (output to a pipe
         that is only counted);
  trace  as bt, after "set debug target 1", so that every memory transfer
         the target stack makes is logged; the log lines are counted (once
         more with "set trust-readonly-sections on").
The backtrace time is the best bt run less the best load run.  The reads
per frame are the logged transfers divided by the frames printed.  Where
strace is installed, the system calls of the bt run less those of the load
run, divided by the frames printed, are the system calls per frame.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TRANSFER = re.compile(r"^(target_xfer_memory \(|\S+:target_xfer_partial \()")


def run(cmd, commands):
    """Runs kiv (CMD, whose last word is the program) with COMMANDS as
    its command file; returns the wall time and the finished process."""
    with tempfile.NamedTemporaryFile("w", suffix=".kiv", delete=False) as f:
        f.write("".join(c + "\n" for c in commands))
        path = f.name
    try:
        args = cmd[:-1] + ["-x", path, cmd[-1]]
        start = time.perf_counter()
        proc = subprocess.run(args, capture_output=True, text=True, timeout=1800)
        return time.perf_counter() - start, proc
    finally:
        os.unlink(path)


def syscalls(cmd, commands):
    """The number of system calls of kiv running COMMANDS, counted by
    strace -c (None without strace)."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        _, proc = run(["strace", "-f", "-c", "-o", out.name] + cmd, commands)
        if proc.returncode != 0:
            return None
        for line in out.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--core", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    base = ([args.emulator] if args.emulator else []) + [args.kiv, "-batch", "-nx"]
    core = "core-file " + args.core
    load_cmd = base + [args.program]

    load_times, bt_times = [], []
    frames = 0
    for _ in range(args.repeat):
        t, _ = run(load_cmd, [core])
        load_times.append(t)
        t, proc = run(load_cmd, [core, "bt"])
        bt_times.append(t)
        if proc.returncode != 0:
            sys.exit("bench_bt: kiv failed:\n" + proc.stderr[-2000:])
        frames = sum(1 for line in proc.stdout.splitlines()
                     if line.startswith("#"))
    if frames == 0:
        sys.exit("bench_bt: the backtrace printed no frame:\n" + proc.stdout[-2000:]
                 + proc.stderr[-2000:])

    _, proc = run(load_cmd, ["set debug target 1", core, "bt"])
    transfers = sum(1 for line in proc.stderr.splitlines() if TRANSFER.match(line))
    traced_frames = sum(1 for line in proc.stdout.splitlines() if line.startswith("#"))

    # The same with reads of read-only sections (the code the prologue
    # analysis reads) served from the program file.
    _, proc = run(load_cmd, ["set trust-readonly-sections on", "set debug target 1", core, "bt"])
    trusted = sum(1 for line in proc.stderr.splitlines() if TRANSFER.match(line))

    load_calls = syscalls(load_cmd, [core])
    bt_calls = syscalls(load_cmd, [core, "bt"])

    bt = min(bt_times) - min(load_times)
    print("frames printed:        %d" % frames)
    print("load only (best of %d): %.3f s" % (args.repeat, min(load_times)))
    print("load + bt (best of %d): %.3f s" % (args.repeat, min(bt_times)))
    print("bt alone:              %.3f s (%.1f us per frame)" % (bt, bt * 1e6 / frames))
    print("memory transfers:      %d (%.2f per frame)"
          % (transfers, transfers / max(traced_frames, 1)))
    print("  with trust-readonly-sections on: %d (%.2f per frame)"
          % (trusted, trusted / max(traced_frames, 1)))
    if load_calls is not None and bt_calls is not None:
        print("system calls of bt:    %d (%.2f per frame, strace -c)"
              % (bt_calls - load_calls, (bt_calls - load_calls) / frames))


if __name__ == "__main__":
    main()
