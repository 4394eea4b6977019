#!/usr/bin/env python3
"""Runs each CTest test of a build twice at the same time.

Two test runs of one build tree (two shells, or two checkouts' runs that
share a temporary folder) start the same test with the same arguments:
a test that writes a file of a fixed name, under its --work folder or
elsewhere, makes one copy or both fail.  For every test whose name
matches one of the regular expressions, this starts two copies with the
test's own command, working directory and environment, both with one
shared TMPDIR, and waits for both.  A test script given a --work folder
(in the build tree) gets one new folder instead, the same for both
copies; since two copies need not collide on every run, that folder must
also be empty when both have ended: each copy writes only into a folder
of its own made there, and removes it.

    ctest-twice.py [-j JOBS] [-L LABEL] [--ctest CTEST] [--source OLD=NEW] BUILD REGEX...

-j runs that many tests (pairs of copies) side by side; -L takes only
the tests with that label.  --source runs the test scripts of another
copy of the sources (each argument that starts with OLD starts with NEW
instead): to run older scripts against the programs of this build.  A
copy that exits with the test's SKIP_RETURN_CODE counts as passed.  Exit
status 0 when every copy passed and the shared TMPDIR is left empty.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def tests_of(ctest, build, regexes, label):
    out = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    found = []
    for t in json.loads(out)["tests"]:
        if "command" not in t or not any(re.search(r, t["name"]) for r in regexes):
            continue
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        if props.get("DISABLED") or (label and label not in props.get("LABELS", [])):
            continue
        found.append((t["name"], t["command"], props))
    return found


def with_work(command, folder):
    """COMMAND with FOLDER for its --work folder, and whether it has one."""
    command = list(command)
    for i, word in enumerate(command[:-1]):
        if word == "--work":
            command[i + 1] = folder
            return command, True
    return command, False


def run_pair(name, command, props, shared, scratch, timeout):
    env = dict(os.environ, TMPDIR=shared)
    env.pop("KIV_KEEP_TEST_FILES", None)
    work = tempfile.mkdtemp(prefix="work-", dir=scratch)
    command, has_work = with_work(command, work)
    for kv in props.get("ENVIRONMENT", []):
        k, _, v = kv.partition("=")
        env[k] = v
    cwd = props.get("WORKING_DIRECTORY")
    procs = []
    start = time.monotonic()
    for copy in (1, 2):
        # Test names may hold any character: each log gets a name of its own.
        log = tempfile.TemporaryFile("w+", dir=scratch)
        procs.append((subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True), log))
    results = []
    for proc, log in procs:
        left = max(1, timeout - (time.monotonic() - start))
        try:
            rc = proc.wait(timeout=left)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, 9)
            proc.wait()
            rc = "timeout"
        log.seek(0)
        results.append((rc, log.read()))
        log.close()
    regular = props.get("PASS_REGULAR_EXPRESSION")
    verdicts = []
    for rc, text in results:
        if regular:
            ok = any(re.search(r, text) for r in regular)
        else:
            ok = rc == 0
        if props.get("WILL_FAIL"):
            ok = not ok
        if "SKIP_RETURN_CODE" in props and rc == int(props["SKIP_RETURN_CODE"]):
            ok = True
        if rc == "timeout":
            ok = False
        verdicts.append((ok, rc, text))
    left = sorted(os.listdir(work)) if has_work else []
    shutil.rmtree(work, ignore_errors=True)
    return name, time.monotonic() - start, verdicts, left


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-j", type=int, default=1)
    ap.add_argument("--source", action="append", default=[])
    ap.add_argument("--ctest", default="ctest")
    ap.add_argument("-L", dest="label")
    ap.add_argument("build")
    ap.add_argument("regex", nargs="+")
    args = ap.parse_args()
    tests = tests_of(args.ctest, args.build, args.regex, args.label)
    if not tests:
        print("ctest-twice: no test matches", " ".join(args.regex))
        return 2
    subst = [s.split("=", 1) for s in args.source]

    def edit(word):
        for old, new in subst:
            if word.startswith(old):
                return new + word[len(old):]
        return word

    shared = tempfile.mkdtemp(prefix="kiv-ctest-twice-")
    # Open to every user and sticky, as /tmp is: tests that run a program
    # as another user reach their files in it.
    os.chmod(shared, 0o1777)
    # The copies' logs and --work folders.
    scratch = tempfile.mkdtemp(prefix="kiv-ctest-twice-scratch-")
    failed = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.j) as pool:
            jobs = [pool.submit(run_pair, name, [edit(w) for w in command], props, shared, scratch,
                                float(props.get("TIMEOUT", 1500)))
                    for name, command, props in tests]
            for job in concurrent.futures.as_completed(jobs):
                name, seconds, verdicts, left = job.result()
                for copy, (ok, rc, text) in enumerate(verdicts, 1):
                    print("%-7s %s copy %d (%.0f s, status %s)" %
                          ("ok" if ok else "FAILED", name, copy, seconds, rc), flush=True)
                    if not ok:
                        failed += 1
                        print("    " + "\n    ".join(text.rstrip("\n").split("\n")[-15:]))
                # Whether or not the copies happened to collide this time,
                # what one left in the --work folder the other could have
                # written too.
                if left:
                    failed += 1
                    print("FAILED  %s left in its --work folder: %s%s" %
                          (name, " ".join(left[:8]), " ..." if len(left) > 8 else ""))
        left = os.listdir(shared)
        if left:
            print("left in the shared TMPDIR:", " ".join(sorted(left)))
            failed += 1
    finally:
        shutil.rmtree(shared, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d tests run twice at once, %d failures" % (len(tests), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
