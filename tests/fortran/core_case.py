#!/usr/bin/env python3
"""One session on a core file: kiv -batch runs a case's command file on a
fixture program and the core it left under qemu-i386, and the transcript,
masked as the live sessions mask theirs, is compared with the case's
golden.  Used by the Fortran, Pascal and Modula-2 tests.

    core_case.py --kiv KIV [--emulator E] --program PROG --core CORE
                 --case CASE.kiv --golden GOLDEN.out [--update]

Exit status: 0 on a match, 1 on a difference (a unified diff is shown),
2 when the session could not run.
"""

import argparse
import difflib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "live"))
import live_run  # noqa: E402  (the masks of the live sessions)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--program", required=True)
    ap.add_argument("--core", required=True)
    ap.add_argument("--case", required=True)
    ap.add_argument("--golden", required=True)
    ap.add_argument("--update", action="store_true")
    args = ap.parse_args()
    for path in (args.program, args.core, args.case):
        if not os.path.exists(path):
            print("core case: no %s" % path, file=sys.stderr)
            return 2
    fixture_dir = os.path.dirname(os.path.abspath(args.program))
    with tempfile.TemporaryDirectory(prefix="kiv-core-") as tmp:
        work = os.path.realpath(tmp)
        script = os.path.join(work, "case.kiv")
        with open(args.case) as src, open(script, "w") as dst:
            dst.write("set width 0\n")
            dst.write(src.read())
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "dumb",
               "LANG": "C"}
        emulator = [args.emulator] if args.emulator else []
        try:
            proc = subprocess.run(emulator + [os.path.abspath(args.kiv), "-batch", "-nx", "-x",
                                              script, os.path.abspath(args.program),
                                              os.path.abspath(args.core)],
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  errors="replace", cwd=work, env=env, timeout=180)
        except subprocess.TimeoutExpired:
            print("core case: kiv timed out", file=sys.stderr)
            return 2
        text = proc.stdout
        if proc.stderr:
            text += "--- stderr ---\n" + proc.stderr
        text += "--- exit status %s ---\n" % proc.returncode
        text = text.replace(script, "WORK/case.kiv")
        text = text.replace(os.path.realpath(args.core), "CORE").replace(args.core, "CORE")
        text = live_run.mask(text, fixture_dir, 0, work)
    if args.update:
        with open(args.golden, "w") as f:
            f.write(text)
        print("wrote", args.golden)
        return 0
    try:
        with open(args.golden) as f:
            expected = f.read()
    except OSError:
        print(text)
        print("core case: no golden %s" % args.golden, file=sys.stderr)
        return 2
    if text != expected:
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True),
                                                   text.splitlines(True),
                                                   os.path.basename(args.golden), "actual"))
        return 1
    print("core case %s: matches" % os.path.basename(args.case))
    return 0


if __name__ == "__main__":
    sys.exit(main())
