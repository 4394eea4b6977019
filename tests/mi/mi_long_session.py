#!/usr/bin/env python3
"""Long MI sessions made at random from the actions of a graphical front
end, on mi-state (a program that prints its own state), checked command by
command against a model of what the session has done:

  - every line parses under the output grammar and every command gets one
    result record with its token, an execution its stop (mi_session);
  - after every stop "-var-update *" lists exactly the objects whose value
    changed (or were assigned a different value) and the roots whose frame
    went; every object's value equals a fresh -data-evaluate-expression of
    its expression in its frame, in its display format;
  - at a stop in reported() the globals and the objects watching them equal
    the state the program printed last;
  - children counts equal the members and elements ptype shows; a deleted
    object and its children are gone;
  - -data-list-changed-registers names exactly the registers whose raw
    contents differ from those at its previous answer;
  - the stack, the breakpoint table and the stop reasons agree with the
    breakpoints the session set.

    mi_long_session.py --kiv KIV [--emulator E] --qemu Q --fixture-dir D
                       [--seeds 1,2] [--commands N] [--interpreter mi2]

Exit status 0 when every session passed.
"""

import argparse
import os
import random
import re
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mi_session import MiSession, Stub  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.realpath(os.path.join(HERE, "..", "fixtures", "mi-state.c"))


class Mismatch(AssertionError):
    pass


def check(cond, what):
    if not cond:
        raise Mismatch(what)


def eq(actual, expected, what):
    if actual != expected:
        raise Mismatch("%s: expected %r, got %r" % (what, expected, actual))


def source_line(text):
    with open(SOURCE) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise RuntimeError("mi-state.c has no line with %r" % text)


# The call structure of mi-state: the functions a frame of each can be
# called from, so that every stack is one of these chains (innermost
# first).
STACKS = ({"main"}, ("step_state", "main"), ("bump", "step_state", "main"), ("show", "main"),
          ("reported", "main"))

# Expressions a front end watches: globals (no frame), locals of the
# functions that have them, registers, and computed values.
GLOBAL_EXPRS = ["st", "st.total", "st.tick", "st.hist", "st.where", "st.cursor", "marks",
                "marks[1]", "flags", "level", "rounds", "st.cursor->x", "*st.cursor",
                "&marks[2]", "st.hist[1] + marks[2].x", "st.where.y * 2", "*(int *)0",
                "(struct point *)4"]
LOCAL_EXPRS = {"main": ["k"], "step_state": ["k", "slot", "to", "*to"],
               "bump": ["by", "times", "acc", "i"], "reported": ["tick"]}
REGISTER_EXPRS = ["$eax", "$ecx", "$esp", "$ebp", "$pc", "$sp", "$ebx"]
FLOATING_EXPRS = ["k", "i", "acc", "slot"]
# Globals the program prints, with the printed names.
PRINTED = {"st.tick": "tick", "st.total": "total", "flags": "flags", "level": "level"}
FORMATS = ["natural", "binary", "decimal", "hexadecimal", "octal"]
FORMAT_WORDS = {"natural": ["", "natural", "n"], "binary": ["binary", "b"],
                "decimal": ["decimal", "d"], "hexadecimal": ["hexadecimal", "h", "hex"],
                "octal": ["octal", "o"]}


def type_bits(type_text):
    if "*" in type_text:
        return 32
    return {"char": 8, "unsigned char": 8, "short": 16, "short int": 16,
            "long long": 64}.get(type_text, 32)


def scalar(text, fmt, bits):
    """The number a value text in display format FMT stands for, modulo
    2**BITS; None for texts that are no number."""
    text = text.strip()
    m = re.match(r"(?:\([^)]*\) )?(-?(?:0x[0-9a-f]+|[0-9]+))", text)
    if not m:
        return None
    word = m.group(1)
    try:
        if fmt == "binary":
            n = int(word, 2)
        elif fmt == "octal":
            n = int(word, 8)
        elif fmt == "hexadecimal" or word.startswith(("0x", "-0x")):
            n = int(word, 16)
        else:
            n = int(word, 10)
    except ValueError:
        return None
    return n % (1 << bits)


class Var:
    def __init__(self, name, expr, type_, numchild, root, frame=None, floating=False):
        self.name = name
        self.expr = expr          # C expression for a fresh evaluation
        self.type = type_
        self.numchild = int(numchild)
        self.root = root          # the root Var (itself for a root)
        self.frame = frame        # (function, depth from main) of a fixed local root
        self.floating = floating
        self.fmt = "natural"
        self.value = None         # the value text at the last update
        self.key = None           # what it stands for, whatever the format
        self.assigned = False     # given a different value since the last update
        self.children = []
        self.parent = None
        self.in_scope = True
        self.stale = False        # memory written since the last update
        self.update_level = None  # the frame selected at the last update

    @property
    def changeable(self):
        t = self.type
        return not (t.startswith("struct") and not t.endswith("*")) and not t.endswith("]")

    def remember(self, text):
        self.value = text
        number = scalar(text, self.fmt, type_bits(self.type)) if text is not None else None
        self.key = number if number is not None else text

    def tree(self):
        yield self
        for c in self.children:
            yield from c.tree()


class LongSession:
    def __init__(self, args, workdir, seed, commands):
        self.args = args
        self.rng = random.Random(seed)
        self.seed = seed
        self.budget = commands
        self.workdir = workdir
        program = os.path.join(args.fixture_dir, "mi-state-static")
        self.stub = Stub(args.qemu, program, workdir)
        self.s = MiSession(args.kiv, args.emulator, ["-q", program], args.interpreter,
                           cwd=workdir, timeout=args.timeout)
        self.roots = []
        self.deleted = []
        self.bkpts = {}
        self.stack = []           # innermost first
        self.selected = 0
        self.regs_prev = None
        self.commands = 0
        self.stops_in_reported = 0
        self.printed_checks = 0
        self.assigned_this_round = False

    def close(self):
        self.s.kill()
        self.stub.stop()

    # -- sending -----------------------------------------------------------

    def cmd(self, text):
        self.commands += 1
        return self.s.command(text)

    def ok(self, text):
        a = self.cmd(text)
        if a.cls == "error":
            raise Mismatch("%s failed: %s" % (text, a.get("msg")))
        return a

    def error(self, text):
        a = self.cmd(text)
        eq(a.cls, "error", "answer of %s" % text)
        return a.get("msg")

    def evaluate(self, expr, level=None):
        """A fresh evaluation of EXPR in frame LEVEL (the selected frame
        when none); the selection is kept."""
        if level is not None and level != self.selected:
            self.ok("-stack-select-frame %d" % level)
        a = self.cmd('-data-evaluate-expression "%s"' % expr.replace('"', '\\"'))
        if level is not None and level != self.selected:
            self.ok("-stack-select-frame %d" % self.selected)
        return None if a.cls == "error" else a.get("value")

    # -- the model's view of the stack ---------------------------------------

    def read_stack(self):
        frames = self.ok("-stack-list-frames").get("stack")
        funcs = [f.get("func") for _, f in frames]
        eq([f.get("level") for _, f in frames], [str(i) for i in range(len(funcs))],
           "frame levels")
        eq(self.ok("-stack-info-depth").get("depth"), str(len(funcs)), "depth")
        eq(funcs[-1], "main", "outermost frame")
        known = [f for f in funcs if f in ("main", "step_state", "bump", "show", "reported")]
        check(tuple(known) in [tuple(x) for x in STACKS], "an impossible stack %r" % funcs)
        self.stack = funcs
        return frames

    def frame_level(self, frame):
        """The level of a fixed root's frame in the present stack, or None."""
        func, depth = frame
        level = len(self.stack) - 1 - depth
        if 0 <= level < len(self.stack) and self.stack[level] == func:
            return level
        return None

    # -- executions ------------------------------------------------------------

    def execute(self):
        kind = self.rng.choices(["next", "step", "finish", "continue", "until", "step-instruction",
                                 "next-instruction"], [4, 3, 1, 6, 1, 1, 1])[0]
        a = self.cmd("-exec-" + kind)
        if a.cls == "error":
            # finish from main, the only refusal the model foresees.
            check(kind == "finish" and self.selected == len(self.stack) - 1,
                  "-exec-%s failed: %s" % (kind, a.get("msg")))
            return
        check(a.stopped is not None, "-exec-%s without a stop" % kind)
        reason = a.stopped.get("reason")
        check(reason != "exited-normally", "the program ended")
        frame = a.stopped.get("frame")
        self.selected = 0
        frames = self.read_stack()
        eq(frame.get("func"), self.stack[0], "the stop's function")
        eq(int(frame.get("addr"), 16), int(frames[0][1].get("addr"), 16), "the stop's pc")
        pc = int(frame.get("addr"), 16)
        if reason == "breakpoint-hit":
            self.check_hit(a.stopped)
        temps = [n for n, b in self.bkpts.items() if b["temporary"] and b["addr"] == pc and
                 b["enabled"]]
        # A temporary breakpoint is deleted before the stop is printed, so
        # its stop has no reason.
        check(reason is not None or temps, "a stop without a reason: %r" % a.stopped.line)
        if temps:
            numbers = [int(r.get("number")) for _, r in
                       self.ok("-break-list").get("BreakpointTable").get("body")]
            for n in temps:
                b = self.bkpts[n]
                if n in numbers:
                    check(b["cond"] or b["ignored"], "temporary breakpoint %d kept" % n)
                else:
                    del self.bkpts[n]
            eq(numbers, sorted(self.bkpts), "breakpoints after a temporary one's stop")
        elif reason == "function-finished":
            eq(kind, "finish", "function-finished after %s" % kind)
        if frame.get("line") is not None:
            eq(os.path.basename(frame.get("file")), "mi-state.c", "the stop's file")
        self.update_all()
        if self.rng.random() < 0.6:
            self.changed_registers()
        if reason == "breakpoint-hit" and a.stopped.get("bkptno") == "1":
            self.check_printed_state()

    def check_hit(self, stopped):
        n = int(stopped.get("bkptno"))
        check(n in self.bkpts, "a stop at breakpoint %d the session does not have" % n)
        b = self.bkpts[n]
        check(b["enabled"], "a stop at disabled breakpoint %d" % n)
        eq(self.stack[0], b["func"], "function of breakpoint %d" % n)
        if b["cond"]:
            value = self.evaluate(b["cond"], 0)
            check(value not in (None, "0"), "breakpoint %d's condition %r is %r at its stop" %
                  (n, b["cond"], value))

    def check_printed_state(self):
        lines = [l for l in self.stub.output().split("\n") if l.startswith("@ ")]
        check(lines, "the program printed nothing")
        fields = dict(w.split("=", 1) for w in lines[-1][2:].split())
        if self.assigned_this_round:
            # A value assigned while show() had read it already is printed
            # as it was.
            self.assigned_this_round = False
            return
        self.stops_in_reported += 1
        eq(self.stack[0], "reported", "stop of breakpoint 1")
        for expr, key in PRINTED.items():
            eq(scalar(self.evaluate(expr), "natural", 64), int(fields[key]) % (1 << 64),
               "%s as the program printed it" % expr)
        marks = [int(x) for x in fields["marks"].split(",")]
        hist = [int(x) for x in fields["hist"].split(",")]
        where = [int(x) for x in fields["where"].split(",")]
        expected = {}
        for key, v in (("tick", fields["tick"]), ("total", fields["total"])):
            expected["st." + key] = int(v)
        expected["flags"] = int(fields["flags"])
        expected["level"] = int(fields["level"])
        for i in range(3):
            expected["marks[%d].x" % i] = marks[2 * i]
            expected["marks[%d].y" % i] = marks[2 * i + 1]
        for i in range(4):
            expected["st.hist[%d]" % i] = hist[i]
        expected["st.where.x"], expected["st.where.y"] = where
        cursor = int(fields["cursor"])
        expected["(*st.cursor).x"] = marks[2 * cursor]
        expected["(*st.cursor).y"] = marks[2 * cursor + 1]
        for root in self.roots:
            for v in root.tree():
                canon = canonical(v.expr)
                if canon in expected and v.root.in_scope and v.value is not None:
                    got = scalar(v.value, v.fmt, type_bits(v.type))
                    eq(got, expected[canon] % (1 << type_bits(v.type)),
                       "object %s (%s) against the printed state" % (v.name, v.expr))
                    self.printed_checks += 1

    # -- variable objects --------------------------------------------------------

    def all_vars(self):
        for r in self.roots:
            yield from r.tree()

    def create(self):
        kind = self.rng.choices(["global", "local", "register", "floating"], [5, 3, 2, 1])[0]
        if kind == "global":
            expr, frame_word = self.rng.choice(GLOBAL_EXPRS), "*"
        elif kind == "register":
            expr, frame_word = self.rng.choice(REGISTER_EXPRS), "*"
        elif kind == "floating":
            expr, frame_word = self.rng.choice(FLOATING_EXPRS), "@"
        else:
            level = self.rng.randrange(len(self.stack))
            func = self.stack[level]
            if func not in LOCAL_EXPRS:
                return
            if level != self.selected:
                self.ok("-stack-select-frame %d" % level)
                self.selected = level
            expr, frame_word = self.rng.choice(LOCAL_EXPRS[func]), "*"
        name = "-" if self.rng.random() < 0.5 else "v%d_%d" % (self.seed, self.commands)
        a = self.cmd('-var-create %s %s "%s"' % (name, frame_word, expr))
        fresh = self.evaluate(expr)
        if a.cls == "error":
            # Only a floating object for a name the selected frame lacks
            # may fail.
            check(frame_word == "@" and fresh is None,
                  "-var-create of %s failed: %s" % (expr, a.get("msg")))
            return
        frame = None
        if kind == "local":
            frame = (self.stack[self.selected], len(self.stack) - 1 - self.selected)
        v = Var(a.get("name"), expr, a.get("type"), a.get("numchild"), None, frame,
                frame_word == "@")
        v.root = v
        v.update_level = self.selected
        if name != "-":
            eq(v.name, name, "the object's name")
        self.roots.insert(0, v)
        v.remember(self.ok("-var-evaluate-expression %s" % v.name).get("value"))
        self.check_value(v)
        self.check_numchild(v)

    def check_numchild(self, v):
        """The children count against ptype of the object's expression."""
        a = self.cmd('ptype %s' % v.expr)
        if a.cls == "error":
            return
        text = a.console()
        t = v.type
        if t.endswith("]"):
            expected = int(re.search(r"\[(\d+)\]$", t).group(1))
        elif t.startswith("struct") and t.endswith("*"):
            expected = len(re.findall(r";\n", text))
        elif t.startswith("struct"):
            expected = len(re.findall(r";\n", text))
        elif t.endswith("*") and "(" not in t and t != "void *":
            expected = 1
        else:
            expected = 0
        eq(v.numchild, expected, "children of %s (%s) for ptype %r" % (v.name, t, text))

    def check_value(self, v):
        """V's value against a fresh evaluation of its expression where V
        is evaluated."""
        if not v.root.in_scope or v.value is None or v.stale:
            return
        # A register's or floating object's value is that of the frame
        # selected at its last update.
        level = v.root.update_level
        if v.root.frame is not None:
            level = self.frame_level(v.root.frame)
            if level is None:
                return
        fresh = self.evaluate(v.expr, level)
        if fresh is None:
            return
        if v.changeable:
            got = scalar(v.value, v.fmt, type_bits(v.type))
            want = scalar(fresh, "natural", type_bits(v.type))
            eq(got, want, "%s (%s, %s) against -data-evaluate-expression %r" %
               (v.name, v.expr, v.fmt, fresh))
        elif v.type.endswith("]"):
            eq(v.value, "[%d]" % v.numchild, "value of array %s" % v.name)
        else:
            eq(v.value, "{...}", "value of structure %s" % v.name)

    def list_children(self):
        parents = [v for v in self.all_vars() if v.numchild > 0 and v.root.in_scope]
        if not parents:
            return
        v = self.rng.choice(parents)
        values = self.rng.choice(["", "0 ", "1 ", "--all-values ", "--no-values "])
        a = self.ok("-var-list-children %s%s" % (values, v.name))
        eq(a.get("numchild"), str(v.numchild), "numchild of %s" % v.name)
        kids = [c for _, c in a.get("children") or []]
        eq(len(kids), v.numchild, "children listed of %s" % v.name)
        t = v.type
        known = {c.name: c for c in v.children}
        for i, c in enumerate(kids):
            exp = c.get("exp")
            eq(c.get("name"), "%s.%s" % (v.name, exp), "child name")
            if t.endswith("]"):
                eq(exp, str(i), "element name")
                cexpr = "(%s)[%s]" % (v.expr, exp)
            elif t.endswith("*") and not t.startswith("struct"):
                cexpr = "*(%s)" % v.expr
            elif t.endswith("*"):
                cexpr = "(%s)->%s" % (v.expr, exp)
            else:
                cexpr = "(%s).%s" % (v.expr, exp)
            check((c.get("value") is not None) == (values.strip() in ("1", "--all-values")),
                  "values of children with %r" % values)
            if c.get("name") in known:
                child = known[c.get("name")]
                if c.get("value") is not None and child.fmt == "natural":
                    eq(c.get("value"), child.value, "listed value of %s" % child.name)
                continue
            child = Var(c.get("name"), cexpr, c.get("type"), c.get("numchild"), v.root)
            child.parent = v
            # A child's value comes from its parent's.
            child.stale = v.stale
            v.children.append(child)
            child.remember(self.ok("-var-evaluate-expression %s" % child.name).get("value"))
            if c.get("value") is not None:
                eq(c.get("value"), child.value, "listed value of %s" % child.name)
            self.check_value(child)
            if self.rng.random() < 0.3:
                self.check_numchild(child)

    def set_format(self):
        vs = list(self.all_vars())
        if not vs:
            return
        v = self.rng.choice(vs)
        fmt = self.rng.choice(FORMATS)
        word = self.rng.choice(FORMAT_WORDS[fmt])
        eq(self.ok('-var-set-format %s "%s"' % (v.name, word)).get("format"), fmt, "format")
        eq(self.ok("-var-show-format %s" % v.name).get("format"), fmt, "shown format")
        v.fmt = fmt
        # The value comes in the new format at once (an object out of
        # scope has none to show).
        text = self.ok("-var-evaluate-expression %s" % v.name).get("value")
        if v.root.in_scope:
            v.remember(text)
            self.check_value(v)

    def assign(self):
        targets = [v for v in self.all_vars() if v.root.in_scope and v.changeable and
                   v.type in ("int", "short int", "unsigned char") and
                   not v.expr.startswith("$") and not v.floating and
                   "+" not in v.expr and "*" not in v.expr.replace("*st", "").replace("*to", "")]
        if not targets:
            return
        v = self.rng.choice(targets)
        attr = self.ok("-var-show-attributes %s" % v.name).get("attr")
        eq(attr, "editable", "attributes of %s" % v.name)
        self.assigned_this_round = True
        for other in self.all_vars():
            if other is not v:
                other.stale = True
        if v.expr == "rounds":
            new = 100000 + self.rng.randrange(100)
        else:
            # (Negative counters would send the program's pointers out of
            # its arrays.)
            new = self.rng.randrange(-50, 200) if v.expr == "level" else \
                self.rng.randrange(0, 200) if v.type != "unsigned char" else \
                self.rng.randrange(256)
        old = scalar(v.value, v.fmt, type_bits(v.type))
        a = self.ok("-var-assign %s %d" % (v.name, new))
        want = new % (1 << type_bits(v.type))
        eq(scalar(a.get("value"), v.fmt, type_bits(v.type)), want, "assigned value")
        if old != want:
            v.assigned = True
        v.remember(a.get("value"))
        level = self.frame_level(v.root.frame) if v.root.frame else None
        fresh = self.evaluate(v.expr, level)
        eq(scalar(fresh, "natural", type_bits(v.type)), want, "memory after -var-assign")

    def delete(self):
        if not self.roots:
            return
        v = self.rng.choice(self.roots)
        only_children = self.rng.random() < 0.3
        named = list(v.tree())
        if only_children:
            named = named[1:]
        a = self.ok("-var-delete %s%s" % ("-c " if only_children else "", v.name))
        eq(a.get("ndeleted"), str(len(named)), "objects deleted with %s" % v.name)
        for d in named:
            self.deleted.append(d.name)
        if only_children:
            v.children = []
        else:
            self.roots.remove(v)
        for d in named[-2:]:
            eq(self.error("-var-info-num-children %s" % d.name),
               "mi_cmd_var_info_num_children: Variable object not found", "deleted %s" % d.name)

    def update_all(self):
        a = self.ok("-var-update *")
        listed = [(t.get("name"), t.get("in_scope"), t.get("type_changed")) for t in
                  a.get("changelist")]
        names = [n for n, _, _ in listed]
        eq(len(names), len(set(names)), "an object listed twice: %r" % listed)
        for n in names:
            check(n not in self.deleted or any(n == v.name for v in self.all_vars()),
                  "a deleted object %s in the change list" % n)
        got = {n: scope for n, scope, _ in listed}
        expected = {}
        for root in self.roots:
            if root.frame is not None:
                in_scope = self.frame_level(root.frame) is not None
            elif root.floating:
                in_scope = self.evaluate(root.expr) is not None
            else:
                in_scope = True
            if not in_scope:
                expected[root.name] = "false"
                root.in_scope = False
                continue
            root.in_scope = True
            if root.expr.startswith("$") or root.floating:
                root.update_level = self.selected
            for v in root.tree():
                new = self.ok("-var-evaluate-expression %s" % v.name).get("value")
                before = v.key
                v.remember(new)
                if v.changeable and (v.assigned or v.key != before):
                    expected[v.name] = "true"
                v.assigned = False
                v.stale = False
        eq(got, expected, "the change list")
        for v in self.all_vars():
            if v.root.in_scope and self.rng.random() < 0.5:
                self.check_value(v)
        # Out of scope or not, the object still answers.
        for root in self.roots:
            if not root.in_scope:
                eq(self.ok("-var-info-type %s" % root.name).get("type"), root.type, "type")

    # -- registers -----------------------------------------------------------------

    def changed_registers(self):
        changed = self.ok("-data-list-changed-registers").get("changed-registers")
        values = self.ok("-data-list-register-values r").get("register-values")
        raw = {int(t.get("number")): t.get("value") for t in values}
        if self.regs_prev is None:
            # The first answer compares with a buffer of zeros.
            want = sorted(n for n, v in raw.items() if int(v, 16) != 0)
        else:
            want = sorted(n for n, v in raw.items() if v != self.regs_prev.get(n))
        eq(sorted(int(n) for n in changed), want, "changed registers")
        self.regs_prev = raw

    # -- breakpoints -----------------------------------------------------------------

    LOCATIONS = [("bump", "bump"), ("step_state", "step_state"), ("show", "show"),
                 ("mi-state.c:%d" % source_line("acc += by;"), "bump"),
                 ("mi-state.c:%d" % source_line("st.cursor = to;"), "step_state"),
                 ("mi-state.c:%d" % source_line("level -= 1;"), "main")]
    CONDITIONS = {"bump": ["by %% %d == 0", "i == 1", "acc > 0"],
                  "step_state": ["k %% %d == 1", "slot == 2"], "show": ["st.tick %% %d == 0"],
                  "main": ["k %% %d == 0"]}

    def breakpoint_action(self):
        what = self.rng.choices(["insert", "delete", "enable", "disable", "condition", "after",
                                 "list"], [3, 2, 1, 2, 2, 1, 2])[0]
        others = [n for n in self.bkpts if n != 1]
        if what == "insert" and len(others) < 4:
            loc, func = self.rng.choice(self.LOCATIONS)
            temporary = self.rng.random() < 0.3
            cond = ""
            opts = "-t " if temporary else ""
            if self.rng.random() < 0.4:
                cond = self.rng.choice(self.CONDITIONS[func])
                if "%%" in cond:
                    cond = cond % self.rng.randrange(2, 5)
                opts += '-c "%s" ' % cond
            b = self.ok("-break-insert %s%s" % (opts, loc)).get("bkpt")
            eq(b.get("func"), func, "function of %s" % loc)
            eq(b.get("disp"), "del" if temporary else "keep", "disposition")
            if cond:
                eq(b.get("cond"), cond, "condition")
            self.bkpts[int(b.get("number"))] = {"func": func, "enabled": True, "cond": cond,
                                                "temporary": temporary, "ignored": False,
                                                "addr": int(b.get("addr"), 16)}
        elif what == "list":
            table = self.ok("-break-list").get("BreakpointTable")
            rows = [r for _, r in table.get("body")]
            eq(table.get("nr_rows"), str(len(self.bkpts)), "breakpoint rows")
            eq([int(r.get("number")) for r in rows], sorted(self.bkpts), "breakpoint numbers")
            for r in rows:
                b = self.bkpts[int(r.get("number"))]
                eq(r.get("enabled"), "y" if b["enabled"] else "n", "enabled")
                eq(r.get("cond") or "", b["cond"], "condition of %s" % r.get("number"))
                eq(r.get("func"), b["func"], "function")
        elif others:
            n = self.rng.choice(others)
            b = self.bkpts[n]
            if what == "delete":
                self.ok("-break-delete %d" % n)
                del self.bkpts[n]
            elif what in ("enable", "disable"):
                self.ok("-break-%s %d" % (what, n))
                b["enabled"] = what == "enable"
            elif what == "condition":
                cond = self.rng.choice(self.CONDITIONS[b["func"]] + [""])
                if "%%" in cond:
                    cond = cond % self.rng.randrange(2, 5)
                self.ok("-break-condition %d %s" % (n, cond))
                b["cond"] = cond
            else:
                count = self.rng.randrange(0, 3)
                self.ok("-break-after %d %d" % (n, count))
                b["ignored"] = b["ignored"] or count > 0

    # -- inspection ------------------------------------------------------------------

    def inspect(self):
        what = self.rng.choice(["frames", "arguments", "locals", "select", "evaluate", "memory",
                                "threads", "files", "registers"])
        if what == "frames":
            self.read_stack()
        elif what == "arguments":
            mode = self.rng.choice(["0", "1", "2"])
            args = self.ok("-stack-list-arguments %s" % mode).get("stack-args")
            eq(len(args), len(self.stack), "frames of -stack-list-arguments")
            for level, (_, f) in enumerate(args):
                for x in f.get("args"):
                    if isinstance(x, tuple):
                        eq(mode, "0", "bare names in mode 0 only")
                        continue
                    name = x.get("name")
                    if mode == "1" or mode == "2" and x.get("type") in ("int", "short int"):
                        same_value(x.get("value"), self.evaluate(name, level),
                                   "argument %s" % name)
        elif what == "locals":
            mode = self.rng.choice(["0", "1", "2", "--no-values", "--all-values",
                                    "--simple-values"])
            locals_ = self.ok("-stack-list-locals %s" % mode).get("locals")
            func = self.stack[self.selected]
            for x in locals_:
                if isinstance(x, tuple):
                    check(mode in ("0", "--no-values"), "bare names in mode %s" % mode)
                    continue
                name = x.get("name")
                value = x.get("value")
                simple = mode in ("2", "--simple-values")
                if simple:
                    check(x.get("type") is not None, "a type in simple mode")
                    check((value is None) == x.get("type").startswith("struct") and
                          not x.get("type").endswith("*") or value is not None,
                          "structures without a value in simple mode")
                if value is not None:
                    same_value(value, self.evaluate(name), "local %s of %s" % (name, func))
        elif what == "select":
            level = self.rng.randrange(len(self.stack))
            a = self.ok("-stack-select-frame %d" % level)
            self.selected = level
            frames = self.ok("-stack-list-frames %d %d" % (level, level)).get("stack")
            eq(frames[0][1].get("func"), self.stack[level], "the selected frame")
            eq(self.evaluate("$pc"), self.evaluate("$pc", level), "the selected frame's pc")
        elif what == "evaluate":
            expr = self.rng.choice(GLOBAL_EXPRS + LOCAL_EXPRS.get(self.stack[self.selected], []))
            self.evaluate(expr)
        elif what == "memory":
            expr = self.rng.choice(["st.total", "marks[2].x", "st.hist[3]", "st.where.y"])
            mem = self.ok("-data-read-memory &%s d 4 1 1" % expr).get("memory")
            eq(mem[0].get("data")[0], self.evaluate(expr), "memory of %s" % expr)
        elif what == "threads":
            # (-thread-info is a reserved name without an implementation.)
            eq(self.error("-thread-info"),
               "Undefined mi command: thread-info (missing implementation)", "-thread-info")
            a = self.ok("-thread-list-ids")
            eq(a.get("number-of-threads"), "1", "threads")
            # Selecting the thread already selected keeps the frame.
            a = self.ok("-thread-select 1")
            eq(a.get("frame").get("func"), self.stack[self.selected], "the thread's frame")
        elif what == "files":
            files = self.ok("-file-list-exec-source-files").get("files")
            check("mi-state.c" in [os.path.basename(f.get("file")) for f in files],
                  "the program's source")
        else:
            fmt = self.rng.choice(["x", "d", "N", "r", "o", "t"])
            n = self.rng.choice([0, 4, 8])
            got = self.ok("-data-list-register-values %s %d" % (fmt, n)).get("register-values")
            name = {0: "$eax", 4: "$esp", 8: "$pc"}[n]
            raw = self.ok("-data-list-register-values r %d" % n).get("register-values")
            want = int(raw[0].get("value"), 16)
            fresh = scalar(self.evaluate(name), "natural", 32)
            eq(fresh, want, "%s against its raw contents" % name)
            base = {"x": "hexadecimal", "o": "octal", "t": "binary"}.get(fmt, "natural")
            eq(scalar(got[0].get("value"), base, 32), want, "register %d in format %s" % (n, fmt))

    # -- the session -------------------------------------------------------------------

    def run(self):
        a = self.cmd("-target-select remote 127.0.0.1:%d" % self.stub.port)
        eq(a.cls, "connected", "-target-select")
        self.ok("-kiv-set width 0")
        b = self.ok("-break-insert reported").get("bkpt")
        self.bkpts[int(b.get("number"))] = {"func": "reported", "enabled": True, "cond": "",
                                            "temporary": False, "ignored": False,
                                            "addr": int(b.get("addr"), 16)}
        a = self.ok("-exec-continue")
        self.read_stack()
        self.check_printed_state()
        actions = [(self.execute, 6), (self.create, 4), (self.list_children, 3),
                   (self.set_format, 1), (self.assign, 1), (self.delete, 1),
                   (self.breakpoint_action, 2), (self.inspect, 3)]
        funcs, weights = zip(*actions)
        while self.commands < self.budget:
            self.rng.choices(funcs, weights)[0]()
        eq(self.s.exit(), 0, "exit status")
        return self.commands


def same_value(printed, fresh, what):
    """A variable's value as a frame listing prints it (a pointer with its
    type in front) against a fresh evaluation of its name."""
    if printed.startswith("{") or fresh is None:
        eq(printed, fresh, what)
    else:
        eq(scalar(printed, "natural", 64), scalar(fresh, "natural", 64), what)


def canonical(expr):
    """The expression of a watched object in the spelling of the printed
    state's table: no parentheses around plain operands, and a member
    through st.cursor written (*st.cursor).MEMBER."""
    while True:
        e = re.sub(r"\(([A-Za-z_][\w.\[\]]*)\)", r"\1", expr)
        if e == expr:
            break
        expr = e
    return re.sub(r"^st\.cursor->([xy])$", r"(*st.cursor).\1", expr)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kiv", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--qemu", default="qemu-i386")
    p.add_argument("--fixture-dir", required=True)
    p.add_argument("--timeout", type=float, default=120)
    p.add_argument("--seeds", default="1")
    p.add_argument("--commands", type=int, default=150)
    p.add_argument("--interpreter", default="mi2")
    p.add_argument("--full-transcript", action="store_true")
    args = p.parse_args()
    args.kiv = os.path.abspath(args.kiv)
    args.fixture_dir = os.path.abspath(args.fixture_dir)
    failed = 0
    for seed in [int(x) for x in args.seeds.split(",")]:
        with tempfile.TemporaryDirectory(prefix="kiv-mi-long-") as tmp:
            ls = None
            try:
                ls = LongSession(args, os.path.realpath(tmp), seed, args.commands)
                n = ls.run()
                print("session %d: %d commands, %d stops checked against the printed state "
                      "(%d objects): passed" % (seed, n, ls.stops_in_reported, ls.printed_checks))
            except Exception:
                failed += 1
                print("session %d: FAILED" % seed)
                traceback.print_exc()
                if ls is not None:
                    keep = 10 ** 6 if args.full_transcript else 80
                    print("--- transcript (last %d lines) ---" % min(keep, len(ls.s.transcript)))
                    print("\n".join(ls.s.transcript[-keep:]))
                    print("--- the program's output (last lines) ---")
                    print("\n".join(ls.stub.output().split("\n")[-6:]))
                    if ls.s.stderr:
                        print(ls.s.stderr.decode("utf-8", "replace")[-3000:])
            finally:
                if ls is not None:
                    ls.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
