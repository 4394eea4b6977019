#!/usr/bin/env python3
"""The README's recipes, run as written, each from a fresh folder.

Every fenced block of README.md has a row in CASES, found by its first
line: a shell block ("sh") is run by bash in a new empty folder with K
naming the checkout; its "(kiv) ..." lines are what the user types at the
prompt of the kiv started on the line above them, so they become that
kiv's standard input.  Two things differ from a user's terminal: the port
1234 is replaced by a free one (tests run side by side), and every
process a block starts is ended with it.  The block's output must match
the row's patterns, in order; a "text" block is the transcript of the
shell block before it (its lines in order, "..." standing for anything);
an "inputrc" block is written to a file that kiv reads through $INPUTRC on
a pseudo-terminal, and the keys it binds must edit the line.  A block
without a row fails the test, so that a new recipe gets checked.

A block whose compiler or kernel support is missing is skipped with a
note (under CI, a missing compiler fails instead).

Exit status 0 when every block held, 1 otherwise.
"""
import argparse
import functools
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

print = functools.partial(print, flush=True)
HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.realpath(os.path.join(HERE, "..", ".."))


def toolchain(rel):
    return os.path.join(CHECKOUT, rel)


# Requirements a block may name: a check giving None when it is met, else
# why the block cannot run here.
def need_file(rel):
    def check():
        return None if os.path.exists(toolchain(rel)) else f"no {rel}"
    return check


def need_program(name):
    def check():
        return None if shutil.which(name) else f"no {name} on PATH"
    return check


def need_i386_kernel():
    # A static i386 program that exits with 0 runs only where the kernel
    # runs i386 programs.
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "t.c")
        with open(src, "w") as f:
            f.write("int main(void) { return 0; }\n")
        exe = os.path.join(d, "t")
        if subprocess.run(["gcc", "-m32", "-static", "-o", exe, src]).returncode:
            return "gcc -m32 -static failed"
        try:
            ok = subprocess.run([exe]).returncode == 0
        except OSError:
            ok = False
    return None if ok else "this kernel does not run i386 programs"


KERNEL = ("kernel", need_i386_kernel)
NEEDS = {
    "gfortran": ("compiler", need_program("gfortran")),
    "fpc": ("compiler", need_file("build-toolchains/fpc/usr/lib/i386-linux-gnu/fpc/3.2.2/ppc386")),
    "gm2": ("compiler", need_file("build-toolchains/gm2/usr/bin/i686-linux-gnu-gm2-12")),
    "gnat": ("compiler", need_file("build-fixture-cache/gnat/usr/bin/i686-linux-gnu-gnatmake-12")),
    "kiv-i386": ("compiler", need_file("build-i386/bin/kiv")),
    "kernel": KERNEL,
}

# First line of the block -> how it is checked.  "expect" patterns are
# regular expressions searched for in order in the block's output.
CASES = [
    dict(first="K=/path/to/checkout", kind="ci",
         why="set-up and the whole test suite: .ci/run runs them on a clean clone"),
    dict(first="cmake --install $K/build --prefix $PWD/qh", kind="sh", needs=["kiv-i386"],
         expect=[r"\$1 = 42\n", r"\$1 = 42\n"]),
    dict(first="$K/build/bin/kiv -q", kind="sh",
         expect=[r"\(kiv\) ", r"\$1 = 42\n"]),
    dict(first="cp $K/tests/readme/prog.c .                 # a small C", kind="sh",
         expect=[r"Breakpoint 1 at 0x[0-9a-f]+: file prog\.c, line 9\.",
                 r"Breakpoint 1, square \(x=1\) at prog\.c:9",
                 r"#0  square \(x=1\) at prog\.c:9\n#1  0x[0-9a-f]+ in main \(argc=1, argv=0x[0-9a-f]+\) at prog\.c:18",
                 r"Run till exit from #0 .*square \(x=1\)",
                 r"Value returned is \$1 = 1",
                 r"Breakpoint 1, square \(x=2\) at prog\.c:9"]),
    dict(first="cp $K/tests/readme/greet.c .", kind="sh",
         expect=[r"Breakpoint 1, main \(\) at greet\.c:12",
                 r'\$1 = "Ada", \'\\0\' <repeats 60 times>',
                 r"hello, Ada\n",
                 r"Program exited normally\."]),
    dict(first="cp $K/tests/readme/prog.c .", kind="sh", occurrence=0, transcript=True,
         expect=[r"1\^connected", r'2\^done,bkpt=\{number="1"', r"3\^running",
                 r'3\*stopped,reason="breakpoint-hit",bkptno="1"', r"4\^exit"]),
    dict(first="(kiv)", kind="text"),
    dict(first="cp $K/tests/readme/prog.c .", kind="sh", occurrence=1,
         expect=[r"Program terminated with signal 11, Segmentation fault\.",
                 r"#0  main \(argc=2, argv=0x[0-9a-f]+\) at prog\.c:16",
                 r'\$1 = 0x[0-9a-f]+ "crash"']),
    dict(first="cp $K/tests/readme/prog.c .", kind="sh", occurrence=2,
         needs=["kiv-i386", "kernel"],
         expect=[r"total = 14\n", r"Breakpoint 1, square \(x=1\) at prog\.c:9",
                 r"#1  0x[0-9a-f]+ in main \(argc=1, argv=0x[0-9a-f]+\) at prog\.c:18"]),
    dict(first="cp $K/tests/readme/greet.c .", kind="sh", occurrence=1,
         needs=["kiv-i386", "kernel"],
         expect=[r"#\d+ +0x[0-9a-f]+ in main \(\) at greet\.c:9", r"Detaching from program"]),
    dict(first="cp $K/tests/fixtures/f-prog.f90 $K/tests/fixtures/p-prog.pas .", kind="sh",
         needs=["gfortran", "fpc", "gm2"],
         expect=[r"Breakpoint 1 at 0x[0-9a-f]+: file .*p-prog\.pas, line \d+\.",
                 r"Breakpoint 1, SHOW \(",
                 r"\$1 = 65\n", r"\$2 = \[1\.\.3, 5\]\n",
                 r"Breakpoint 1 at 0x[0-9a-f]+: file .*f-prog\.f90, line 7\.",
                 r"\$1 = 65 'A'\n"]),
    dict(first="cp $K/tests/fixtures/ada-prog/*.ad? .", kind="sh", needs=["gnat"],
         expect=[r'The current source language is "auto; currently ada"|Breakpoint 1 at',
                 r"Breakpoint 1, pck\.stop_here \(n=-42\)",
                 r"\$1 = \(d => 3, f => 0\.5, ch => 122 'z'\)",
                 r"\$2 = \(2 => 2, 3, 4\)",
                 r'\$3 = "fat pointer"',
                 r"type = record\n(.*\n)*?    case d is\n(.*\n)*?    end case;\nend record"]),
    dict(first="$if mode=halva", kind="inputrc"),
]


def readme_blocks(path):
    """(line number, info string, lines) of every fenced block."""
    blocks = []
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^( *)```(\S*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        indent, info, start = len(m.group(1)), m.group(2), i + 1
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^ *```\s*$", lines[i]):
            body.append(lines[i][indent:] if lines[i][:indent].strip() == "" else lines[i])
            i += 1
        blocks.append((start, info, body))
        i += 1
    return blocks


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def shell_script(body, port):
    """The block as a bash script: continuation lines joined, each kiv
    command's "(kiv)" lines given to it as its standard input."""
    joined = []
    for line in body:
        if joined and joined[-1].endswith("\\"):
            joined[-1] = joined[-1][:-1] + " " + line.lstrip()
        else:
            joined.append(line)
    out = []
    i = 0
    while i < len(joined):
        line = joined[i].replace("1234", str(port))
        typed = []
        while i + 1 < len(joined) and joined[i + 1].startswith("(kiv) "):
            typed.append(joined[i + 1][len("(kiv) "):].replace("1234", str(port)))
            i += 1
        if re.match(r"qemu-i386 -g \d+ .*&", line):
            # A user types the next line later than a script runs it: wait
            # until the stub listens (a probe connection would be taken for
            # the debugger's, so the kernel's socket table is read).
            out.append(line)
            out.append(f"until grep -qE ':{port:04X} [0-9A-F]+:[0-9A-F]+ 0A ' "
                       "/proc/net/tcp /proc/net/tcp6 2>/dev/null; do sleep 0.1; done")
            i += 1
            continue
        if typed:
            code, _, comment = line.partition(" #")
            out.append(code.rstrip() + " <<'KIV_TYPED_LINES'" + (" #" + comment if comment else ""))
            out.extend(typed)
            out.append("KIV_TYPED_LINES")
        else:
            out.append(line)
        i += 1
    return "\n".join(out) + "\n"


def run_shell(body, timeout):
    port = free_port()
    script = shell_script(body, port)
    work = tempfile.mkdtemp(prefix="kiv-readme-")
    env = dict(os.environ, K=CHECKOUT)
    env.pop("INPUTRC", None)
    try:
        # The output goes to a file: a program a block leaves running in
        # the background would hold a pipe open.
        with tempfile.TemporaryFile() as log:
            proc = subprocess.Popen(["bash", "-c", script], cwd=work, env=env,
                                    stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)
            try:
                proc.wait(timeout=timeout)
                timed_out = False
            except subprocess.TimeoutExpired:
                timed_out = True
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
            log.seek(0)
            text = log.read().decode(errors="replace")
        if timed_out:
            text += f"\n[timed out after {timeout} s]\n"
        return text, script
    finally:
        shutil.rmtree(work, ignore_errors=True)


def match_in_order(text, patterns):
    pos = 0
    for pat in patterns:
        m = re.compile(pat).search(text, pos)
        if not m:
            return pat
        pos = m.end()
    return None


def transcript_patterns(body):
    pats = []
    for line in body:
        if not line.strip():
            continue
        pats.append("(?m)^" + ".*".join(re.escape(p) for p in line.rstrip().split("..."))
                    + "[ \t]*$")
    return pats


def type_line(rc_text, keys, timeout):
    """What kiv echoes on a pseudo-terminal when KEYS are typed at its
    first prompt, with RC_TEXT as its $INPUTRC."""
    with tempfile.TemporaryDirectory() as d:
        rc = os.path.join(d, "inputrc")
        with open(rc, "w") as f:
            f.write(rc_text)
        env = dict(os.environ, INPUTRC=rc, TERM="xterm", HOME=d)
        kiv = os.path.join(CHECKOUT, "build", "bin", "kiv")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(d)
            os.execve(kiv, [kiv, "-q", "-nx"], env)
        out = b""

        def read_until(seconds, prompts):
            """Reads until the output holds PROMPTS prompts (0: until the
            end of the output), for SECONDS at most."""
            nonlocal out
            end = time.time() + seconds
            while time.time() < end:
                if prompts and out.count(b"(kiv) ") >= prompts:
                    return
                r, _, _ = select.select([fd], [], [], 0.1)
                if r:
                    try:
                        data = os.read(fd, 4096)
                    except OSError:
                        return
                    if not data:
                        return
                    out += data
        try:
            # The keys are typed at the first prompt, once the line editor
            # holds the terminal; the second prompt ends the command.
            read_until(timeout, 1)
            os.write(fd, keys + b"\r")
            read_until(timeout, 2)
            os.write(fd, b"quit\r")
            read_until(timeout, 0)
        finally:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(pid, 0)
            os.close(fd)
        return out.decode(errors="replace")


def check_inputrc(body, timeout):
    """Typing 'print 23', Home, five Deletes, 'output', End and '4' must
    run "output 234" with the block as $INPUTRC and not without it; the
    Home and End keys that send ESC [ H and ESC [ F need no binding."""
    edited = "output 234\r\n234(kiv) "
    keys = b"print 23\x1b[1~" + b"\x1b[3~" * 5 + b"output\x1b[4~4"
    text = type_line("\n".join(body) + "\n", keys, timeout)
    if edited not in text:
        return f"the block's keys did not edit the line: {text!r}"
    text = type_line("", keys, timeout)
    if edited in text:
        return f"the keys edit the line without the block too: {text!r}"
    text = type_line("", b"print 23\x1b[H" + b"\x1b[3~" * 5 + b"output\x1b[F4", timeout)
    if "Invalid" in text or "syntax" in text or "output~" in text:
        return f"ESC [ H and ESC [ F are not Home and End without the block: {text!r}"
    return None


def case_key(first):
    """The row's first line that is the longest prefix of FIRST."""
    keys = [c["first"] for c in CASES if first.startswith(c["first"])]
    return max(keys, key=len) if keys else None


def find_case(key, occurrence):
    for case in CASES:
        if case["first"] == key and case.get("occurrence", 0) == occurrence:
            return case
    return None


def unlisted_programs(readme_text):
    """The programs of build/bin and build-i386/bin that the README's table
    of programs does not name (a table row names them as `NAME`)."""
    m = re.search(r"^## The programs in build/bin\n(.*?)^## ", readme_text, re.S | re.M)
    if not m:
        return ["(no section \"The programs in build/bin\")"]
    rows = [line for line in m.group(1).split("\n") if line.startswith("| `")]
    named = set()
    for row in rows:
        named.update(re.findall(r"`([^`]+)`", row.split("|")[1]))
    missing = []
    for tree in ("build", "build-i386"):
        bindir = os.path.join(CHECKOUT, tree, "bin")
        if not os.path.isdir(bindir):
            continue
        for name in sorted(os.listdir(bindir)):
            path = os.path.join(bindir, name)
            if os.path.isfile(path) and os.access(path, os.X_OK) and name not in named:
                missing.append(f"{tree}/bin/{name}")
    return missing


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--timeout", type=int, default=240)
    ap.add_argument("--only", help="run only the blocks whose first line contains this")
    ap.add_argument("--verbose", action="store_true", help="show every block's output")
    args = ap.parse_args()

    failures = 0
    with open(os.path.join(CHECKOUT, "README.md")) as f:
        missing = unlisted_programs(f.read())
    if missing:
        print("FAIL the README's table of programs has no line for " + ", ".join(missing))
        failures += 1
    else:
        print("ok   every program in build/bin and build-i386/bin has a line in the README")
    seen = {}
    last_output = None
    for line_no, info, body in readme_blocks(os.path.join(CHECKOUT, "README.md")):
        first = body[0].strip() if body else ""
        key = case_key(first)
        occurrence = seen.get(key, 0)
        seen[key] = occurrence + 1
        case = find_case(key, occurrence)
        where = f"README.md:{line_no} ({first[:50]})"
        if case is None:
            print(f"FAIL {where}: no case in tests/readme/readme_test.py checks this block")
            failures += 1
            continue
        if args.only and args.only not in first:
            continue
        if case["kind"] == "ci":
            print(f"skip {where}: {case['why']}")
            continue
        if case["kind"] == "text":
            if last_output is None:
                print(f"FAIL {where}: no shell block's output to compare with")
                failures += 1
                continue
            missing = match_in_order(last_output, transcript_patterns(body))
            if missing:
                print(f"FAIL {where}: the transcript's line {missing!r} is not in the output:\n"
                      f"{last_output}")
                failures += 1
            else:
                print(f"ok   {where}")
            continue
        if case["kind"] == "inputrc":
            problem = check_inputrc(body, args.timeout)
            print(f"FAIL {where}: {problem}" if problem else f"ok   {where}")
            failures += bool(problem)
            continue
        missing_needs = []
        for need in case.get("needs", []):
            kind, check = NEEDS[need]
            why = check()
            if why:
                missing_needs.append((kind, why))
        if missing_needs:
            hard = os.environ.get("CI") and any(k == "compiler" for k, _ in missing_needs)
            print(f"{'FAIL' if hard else 'skip'} {where}: "
                  + "; ".join(why for _, why in missing_needs))
            failures += bool(hard)
            last_output = None
            continue
        text, script = run_shell(body, args.timeout)
        last_output = text
        missing = match_in_order(text, case["expect"])
        if missing:
            print(f"FAIL {where}: {missing!r} not found in order in the output of\n{script}"
                  f"--- output ---\n{text}--- end ---")
            failures += 1
        else:
            print(f"ok   {where}")
            if args.verbose:
                print(text)
    sys.stdout.flush()
    print(f"{failures} block(s) failed" if failures else "every block held")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
