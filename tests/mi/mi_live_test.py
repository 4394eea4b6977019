#!/usr/bin/env python3
"""Whole MI sessions: a scripted front end (mi_session) drives kiv under
an MI interpreter against qemu-i386's stub serving a fixture program, and
every line kiv writes is read by the independent grammar reader and
checked against the protocol.  One scenario per run:

    mi_live_test.py --kiv KIV [--emulator E] --qemu Q --fixture-dir D SCENARIO

Exit status 0 when the scenario passed, 1 with the failure and the end of
the transcript otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import mi_syntax  # noqa: E402
from mi_session import MiSession, Stub  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE_SRC = os.path.realpath(os.path.join(HERE, "..", "fixtures"))


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def eq(actual, expected, what):
    if actual != expected:
        raise AssertionError("%s: expected %r, got %r" % (what, expected, actual))


def source_line(name, text):
    """The 1-based number of the first line of fixture NAME holding TEXT."""
    with open(os.path.join(FIXTURE_SRC, name)) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise RuntimeError("%s has no line with %r" % (name, text))


class Context:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir
        self.stubs = []
        self.sessions = []

    def program(self, name):
        return os.path.join(self.args.fixture_dir, name)

    def stub(self, name, prog_args=()):
        s = Stub(self.args.qemu, self.program(name), self.workdir, prog_args)
        self.stubs.append(s)
        return s

    def session(self, program=None, interpreter="mi2", extra=(), env=None):
        args = list(extra) + ([program] if program else [])
        s = MiSession(self.args.kiv, self.args.emulator, args, interpreter, cwd=self.workdir,
                      timeout=self.args.timeout, extra_env=env)
        self.sessions.append(s)
        return s

    def connected(self, fixture, interpreter="mi2", prog_args=(), how="remote", env=None):
        stub = self.stub(fixture, prog_args)
        s = self.session(self.program(fixture), interpreter, extra=["-q"], env=env)
        a = s.command("-target-select %s 127.0.0.1:%d" % (how, stub.port))
        eq(a.cls, "connected", "-target-select")
        return s, stub

    def close(self):
        for s in self.sessions:
            s.kill()
        for s in self.stubs:
            s.stop()


def frame_of(answer):
    frame = answer.stopped.get("frame") if answer.stopped else answer.get("frame")
    check(frame is not None, "no frame in %r" % answer)
    return frame


def names_in(items):
    """The "name" fields of a list of tuples."""
    return [t.get("name") for t in items]


# ---------------------------------------------------------------------------


def scenario_run_control(ctx):
    """Breakpoints, stepping, frames, locals, registers, memory,
    disassembly, files and paths on live-calls, run to its exit."""
    s, stub = ctx.connected("live-calls-static")

    a = s.ok("-break-insert main")
    bkpt = a.get("bkpt")
    eq((bkpt.get("number"), bkpt.get("type"), bkpt.get("disp"), bkpt.get("func")),
       ("1", "breakpoint", "keep", "main"), "bkpt of main")
    # main's -m32 prologue realigns the stack: its breakpoint is on the
    # line of the opening brace, as the console's.
    eq(bkpt.get("line"), str(source_line("live-calls.c", "int main(void)") + 1), "main's line")
    eq(os.path.basename(bkpt.get("file")), "live-calls.c", "main's file")
    bkpt = s.ok("-break-insert -t add").get("bkpt")
    eq((bkpt.get("number"), bkpt.get("disp")), ("2", "del"), "temporary breakpoint")
    bkpt = s.ok('-break-insert -c "n == 1" -i 0 fact').get("bkpt")
    eq((bkpt.get("number"), bkpt.get("cond")), ("3", "n == 1"), "conditional breakpoint")
    eq(s.error("-break-insert"), "mi_cmd_break_insert: Missing <location>", "no location")
    eq(s.error("-break-insert main add"), "mi_cmd_break_insert: Garbage following <location>",
       "two locations")
    eq(s.error("-break-insert -c"), "break-insert: Option -c requires an argument",
       "option without its argument")
    check("nosuchfunction" in s.error("-break-insert nosuchfunction"), "unknown function")

    table = s.ok("-break-list").get("BreakpointTable")
    eq(table.get("nr_rows"), "3", "breakpoint rows")
    eq([b.get("number") for _, b in table.get("body")], ["1", "2", "3"], "breakpoint list")
    s.ok("-break-condition 3 n == 2")
    table = s.ok("-break-list").get("BreakpointTable")
    eq(table.get("body")[2][1].get("cond"), "n == 2", "changed condition")
    s.ok("-break-disable 3")
    eq(s.ok("-break-list").get("BreakpointTable").get("body")[2][1].get("enabled"), "n",
       "disabled breakpoint")
    s.ok("-break-enable 3")

    a = s.ok("-exec-continue")
    check(a.stopped is not None, "continue stopped")
    eq(a.stopped.get("reason"), "breakpoint-hit", "stop reason")
    eq(a.stopped.get("bkptno"), "1", "breakpoint number")
    eq(frame_of(a).get("func"), "main", "stopped in main")

    frames = s.ok("-stack-list-frames").get("stack")
    eq([f.get("func") for _, f in frames], ["main"], "one frame")
    eq(s.ok("-stack-info-depth").get("depth"), "1", "depth")

    a = s.ok("-exec-step")
    eq(a.stopped.get("reason"), "end-stepping-range", "step reason")
    eq(frame_of(a).get("line"), str(source_line("live-calls.c", "int f = fact(5);")), "next line")
    a = s.ok("-exec-step")
    frame = frame_of(a)
    eq(frame.get("func"), "fact", "stepped into fact")
    eq([(x.get("name"), x.get("value")) for x in frame.get("args")], [("n", "5")], "fact's args")
    frames = s.ok("-stack-list-frames").get("stack")
    eq([(f.get("level"), f.get("func")) for _, f in frames], [("0", "fact"), ("1", "main")],
       "frames")
    eq([f.get("level") for _, f in s.ok("-stack-list-frames 1 1").get("stack")], ["1"],
       "one level")
    s.ok("-stack-list-frames 0 2")
    eq(s.error("-stack-list-frames 0 3"),
       "mi_cmd_stack_list_frames: Not enough frames in stack.", "too high")
    eq(s.error("-stack-list-frames 5 9"),
       "mi_cmd_stack_list_frames: Not enough frames in stack.", "too low")
    eq(s.error("-stack-list-frames 1"), "mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]",
       "one bound")
    eq(s.ok("-stack-info-depth 1").get("depth"), "1", "bounded depth")
    args = s.ok("-stack-list-arguments 1").get("stack-args")
    eq([(f.get("level"), [(x.get("name"), x.get("value")) for x in f.get("args")])
        for _, f in args], [("0", [("n", "5")]), ("1", [])], "arguments")
    args = s.ok("-stack-list-arguments 0 0 0").get("stack-args")
    eq(args[0][1].get("args"), [("name", "n")], "argument names")
    args = s.ok("-stack-list-arguments --all-values").get("stack-args")
    eq(args[0][1].get("args"), [("name", "n")], "a word that is not a number lists names")
    s.ok("-stack-select-frame 1")
    eq(s.ok("-data-evaluate-expression f").cls, "done", "main's f in the selected frame")
    s.ok("-stack-select-frame 0")
    eq(s.ok("-data-evaluate-expression n").get("value"), "5", "n in fact")

    s.ok("-break-delete 3")
    a = s.ok("-exec-finish")
    eq(a.stopped.get("reason"), "function-finished", "finish reason")
    eq(frame_of(a).get("func"), "main", "back in main")
    a = s.ok("-exec-next")
    eq(a.stopped.get("reason"), "end-stepping-range", "next reason")

    locals_ = s.ok("-stack-list-locals --simple-values").get("locals")
    byname = {t.get("name"): t for t in locals_}
    eq(byname["f"].get("type"), "int", "f's type")
    eq(byname["f"].get("value"), "120", "f's value")
    eq((byname["p"].get("type"), byname["p"].get("value")), ("struct pair", None),
       "a structure local has no value in simple mode")
    eq(s.ok("-stack-list-locals 0").get("locals")[:2], [("name", "f"), ("name", "s")],
       "bare names")
    eq(s.ok("-stack-list-locals --all-values").get("locals")[0].get("value"), "120", "all values")
    check("Unknown value for PRINT_VALUES" in s.error("-stack-list-locals 7"), "bad mode")

    names = s.ok("-data-list-register-names").get("register-names")
    eq(names[:9], ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip"],
       "register names")
    eq(s.ok("-data-list-register-names 0 8").get("register-names"), ["eax", "eip"], "two names")
    eq(s.error("-data-list-register-names %d" % len(names)), "bad register number", "range")
    first = s.ok("-data-list-changed-registers").get("changed-registers")
    check("8" in first, "the first query reports eip")
    eq(s.ok("-data-list-changed-registers").get("changed-registers"), [], "nothing changed")
    # Over the call of add, where the temporary breakpoint stops it.
    stop = s.ok("-exec-next")
    eq(frame_of(stop).get("func"), "add", "stopped at the temporary breakpoint")
    eq(s.ok("-break-list").get("BreakpointTable").get("nr_rows"), "1", "the temporary one gone")
    changed = s.ok("-data-list-changed-registers").get("changed-registers")
    check("8" in changed, "eip changed after next: %r" % changed)
    raw = s.ok("-data-list-register-values r 8").get("register-values")
    eq(raw[0].get("number"), "8", "register number")
    check(re.fullmatch(r"0x[0-9a-f]{8}", raw[0].get("value")), "raw eip %r" % raw)
    eq(int(raw[0].get("value"), 16), int(frame_of(stop).get("addr"), 16), "eip is the frame's pc")
    allregs = s.ok("-data-list-register-values x").get("register-values")
    check(len(allregs) >= 16 and allregs[0].get("number") == "0", "all registers")
    check(s.error("-data-list-register-values").startswith(
        "mi_cmd_data_list_register_values: Usage:"), "no format")
    eq(s.error("-data-list-register-values x 999"), "bad register number", "bad register")

    # Memory: a global read, written and read back.
    mem = s.ok("-data-read-memory &writes x 4 1 2").get("memory")
    eq(mem[0].get("data")[0], "0x00000005", "writes")
    a = s.ok("-data-read-memory -o 4 &watched d 4 2 1 .")
    eq(a.get("nr-bytes"), "8", "bytes read")
    eq(a.get("total-bytes"), "8", "bytes asked for")
    eq(len(a.get("memory")), 2, "rows")
    check(a.get("memory")[0].get("ascii") is not None, "ascii column")
    s.ok("-data-write-memory &watched x 4 77")
    eq(s.ok("-data-evaluate-expression watched").get("value"), "77", "written word")
    after = s.ok("-data-evaluate-expression ((int*)&watched)[1]").get("value")
    s.ok("-data-write-memory -o 1 &watched x 4 0x1234")
    eq(s.ok("-data-evaluate-expression ((int*)&watched)[1]").get("value"), "4660",
       "column offset")
    s.ok("-data-write-memory -o 1 &watched x 4 %s" % after)
    eq(s.error("-data-read-memory &watched x 4 0 1"),
       "mi_cmd_data_read_memory: invalid number of rows.", "no rows")
    unreadable = s.ok("-data-read-memory 0 x 4 1 2")
    eq((unreadable.get("nr-bytes"), unreadable.get("memory")[0].get("data")),
       ("0", ["N/A", "N/A"]), "unreadable memory")

    # Disassembly, plain and with source lines.
    insns = s.ok('-data-disassemble -s $pc -e "$pc + 12" -- 0').get("asm_insns")
    check(len(insns) >= 2 and insns[0].get("func-name") == "add", "instructions %r" % insns)
    eq(int(insns[0].get("address"), 16), int(frame_of(stop).get("addr"), 16), "from the pc")
    eq(int(insns[-1].get("address"), 16) < int(frame_of(stop).get("addr"), 16) + 12, True,
       "up to the end address")
    line = source_line("live-calls.c", "int s = add(2, 3);")
    a = s.ok("-data-disassemble -f live-calls.c -l %d -n 3 1" % line)
    eq([k for k, _ in a.result.results], ["asm_insns"], "one listing")
    mixed = a.get("asm_insns")
    check(mixed and mixed[0][0] == "src_and_asm_line", "mixed listing %r" % mixed[:1])
    eq(mixed[0][1].get("line"), str(source_line("live-calls.c", "int main(void)") + 1),
       "from the start of the function")
    eq(sum(len(t.get("line_asm_insn")) for _, t in mixed), 3, "three instructions")
    eq(s.error("-data-disassemble -f live-calls.c -s 0 0"),
       "mi_cmd_disassemble: Usage: ( [-f filename -l linenum [-n howmany]] | [-s startaddr -e "
       "endaddr]) [--] mixed_mode.", "mixed options")

    eq(s.ok("-thread-list-ids").get("number-of-threads"), "1", "threads")
    eq(s.error("-thread-list-ids 1"), "mi_cmd_thread_list_ids: No arguments required.",
       "thread list argument")
    files = s.ok("-file-list-exec-source-files").get("files")
    check("live-calls.c" in [os.path.basename(f.get("file")) for f in files], "source files")
    check(all(os.path.isabs(f.get("fullname")) for f in files if f.get("fullname")), "full names")
    a = s.ok("-file-list-exec-source-file")
    eq(os.path.basename(a.get("file")), "live-calls.c", "current source file")
    lines = s.ok("-symbol-list-lines live-calls.c").get("lines")
    check(any(t.get("line") == str(line) for t in lines), "line table")

    # A watchpoint, reported when it triggers.
    s.ok("-break-delete")
    wpt = s.ok("-break-watch watched").get("wpt")
    check(wpt is not None and wpt.get("exp") == "watched", "watchpoint %r" % wpt)
    a = s.ok("-exec-continue")
    eq(a.stopped.get("reason"), "watchpoint-trigger", "watchpoint stop")
    eq(a.stopped.get("value").get("new"), "10", "new value")
    s.ok("-break-delete")

    a = s.ok("-exec-continue")
    eq(a.stopped.get("reason"), "exited-normally", "the program ran to its end")
    check("fact 120 add 5" in stub.output(), "the program's output: %r" % stub.output())
    eq(s.error("-stack-list-frames"), "mi_cmd_stack_list_frames: No stack.", "no stack")
    eq(s.exit(), 0, "exit status")


def scenario_more_commands(ctx):
    """The rest of the execution, breakpoint, thread, register and file
    commands: ignore counts, instruction steps, return, until, thread
    selection, register writes, program arguments, reloading the program
    and detaching."""
    program = ctx.program("live-calls-static")
    stub = ctx.stub("live-calls-static")
    s = ctx.session(None, extra=["-q"])
    eq(s.error("-break-insert fact"), 'No symbol table is loaded.  Use the "file" command.',
       "no program yet")
    s.ok("-file-exec-file %s" % program)
    s.ok("-file-symbol-file %s" % program)
    s.ok("-file-exec-and-symbols %s" % program)
    eq(s.command("-target-select remote 127.0.0.1:%d" % stub.port).cls, "connected", "connect")
    s.ok("-exec-arguments one two")
    eq(s.ok("-kiv-show args").get("value"), "one two", "program arguments")
    eq(s.ok("-break-insert fact").get("bkpt").get("number"), "1", "breakpoint")
    s.ok("-break-after 1 2")
    a = s.ok("-exec-continue")
    eq(frame_of(a).get("args")[0].get("value"), "3", "two crossings ignored")
    row = s.ok("-break-info 1").get("BreakpointTable").get("body")[0][1]
    eq(row.get("times"), "3", "hit count")
    s.ok("-break-delete 1")
    a = s.ok("-thread-select 1")
    eq((a.get("new-thread-id"), a.get("frame").get("func")), ("1", "fact"), "thread selected")
    eq(s.error("-thread-select 99"), "Thread ID 99 not known.", "unknown thread")

    pc = int(s.ok("-stack-list-frames 0 0").get("stack")[0][1].get("addr"), 16)
    a = s.ok("-exec-step-instruction")
    eq(a.stopped.get("reason"), "end-stepping-range", "stepi")
    check(int(frame_of(a).get("addr"), 16) != pc, "one instruction on")
    a = s.ok("-exec-next-instruction")
    eq(a.stopped.get("reason"), "end-stepping-range", "nexti")

    a = s.ok("-exec-return")
    frame = a.get("frame")
    eq((frame.get("level"), frame.get("func"), frame.get("args")[0].get("value")),
       ("0", "fact", "4"), "returned to the caller")

    s.ok("-data-write-register-values x 0 5")
    eq(s.ok("-data-list-register-values d 0").get("register-values")[0].get("value"), "5",
       "eax written")
    eq(s.error("-data-write-register-values x 0"),
       "mi_cmd_data_write_register_values: Regs and vals are not in pairs.", "pairs")
    eq(s.error("-data-write-register-values x 999 1"), "bad register number", "register number")

    line = source_line("live-calls.c", "double h = half(7);")
    # until stops at the line, or where the frame it started in returns.
    a = s.ok("-exec-until live-calls.c:%d" % line)
    eq((a.stopped.get("reason"), frame_of(a).get("func")), ("location-reached", "fact"),
       "until: the caller's frame")
    s.ok("-break-insert live-calls.c:%d" % line)
    a = s.ok("-exec-continue")
    eq((frame_of(a).get("func"), frame_of(a).get("line")), ("main", str(line)), "at the line")
    eq(s.command("-break-watch -r watched").cls, "error", "no read watchpoints on this stub")
    eq(s.error("-break-watch"), "mi_cmd_break_watch: Missing <expression>", "watch usage")
    s.ok("-target-detach")
    eq(s.error("-stack-list-frames"), "mi_cmd_stack_list_frames: No stack.", "detached")
    eq(s.exit(), 0, "exit status")


def scenario_from_console(ctx):
    """The console's interpreter-exec runs MI commands: their records go to
    the standard output, and the console's own streams come back after."""
    emulator = [ctx.args.emulator] if ctx.args.emulator else []
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": ctx.workdir, "TERM": "dumb",
           "LANG": "C"}
    script = ('interpreter-exec mi "-break-insert main" "-nosuch" "-break-list"\n'
              "info breakpoints\nprint 7\n")
    out = subprocess.run(emulator + [ctx.args.kiv, "-q", "-nx", ctx.program("live-calls-static")],
                         input=script.encode(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         cwd=ctx.workdir, env=env, timeout=ctx.args.timeout).stdout.decode()
    lines = out.replace("(kiv) ", "").splitlines()
    records = [l for l in lines if re.match(r"[0-9]*[\^*+=~@&]", l)]
    for r in records:
        mi_syntax.parse_line(r)
    eq([mi_syntax.parse_line(r).cls for r in records if "^" in r[:2]], ["done", "error", "done"],
       "three MI answers: %r" % out)
    check('bkpt={number="1",type="breakpoint"' in out, "the breakpoint's record")
    check(re.search(r"^1 +breakpoint +keep y", out, re.M), "the console's table after: %r" % out)
    check("$1 = 7" in lines, "console output after: %r" % out)


def scenario_environment(ctx):
    """The working directory, the program's path and the source path,
    under MI version 2 and (running console commands) version 1."""
    s = ctx.session(ctx.program("live-calls-static"))
    eq(s.ok("-environment-pwd").get("cwd"), ctx.workdir, "cwd")
    os.mkdir(os.path.join(ctx.workdir, "sub"))
    s.ok("-environment-cd sub")
    eq(s.ok("-environment-pwd").get("cwd"), os.path.join(ctx.workdir, "sub"), "cd")
    eq(s.error("-environment-cd"), "mi_cmd_env_cd: Usage DIRECTORY", "cd usage")
    eq(s.error("-environment-pwd x"), "mi_cmd_env_pwd: No arguments required", "pwd usage")
    start = os.environ.get("PATH", "/usr/bin:/bin")
    eq(s.ok("-environment-path").get("path"), start, "the path at start")
    eq(s.ok("-environment-path /a /b").get("path"), "/a:/b:" + start, "directories in front")
    eq(s.ok("-environment-path /b").get("path"), "/b:/a:" + start, "a directory moves")
    eq(s.ok("-environment-path -r").get("path"), start, "reset")
    eq(s.ok("-environment-path -r /x").get("path"), "/x:" + start, "reset and add")
    eq(s.ok("-environment-directory").get("source-path"), "$cdir:$cwd", "source path")
    eq(s.ok("-environment-directory /src").get("source-path"), "/src:$cdir:$cwd", "added")
    eq(s.ok("-environment-directory -r").get("source-path"), "$cdir:$cwd", "reset")
    check("Unknown option" in s.error("-environment-directory -q"), "bad option")
    s.exit()

    # (mi1 prints the version banner as plain text before its first
    # prompt, as its front ends expect; -q leaves it out.)
    s = ctx.session(ctx.program("live-calls-static"), "mi1", extra=["-q"])
    a = s.ok("-environment-pwd")
    eq(a.get("cwd"), None, "no field under mi1")
    check("Working directory " + ctx.workdir in a.console(), "pwd's console output")
    a = s.ok("-environment-directory /src")
    eq(a.result.results, [], "an empty done under mi1")
    s.exit()


def scenario_varobjs(ctx):
    """Variable objects on mi-vars: children, formats, attributes,
    assignment, changes across -exec-next, a floating object whose type
    changes, an object whose frame returns, deletion."""
    s, stub = ctx.connected("mi-vars-static")
    s.ok("-break-insert mi-vars.c:%d" % source_line("mi-vars.c", "counter = 5;"))
    s.ok("-exec-continue")

    a = s.ok("-var-create vv * v")
    eq((a.get("name"), a.get("numchild"), a.get("type")), ("vv", "0", "int"), "vv")
    a = s.ok("-var-create - * pt")
    eq((a.get("name"), a.get("numchild"), a.get("type")), ("var1", "2", "struct point"),
       "generated name")
    eq(s.ok("-var-create - * grid").get("name"), "var2", "second generated name")
    s.ok("-var-create vsq * sq")
    s.ok("-var-create vip * ip")
    s.ok("-var-create vfloat @ v")
    s.ok("-var-create vlabel * label")
    eq(s.error("-var-create 1abc * v"), "mi_cmd_var_create: name of object must begin with a letter",
       "bad name")
    eq(s.error("-var-create vv * v"), "Duplicate variable object name", "duplicate")
    eq(s.error("-var-create bad * nosuchvar"),
       "mi_cmd_var_create: unable to create variable object", "bad expression")
    a = s.command("-var-create tn * int")
    eq(a.get("msg"), "mi_cmd_var_create: unable to create variable object", "a type name")
    check("Attempt to use a type name as an expression." in a.log(), "type name note")
    eq(s.error("-var-create x y"), "mi_cmd_var_create: Usage: NAME FRAME EXPRESSION.", "usage")

    eq(s.ok("-var-evaluate-expression vv").get("value"), "3", "value")
    eq(s.ok("-var-evaluate-expression var1").get("value"), "{...}", "structure value")
    eq(s.ok("-var-evaluate-expression var2").get("value"), "[3]", "array value")
    eq(s.ok("-var-info-type vsq").get("type"), "struct shape", "type")
    a = s.ok("-var-info-expression vv")
    eq((a.get("lang"), a.get("exp")), ("C", "v"), "expression")
    eq(s.ok("-var-show-attributes vv").get("attr"), "editable", "int is editable")
    eq(s.ok("-var-show-attributes vsq").get("attr"), "noneditable", "struct is not")
    eq(s.ok("-var-info-num-children vsq").get("numchild"), "4", "struct children")

    for fmt, shown, value in (("hexadecimal", "hexadecimal", "0x3"), ("o", "octal", "03"),
                              ("b", "binary", "11"), ("d", "decimal", "3"),
                              ("", "natural", "3")):
        eq(s.ok('-var-set-format vv "%s"' % fmt).get("format"), shown, "format %r" % fmt)
        eq(s.ok("-var-evaluate-expression vv").get("value"), value, "value in %s" % shown)
    eq(s.ok("-var-show-format vv").get("format"), "natural", "shown format")
    check(s.error("-var-set-format vv naturally").startswith(
        "mi_cmd_var_set_format: Unknown display format: must be: "), "bad format")
    eq(s.error("-var-set-format nosuch hex"), "mi_cmd_var_set_format: Variable object not found",
       "no object")

    a = s.ok("-var-list-children --all-values vsq")
    eq(a.get("numchild"), "4", "children of sq")
    kids = [c for _, c in a.get("children")]
    eq([(c.get("name"), c.get("exp"), c.get("numchild"), c.get("type")) for c in kids],
       [("vsq.name", "name", "1", "const char *"), ("vsq.corner", "corner", "2", "struct point [2]"),
        ("vsq.origin", "origin", "2", "struct point *"), ("vsq.sides", "sides", "0", "int")],
       "sq's children")
    check(kids[0].get("value").endswith('"square"'), "char pointer value %r" % kids[0].get("value"))
    eq(kids[3].get("value"), "4", "sides")
    kids = [c for _, c in s.ok("-var-list-children 1 vsq.corner").get("children")]
    eq([c.get("name") for c in kids], ["vsq.corner.0", "vsq.corner.1"], "array elements")
    kids = [c for _, c in s.ok("-var-list-children 1 vsq.corner.1").get("children")]
    eq([(c.get("exp"), c.get("value")) for c in kids], [("x", "4"), ("y", "4")], "element fields")
    kids = [c for _, c in s.ok("-var-list-children 1 vsq.origin").get("children")]
    eq([(c.get("name"), c.get("value")) for c in kids],
       [("vsq.origin.x", "1"), ("vsq.origin.y", "2")], "fields through a pointer")
    kids = [c for _, c in s.ok("-var-list-children 1 vip").get("children")]
    eq([(c.get("name"), c.get("exp"), c.get("value")) for c in kids],
       [("vip.*ip", "*ip", "3")], "the pointed-to int")
    a = s.ok("-var-list-children vv")
    eq((a.get("numchild"), a.get("children")), ("0", None), "no children")
    check(s.error("-var-list-children 3 vsq").startswith("Unknown value for PRINT_VALUES"),
          "bad print-values")
    eq(s.error("-var-list-children nosuch"), "Variable object not found", "unknown object")
    s.ok("-var-list-children var2")
    s.ok("-var-list-children vlabel")

    # Nothing changes with counter = 5; then v = v + 1 changes v and
    # what points at it.
    s.ok("-exec-next")
    eq(s.ok("-var-update *").get("changelist"), [], "no change")
    s.ok("-exec-next")
    changes = s.ok("-var-update --all-values *").get("changelist")
    got = {c.get("name"): c for c in changes}
    eq(sorted(got), ["vfloat", "vip.*ip", "vv"], "changed objects")
    eq(got["vv"].get("value"), "4", "new value")
    eq((got["vv"].get("in_scope"), got["vv"].get("type_changed")), ("true", "false"), "flags")
    eq(s.ok("-var-update vv").get("changelist"), [], "updated once")

    # Assignment: read back, and reported by the next update.
    eq(s.ok("-var-assign vv 41").get("value"), "41", "assigned")
    eq(s.ok("-data-evaluate-expression v").get("value"), "41", "the program's v")
    eq(names_in(s.ok("-var-update vip").get("changelist")), ["vip.*ip"], "seen through ip")
    eq(s.ok("-var-evaluate-expression vip.*ip").get("value"), "41", "through the pointer")
    eq(names_in(s.ok("-var-update vv").get("changelist")), ["vv"], "assignment reported")
    eq(s.ok("-var-assign vsq.corner.1.x 0x10").get("value"), "16", "a nested member")
    eq(s.ok("-data-evaluate-expression sq.corner[1].x").get("value"), "16", "member read back")
    eq(s.error("-var-assign var1 3"), "mi_cmd_var_assign: Variable object is not editable",
       "structure")
    eq(s.error("-var-assign vv nosuch"),
       "mi_cmd_var_assign: Could not assign expression to varible object", "bad expression")
    eq(s.ok("-data-evaluate-expression v").get("value"), "41", "v kept")
    eq(s.ok("-data-evaluate-expression 010").get("value"), "8", "input radix kept")
    s.ok("-var-assign vv 4")

    # Into scale: the floating object now names scale's double v.
    a = s.ok("-exec-step")
    eq(frame_of(a).get("func"), "scale", "in scale")
    changes = s.ok("-var-update *").get("changelist")
    got = {c.get("name"): c for c in changes}
    eq((got["vfloat"].get("in_scope"), got["vfloat"].get("new_type"),
        got["vfloat"].get("new_num_children")), ("true", "double", "0"), "type changed")
    eq(s.ok("-var-info-type vfloat").get("type"), "double", "the new object")
    eq(s.ok("-var-evaluate-expression vfloat").get("value"), "4", "v in scale")
    eq(s.ok("-var-evaluate-expression vv").get("value"), "4", "main's v still in scope")
    s.ok("-exec-next")
    s.ok("-var-create vres * result")
    eq(s.ok("-var-evaluate-expression vres").get("value"), "8", "result")
    s.ok("-exec-finish")
    changes = s.ok("-var-update vres").get("changelist")
    eq([(c.get("name"), c.get("in_scope")) for c in changes], [("vres", "false")],
       "out of scope")
    eq(names_in(s.ok("-var-update vsq.sides").get("changelist")), ["vsq.sides"],
       "a child is not a root")

    eq(s.ok("-var-delete -c vsq").get("ndeleted"), "10", "children deleted")
    eq(s.ok("-var-info-num-children vsq").get("numchild"), "4", "count kept")
    eq(s.error("-var-evaluate-expression vsq.name"),
       "mi_cmd_var_evaluate_expression: Variable object not found", "child gone")
    eq(s.ok("-var-delete vsq").get("ndeleted"), "1", "the object")
    eq(s.ok("-var-delete vip").get("ndeleted"), "2", "an object and its child")
    eq(s.error("-var-delete -x vv"), "mi_cmd_var_delete: Invalid option.", "bad option")
    eq(s.error("-var-delete -c"),
       "mi_cmd_var_delete: Missing required argument after '-c': variable object name", "-c only")
    eq(s.error("-var-delete -vv"), "mi_cmd_var_delete: Illegal variable object name", "dash name")
    eq(s.error("-var-delete nosuch"), "mi_cmd_var_delete: Variable object not found.", "unknown")
    eq(s.error("-var-update a b c"), "mi_cmd_var_update: Usage: NAME.", "update usage")
    s.ok("-exec-continue")
    s.exit()


def scenario_exec_run(ctx):
    """-exec-run on an extended-remote connection to a stub that can start
    its program again (a proxy that moves to a fresh qemu stub on a kill or
    restart request): the program runs from its start to the breakpoint,
    twice, and then to its end."""
    from load_proxy import LoadingProxy
    fixture = "live-calls-static"
    def restart():
        # The old program ends here, so the output checked at the end is
        # the last one's.
        ctx.stubs[-1].stop()
        return ctx.stub(fixture).port

    proxy = LoadingProxy(ctx.stub(fixture).port, restart=restart)
    s = ctx.session(ctx.program(fixture), extra=["-q"])
    eq(s.command("-target-select extended-remote 127.0.0.1:%d" % proxy.port).cls, "connected",
       "connect")
    s.ok("-break-insert main")
    s.ok("-break-insert add")
    line = str(source_line("live-calls.c", "int main(void)") + 1)
    for run in (1, 2):
        a = s.ok("-exec-run")
        eq((a.stopped.get("reason"), a.stopped.get("bkptno")), ("breakpoint-hit", "1"),
           "run %d stops at main" % run)
        eq((frame_of(a).get("func"), frame_of(a).get("line")), ("main", line), "at main's line")
        eq(proxy.restarts, run, "the program started afresh")
        a = s.ok("-exec-continue")
        eq(frame_of(a).get("func"), "add", "on to add")
    s.ok("-break-delete")
    a = s.ok("-exec-continue")
    eq(a.stopped.get("reason"), "exited-normally", "to the end")
    check("fact 120 add 5" in ctx.stubs[-1].output(), "the program's output")
    s.exit()


def scenario_varobj_frames(ctx):
    """Variable objects of a frame given by its address: locals of outer
    recursion levels, read, assigned and kept across a return, and an
    address that is no frame's."""
    s, stub = ctx.connected("mi-vars-static", prog_args=["3"])
    s.ok('-break-insert -c "depth == 3" walk')
    eq(frame_of(s.ok("-exec-continue")).get("func"), "walk", "at the deepest walk")
    eq([f.get("func") for _, f in s.ok("-stack-list-frames").get("stack")],
       ["walk", "walk", "walk", "main"], "three levels of walk")
    bases = []
    for level in (1, 2):
        s.ok("-stack-select-frame %d" % level)
        bases.append(s.ok("-data-evaluate-expression $fp").get("value"))
    s.ok("-stack-select-frame 0")
    check(all(re.fullmatch(r"0x[0-9a-f]+", b) for b in bases) and bases[0] != bases[1],
          "frame addresses %r" % bases)

    a = s.ok("-var-create vh1 %s here" % bases[0])
    eq((a.get("numchild"), a.get("type")), ("0", "int"), "vh1")
    eq(s.ok("-var-evaluate-expression vh1").get("value"), "4", "here of depth 2")
    s.ok("-var-create vd2 %s depth" % bases[1])
    eq(s.ok("-var-evaluate-expression vd2").get("value"), "1", "depth of the outer walk")
    s.ok("-var-create vh2 %s here" % bases[1])
    eq(s.ok("-var-evaluate-expression vh2").get("value"), "2", "here of depth 1")
    s.ok("-var-create vd0 * depth")
    eq(s.ok("-var-evaluate-expression vd0").get("value"), "3", "the current frame's depth")
    # The current frame is still the innermost: only the named frames moved.
    eq(s.ok("-data-evaluate-expression depth").get("value"), "3", "selection kept")

    # Assigned through the object, the variable of that frame changes.
    eq(s.ok("-var-assign vh2 77").get("value"), "77", "assigned")
    s.ok("-stack-select-frame 2")
    eq(s.ok("-data-evaluate-expression here").get("value"), "77", "read back in frame 2")
    s.ok("-stack-select-frame 0")

    # Back in depth 2's walk its object still names the same variable.
    s.ok("-break-delete")
    eq(frame_of(s.ok("-exec-finish")).get("func"), "walk", "returned into walk")
    eq(s.ok("-data-evaluate-expression depth").get("value"), "2", "in depth 2")
    eq(s.ok("-var-evaluate-expression vh1").get("value"), "4", "here of depth 2 after the return")
    eq(s.ok("-var-evaluate-expression vd2").get("value"), "1", "the outer frame's object")

    # An address that is no frame's: the expression is read where one
    # typed without a frame is, in the selected frame.
    eq(s.ok("-var-create vx 0x10 here").get("type"), "int", "a frame address of no frame")
    eq(s.ok("-var-evaluate-expression vx").get("value"), "4", "here of the selected frame")
    eq(s.error("-var-create vy 0x10 nosuch"), "mi_cmd_var_create: unable to create variable object",
       "an unknown name")
    eq(s.ok("-var-create vc 0x10 counter").get("type"), "int", "a global")

    # A floating object reads its expression in the frame selected at each
    # update: an outer frame of the same function, and the caller once the
    # frame it was made in has returned.
    eq(s.ok("-var-create vf @ depth").get("type"), "int", "floating object")
    eq(s.ok("-var-evaluate-expression vf").get("value"), "2", "depth of the selected frame")
    s.ok("-stack-select-frame 1")
    eq(s.ok("-var-update vf").get("changelist"),
       [[("name", "vf"), ("in_scope", "true"), ("type_changed", "false")]], "changed in frame 1")
    eq(s.ok("-var-evaluate-expression vf").get("value"), "1", "depth of the outer frame")
    s.ok("-stack-select-frame 0")
    eq([t.get("name") for t in s.ok("-var-update vf").get("changelist")], ["vf"], "back in 0")
    eq(s.ok("-var-evaluate-expression vf").get("value"), "2", "depth of frame 0 again")
    eq(frame_of(s.ok("-exec-finish")).get("func"), "walk", "returned into the outer walk")
    eq([(t.get("name"), t.get("in_scope")) for t in s.ok("-var-update vf").get("changelist")],
       [("vf", "true")], "in scope in the caller")
    eq(s.ok("-var-evaluate-expression vf").get("value"), "1", "the caller's depth")
    s.exit()


def at_deepest_walk(ctx, env=None):
    """A session on mi-vars 3 stopped in its deepest walk (4 frames)."""
    s, stub = ctx.connected("mi-vars-static", prog_args=["3"], env=env)
    s.ok('-break-insert -c "depth == 3" walk')
    eq(frame_of(s.ok("-exec-continue")).get("func"), "walk", "at the deepest walk")
    return s


def scenario_varobj_call(ctx):
    """A variable object whose expression calls the program: a string
    literal is made with the program's malloc, and the call flushes every
    frame kiv holds.  Freed memory is filled with junk (glibc's
    MALLOC_PERTURB_), so that a frame used after its flush shows."""
    s = at_deepest_walk(ctx, env={"MALLOC_PERTURB_": "165"})
    # The selected frame survives the call made while creating the object.
    s.ok("-stack-select-frame 1")
    a = s.ok('-var-create - * "\\"str\\""')
    eq(a.get("type"), "char [4]", "a string made in the program")
    kids = s.ok("-var-list-children --all-values %s" % a.get("name")).get("children")
    eq([c.get("value") for _, c in kids], ["115 's'", "116 't'", "114 'r'", "0 '\\0'"],
       "its bytes read back from the program")
    eq(s.ok("-data-evaluate-expression depth").get("value"), "2", "frame 1 still selected")
    eq(s.ok('-var-create vs2 * "\\"ab\\"[1]"').get("type"), "char", "an element of one")
    eq(s.ok("-var-evaluate-expression vs2").get("value"), "98 'b'", "the element's value")
    eq(s.ok("-data-evaluate-expression depth").get("value"), "2", "frame 1 still selected")
    # A frame made from a stack address only: no call can find it again,
    # and the innermost frame is selected after the call.
    s.ok("-stack-select-frame 4096")
    eq(s.ok('-var-create - * "\\"str\\""').get("type"), "char [4]", "from a made-up frame")
    eq(s.ok("-data-evaluate-expression depth").get("value"), "3", "the innermost frame selected")
    eq(s.ok("-stack-info-depth").get("depth"), "4", "the stack after the calls")
    eq(s.exit(), 0, "exit status")


def scenario_frame_words(ctx):
    """-var-create's frame word from a front end: a number in decimal or
    hex, or an error record; the session goes on."""
    s = at_deepest_walk(ctx)
    base = None
    s.ok("-stack-select-frame 2")
    base = s.ok("-data-evaluate-expression $fp").get("value")
    s.ok("-stack-select-frame 0")
    eq(s.ok("-var-create vfhex %s depth" % base).get("type"), "int", "a frame in hex")
    eq(s.ok("-var-evaluate-expression vfhex").get("value"), "1", "depth of that frame")
    eq(s.ok("-var-create vfdec %d depth" % int(base, 16)).get("type"), "int", "in decimal")
    eq(s.ok("-var-evaluate-expression vfdec").get("value"), "1", "the same frame")
    for word in ("-", "1x", "0x40800000;O:", "0xg", "12a", "4294967296", "0x100000000",
                 '"\\001"'):
        shown = word if not word.startswith('"') else "\001"
        eq(s.error("-var-create - %s grid" % word),
           'mi_cmd_var_create: invalid frame address "%s"' % shown, "frame word %r" % word)
    eq(s.ok("-var-create - 4294967295 grid").get("type"), "int [3]", "the largest address")
    eq(s.ok("-data-evaluate-expression depth").get("value"), "3", "the session goes on")
    eq(s.exit(), 0, "exit status")


def scenario_read_memory_words(ctx):
    """-data-read-memory sizes whose product overflows or wraps to 0, and
    an empty word format: error records, and the session goes on."""
    s = at_deepest_walk(ctx)
    for rows, cols, size in (("99999999999999999999", "2", "4"),
                             ("4611686018427387904", "4", "1"),
                             ("2", "99999999999999999999", "4"),
                             ("1", "1", "99999999999999999999"),
                             ("4294967296", "4294967296", "1"),
                             ("65536", "65536", "8"),
                             ("8388608", "1", "9")):
        eq(s.error("-data-read-memory &grid x %s %s %s" % (size, rows, cols)),
           "mi_cmd_data_read_memory: request too large.", "rows %s cols %s size %s" %
           (rows, cols, size))
    eq(s.error('-data-read-memory &grid "" 2 1 1'),
       "mi_cmd_data_read_memory: invalid word format.", "an empty word format")
    eq(s.error('-data-read-memory &grid "" 4 1 1 .'),
       "mi_cmd_data_read_memory: invalid word format.", "an empty word format with ASCHAR")
    eq(s.error("-data-read-memory &grid q 4 1 1"), 'Undefined output format "q".',
       "an unknown format letter")
    mem = s.ok("-data-read-memory &grid d 4 1 3").get("memory")
    eq(mem[0].get("data"), ["1", "2", "3"], "the same memory read with a format")
    eq(s.ok("-data-read-memory -o 4 &grid x 2 1 1").get("memory")[0].get("data"), ["0x0002"],
       "a small read after the refusals")
    eq(s.ok("-data-evaluate-expression depth").get("value"), "3", "the session goes on")
    eq(s.exit(), 0, "exit status")


def scenario_varobj_memory(ctx):
    """A front end that makes, expands and drops variable objects all day:
    the cycle -var-create, -var-list-children --all-values, -var-delete
    over an array of structures and a scalar of mi-state keeps nothing.
    The commands come from a file (no round trips); kiv's resident size
    (the emulator's under qemu-i386) is read through the shell after a
    first stretch of cycles, when the allocator has settled, and again
    after five times as many."""
    def cycles(first, count):
        out = []
        for i in range(first, first + count):
            expr = "marks" if i % 2 else "level"
            out += ["-var-create v%d @ %s" % (i, expr), "-var-list-children --all-values v%d" % i,
                    "-var-delete v%d" % i]
        return out
    rss = "shell grep VmRSS /proc/$PPID/status"
    script = (cycles(1, 1000) + [rss] + cycles(1001, 5000) + [rss] +
              ["-data-evaluate-expression marks[2].y", "-kiv-exit"])
    cmd = (ctx.args.emulator.split() if ctx.args.emulator else []) + [
        ctx.args.kiv, "--interpreter=mi2", "-nx", "-q", ctx.program("mi-state-static")]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": ctx.workdir, "TERM": "dumb",
           "LANG": "C"}
    run = subprocess.run(cmd, input="\n".join(script) + "\n", capture_output=True, text=True,
                         cwd=ctx.workdir, env=env, timeout=ctx.args.timeout * 2)
    eq(run.returncode, 0, "exit status")
    check('^done,value="6"' in run.stdout, "the session still reads the program")
    check("^error" not in run.stdout, "no command failed: %s" %
          [l for l in run.stdout.splitlines() if "^error" in l][:3])
    sizes = [int(m) for m in re.findall(r"VmRSS:\s*(\d+) kB", run.stdout)]
    eq(len(sizes), 2, "two resident sizes")
    grown = sizes[1] - sizes[0]
    # 5000 cycles: 256 KiB is some 50 bytes a cycle, well under what one
    # cycle's objects, values and texts take.
    check(grown <= 256, "resident size %d KiB after 1000 cycles, %d KiB after 6000 (%+d KiB)" %
          (sizes[0], sizes[1], grown))


def scenario_versions(ctx):
    """Record shapes per MI version: children and change lists are tuples
    under mi1 and lists from mi2 on; "mi" is version 2."""
    for interp in ("mi1", "mi", "mi2", "mi3"):
        s, stub = ctx.connected("mi-vars-static", interp)
        s.ok("-break-insert mi-vars.c:%d" % source_line("mi-vars.c", "v = v + 1;"))
        s.ok("-exec-continue")
        s.ok("-var-create vpt * pt")
        s.ok("-var-create vv * v")
        s.ok("-var-create vc * counter")
        children = s.ok("-var-list-children vpt").get("children")
        s.ok("-exec-next")
        line = s.command("-var-update *").result.line
        s.command("-var-assign vc 6")
        s.command("-var-assign vv 7")
        changes = s.ok("-var-update *").get("changelist")
        if interp == "mi1":
            check(isinstance(children, mi_syntax.Tuple), "mi1 children are a tuple")
            eq([n for n, _ in children], ["child", "child"], "mi1 children")
            check(isinstance(changes, mi_syntax.Tuple), "mi1 change list is a tuple")
            eq(changes.getall("name"), ["vc", "vv"], "mi1 names")
            eq(changes.getall("in_scope"), ["true", "true"], "mi1 scope flags")
            check('changelist={name="vv",in_scope="true",type_changed="false"}' in line,
                  "mi1 update %r" % line)
        else:
            check(isinstance(children, list) and not isinstance(children, mi_syntax.Tuple),
                  "%s children are a list" % interp)
            eq([n for n, _ in children], ["child", "child"], "%s children" % interp)
            eq([c.get("name") for c in changes], ["vc", "vv"], "%s change list" % interp)
            check('changelist=[{name="vv",in_scope="true",type_changed="false"}]' in line,
                  "%s update %r" % (interp, line))
        s.exit()


def scenario_cxx_varobjs(ctx):
    """A C++ object's children grouped by access."""
    s, stub = ctx.connected("acc_call_cxx-static")
    s.ok("-break-insert acc_call_cxx.cc:%d" % source_line("acc_call_cxx.cc", "int value = 21;"))
    s.ok("-exec-continue")
    a = s.ok("-var-create vc * c")
    eq((a.get("numchild"), a.get("type")), ("1", "Counter"), "a class with private data only")
    eq(s.ok("-var-info-expression vc").get("lang"), "C++", "language")
    kids = [c for _, c in s.ok("-var-list-children 1 vc").get("children")]
    eq([(c.get("name"), c.get("exp"), c.get("numchild"), c.get("value"), c.get("type"))
        for c in kids], [("vc.private", "private", "1", "", None)], "the access group")
    eq(s.ok("-var-show-attributes vc.private").get("attr"), "noneditable", "groups")
    kids = [c for _, c in s.ok("-var-list-children 1 vc.private").get("children")]
    eq([(c.get("name"), c.get("value"), c.get("type")) for c in kids],
       [("vc.private.count_", "7", "int")], "private members")
    eq(s.ok("-var-assign vc.private.count_ 9").get("value"), "9", "assigned member")
    eq(s.ok("-data-evaluate-expression c.get()").get("value"), "9", "read back by a call")
    eq(s.ok("-var-create vt * g_table").get("numchild"), "3", "an array of structures")
    s.ok("-var-list-children vt")
    kids = [c for _, c in s.ok("-var-list-children 1 vt.1").get("children")]
    eq([(c.get("name"), c.get("numchild"), c.get("value")) for c in kids],
       [("vt.1.public", "2", "")], "a structure's members are public")
    kids = [c for _, c in s.ok("-var-list-children 1 vt.1.public").get("children")]
    eq([(c.get("exp"), c.get("type"), c.get("value")) for c in kids],
       [("key", "int", "2"), ("name", "const char *", kids[1].get("value"))], "public members")
    check(kids[1].get("value").endswith('"two"'), "a string member")
    s.exit()


def scenario_errors(ctx):
    """Bad input: malformed and over-long lines, unknown and unimplemented
    commands, every command with missing and with garbage arguments, and
    execution commands without a program: each gets one clear answer and
    the prompt, and kiv goes on."""
    s = ctx.session(ctx.program("live-calls-static"))
    check(any(r.kind == "console" for r in s.startup), "the banner as console records")

    eq(s.error("-nosuch"), "Undefined MI command: nosuch", "unknown")
    eq(s.error('-no"such\\'), 'Undefined MI command: no"such\\', "a name with a quote")
    eq(s.error("-"), "Undefined MI command: ", "a lone dash")
    eq(s.error('-data-evaluate-expression "unterminated'),
       'Problem parsing arguments: data-evaluate-expression "unterminated', "open quote")
    eq(s.error('-data-evaluate-expression "a"b'),
       'Problem parsing arguments: data-evaluate-expression "a"b', "glued quote")
    eq(s.error("-kiv-complete br"), "Undefined mi command: kiv-complete (missing implementation)",
       "reserved name")
    eq(s.error("-exec-interrupt"), "mi_cmd_exec_interrupt: Inferior not executing.",
       "interrupt without a program")
    # An execution command that needs a program answers with its error
    # alone: no "^running" before it, whether or not a file is loaded.
    bare = ctx.session()
    for session in (s, bare):
        for command, message in (("-exec-continue", "The program is not being run."),
                                 ("-exec-next", "The program is not being run."),
                                 ("-exec-step", "The program is not being run."),
                                 ("-exec-next-instruction", "The program is not being run."),
                                 ("-exec-step-instruction", "The program is not being run."),
                                 ("-exec-finish", "The program is not running."),
                                 ("-exec-until", "The program is not running."),
                                 ("-exec-continue 2", "The program is not being run.")):
            a = session.command(command)
            results = [r.line for r in a.records if r.kind == "result"]
            eq(results, ['%s^error,msg="%s"' % (a.token, message)],
               "%s without a program" % command)
    eq(bare.exit(), 0, "exit status without a program")
    eq(s.error("-interpreter-exec"),
       "mi_cmd_interpreter_exec: Usage: -interpreter-exec interp command", "usage")
    eq(s.error("-interpreter-exec nosuch echo"),
       'mi_cmd_interpreter_exec: could not find interpreter "nosuch"', "unknown interpreter")
    eq(s.error("-data-list-register-values"),
       "mi_cmd_data_list_register_values: Usage: -data-list-register-values <format> "
       "[<regnum1>...<regnumN>]", "register values usage")
    eq(s.error("-data-write-register-values x 0"),
       "mi_cmd_data_write_register_values: No registers.", "no registers")
    eq(s.error("-thread-select"), "mi_cmd_thread_select: USAGE: threadnum.", "thread usage")
    eq(s.error("-file-list-exec-source-file -x"),
       "file-list-exec-source-file: Unknown option ``x''", "option of a command without any")
    s.ok("-file-list-exec-source-file foo")
    eq(s.error("-data-read-memory 0 x 4 1"),
       "mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT WORD-SIZE NR-ROWS NR-COLS [ASCHAR].",
       "memory usage")
    eq(s.error("-data-read-memory 0 x 4 100000 100000"),
       "mi_cmd_data_read_memory: request too large.", "a huge read")
    eq(s.error("-data-read-memory 0 x -4 1 1"), "mi_cmd_data_read_memory: invalid word size.",
       "negative word size")

    # A CLI line: echoed on the log channel, its output on the console
    # channel, then done.
    a = s.ok("print 6 * 7")
    eq(a.log(), "print 6 * 7\n", "the echo")
    eq(a.console(), "$1 = 42\n", "console output")
    a = s.ok("echo caf\\303\\251\\n")
    check('~"caf\\303\\251\\n"' in repr(a), "bytes above 0x7f as octal escapes: %r" % a)
    a = s.ok('-interpreter-exec console "print 1 + 2" "print $ * 2"')
    eq(a.console(), "$2 = 3\n$3 = 6\n", "two console commands")
    a = s.command('-interpreter-exec console "print nosuch" "print 5"')
    eq(a.cls, "error", "a failing console command")
    check("nosuch" in a.get("msg"), "its message: %r" % a.get("msg"))
    check("$4" not in a.console(), "the second command did not run")
    check(s.ok("-kiv-version").console().startswith("Vel kiv "), "version")
    s.ok("-kiv-set width 0")
    eq(s.ok("-kiv-show width").get("value"), "unlimited", "a setting shown as a field")
    # A query answered yes: -interpreter-exec never waits for input.
    s.ok('-interpreter-exec console "delete"')

    # Long and odd lines.
    eq(s.error("-" + "x" * 200000), "Undefined MI command: " + "x" * 200000, "a long name")
    eq(s.error("-data-evaluate-expression " + "v" * 200000),
       'No symbol "%s" in current context.' % ("v" * 200000), "a long symbol name")
    eq(s.ok('-data-evaluate-expression "%s"' % ("1+" * 2000 + "1")).get("value"), "2001",
       "a long quoted expression")
    a = s.command("\t")
    eq(a.cls, "done", "a blank line")
    eq(s.error("-stack-list-frames \x01\x7f\x1b"), "mi_cmd_stack_list_frames: No stack.",
       "a line with control bytes")
    eq(s.error('-data-evaluate-expression "\\001\x7f"'), "Invalid character '\x01' in expression.",
       "control bytes in an expression")

    # Every command, with no arguments and with garbage ones.
    skip = {"kiv-exit", "exec-run", "exec-continue", "exec-next", "exec-step", "exec-finish",
            "exec-until", "exec-next-instruction", "exec-step-instruction", "exec-return",
            "target-download", "target-select", "target-attach", "file-exec-and-symbols",
            "file-exec-file", "file-symbol-file", "environment-cd", "interpreter-exec"}
    names = [n for n in re.findall(r'\{"([a-z0-9-]+)", \{',
                                   open(os.path.join(HERE, "..", "..", "debugger", "front", "mi",
                                                     "mi-cmds.cc")).read())]
    eq(len(names), 131, "the table's names")
    for name in names:
        if name in skip:
            continue
        for args in ("", ' -z "q\\"" 1 2 3 4 5 6 7 junk'):
            a = s.command("-" + name + args)
            check(a.cls in ("done", "error"), "-%s%s answered %r" % (name, args, a.cls))
    eq(s.exit(), 0, "exit status")

    # The end of the input leaves quietly.
    s = ctx.session(ctx.program("live-calls-static"))
    s.ok("-kiv-version")
    eq(s.finish(), 0, "end of input")


def scenario_console_compare(ctx):
    """-interpreter-exec console gives the console interpreter's output
    as "~" records: the same commands run by the console at the same
    stop."""
    commands = ["info line walk", "list walk", "ptype struct shape", "whatis grid",
                "print sizeof(struct shape)", "print grid", "info breakpoints", "bt", "info frame",
                "info locals", "print *sq.origin", "x/4dw grid", "info registers eip",
                "p $_siginfo"]
    brk = "mi-vars.c:%d" % source_line("mi-vars.c", "counter = 5;")

    stub = ctx.stub("mi-vars-static")
    script = os.path.join(ctx.workdir, "console.kiv")
    markers = []
    with open(script, "w") as f:
        f.write("set width 0\nset height 0\ntarget remote 127.0.0.1:%d\nbreak %s\ncontinue\n" %
                (stub.port, brk))
        for i, c in enumerate(commands):
            f.write("echo @@%d@@\\n\n%s\n" % (i, c))
        f.write("echo @@end@@\\n\nkill\n")
    emulator = [ctx.args.emulator] if ctx.args.emulator else []
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": ctx.workdir, "TERM": "dumb",
           "LANG": "C"}
    out = subprocess.run(emulator + [ctx.args.kiv, "-batch", "-nx", "-x", script,
                                     ctx.program("mi-vars-static")],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=ctx.workdir,
                         env=env, timeout=ctx.args.timeout).stdout.decode()
    stub.stop()
    console = {}
    for i in range(len(commands)):
        start = out.index("@@%d@@\n" % i) + len("@@%d@@\n" % i)
        end = out.index("@@%d@@\n" % (i + 1)) if i + 1 < len(commands) else out.index("@@end@@")
        console[commands[i]] = out[start:end]

    s, stub = ctx.connected("mi-vars-static")
    s.ok("-kiv-set width 0")
    s.ok("-break-insert %s" % brk)
    s.ok("-exec-continue")
    for c in commands:
        a = s.command('-interpreter-exec console "%s"' % c.replace('"', '\\"'))
        # A failing command's message is on the log channel, as the
        # console prints it on its error stream.
        got = a.log() if a.cls == "error" else a.console()
        eq(got, console[c], "console output of %r" % c)
    s.exit()


def scenario_async(ctx):
    """A target that runs in the background: the prompt comes at once,
    commands sent while the program runs are refused, -exec-interrupt is
    answered, and the stop (here at a breakpoint: qemu's stub ignores the
    interrupt byte) carries the token of the command that started the
    execution."""
    s, stub = ctx.connected("live-loop-static", how="async")
    s.ok("-data-evaluate-expression rounds=40000000")
    s.ok("-break-insert after_loop")
    tok = str(s.next_token)
    s.next_token += 1
    s.send_raw(tok + "-exec-continue")
    answer = []
    while True:
        r = s._record()
        answer.append(r)
        if r.kind == "prompt":
            break
    eq([(r.kind, r.cls, r.token) for r in answer if r.kind == "result"],
       [("result", "running", tok)], "running at once")
    eq(s.error("-stack-list-frames"),
       "Cannot execute command stack-list-frames while target running", "refused while running")
    eq(s.error("-var-create - * sum"),
       "Cannot execute command var-create while target running", "refused while running")
    eq(s.command("-exec-interrupt").cls, "done", "interrupt accepted")
    while True:
        r = s._record()
        if r.kind == "exec":
            eq((r.cls, r.token), ("stopped", tok), "the stop of the execution")
            eq(r.get("reason"), "breakpoint-hit", "at the breakpoint")
            break
        check(r.kind in ("console", "log", "target"), "only streams before the stop: %r" % r)
    check(s._record().kind == "prompt", "prompt after the stop")
    frames = s.ok("-stack-list-frames").get("stack")
    eq(frames[0][1].get("func"), "after_loop", "stopped in after_loop")
    eq(s.error("-exec-interrupt"), "mi_cmd_exec_interrupt: Inferior not executing.", "stopped")
    s.exit()


def loaded_sections(path):
    """(name, address, bytes) of every section of the ELF file PATH that a
    download sends: allocated, with contents in the file and not empty.
    That includes an allocated relocation table (a static program's
    .rel.plt, whose IRELATIVE entries the start-up code applies)."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"\x7fELF" and data[4] == 1, "a 32-bit ELF file")
    shoff, = struct.unpack_from("<I", data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
    headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
               for i in range(shnum)]
    strtab = headers[shstrndx][4]
    sections = []
    for name, kind, flags, addr, offset, size, *_ in headers:
        if flags & 2 and kind != 8 and size > 0:  # SHF_ALLOC, not NOBITS
            end = data.index(b"\0", strtab + name)
            sections.append((data[strtab + name:end].decode(), addr, data[offset:offset + size]))
    return sections


def scenario_download(ctx):
    """-target-download through a stub that accepts the writes: the
    progress records of every section under "mi", the bytes that arrived,
    and no progress records under mi2."""
    from load_proxy import LoadingProxy
    fixture = "mi-vars-static"
    sections = loaded_sections(ctx.program(fixture))
    check(".rel.plt" in [n for n, _, _ in sections], "the static program has a .rel.plt")
    sizes = {n: len(b) for n, _, b in sections}
    for interp in ("mi", "mi2"):
        stub = ctx.stub(fixture)
        proxy = LoadingProxy(stub.port)
        s = ctx.session(ctx.program(fixture), interp, extra=["-q"])
        eq(s.command("-target-select remote 127.0.0.1:%d" % proxy.port).cls, "connected",
           "connect through the proxy")
        a = s.ok("-target-download")
        progress = [r for r in a.records if r.kind == "status"]
        eq(proxy.errors, [], "write packets")
        for name, addr, contents in sections:
            check(all(addr + i in proxy.written for i in range(len(contents))),
                  "every byte of %s written" % name)
            got = bytes(proxy.written[addr + i] for i in range(len(contents)))
            check(got == contents, "%s arrived as in the file" % name)
        if interp == "mi2":
            eq(progress, [], "no progress records under mi2")
            s.exit()
            continue
        check(all(r.cls == "download" and r.token == a.token for r in progress),
              "download records with the command's token: %r" % a)
        tuples = []
        for r in progress:
            eq(len(r.results), 1, "one tuple in %r" % r.line)
            name, value = r.results[0]
            check(name is None and isinstance(value, mi_syntax.Tuple),
                  "an unnamed tuple in %r" % r.line)
            tuples.append(value)
        # The total counts every section of the file, loaded or not.
        total = int(tuples[0].get("total-size"))
        check(total >= sum(sizes.values()), "total size %d" % total)
        announced = [(t.get("section"), t.get("section-size"), t.get("total-size"))
                     for t in tuples if t.get("section-sent") is None]
        eq(sorted(announced), sorted((n, str(len(b)), str(total)) for n, _, b in sections),
           "each section announced once with its size")
        current = None
        for t in tuples:
            if t.get("section-sent") is None:
                current = t.get("section")
            else:
                eq(t.get("section"), current, "a timed report of the section being sent")
        timed = [t for t in tuples if t.get("section-sent") is not None]
        # The first report is timed too; the proxy's pause makes a second.
        check(len(timed) >= 2, "timed progress reports: %r" % a)
        eq([t.get("total-size") for t in timed], [str(total)] * len(timed), "total size")
        sent = [int(t.get("total-sent")) for t in timed]
        check(sent == sorted(sent) and sent[-1] <= sum(sizes.values()),
              "bytes sent grow: %r" % sent)
        eq(a.get("load-size"), str(sum(sizes.values())), "load size")
        for t in timed:
            eq(t.get("section-size"), str(sizes[t.get("section")]), "size of %r" % t)
            check(0 < int(t.get("section-sent")) <= sizes[t.get("section")],
                  "part of the section sent: %r" % t)
        eq(s.ok("-data-evaluate-expression counter").get("value"), "0", "the program still reads")
        s.exit()


SCENARIOS = {name[len("scenario_"):]: fn for name, fn in globals().items()
             if name.startswith("scenario_")}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kiv", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--qemu", default="qemu-i386")
    p.add_argument("--fixture-dir", required=True)
    p.add_argument("--timeout", type=float, default=120)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    args = p.parse_args()
    args.kiv = os.path.abspath(args.kiv)
    args.fixture_dir = os.path.abspath(args.fixture_dir)
    with tempfile.TemporaryDirectory(prefix="kiv-mi-") as tmp:
        ctx = Context(args, os.path.realpath(tmp))
        try:
            SCENARIOS[args.scenario](ctx)
        except Exception:
            traceback.print_exc()
            for sess in ctx.sessions:
                print("--- transcript (last 60 lines) ---")
                print("\n".join(sess.transcript[-60:]))
                if sess.stderr:
                    print("--- stderr ---")
                    print(sess.stderr.decode("utf-8", "replace")[-3000:])
            return 1
        finally:
            ctx.close()
    print("MI scenario %s: passed" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
