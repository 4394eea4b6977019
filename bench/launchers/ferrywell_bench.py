#!/usr/bin/env python3
"""Times 1000 runs of ferrywell with a trivial method program against 1000
runs of that method program directly, inside the launchers' private test
root (the configuration file ferrywell needs exists only there).  Both
loops are one shell loop in the root, so the shell's own fork and exec cost
the same on either side and the difference is ferrywell's.  Each loop runs
in three rounds, interleaved, and the best round counts, so a passing load
on the machine skews no row alone.

usage: ferrywell_bench.py BINDIR RECORDER [EMULATOR]"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "launchers"))
import qhrig  # noqa: E402

RUNS = 1000
ROUNDS = 3
METHOD = "/bin/true"


def time_loop(rig, command, env):
    script = (f"i=0; while [ $i -lt {RUNS} ]; do {command} || exit 1; "
              f"i=$((i+1)); done")
    def enter_root():
        os.chroot(rig.root)
        os.chdir("/home/u")

    start = time.perf_counter()
    subprocess.run(["/bin/sh", "-c", script], env=env, check=True,
                   preexec_fn=enter_root)
    return time.perf_counter() - start


def main():
    bindir, recorder = sys.argv[1], sys.argv[2]
    emulator = sys.argv[3] if len(sys.argv) > 3 else ""
    rig = qhrig.Rig(bindir, recorder, emulator)
    with rig:
        rig.write("/targets/links/quillhaven.config", "X=1\n")
        rig.write("/home/u/hello", "")
        rig.mkdir("/var/log")
        runner = f"{emulator} {rig.launcher('ferrywell')}".strip()
        env = {"PATH": "/usr/bin:/bin", "QHVN_CPUTRANSPARENCY_METHOD": METHOD}
        loops = [
            ("method directly", f"{METHOD} /home/u/hello a", env),
            ("ferrywell, no log", f"{runner} /home/u/hello hello a", env),
            ("ferrywell, with log", f"{runner} /home/u/hello hello a",
             dict(env, QHVN_CPUTRANSPARENCY_LOG="/var/log/fw.log")),
        ]
        best = [float("inf")] * len(loops)
        for _ in range(ROUNDS):
            for i, (_, command, loop_env) in enumerate(loops):
                best[i] = min(best[i], time_loop(rig, command, loop_env))
        rows = [(name, secs) for (name, _, _), secs in zip(loops, best)]
    base = rows[0][1]
    where = "under " + emulator if emulator else "native"
    print(f"{RUNS} runs each, best of {ROUNDS} rounds ({where})")
    for name, secs in rows:
        print(f"  {name:22s} {secs:7.3f} s  {secs / RUNS * 1e6:8.1f} us/run"
              f"  {secs / base:5.2f}x")


if __name__ == "__main__":
    main()
