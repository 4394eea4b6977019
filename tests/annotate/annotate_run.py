#!/usr/bin/env python3
"""Annotation transcripts of a real debugging run.

kiv runs a command file against live-calls under qemu-i386's stub with
-annotate=N (or "set annotate N" in the file), through breakpoints,
stepping, a display, the value history, a signal and the program's exit,
and prints structures and arrays of mi-vars.
Every marker in the output is checked by a parser that knows the marker
grammar and which markers each level allows, the markers' nesting is
checked (value-history-begin ... value-history-value ... value-history-end,
display-begin ... display-end, arg-begin ... arg-end, and the array
sections and fields of printed structures and arrays), and the masked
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

# Values with structure: nested structures and arrays, and a run of equal
# elements folded into a repeat.
VALUES_SCRIPT = """\
set width 0
set height 0
target remote 127.0.0.1:{port}
break mi-vars.c:{line}
continue
print sq
print grid
set print repeats 3
print/d label
output pt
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


def check_value_structure(output):
    """Reads the array and field markers of a level-2 OUTPUT as the value
    printer nests them: an array section holds elements, each closed by
    "elt" or by "elt-rep N", the text " <repeats N times>" and
    "elt-rep-end"; a field is "field-begin", its name, "field-name-end",
    " = ", "field-value", its value (which may hold more sections and
    fields) and "field-end".  No other marker may come inside a value.
    Returns the sections as (first index, element count, repeat counts,
    flag) and the fields as (name, flag), in the order they close."""
    parts = re.split(r"\n\032\032([^\n]*)\n", output)
    tokens = [("text", t) if i % 2 == 0 else ("marker", t) for i, t in enumerate(parts)]
    stack, sections, fields = [], [], []
    i = 0
    while i < len(tokens):
        kind, text = tokens[i]
        i += 1
        if kind == "text":
            if stack and stack[-1]["what"] == "field":
                stack[-1]["text"] += text
            continue
        word, _, rest = text.partition(" ")
        top = stack[-1] if stack else None
        if word == "array-section-begin":
            index, flag = rest.split(" ")
            stack.append({"what": "array", "first": int(index), "flag": flag, "elts": 0,
                          "reps": []})
        elif word in ("elt", "elt-rep", "array-section-end"):
            assert top is not None and top["what"] == "array", "%r outside an array" % text
            if word == "elt":
                top["elts"] += 1
            elif word == "elt-rep":
                count = int(rest)
                assert tokens[i] == ("text", " <repeats %d times>" % count), \
                    "%r followed by %r" % (text, tokens[i])
                assert tokens[i + 1] == ("marker", "elt-rep-end"), "%r not ended" % text
                i += 2
                top["elts"] += 1
                top["reps"].append(count)
            else:
                stack.pop()
                sections.append((top["first"], top["elts"], top["reps"], top["flag"]))
        elif word == "field-begin":
            stack.append({"what": "field", "state": "name", "flag": rest, "text": ""})
        elif word in ("field-name-end", "field-value", "field-end"):
            assert top is not None and top["what"] == "field", "%r outside a field" % text
            want = {"field-name-end": "name", "field-value": "equals", "field-end": "value"}[word]
            assert top["state"] == want, "%r in the field's %s" % (text, top["state"])
            if word == "field-name-end":
                top["name"] = top["text"]
                assert re.fullmatch(r"(static )?[A-Za-z_]\w*", top["name"]), \
                    "field name %r" % top["name"]
                top["state"] = "equals"
            elif word == "field-value":
                assert top["text"] == top["name"] + " = ", "field text %r" % top["text"]
                top["state"] = "value"
            else:
                stack.pop()
                fields.append((top["name"], top["flag"]))
        else:
            assert not stack, "marker %r inside a value (%s open)" % (text, stack[-1]["what"])
    assert not stack, "value markers left open: %r" % [f["what"] for f in stack]
    return sections, fields


def check_values(sections, fields):
    """The sections and fields of VALUES_SCRIPT's prints: sq's four fields
    (a pointer, an array of two structures, a pointer, an int), the three
    elements of grid, label's eight bytes with its four zeros folded, and
    pt's two fields."""
    expected_fields = ([("name", "*")] + [("x", "-"), ("y", "-")] * 2 +
                       [("corner", "-"), ("origin", "*"), ("sides", "-")] +
                       [("x", "-"), ("y", "-")])
    assert fields == expected_fields, "fields %r" % fields
    expected_sections = [(0, 2, [], "-"), (0, 3, [], "-"), (0, 5, [4], "-")]
    assert sections == expected_sections, "array sections %r" % sections


def source_line(name, text):
    with open(os.path.join(HERE, "..", "fixtures", name)) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise RuntimeError("%s has no line with %r" % (name, text))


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
        values_line = source_line("mi-vars.c", "counter += walk(1, limit);")
        for fixture, script in (("live-calls-static", SCRIPT), ("live-segv-static", SIGNAL_SCRIPT),
                                ("mi-vars-static", VALUES_SCRIPT)):
            out, err, rc, port = run(args, workdir, fixture,
                                     script.replace("{line}", str(values_line)))
            try:
                markers += check_markers(out, args.level)
                if fixture == "mi-vars-static" and args.level == 2:
                    check_values(*check_value_structure(out))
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
                "breakpoints-table", "record", "signal", "exited 0", "source ", "starting",
                "field-begin", "array-section-begin", "elt-rep 4"],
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
