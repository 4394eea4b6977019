"""Times kiv's backtrace of a deep core and counts its memory reads.

Three batch runs of kiv on PROGRAM and CORE:
  load   the core is loaded and nothing else is done;
  bt     the core is loaded and "bt" prints every frame (output to a pipe
         that is only counted);
  trace  as bt, after "set debug target 1", so that every memory transfer
         the target stack makes is logged; the log lines are counted.
The backtrace time is the best bt run less the best load run.  The reads
per frame are the logged transfers divided by the frames printed.
"""

import argparse
import re
import subprocess
import sys
import time

TRANSFER = re.compile(r"^(target_xfer_memory \(|\S+:target_xfer_partial \()")


def run(cmd, commands):
    args = list(cmd)
    for c in commands:
        args += ["-ex", c]
    start = time.perf_counter()
    proc = subprocess.run(args, capture_output=True, text=True, timeout=1800)
    return time.perf_counter() - start, proc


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

    bt = min(bt_times) - min(load_times)
    print("frames printed:        %d" % frames)
    print("load only (best of %d): %.3f s" % (args.repeat, min(load_times)))
    print("load + bt (best of %d): %.3f s" % (args.repeat, min(bt_times)))
    print("bt alone:              %.3f s (%.1f us per frame)" % (bt, bt * 1e6 / frames))
    print("memory transfers:      %d (%.2f per frame)"
          % (transfers, transfers / max(traced_frames, 1)))


if __name__ == "__main__":
    main()
