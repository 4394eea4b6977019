#!/usr/bin/env python3
"""Annotation transcripts of a real debugging run.

kiv runs a command file against live-calls under qemu-i386's stub with
-annotate=N (or "set annotate N" in the file), through breakpoints,
stepping, a display, the value history, a signal and the program's exit.
Every marker in the output is checked by a parser that knows the marker
grammar and which markers each level allows, the markers' nesting is
checked (value-history-begin ... value-history-value ... value-history-end,
display-begin ... display-end, arg-begin ... arg-end), and the masked
transcript is compared with the level's golden under golden/.

    annotate_run.py --kiv KIV --qemu QEMU --fixture-dir DIR LEVEL [--set]

--set gives the level with "set annotate" instead of the option.
--update writes the golden afresh.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "live"))
import live_run  # noqa: E402  (the stub and the masking of the live sessions)

SCRIPT = """\
set width 0
set height 0
target remote 127.0.0.1:{port}
break fact
break on_alarm
continue
display n
print n
print &depth_seen
output n
next
step
info breakpoints
delete 1
continue
backtrace 2
continue
"""

# A program that stops with a signal and is killed.
SIGNAL_SCRIPT = """\
set width 0
set height 0
target remote 127.0.0.1:{port}
continue
print *target
kill
"""

# Markers of events: every level from 2 up.
EVENT = [
    r"breakpoint \d+", r"watchpoint \d+", r"catchpoint \d+", r"starting", r"stopped",
    r"exited -?\d+", r"signalled", r"signal", r"frames-invalid", r"breakpoints-invalid",
    r"error", r"error-begin", r"quit",
    # The prompt and query markers of the command layer.
    r"pre-prompt", r"prompt", r"post-prompt", r"pre-query", r"query", r"post-query",
    r"pre-prompt-for-continue", r"prompt-for-continue", r"post-prompt-for-continue",
    r"pre-commands", r"commands", r"post-commands", r"pre-overload-choice",
    r"overload-choice", r"post-overload-choice", r"pre-instance-choice", r"instance-choice",
    r"post-instance-choice",
]
# Markers of the output's structure: level 2 only.
STRUCTURE = [
    r"signal-name", r"signal-name-end", r"signal-string", r"signal-string-end",
    r"breakpoints-headers", r"field \d+", r"breakpoints-table", r"record",
    r"breakpoints-table-end", r"field-begin [*-]", r"field-name-end", r"field-value",
    r"field-end", r"value-history-begin \d+ [*-]", r"value-begin [*-]",
    r"value-history-value", r"value-history-end", r"value-end", r"display-begin",
    r"display-number-end", r"display-format", r"display-expression",
    r"display-expression-end", r"display-value", r"display-end", r"arg-begin",
    r"arg-name-end", r"arg-value [*-]", r"arg-end", r"array-section-begin \d+ [*-]",
    r"elt-rep \d+", r"elt-rep-end", r"elt", r"array-section-end",
    r"frame-begin \d+ 0x[0-9a-f]+", r"function-call", r"signal-handler-caller",
    r"frame-address", r"frame-address-end", r"frame-function-name", r"frame-args",
    r"frame-source-begin", r"frame-source-file", r"frame-source-file-end",
    r"frame-source-line", r"frame-source-end", r"frame-where", r"frame-end",
]
SOURCE = r"source (/[^:]+):(\d+):(\d+):(beg|middle):0x[0-9a-f]+"
SHORT_SOURCE = r"(/[^:]+):(\d+):(\d+):(beg|middle):0x[0-9a-f]+"

PAIRS = [("value-history-begin", "value-history-value", "value-history-end"),
         ("display-begin", "display-value", "display-end"),
         ("arg-begin", "arg-name-end", "arg-end")]


def check_markers(output, level):
    """The markers of OUTPUT, after checking each against the grammar of
    LEVEL; raises AssertionError with the offending marker."""
    markers = []
    for m in re.finditer(r"(\n?)\032\032([^\n]*)\n", output):
        text = m.group(2)
        newline_before = m.group(1) == "\n"
        if level == 1:
            assert re.fullmatch(SHORT_SOURCE, text), "level 1 marker %r" % text
        elif any(re.fullmatch(p, text) for p in EVENT):
            pass
        elif any(re.fullmatch(p, text) for p in STRUCTURE):
            assert level == 2, "level %d shows the level-2 marker %r" % (level, text)
        elif re.fullmatch(SOURCE, text):
            pass
        else:
            raise AssertionError("unknown marker %r at level %d" % (text, level))
        if level > 1:
            assert newline_before, "marker %r without the newline before it" % text
        markers.append(text)
    # Positions name real files and lines.
    for text in markers:
        m = re.fullmatch(SOURCE if level > 1 else SHORT_SOURCE, text)
        if m:
            path, line = m.group(1), int(m.group(2))
            with open(path, "rb") as f:
                data = f.read()
            lines = data.split(b"\n")
            assert 1 <= line <= len(lines), text
            offset = int(m.group(3))
            assert offset == sum(len(l) + 1 for l in lines[:line - 1]), text
    # Opening markers are closed in order.
    for begin, middle, end in PAIRS:
        depth = 0
        for text in markers:
            word = text.split(" ")[0]
            if word == begin:
                assert depth == 0, "%s nested" % begin
                depth = 1
            elif word == middle:
                assert depth == 1, "%s outside %s" % (middle, begin)
            elif word == end:
                assert depth == 1, "%s without %s" % (end, begin)
                depth = 0
        assert depth == 0, "%s not closed" % begin
    return markers


def run(args, workdir, fixture, script_text):
    program = os.path.join(args.fixture_dir, fixture)
    stub = live_run.Stub(args.qemu, program, [], workdir)
    try:
        script = os.path.join(workdir, "annotate.kiv")
        text = script_text.format(port=stub.port)
        options = ["-batch", "-nx"]
        if args.set:
            text = "set annotate %d\n" % args.level + text
        else:
            options.append("-annotate=%d" % args.level)
        with open(script, "w") as f:
            f.write(text)
        emulator = [args.emulator] if args.emulator else []
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": workdir,
               "TERM": "dumb", "LANG": "C"}
        proc = subprocess.run(emulator + [args.kiv] + options + ["-x", script, program],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, errors="replace",
                              cwd=workdir, env=env, timeout=180)
    finally:
        stub.stop()
    return proc.stdout, proc.stderr, proc.returncode, stub.port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixture-dir", required=True)
    parser.add_argument("--set", action="store_true")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("level", type=int)
    args = parser.parse_args()
    args.kiv = os.path.abspath(args.kiv)
    args.fixture_dir = os.path.abspath(args.fixture_dir)

    with tempfile.TemporaryDirectory(prefix="kiv-annotate-") as tmp:
        workdir = os.path.realpath(tmp)
        transcript = ""
        markers = []
        for fixture, script in (("live-calls-static", SCRIPT), ("live-segv-static", SIGNAL_SCRIPT)):
            out, err, rc, port = run(args, workdir, fixture, script)
            try:
                markers += check_markers(out, args.level)
            except AssertionError as e:
                print("annotation level %d: %s\n--- output ---\n%s" % (args.level, e, out))
                return 1
            part = "=== %s ===\n" % fixture + out
            if err:
                part += "--- stderr ---\n" + err
            part += "--- exit status %s ---\n" % rc
            transcript += live_run.mask(part, args.fixture_dir, port, workdir)
        transcript = transcript.replace("\032", "^Z")

    # What each level must show at the least.
    must = {1: ["live-calls.c:"],
            2: ["breakpoint 1", "stopped", "value-history-begin", "value-begin", "display-begin",
                "frame-begin", "arg-begin", "signal-handler-caller", "signal-name",
                "breakpoints-table", "record", "signal", "exited 0", "source ", "starting"],
            3: ["breakpoint 1", "stopped", "signal", "exited 0", "source ", "starting"]}[args.level]
    for word in must:
        if not any(m.startswith(word) or word in m for m in markers):
            print("annotation level %d: no %r marker\n%s" % (args.level, word, transcript))
            return 1

    golden = os.path.join(HERE, "golden", "level%d%s.out" % (args.level, "-set" if args.set else ""))
    if args.update:
        with open(golden, "w") as f:
            f.write(transcript)
        print("wrote", golden)
        return 0
    with open(golden) as f:
        expected = f.read()
    if transcript != expected:
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True),
                                                   transcript.splitlines(True),
                                                   os.path.basename(golden), "actual"))
        return 1
    print("annotation level %d: %d markers, matches %s" % (args.level, len(markers),
                                                           os.path.basename(golden)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
