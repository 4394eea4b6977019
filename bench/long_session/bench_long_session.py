"""kiv's resident size over long sessions.

Each cycle runs in its own session on the mi-state fixture, whose main
loop calls step_state() and reported() once a round (100 000 rounds).  The
session's commands come from a file, with kiv's resident size (VmRSS of
its process; under an emulator, the emulator's) read through the shell
after N cycles and again after 10 x N:

  varobj    through MI, no program running: -var-create vK @ EXPR,
            -var-list-children --all-values vK, -var-delete vK, EXPR in
            turn marks (an array of structures), st (a structure) and
            level (a scalar);
  stepi     one stepi, against qemu-i386's stub;
  break     break reported, continue, delete, against the stub;
  symbol    symbol-file of the same program again;
  ptype     ptype struct state, whatis st, info line step_state,
            ptype step_state, whatis step_state.

None of the cycles prints a value into the value history, which keeps
every value printed by design.  Prints, for each cycle, N, both sizes and
their difference, and whether it is within the goal: at most 1 MiB.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "mi"))

from mi_session import Stub  # noqa: E402

RSS = "shell grep VmRSS /proc/$PPID/status"
GOAL_KIB = 1024


def varobj_cycle(k):
    expr = ("marks", "st", "level")[k % 3]
    return ["-var-create v%d @ %s" % (k, expr), "-var-list-children --all-values v%d" % k,
            "-var-delete v%d" % k]


CYCLES = {
    # name: (N, live, MI, one cycle)
    "varobj": (2000, False, True, varobj_cycle),
    "stepi": (1000, True, False, lambda k: ["stepi"]),
    "break": (200, True, False, lambda k: ["break reported", "continue", "delete"]),
    "symbol": (20, False, False, lambda k: ["symbol-file %(program)s"]),
    "ptype": (1000, False, False,
              lambda k: ["ptype struct state", "whatis st", "info line step_state",
                         "ptype step_state", "whatis step_state"]),
}


def run_cycle(args, name, workdir, scale):
    n, live, mi, one = CYCLES[name]
    n = max(1, int(n * scale))
    stub = Stub(args.qemu, args.program, workdir) if live else None
    lines = []
    if live:
        lines += ["target remote 127.0.0.1:%d" % stub.port, "break main", "continue", "delete"]
    lines += [c for k in range(1, n + 1) for c in one(k)] + [RSS]
    lines += [c for k in range(n + 1, 10 * n + 1) for c in one(k)] + [RSS]
    lines = [l % {"program": args.program} for l in lines]
    emulator = args.emulator.split() if args.emulator else []
    if mi:
        cmd = emulator + [args.kiv, "--interpreter=mi2", "-nx", "-q", args.program]
        stdin = "\n".join(lines + ["-kiv-exit"]) + "\n"
    else:
        script = os.path.join(workdir, name + ".kiv")
        with open(script, "w") as f:
            f.write("set confirm off\nset height 0\nset width 0\n" + "\n".join(lines) + "\n")
        cmd = emulator + [args.kiv, "-batch", "-nx", "-q", "-x", script, args.program]
        stdin = ""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "TERM": "dumb",
           "LANG": "C"}
    try:
        run = subprocess.run(cmd, input=stdin, capture_output=True, text=True, cwd=workdir,
                             env=env, timeout=3600)
    finally:
        if stub is not None:
            stub.stop()
    sizes = [int(m) for m in re.findall(r"VmRSS:\s*(\d+) kB", run.stdout)]
    if len(sizes) != 2:
        sys.stderr.write(run.stdout[-3000:] + run.stderr[-3000:])
        raise RuntimeError("%s: the session did not report both sizes" % name)
    errors = [l for l in run.stdout.splitlines() if l.startswith("^error")]
    errors += [l for l in run.stderr.splitlines() if l.strip()]
    if errors:
        raise RuntimeError("%s: commands failed: %s" % (name, errors[:3]))
    return n, sizes[0], sizes[1]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kiv", required=True)
    p.add_argument("--program", required=True)
    p.add_argument("--qemu", default="qemu-i386")
    p.add_argument("--emulator", default="")
    p.add_argument("--scale", type=float, default=1.0, help="multiplies every N")
    p.add_argument("cycles", nargs="*", default=list(CYCLES))
    args = p.parse_args()
    args.program = os.path.abspath(args.program)
    args.kiv = os.path.abspath(args.kiv)
    ok = True
    print("%-8s %6s %12s %12s %9s" % ("cycle", "N", "RSS(N) KiB", "RSS(10N) KiB", "growth"))
    with tempfile.TemporaryDirectory(prefix="kiv-long-") as tmp:
        for name in args.cycles:
            n, first, last = run_cycle(args, name, os.path.realpath(tmp), args.scale)
            within = last - first <= GOAL_KIB
            ok = ok and within
            print("%-8s %6d %12d %12d %+8d %s" % (name, n, first, last, last - first,
                                                   "within" if within else "OVER the goal"))
            sys.stdout.flush()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
