#!/usr/bin/env python3
"""ferrywell, run in the private test root: each case gives the runner's
words, environment and files, and the status, messages, the vector and
environment the method program was started with, and the log it leaves."""
import calendar
import os
import re
import signal
import time

import qhrig
from qhrig import expect

FW = "ferrywell"
EMU = "/opt/bin/emu"
QHRSH = "/opt/bin/qhrsh-2"
LOG = "/var/log/fw.log"
HELLO = ["ferrywell", "/home/u/hello", "./hello", "a", "b"]
SCRIPT = "/home/u/s.sh"
NOT_SET = "ferrywell: QHVN_CPUTRANSPARENCY_METHOD not set\n"

PREFIX = r"\[(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) ([ \d]{5})\] "
START_LINE = re.compile(PREFIX + r'method: "(.*)"  pwd: "(.*)"  cmd: "(.*)"$')
END_LINE = re.compile(PREFIX + r'(?:rc: (-?\d+)|signal: "(.*)")  '
                      r'time: (\d+)\.(\d{6})$')


def qhrsh_env(**extra):
    return dict({"QHVN_CPUTRANSPARENCY_METHOD": QHRSH,
                 "QHVN_TARGET_NAME": "arm"}, **extra)


def emu_env(**extra):
    return dict({"QHVN_CPUTRANSPARENCY_METHOD": EMU}, **extra)


# name, runner words, environment, extra files, expectations.  Expectations:
# rc, stderr (text), argv (the method's vector; None: it never ran), env
# (variables the method must see, None for "absent"), cmd (the log's cmd
# field), end (the log's end field: ("rc", N) or ("signal", text)).
CASES = [
    ("no arguments: usage", ["ferrywell"], {}, {},
     dict(rc=126, stderr="Usage: ferrywell command [args]\n", argv=None,
          log=None)),
    ("empty argument vector: usage with the runner's name", [], {}, {},
     dict(rc=126, stderr="Usage: ferrywell command [args]\n", argv=None)),
    ("disable variable with value no does not disable", HELLO,
     emu_env(QHVN_DISABLE_CPUTRANSPARENCY="no"), {},
     dict(rc=0, argv=[EMU, "/home/u/hello", "a", "b"])),
    ("disable variable with empty value disables", HELLO,
     emu_env(QHVN_DISABLE_CPUTRANSPARENCY=""), {},
     dict(rc=126, stderr="/home/u/hello: cannot execute binary file\n",
          argv=None, log=None)),
    ("configuration file missing", HELLO, emu_env(),
     {"/targets/links/quillhaven.config": None},
     dict(rc=126, argv=None, log=None,
          stderr="ferrywell: /targets/links/quillhaven."
          "config: No such file or directory\n")),
    ("configuration lines reach the method's environment", HELLO, emu_env(
        INHERITED="env", SAME="env"), {
        "/targets/links/quillhaven.config":
            "X=1 # comment\n#Y=2\nA = b\nno equals sign\nSAME=file\n"
            "SAME=file2\nL=" + "x" * 2000 + "\n\nQHVN_TARGET_NAME=x"},
     dict(rc=0, env={"X": "1 ", "Y": None, "A ": " b", "SAME": "file2",
                     "INHERITED": "env", "L": "x" * 1021,
                     "QHVN_TARGET_NAME": "x"})),
    ("method from the configuration file", HELLO, {},
     {"/targets/links/quillhaven.config":
      "QHVN_CPUTRANSPARENCY_METHOD=" + EMU + "\n"},
     dict(rc=0, argv=[EMU, "/home/u/hello", "a", "b"])),
    ("inherited method wins over the configuration file's", HELLO,
     emu_env(), {"/targets/links/quillhaven.config":
                 "QHVN_CPUTRANSPARENCY_METHOD=/opt/bin/other\n"},
     dict(rc=0, argv=[EMU, "/home/u/hello", "a", "b"],
          env={"QHVN_CPUTRANSPARENCY_METHOD": "/opt/bin/other"})),
    ("no method anywhere", HELLO, {}, {},
     dict(rc=126, stderr=NOT_SET, argv=None, log="")),
    ("empty inherited method is refused, not executed", HELLO,
     {"QHVN_CPUTRANSPARENCY_METHOD": ""},
     {"/targets/links/quillhaven.config":
      "QHVN_CPUTRANSPARENCY_METHOD=" + EMU + "\n"},
     dict(rc=126, stderr=NOT_SET, argv=None, log="")),
    ("remote shell: target option and directory", HELLO, qhrsh_env(), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u", "./hello", "a",
                      "b"], cmd="./hello a b", end=("rc", 0))),
    ("remote shell on a 0.9.8 system: bare target", HELLO, qhrsh_env(),
     {"/quillhaven/etc/quillhaven-version": "0.9.8-rc2\nsecond\n"},
     dict(rc=0, argv=[QHRSH, "arm", "-d", "/home/u", "./hello", "a", "b"])),
    ("remote shell on another release", HELLO, qhrsh_env(),
     {"/quillhaven/etc/quillhaven-version": "0.9.9\n"},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u", "./hello", "a",
                      "b"])),
    ("remote shell with a per-target file", HELLO,
     qhrsh_env(_QHVN_USER_QHRSH_CONFIG="/home/u/my.cfg"),
     {"/targets/arm.qhrsh": ""},
     dict(rc=0, argv=[QHRSH, "-c", "/targets/arm.qhrsh", "-d", "/home/u",
                      "./hello", "a", "b"])),
    ("remote shell with the user's configuration", HELLO,
     qhrsh_env(_QHVN_USER_QHRSH_CONFIG="/home/u/my.cfg"), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-c", "/home/u/my.cfg", "-d",
                      "/home/u", "./hello", "a", "b"])),
    ("empty user configuration is ignored", HELLO,
     qhrsh_env(_QHVN_USER_QHRSH_CONFIG=""), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u", "./hello", "a",
                      "b"])),
    ("remote shell without a target", HELLO,
     {"QHVN_CPUTRANSPARENCY_METHOD": QHRSH}, {},
     dict(rc=126, stderr="ferrywell: QHVN_TARGET_NAME not set\n", argv=None,
          log="")),
    ("target name from the configuration file", HELLO,
     {"QHVN_CPUTRANSPARENCY_METHOD": QHRSH},
     {"/targets/links/quillhaven.config": "QHVN_TARGET_NAME=mips\n"},
     dict(rc=0, argv=[QHRSH, "-t", "mips", "-d", "/home/u", "./hello", "a",
                      "b"])),
    ("a name that merely contains qhrsh is an emulator", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_METHOD="/opt/myqhrsh"), {},
     dict(rc=0, argv=["/opt/myqhrsh", "/home/u/hello", "a", "b"])),
    ("emulator with extra words and filter", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_EXTRA_ARGS="-L /x",
             QHVN_CPUTRANSPARENCY_FILTER="f"), {},
     dict(rc=0, argv=[EMU, "-L", "/x", "f", "/home/u/hello", "a", "b"],
          cmd="/home/u/hello a b")),
    ("extra words of blanks only add nothing", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_EXTRA_ARGS=" \t ",
             QHVN_CPUTRANSPARENCY_FILTER=""), {},
     dict(rc=0, argv=[EMU, "/home/u/hello", "a", "b"])),
    ("doubled and leading spaces give empty words", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_EXTRA_ARGS=" p  q"), {},
     dict(rc=0, argv=[EMU, "", "p", "", "q", "/home/u/hello", "a", "b"])),
    ("remote shell places extra words after its options", HELLO,
     qhrsh_env(QHVN_CPUTRANSPARENCY_EXTRA_ARGS="-v",
               QHVN_CPUTRANSPARENCY_FILTER="flt"), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u", "-v", "flt",
                      "./hello", "a", "b"])),
    ("method found through PATH", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_METHOD="emu", PATH="/opt/bin"), {},
     dict(rc=0, argv=["emu", "/home/u/hello", "a", "b"])),
    ("FILE alone: the method gets only its own words",
     ["ferrywell", "/home/u/hello"], qhrsh_env(), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u"], cmd="")),
    ("script: the interpreter replaces the program word (emulator)",
     ["ferrywell", SCRIPT, SCRIPT, SCRIPT], emu_env(), {},
     dict(rc=0, argv=[EMU, "/bin/tool", SCRIPT], cmd="/bin/tool " + SCRIPT)),
    ("script: the interpreter replaces the program word (remote shell)",
     ["ferrywell", SCRIPT, SCRIPT, SCRIPT], qhrsh_env(), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u", "/bin/tool",
                      SCRIPT])),
    ("script: second argument repeats the program word",
     ["ferrywell", SCRIPT, "s", "x", SCRIPT], emu_env(), {},
     dict(rc=0, argv=[EMU, "/bin/tool", "x", SCRIPT])),
    ("script: no substitution when the word is not repeated",
     ["ferrywell", SCRIPT, "s.sh", "x"], emu_env(), {},
     dict(rc=0, argv=[EMU, SCRIPT, "x"])),
    ("script: a comment-only #! line changes nothing",
     ["ferrywell", "/home/u/c.sh", "c.sh", "/home/u/c.sh"], emu_env(),
     {"/home/u/c.sh": "#!# nothing\n"},
     dict(rc=0, argv=[EMU, "/home/u/c.sh", "/home/u/c.sh"])),
    ("script: a missing program file",
     ["ferrywell", "/home/u/gone", "gone", "/home/u/gone"], emu_env(), {},
     dict(rc=126, argv=None, log="",
          stderr="ferrywell: /home/u/gone: No such file or directory\n")),
    ("script: a program file too short to tell",
     ["ferrywell", "/home/u/one", "one", "/home/u/one"], emu_env(),
     {"/home/u/one": "#"},
     dict(rc=126, argv=None, log="",
          stderr="ferrywell: /home/u/one: Exec format "
          "error\n")),
    ("method that cannot be executed", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_METHOD="/opt/bin/missing"), {},
     dict(rc=126, argv=None, end=("rc", 126),
          stderr="ferrywell: /opt/bin/missing: No such file or directory\n")),
    ("exit status passed on", HELLO, emu_env(REC_EXIT="3"), {},
     dict(rc=3, end=("rc", 3))),
    ("program ended by a signal", HELLO, emu_env(REC_SIGNAL="9"), {},
     dict(rc=126, end=("signal", "Killed"))),
    ("log fields escape what could forge a line",
     ["ferrywell", "/home/u/hello", "h", 'a\nb"c\\d', "\x01"], emu_env(), {},
     dict(rc=0, cmd='/home/u/hello a\\nb\\"c\\\\d \\x01')),
    ("verbose names the log file", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_VERBOSE=""), {},
     dict(rc=0, stderr="\n ### INFO ###  CPU-Transparency!  See " + LOG +
          " for details!\n")),
    ("verbose without a log shows (null)", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_VERBOSE="1", QHVN_CPUTRANSPARENCY_LOG=""),
     {}, dict(rc=0, log=None, stderr="\n ### INFO ###  CPU-Transparency!  "
              "See (null) for details!\n")),
    ("verbose line comes before a log that cannot be opened", HELLO,
     emu_env(QHVN_CPUTRANSPARENCY_VERBOSE="1",
             QHVN_CPUTRANSPARENCY_LOG="/nodir/x.log"), {},
     dict(rc=126, argv=None, log=None,
          stderr="\n ### INFO ###  CPU-Transparency!  See /nodir/x.log for "
          "details!\nferrywell: /nodir/x.log: No such file or directory\n")),
    ("remote shell warns about programs under /tmp",
     ["ferrywell", "/home/u/tmplink", "tmplink"], qhrsh_env(),
     {"/tmp/prog": ""},
     dict(rc=0, stderr="Warning: Trying to execute binary from /tmp "
          "directory: /tmp/prog\n")),
    ("no /tmp warning with the no-warn variable",
     ["ferrywell", "/tmp/prog", "prog"],
     qhrsh_env(QHVN_CPUTRANSPARENCY_NOWARN=""), {"/tmp/prog": ""},
     dict(rc=0, stderr="")),
    ("the directory is the one PWD names when it is current", HELLO,
     qhrsh_env(PWD="/home/link"), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/link", "./hello", "a",
                      "b"], pwd="/home/link")),
    ("a stale PWD is not used", HELLO, qhrsh_env(PWD="/opt"), {},
     dict(rc=0, argv=[QHRSH, "-t", "arm", "-d", "/home/u", "./hello", "a",
                      "b"])),
]


def prepare(rig, files):
    rig.reset()
    for m in (EMU, QHRSH, "/opt/myqhrsh", "/opt/bin/other"):
        rig.install_recorder(m)
    rig.write("/home/u/hello", "\x7fELF not really\n")
    rig.write(SCRIPT, "#! /bin/tool -x\necho\n")
    os.symlink("/tmp/prog", rig.path("/home/u/tmplink"))
    os.symlink("/home/u", rig.path("/home/link"))
    rig.write("/targets/links/quillhaven.config", "")
    rig.mkdir("/var/log")
    for path, text in files.items():
        if text is None:
            os.unlink(rig.path(path))
        else:
            rig.write(path, text)


def check_log_line(problems, m, pid, when):
    if not m:
        return
    stamp = calendar.timegm(tuple(int(g) for g in m.groups()[:6]))
    if abs(stamp - when) > 5:
        problems.append(f"log time {stamp} far from {when}")
    expect(problems, "log pid", int(m.group(7)), pid)


def check_log(problems, rig, want, pid, when):
    path = rig.path(LOG)
    if want.get("log", "lines") is None:
        if os.path.exists(path):
            problems.append("a log file was created")
        return
    text = open(path).read() if os.path.exists(path) else None
    if "log" in want:
        expect(problems, "log", text, want["log"])
        return
    lines = (text or "").split("\n")
    if len(lines) != 3 or lines[2] != "":
        problems.append(f"log is not two lines: {text!r}")
        return
    start, end = START_LINE.match(lines[0]), END_LINE.match(lines[1])
    if not start or not end:
        problems.append(f"log lines malformed: {lines[:2]!r}")
        return
    check_log_line(problems, start, pid, when)
    check_log_line(problems, end, pid, when)
    expect(problems, "log pwd", start.group(9), want.get("pwd", "/home/u"))
    if "cmd" in want:
        expect(problems, "log cmd", start.group(10), want["cmd"])
    if "end" in want:
        kind, value = want["end"]
        got = (("rc", int(end.group(8))) if end.group(8) is not None
               else ("signal", end.group(9)))
        expect(problems, "log end", got, (kind, value))


def check_case(rig, words, env, files, want):
    prepare(rig, files)
    env = dict({"PATH": "/opt/bin:/usr/bin:/bin",
                "QHVN_CPUTRANSPARENCY_LOG": LOG}, **env)
    when = time.time()
    proc = rig.start(rig.launcher(FW), words, env, cwd="/home/u")
    out, err = proc.communicate(timeout=20)
    result = qhrig.Result(proc.returncode, out, err)
    problems = []
    expect(problems, "status", result.rc, want["rc"])
    if "stderr" in want:
        expect(problems, "stderr", result.stderr, want["stderr"])
    if "argv" in want:
        expect(problems, "method vector",
               result.record and result.record["argv"], want["argv"])
    if result.record:
        expect(problems, "method directory", result.record["cwd"], "/home/u")
    for name, value in want.get("env", {}).items():
        expect(problems, f"method env {name!r}", result.env().get(name),
               value)
    if words:
        check_log(problems, rig, want, proc.pid, when)
    return problems


def check_time_field(rig):
    """A run of one and a half seconds is logged as about 1.5 seconds."""
    prepare(rig, {})
    env = emu_env(QHVN_CPUTRANSPARENCY_LOG=LOG, REC_SLEEP_MS="1500")
    before = time.monotonic()
    r = rig.run(rig.launcher(FW), HELLO, env, cwd="/home/u")
    wall = time.monotonic() - before
    problems = []
    expect(problems, "status", r.rc, 0)
    m = END_LINE.match(open(rig.path(LOG)).read().split("\n")[1])
    if not m:
        return ["no end line"]
    elapsed = int(m.group(10)) + int(m.group(11)) / 1e6
    # At least the method's own sleep, at most the whole run as seen here.
    # The runner reads the wall clock and this test the monotonic one, in
    # microseconds against nanoseconds: allow a few milliseconds between
    # them so that the check measures the runner, not the clocks.
    if not 1.5 - 0.005 <= elapsed <= wall + 0.005:
        problems.append(f"time field {elapsed}, run took {wall:.6f}")
    return problems


def check_forwarding(rig, sig, name):
    """SIGTERM, SIGHUP and SIGINT reach the method program; the runner
    waits on, then reports the signal that ended it."""
    prepare(rig, {})
    env = emu_env(QHVN_CPUTRANSPARENCY_LOG=LOG, REC_PAUSE="1")
    proc = rig.start(rig.launcher(FW), HELLO, env, cwd="/home/u")
    first = next(iter(proc.stdout), "")  # the method is running once it recorded
    problems = []
    if not first.startswith("{"):
        problems.append(f"method did not start: {first!r}")
    proc.send_signal(sig)
    try:
        rest, err = proc.communicate(timeout=20)
    except Exception:
        qhrig.kill_group(proc)
        proc.communicate()
        return problems + ["runner did not end after the signal"]
    expect(problems, "status", proc.returncode, 126)
    lines = open(rig.path(LOG)).read().split("\n")
    m = END_LINE.match(lines[1]) if len(lines) > 2 else None
    expect(problems, "log end signal", m and m.group(9), name)
    return problems


def check_early_signal(rig):
    """A signal that reaches the runner while fork is still returning to it
    (the method program has already started) is passed on as well.  The
    method signals its parent as its first act; repeated, because the
    window is narrow."""
    prepare(rig, {})
    env = emu_env(QHVN_CPUTRANSPARENCY_LOG=LOG, REC_SIGNAL_PARENT=str(int(signal.SIGTERM)))
    problems = []
    for _ in range(20):
        r = rig.run(rig.launcher(FW), HELLO, env, cwd="/home/u", timeout=20)
        if r.rc != 126 or "[killed after timeout]" in r.stderr:
            return [f"runner status {r.rc}, stderr {r.stderr!r}"]
    return problems


def check_appends(rig):
    """Every run appends its two lines to the same log."""
    prepare(rig, {})
    env = emu_env(QHVN_CPUTRANSPARENCY_LOG=LOG)
    for _ in range(2):
        rig.run(rig.launcher(FW), HELLO, env, cwd="/home/u")
    lines = open(rig.path(LOG)).read().splitlines()
    problems = []
    expect(problems, "log lines", len(lines), 4)
    for i, line in enumerate(lines):
        if not (START_LINE if i % 2 == 0 else END_LINE).match(line):
            problems.append(f"line {i} malformed: {line!r}")
    return problems


def body(rig, table):
    for name, words, env, files, want in CASES:
        table.case(name, check_case, rig, words, env, files, want)
    table.case("elapsed time is logged", check_time_field, rig)
    for sig, name in ((signal.SIGTERM, "Terminated"),
                      (signal.SIGHUP, "Hangup"),
                      (signal.SIGINT, "Interrupt")):
        table.case(f"{signal.Signals(sig).name} is passed on", check_forwarding,
                   rig, sig, name)
    table.case("a signal as the method starts is passed on", check_early_signal, rig)
    table.case("runs append to the log", check_appends, rig)


if __name__ == "__main__":
    qhrig.main(body)
