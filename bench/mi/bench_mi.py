"""Times a front end's stop through MI against the console.

The program (mi-vars) recurses 20 deep; both sessions stop at the deepest
call and then step out of it, one line at a time, STOPS times.

  MI       per stop: -exec-next, -stack-list-frames, -stack-list-locals
           --simple-values, -var-update --all-values * (200 variable
           objects: 150 over main's locals, evaluated in main's frame 20
           levels up, and 50 over globals) and -data-list-changed-registers;
           the time from sending -exec-next to the last answer.
  console  per stop: next, bt, info locals, the 200 expressions printed
           (the 150 of main's frame after "frame 20", then "frame 0") and
           info registers; a batch run with STOPS stops less one with none,
           divided by STOPS.

Prints both times per stop and their ratio (the goal: MI at most 1.0).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "mi"))

from mi_session import MiSession, Stub  # noqa: E402

DEEPEST = "counter++;"


def deepest_line(program_source):
    with open(program_source) as f:
        for n, line in enumerate(f, 1):
            if DEEPEST in line:
                return n
    raise RuntimeError("no deepest line")


def expressions():
    main_frame = ["v + %d" % k if k % 3 == 0 else
                  "pt.x * %d" % k if k % 3 == 1 else "sq.corner[1].y - %d" % k for k in range(150)]
    globals_ = ["grid[%d] + %d" % (k % 3, k) if k % 2 else "counter - %d" % k for k in range(50)]
    return main_frame, globals_


def mi_run(args, line, stops, workdir):
    stub = Stub(args.qemu, args.program, workdir)
    s = MiSession(args.kiv, args.emulator, ["-q", args.program], "mi2", cwd=workdir,
                  timeout=600)
    try:
        s.ok("-target-select remote 127.0.0.1:%d" % stub.port)
        s.ok("-break-insert mi-vars.c:%d" % line)
        s.ok("-exec-continue")
        depth = int(s.ok("-stack-info-depth").get("depth"))
        main_frame, globals_ = expressions()
        s.ok("-stack-select-frame %d" % (depth - 1))
        for e in main_frame:
            s.ok('-var-create - * "%s"' % e)
        s.ok("-stack-select-frame 0")
        for e in globals_:
            s.ok('-var-create - * "%s"' % e)
        s.ok("-var-update *")
        s.ok("-data-list-changed-registers")
        times = []
        for _ in range(stops):
            start = time.perf_counter()
            s.ok("-exec-next")
            s.ok("-stack-list-frames")
            s.ok("-stack-list-locals --simple-values")
            s.ok("-var-update --all-values *")
            s.ok("-data-list-changed-registers")
            times.append(time.perf_counter() - start)
        s.exit()
        return depth, times
    finally:
        s.kill()
        stub.stop()


def console_run(args, line, stops, workdir):
    stub = Stub(args.qemu, args.program, workdir)
    try:
        main_frame, globals_ = expressions()
        script = os.path.join(workdir, "stops.kiv")
        with open(script, "w") as f:
            f.write("set width 0\nset height 0\ntarget remote 127.0.0.1:%d\n" % stub.port)
            f.write("break mi-vars.c:%d\ncontinue\n" % line)
            for _ in range(stops):
                f.write("next\nbt\ninfo locals\nframe 20\n")
                f.write("".join("print %s\n" % e for e in main_frame))
                f.write("frame 0\n")
                f.write("".join("print %s\n" % e for e in globals_))
                f.write("info registers\n")
            f.write("kill\n")
        cmd = ([args.emulator] if args.emulator else []) + [args.kiv, "-batch", "-nx", "-x",
                                                              script, args.program]
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=workdir,
                              timeout=1800)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            sys.stderr.write(proc.stdout.decode("utf-8", "replace")[-2000:])
            raise RuntimeError("the console run failed")
        return elapsed
    finally:
        stub.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kiv", required=True)
    p.add_argument("--program", required=True)
    p.add_argument("--qemu", default="qemu-i386")
    p.add_argument("--emulator", default="")
    p.add_argument("--stops", type=int, default=8)
    p.add_argument("--repeat", type=int, default=3)
    args = p.parse_args()
    args.kiv = os.path.abspath(args.kiv)
    args.program = os.path.abspath(args.program)
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                          "fixtures", "mi-vars.c")
    line = deepest_line(source)
    mi_best, console_best = None, None
    with tempfile.TemporaryDirectory(prefix="kiv-bench-mi-") as workdir:
        for _ in range(args.repeat):
            depth, times = mi_run(args, line, args.stops, workdir)
            per_stop = sum(times) / len(times)
            mi_best = per_stop if mi_best is None else min(mi_best, per_stop)
            full = console_run(args, line, args.stops, workdir)
            none = console_run(args, line, 0, workdir)
            per_stop = (full - none) / args.stops
            console_best = per_stop if console_best is None else min(console_best, per_stop)
    print("stack depth at the first stop: %d frames; %d stops, best of %d" %
          (depth, args.stops, args.repeat))
    print("MI stop:      %8.1f ms" % (mi_best * 1000))
    print("console stop: %8.1f ms" % (console_best * 1000))
    print("MI / console: %8.2f" % (mi_best / console_best))


if __name__ == "__main__":
    sys.exit(main())
