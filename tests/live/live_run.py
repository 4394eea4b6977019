#!/usr/bin/env python3
"""One live session: qemu-i386 -g serves a fixture on a free loopback port,
kiv runs a case's command file against it after "target remote", and the
transcript, with the parts that vary between runs masked, is compared with
the case's golden.

A case is tests/live/cases/NAME.kiv; its header names the fixture and the
variants it runs on:

    # fixture: live-calls
    # variants: static dynamic

and may add "# args: ..." (the program's arguments),
"# program-output: yes" (the program's own output is part of the
transcript: for cases that run the program to its end, since a program
left stopped when kiv exits runs on under qemu for a moment) and
"# interrupt-after: SECONDS" (SIGINT to kiv after that long, as a user's
interrupt of the running program).
The session connects first, or where a line of the case reads @TARGET@
(@EXTENDED_TARGET@ connects with "target extended-remote" instead).
The golden is golden/NAME.VARIANT.out, or golden/NAME.out when every
variant gives the same transcript.  --update writes the goldens afresh
(read each one against the fixture's source before committing it).

Exit status: 0 on a match, 1 on a difference (shown as a unified diff),
2 on a harness failure (qemu would not start, the session timed out).
"""

import argparse
import difflib
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.realpath(os.path.join(HERE, "..", "fixtures"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_listens(port):
    # A probing connection would count as the debugger's; the kernel's
    # socket table says whether qemu listens.
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = list(f)[1:]
        except OSError:
            continue
        for line in rows:
            fields = line.split()
            if fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                return True
    return False


class Stub:
    """qemu-i386 -g PORT PROGRAM ARGS..., its output in a file; always
    killed by stop()."""

    def __init__(self, qemu, program, args, workdir):
        self.proc = None
        self.out_path = os.path.join(workdir, "program.out")
        for _ in range(5):
            self.port = free_port()
            self.out = open(self.out_path, "wb")
            self.proc = subprocess.Popen([qemu, "-g", str(self.port), program] + args,
                                         stdin=subprocess.DEVNULL, stdout=self.out,
                                         stderr=subprocess.STDOUT, start_new_session=True,
                                         cwd=workdir)
            deadline = time.time() + 20
            while time.time() < deadline and self.proc.poll() is None:
                if port_listens(self.port):
                    return
                time.sleep(0.02)
            self.stop()
        raise RuntimeError("qemu-i386 did not start listening")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.proc is not None:
            self.proc.wait()
        self.out.close()

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def parse_case(path):
    header = {}
    body = []
    with open(path) as f:
        for line in f:
            m = re.match(r"#\s*(fixture|variants|args|interrupt-after|program-output):\s*(.*)$",
                         line)
            if m and not body:
                header[m.group(1)] = m.group(2).split()
                continue
            body.append(line)
    if "fixture" not in header:
        raise RuntimeError("%s: no '# fixture:' line" % path)
    return header["fixture"][0], header.get("variants", ["static", "dynamic"]), \
        header.get("args", []), "".join(body), float(header.get("interrupt-after", ["0"])[0]), \
        header.get("program-output", ["no"])[0] == "yes"


def mask(text, fixture_dir, port, workdir):
    """The transcript with what varies between runs replaced by names."""
    text = text.replace(workdir, "WORK")
    text = text.replace(os.path.realpath(fixture_dir), "FIXTURES").replace(fixture_dir, "FIXTURES")
    text = text.replace(SOURCE_DIR, "SRC")
    text = re.sub(r"127\.0\.0\.1:%d\b" % port, "127.0.0.1:PORT", text)
    # The dynamic linker and the C library under whichever directory the
    # host keeps its i386 libraries.
    text = re.sub(r"(?:/usr)?/lib[^\s\"'/]*(?:/[^\s\"'/]+)*/((?:ld-linux\.so\.2)|(?:lib[a-z0-9_]+\.so[.0-9]*))",
                  r"LIB/\1", text)
    text = re.sub(r"\b(Thread|process|LWP) \d+", r"\1 PID", text)
    # Addresses: any hex number of five digits or more (small values such
    # as counters and offsets stay as they are).
    text = re.sub(r"0x[0-9a-f]{5,}", "0xADDR", text)
    return text


def run_case(args, case_path, variant, workdir):
    fixture, variants, prog_args, body, interrupt_after, show_output = parse_case(case_path)
    program = os.path.join(args.fixture_dir, "%s-%s" % (fixture, variant))
    if not os.path.exists(program):
        raise RuntimeError("no fixture %s" % program)
    stub = Stub(args.qemu, program, prog_args, workdir)
    try:
        script = os.path.join(workdir, "case.kiv")
        with open(script, "w") as f:
            # No line is folded at a width: where a line folds would
            # depend on the length of the checkout's path.
            f.write("set width 0\n")
            target = "target remote 127.0.0.1:%d\n" % stub.port
            extended = "target extended-remote 127.0.0.1:%d\n" % stub.port
            if "@EXTENDED_TARGET@\n" in body:
                f.write(body.replace("@EXTENDED_TARGET@\n", extended))
            elif "@TARGET@\n" in body:
                f.write(body.replace("@TARGET@\n", target))
            else:
                f.write(target + body)
        emulator = [args.emulator] if args.emulator else []
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir, "TERM": "dumb",
               "LANG": "C"}
        proc = subprocess.Popen(emulator + [args.kiv, "-batch", "-nx", "-x", script, program],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace", cwd=workdir,
                                env=env)
        if interrupt_after:
            # The user's interrupt, once the program has had time to run.
            try:
                proc.wait(interrupt_after)
            except subprocess.TimeoutExpired:
                proc.send_signal(signal.SIGINT)
        try:
            out, err = proc.communicate(timeout=args.timeout)
            rc = proc.returncode
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            rc = "timeout"
    finally:
        stub.stop()
    transcript = out
    if err:
        transcript += "--- stderr ---\n" + err
    transcript += "--- exit status %s ---\n" % rc
    # qemu's own note when the debugger kills the program comes or not
    # depending on when qemu is stopped: it is not the program's output.
    program_out = "".join(line for line in stub.output().splitlines(True)
                          if "QEMU: Terminated via GDBstub" not in line)
    if program_out and show_output:
        transcript += "--- program output ---\n" + program_out
    return mask(transcript.replace(script, "WORK/case.kiv"), args.fixture_dir, stub.port, workdir)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixture-dir", required=True)
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--update", action="store_true",
                        help="write the goldens of every variant of the case")
    parser.add_argument("case", help="the case's name (tests/live/cases/NAME.kiv)")
    parser.add_argument("variant", nargs="?", help="static, dynamic or pie")
    args = parser.parse_args()
    args.kiv = os.path.abspath(args.kiv)
    args.fixture_dir = os.path.abspath(args.fixture_dir)
    case_path = os.path.join(HERE, "cases", args.case + ".kiv")
    golden_dir = os.path.join(HERE, "golden")

    variants = parse_case(case_path)[1]
    if args.variant:
        variants = [args.variant]
    results = {}
    for v in variants:
        with tempfile.TemporaryDirectory(prefix="kiv-live-") as tmp:
            try:
                results[v] = run_case(args, case_path, v, os.path.realpath(tmp))
            except RuntimeError as e:
                print("live case %s (%s): %s" % (args.case, v, e), file=sys.stderr)
                return 2

    if args.update:
        if len(set(results.values())) == 1 and not args.variant:
            paths = {None: os.path.join(golden_dir, args.case + ".out")}
            for v in variants:
                stale = os.path.join(golden_dir, "%s.%s.out" % (args.case, v))
                if os.path.exists(stale):
                    os.unlink(stale)
            with open(paths[None], "w") as f:
                f.write(next(iter(results.values())))
            print("wrote", paths[None])
        else:
            shared = os.path.join(golden_dir, args.case + ".out")
            if not args.variant and os.path.exists(shared):
                os.unlink(shared)
            for v, text in results.items():
                path = os.path.join(golden_dir, "%s.%s.out" % (args.case, v))
                with open(path, "w") as f:
                    f.write(text)
                print("wrote", path)
        return 0

    status = 0
    for v, text in results.items():
        path = os.path.join(golden_dir, "%s.%s.out" % (args.case, v))
        if not os.path.exists(path):
            path = os.path.join(golden_dir, args.case + ".out")
        try:
            with open(path) as f:
                expected = f.read()
        except OSError:
            print("live case %s (%s): no golden %s" % (args.case, v, path), file=sys.stderr)
            print(text)
            return 2
        if text != expected:
            sys.stdout.writelines(difflib.unified_diff(
                expected.splitlines(True), text.splitlines(True),
                "golden/" + os.path.basename(path), "actual (%s)" % v))
            status = 1
        else:
            print("live case %s (%s): matches %s" % (args.case, v, os.path.basename(path)))
    return status


if __name__ == "__main__":
    sys.exit(main())
