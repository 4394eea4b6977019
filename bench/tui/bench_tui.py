"""Times 1 000 stepi in kivtui with and without its windows.

One kivtui session in a tmux pane (80x24, TERM=screen) against PROGRAM
under qemu-i386's stub: a "while" loop of STEPS stepi runs three times,
with the windows off ("tui disable"), in the split layout, and in the
disassembly layout with the register window ("layout regs").  Each time
is taken from the command's Enter to the "bench-done" line it echoes at
its end.  The goal is that the windows add at most 30%.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "live"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "tui"))
import live_run  # noqa: E402
import tui_screens  # noqa: E402


def wait_closely(pane, pattern, timeout=600):
    """The time PATTERN first shows on the pane, looked for without the
    pause between looks that the screen tests take (it would round the
    times to a tenth of a second)."""
    deadline = time.perf_counter() + timeout
    while time.perf_counter() < deadline:
        if re.search(pattern, pane.screen(), re.M):
            return time.perf_counter()
        time.sleep(0.002)
    raise AssertionError("timed out waiting for %r" % pattern)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kivtui", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--steps", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3,
                        help="runs of each kind, taken in turn; the fastest of each counts")
    args = parser.parse_args()
    # The stub and kivtui run in a scratch directory.
    args.kivtui = os.path.abspath(args.kivtui)
    args.program = os.path.abspath(args.program)
    tui_screens.ARGS = argparse.Namespace(timeout=600)

    with tempfile.TemporaryDirectory(prefix="kiv-bench-tui-") as tmp:
        stub = live_run.Stub("qemu-i386", args.program, [], tmp)
        emulator = [args.emulator] if args.emulator else []
        env = {"TERM": "screen", "HOME": tmp, "LANG": "C",
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # One command file per run, each ending with its own marker, so
        # that a marker still on the screen from the run before is not
        # taken for the end.
        def script(key):
            path = os.path.join(tmp, "steps-%s.kiv" % key)
            with open(path, "w") as f:
                f.write("set $i = 0\nwhile $i < %d\n  stepi\n  set $i = $i + 1\nend\n"
                        "echo bench-done-%s\\n\n" % (args.steps, key))
            return path
        pane = tui_screens.Tmux(emulator + [args.kivtui, "-nx", "-q", args.program], tmp, 80, 24,
                                env)
        try:
            pane.wait_for(r"\(kiv\)")

            def run(text, marker=r"\(kiv\)\s*\Z"):
                pane.line(text)
                pane.wait_for(marker)
                pane.settle(0.2)

            run("target remote 127.0.0.1:%d" % stub.port)
            run("break main")
            run("continue")
            # Enough rounds of the loop for every run's instructions.
            run("set var rounds = %d" % (args.steps * args.rounds * 3))
            times = {}
            # The kinds in turn, so that a busy spell of the machine
            # slows each of them alike.
            for r in range(args.rounds):
                for name, key, setup in (("windows off", "off", "tui disable"),
                                         ("split", "split", "layout split"),
                                         ("registers", "regs", "layout regs")):
                    run(setup)
                    run("set height 0")
                    key = "%s-%d" % (key, r)
                    path = script(key)
                    start = time.perf_counter()
                    pane.line("source " + path)
                    end = wait_closely(pane, r"^bench-done-%s" % key)
                    times.setdefault(name, []).append(end - start)
                    pane.settle(0.2)
        finally:
            pane.close()
            stub.stop()
    base = min(times["windows off"])
    for name, runs in times.items():
        t = min(runs)
        print("%-12s %6.2f s  %+6.1f%%   (runs: %s)" %
              (name, t, 100.0 * (t - base) / base, " ".join("%.2f" % x for x in runs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
