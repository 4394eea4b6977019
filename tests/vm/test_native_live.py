#!/usr/bin/env python3
"""The live sessions of tests/live repeated on the native child target.

Each case of tests/live/cases runs inside the VM against the same fixture
(static, dynamic and position-independent builds), started with "run"
instead of reached through "target remote", and its transcript is compared
with the case's golden after masking what differs between the two targets
by nature:

- the remote session connects first (the program waits at its entry point
  and the first "continue" starts it); natively the first "continue"
  becomes "run", and a "@TARGET@" line (a session that looks at the
  program before and after it runs) becomes a hidden "break main; run".
- "[New Thread N]" (the remote stub names the thread it stops) and
  "Starting program: ..." (the native start) are dropped, and so are the
  thread-debugging layer's lines: a dynamic program's C library holds the
  thread library, so natively every dynamic program has its threads
  followed through libthread_db.
- "info program" names the target: "Debugging a target over a serial
  line." against "Using the running image of child process N.".
- the kernel's system-call page ("linux-gate.so.1") is in a dynamic
  program's list of loaded objects, without a file; a program waiting in
  a system call waits there natively, and in the C library's or the
  dynamic linker's own code under qemu-i386.
- a breakpoint set before a position-independent program runs is
  announced again at the program's real address once it starts.
- the remote stub has no watchpoints, so the remote sessions' are made in
  software and the native ones in the debug registers.
- the program's own output goes to a file through the run command's
  redirection, so that it is not mixed into kiv's output.
- the two command files start the program in different numbers of
  lines, so the line an error names is masked.
"""
import argparse
import difflib
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LIVE = os.path.join(os.path.dirname(HERE), "live")
sys.path.insert(0, HERE)
sys.path.insert(0, LIVE)
import vm  # noqa: E402
import live_run  # noqa: E402

ARGS = None
# Where the fixtures lie in the guest; the masks turn it into FIXTURES.
GUEST_FIXTURES = "/kivfix"
HIDE, SHOW = "@@HIDE@@", "@@SHOW@@"

RUNNER_HEAD = """#!/bin/sh
# live NAME PROGRAM SHOW: one session; its stdout, stderr, exit status and
# (when SHOW is yes) the program's output, laid out as live_run.py does.
live() {
  echo "@@CASE $1@@"
  rm -f /tmp/prog.out
  cd /tmp
  /bin/kiv -batch -nx -x /cases/$1.kiv $2 > /tmp/kiv.out 2> /tmp/kiv.err < /dev/null
  rc=$?
  cd /
  cat /tmp/kiv.out
  if [ -s /tmp/kiv.err ]; then echo "--- stderr ---"; cat /tmp/kiv.err; fi
  echo "--- exit status $rc ---"
  if [ "$3" = yes ] && [ -s /tmp/prog.out ]; then echo "--- program output ---"; cat /tmp/prog.out; fi
  echo "@@END $1 0@@"
}
"""


def native_script(body):
    """The case's commands for the native target (see the module's text)."""
    lines = body.splitlines(True)
    out = ["set width 0\n"]
    started = False
    # Breakpoints the case sets before the program starts keep their
    # numbers: only the one at main, made after them, is deleted.
    set_before = 0
    for line in lines:
        if line == "@TARGET@\n":
            break
        if line.split(" ", 1)[0] in ("break", "tbreak"):
            set_before += 1
    for line in lines:
        if line == "@TARGET@\n":
            out += [f"echo {HIDE}\\n\n", "break main\n", "run > /tmp/prog.out\n",
                    f"delete {set_before + 1}\n" if set_before else "delete\n",
                    f"echo {SHOW}\\n\n"]
            started = True
        elif line.strip() == "continue" and not started:
            out.append("run > /tmp/prog.out\n")
            started = True
        else:
            out.append(line)
    if not started:
        raise RuntimeError("the case never starts its program")
    return "".join(out)


def native_mask(text):
    """What differs between the remote and the native target by nature,
    applied to goldens and native transcripts alike (after live_run.mask)."""
    text = re.sub(re.escape(HIDE) + r"\n.*?" + re.escape(SHOW) + r"\n", "", text, flags=re.S)
    # The kernel's system-call page is in a native program's list of
    # loaded objects under a name that has no file.
    text = text.replace("Error while mapping shared library sections:\n"
                        "linux-gate.so.1: No such file or directory.\n", "")
    text = text.replace("--- stderr ---\n--- exit status", "--- exit status")
    # The two command files start the program with different numbers of
    # lines, so an error names a different line of the same command.
    text = re.sub(r"^WORK/case\.kiv:\d+: ", "WORK/case.kiv:LINE: ", text, flags=re.M)
    # The remote stub has no watchpoints: the remote session's are made in
    # software, the native ones in the debug registers.
    text = text.replace("Hardware watchpoint ", "Watchpoint ")
    text = text.replace("hw watchpoint  ", "watchpoint     ")
    # A program waiting in a system call: natively in the kernel's page,
    # whose symbols kiv reads only when asked (add-symbol-file-from-memory);
    # under qemu-i386 (no such page) in
    # the C library's or the dynamic linker's own system-call code.
    text = re.sub(r"0xADDR in (\?\?|_dl_sysinfo_int80|_dl_catch_error) \(\)"
                  r"( from LIB/ld-linux\.so\.2)?\n", "0xADDR in SYSCALL ()\n", text)
    keep = []
    for line in text.splitlines(True):
        if line.startswith("Starting program: ") or line == "[New Thread PID]\n":
            continue
        if (line.startswith("Using host libthread_db library ") or
                line == "[Thread debugging using libthread_db enabled]\n" or
                re.fullmatch(r"\[(New|Switching to) Thread -?\d+ \(LWP PID\)\]\n", line)):
            continue
        if "linux-gate.so.1" in line:
            continue
        # A breakpoint set before a position-independent program runs is
        # announced again once the program's place is known.
        if (keep and line.startswith("Breakpoint ") and
                re.sub(r"0x[0-9a-f]+", "0xADDR", keep[-1]) == line):
            keep[-1] = line
            continue
        if (line.strip() in ("Debugging a target over a serial line.",
                             "Using the running image of child process PID.") or
                re.fullmatch(r"Using the running image of child Thread -?\d+ \(LWP PID\)\.",
                             line.strip())):
            line = "TARGET-DESCRIPTION\n"
        keep.append(line)
    return "".join(keep)


# Sessions whose golden records a limit of the remote target that the
# native one does not have: (old text of the golden, what natively
# follows instead).
GOLDEN_EDITS = {
    # The debug registers watch reads and accesses too.
    "watch": [("--- stderr ---\nWORK/case.kiv:15: Error in sourced command file:\n"
               "Expression cannot be implemented with read/access watchpoint.\n"
               "--- exit status 1 ---\n",
               "Hardware read watchpoint 3: watched\n"
               "Hardware access (read/write) watchpoint 4: watched\n"
               "Num Type           Disp Enb Address    What\n"
               "3   read watchpoint keep y              watched\n"
               "4   acc watchpoint keep y              watched\n"
               "--- exit status 0 ---\n")],
}

# Sessions only the remote target repeats, with the reason.
REMOTE_ONLY = {
    # Natively the hidden breakpoint at main takes a number, so the
    # breakpoints this session sets once its program runs would be
    # numbered one higher than in the golden.
    "objc-messages": "breakpoints set after the start",
    # A program without threads of its own has no thread 1 natively.
    "break-thread-clause": "a thread clause naming thread 1",
    # What a stub that goes away after "k" does to "target extended-remote".
    "extended_rerun": "a remote connection's end",
}


def sessions():
    """[(name, case, variant, fixture program, script, show output)]."""
    result = []
    for f in sorted(os.listdir(os.path.join(LIVE, "cases"))):
        if not f.endswith(".kiv"):
            continue
        case = f[:-4]
        if case in REMOTE_ONLY:
            continue
        fixture, variants, prog_args, body, interrupt_after, show = \
            live_run.parse_case(os.path.join(LIVE, "cases", f))
        if prog_args or interrupt_after:
            raise RuntimeError(f"{case}: arguments and interrupts are not carried over yet")
        for v in variants:
            name = f"{case}.{v}"
            prog = f"{fixture}-{v}"
            # The fixtures of compilers that are not installed are left out
            # of the build, and their sessions with them (never in CI, where
            # every compiler is required).
            if not os.environ.get("CI") and \
                    not os.path.exists(os.path.join(ARGS.fixture_dir, prog)):
                continue
            result.append((name, case, v, prog, native_script(body), show))
    return result


def golden(case, variant):
    for name in (f"{case}.{variant}.out", f"{case}.out"):
        path = os.path.join(LIVE, "golden", name)
        if os.path.exists(path):
            with open(path) as f:
                return f.read()
    raise RuntimeError(f"no golden for {case} ({variant})")


class NativeLiveSessions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sessions = sessions()
        files = {"/bin/kiv": ARGS.kiv}
        lines = [RUNNER_HEAD]
        for name, case, v, prog, script, show in cls.sessions:
            files[f"{GUEST_FIXTURES}/{prog}"] = os.path.join(ARGS.fixture_dir, prog)
            lines.append(f"live {name} {GUEST_FIXTURES}/{prog} {'yes' if show else 'no'}")
        # The fixtures' sources where their debugging information says.
        for f in os.listdir(live_run.SOURCE_DIR):
            if (f.startswith("live-") and f.endswith(".c")) or \
                    any(prog.startswith(os.path.splitext(f)[0] + "-")
                        for _, _, _, prog, _, _ in cls.sessions):
                files[os.path.join(live_run.SOURCE_DIR, f)] = os.path.join(live_run.SOURCE_DIR, f)
        # Compilers that name their source relative to a build directory
        # (Free Pascal) or compile a copy kept there (gm2) need that
        # directory in the guest, with what it holds.
        os.makedirs(ARGS.work, exist_ok=True)
        placeholder = os.path.join(ARGS.work, "native_live.dir")
        open(placeholder, "w").close()
        for prog in {prog.rsplit("-", 1)[0] for _, _, _, prog, _, _ in cls.sessions}:
            build_dir = os.path.join(ARGS.fixture_dir, prog + ".build")
            if not os.path.isdir(build_dir):
                continue
            files[os.path.join(build_dir, ".dir")] = placeholder
            for f in os.listdir(build_dir):
                if os.path.isfile(os.path.join(build_dir, f)) and not f.endswith(".o"):
                    files[os.path.join(build_dir, f)] = os.path.join(build_dir, f)
        scripts = {name: script for name, _, _, _, script, _ in cls.sessions}
        initrd = vm.build_initrd(os.path.join(ARGS.work, "native_live"), ARGS.kernel_dir,
                                 ARGS.busybox, "\n".join(lines) + "\n", files=files,
                                 scripts=scripts)
        with vm.VM(ARGS.kernel_dir, initrd) as v:
            cls.output = v.run_to_end()
        cls.cases = vm.sections(cls.output)

    def test_sessions_match_the_remote_goldens(self):
        for name, case, v, prog, script, show in self.sessions:
            with self.subTest(session=name):
                self.assertIn(name, self.cases, self.output[-3000:])
                text = self.cases[name][1] + "\n"
                text = text.replace(f"/cases/{name}.kiv", "WORK/case.kiv")
                # The sources first: a checkout under /tmp would otherwise
                # have its path taken for the guest's working directory.
                text = text.replace(live_run.SOURCE_DIR, "SRC")
                actual = native_mask(live_run.mask(text, GUEST_FIXTURES, 0, "/tmp"))
                expected = golden(case, v)
                for old, new in GOLDEN_EDITS.get(case, []):
                    self.assertIn(old, expected)
                    expected = expected.replace(old, new)
                expected = native_mask(expected)
                if actual != expected:
                    self.fail("".join(difflib.unified_diff(
                        expected.splitlines(True), actual.splitlines(True),
                        f"golden {case} ({v})", "native")))


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--fixture-dir", required=True)
    ap.add_argument("--work", required=True)
    ARGS, rest = ap.parse_known_args()
    ARGS.work = vm.private_work(ARGS.work, "vm_native_live")
    vm.check_prerequisites(ARGS.kernel_dir, ARGS.busybox)
    unittest.main(argv=[sys.argv[0]] + rest)
