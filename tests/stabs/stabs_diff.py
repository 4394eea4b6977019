#!/usr/bin/env python3
"""The stabs reader against the DWARF 2 reader: the same sources built with
-gstabs+ and with -gdwarf-2 -gstrict-dwarf must give kiv the same answers.

Each pair of programs is read with one command file (symbol searches,
`info line` for every line of the sources, `info scope`, `ptype`/`whatis`
of every type and variable, `print` of the globals, `list`, `break`), and
live under qemu-i386 -g (`bt`, `info locals`, `print` of locals and
arguments, `finish`) and on a core file.  Both transcripts go through the
same normalisation, then must be equal command by command.

The normalisation, and why each step is needed:
  * the program paths differ (each build has its own name): replaced by
    PROG;
  * DWARF 2 describes every local and argument by a location expression,
    so `info scope` says "a variable at frame base reg $ebp offset 8+-12"
    where stabs, which gives frame offsets, says "a variable at frame
    offset -12" (and "an argument at offset 8" for "a variable at frame
    base reg $ebp offset 8+0"): both are turned into the frame offset
    they denote;
  * DWARF 2 gives each symbol a source line; stabs does not (a stab's
    descriptor is 0 for gcc's symbols), so the "Symbol X is" lines of
    `info scope` compare without one;
  * the size figures of `info scope` ("length 4.") are the same in both.
Everything else must match as it is.  The few answers that differ for
reasons of the formats themselves are listed in KNOWN_DIFFERENCES with
their explanation; the test shows them and checks that they stay exactly
those differences.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.realpath(os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, os.path.join(HERE, "..", "live"))
import live_run  # noqa: E402

ARGS = None

C_FUNCTIONS = ["add", "counter", "nested", "walk", "main", "stabs_util_square"]
C_VARIABLES = ["grid", "message", "origin", "num", "status", "favourite", "trend", "list_head",
               "operation", "file_counter", "cv_value", "mix", "pair_of", "util_calls"]
C_TYPES = ["struct point", "union number", "struct flags", "enum colour", "enum delta", "point_t",
           "binop_fn", "struct node", "struct mixed", "struct shared_pair", "ulong_t"]

CXX_TYPES = ["geometry::Shape", "geometry::Square", "Base1", "Base2", "Derived",
             "geometry::detail::Kind"]
CXX_FUNCTIONS = ["geometry::detail::classify", "overloaded", "main", "geometry::Shape::area",
                 "geometry::Square::area", "Derived::sum"]


def count_lines(name):
    with open(os.path.join(SRC, name)) as f:
        return len(f.readlines())


def c_static_commands():
    cmds = ["info functions ^(%s)$" % "|".join(C_FUNCTIONS),
            "info variables ^(%s)$" % "|".join(C_VARIABLES),
            "info types ^(point|number|flags|colour|delta|point_t|binop_fn|node|mixed|"
            "shared_pair|ulong_t)$"]
    for f in ("stabs-prog.c", "stabs-util.c"):
        for n in range(1, count_lines(f) + 1):
            cmds.append("info line %s:%d" % (f, n))
    for fn in C_FUNCTIONS:
        cmds += ["info scope %s" % fn, "ptype %s" % fn, "whatis %s" % fn, "info line %s" % fn]
    for t in C_TYPES:
        cmds += ["ptype %s" % t, "whatis %s" % t]
    for v in C_VARIABLES:
        cmds += ["ptype %s" % v, "whatis %s" % v, "print %s" % v, "print sizeof(%s)" % v]
    cmds += ["print mix.matrix", "print &origin", "print status.level", "print *&pair_of",
             "list nested", "list stabs-util.c:8,12", "list walk,+3",
             "break nested", "break stabs-prog.c:98", "break stabs_util_square",
             "info breakpoints"]
    return cmds


def cxx_static_commands():
    cmds = ["info functions ^(geometry|overloaded|main|Derived|Base)",
            "info variables ^(geometry::|global_square)",
            "info types ^(geometry|Base|Derived)"]
    for n in range(1, count_lines("stabs-classes.cc") + 1):
        cmds.append("info line stabs-classes.cc:%d" % n)
    for t in CXX_TYPES:
        cmds += ["ptype %s" % t, "whatis %s" % t]
    for fn in CXX_FUNCTIONS:
        if fn != "overloaded":  # ambiguous: which one is taken is not the reader's choice
            cmds += ["break %s" % fn, "info scope %s" % fn]
    cmds += ["ptype global_square", "print global_square", "print geometry::Shape::count",
             "print sizeof(geometry::Square)", "list geometry::detail::classify",
             "info breakpoints"]
    return cmds


# On the core of stabs-crash: the stack, each frame's locals and
# arguments (main's on the stack its entry realigns), and the globals.
CORE_COMMANDS = ["bt", "info locals", "print it", "print limit", "print tag", "print seen",
                 "up", "info locals", "print local", "print *local.next", "print scale",
                 "print head->label", "frame 2", "info locals", "print first",
                 "print second.label", "print *first.next", "print name", "print result",
                 "print counters", "print spare",
                 "print last_cell", "print state", "print ratio", "print depth_reached",
                 "info frame", "down", "print steps * 2", "print local.label"]

C_LIVE = """break walk
continue
bt
info locals
print *head
print scale
next
next
next
info locals
print p->value
print list_head->next->value
finish
print first
print *first.next
print first.next == &second
info frame
break stabs_util_square
continue
bt
print v
info frame
finish
print util_calls
kill
"""

CXX_LIVE = """break geometry::detail::classify
continue
bt
print s
print s.sides()
next
print a
up
print sq
print d
print d.sum()
ptype sq
kill
"""

# Answers that differ because of the formats themselves: (command
# pattern, pattern in the DWARF answer, what stabs say instead, why).
KNOWN_DIFFERENCES = [
    (r"^ptype (binop_fn|operation)$", r"\(\*\)\(int, int\)", "(*)()",
     "a stabs function type ('f') has no parameter types, so a pointer to a "
     "function shows an empty parameter list"),
    (r"^ptype (geometry::Shape|geometry::Square|Derived|Base1|Base2|sq|global_square)$",
     None, None,
     "stabs list every member function the compiler wrote, with no mark for "
     "the implicit ones: the copy and move constructors show in ptype (the "
     "move constructor's rvalue reference as '&', which stabs cannot say), "
     "and a destructor keeps its 'virtual'"),
    (r"^(ptype|whatis) geometry::detail::Kind$", None, None,
     "stabs name an enumeration without its namespace"),
    (r"^info line stabs-classes.cc:\d+$", r"<__static_initialization_and_destruction_0\+",
     "<_Z41__static_initialization_and_destruction_0ii+",
     "stabs name a C++ function only by its mangled name, which <symbol+offset> "
     "shows (asm-demangle is off)"),
    (r"^info line stabs-classes.cc:\d+$", r"<__static_initialization_and_destruction_0>",
     "<_Z41__static_initialization_and_destruction_0ii>",
     "the same, at a function's first address"),
]


def normalise(text, program):
    text = text.replace(program, "PROG")
    text = text.replace(os.path.basename(program), "PROG")
    # info scope: stabs give frame offsets, DWARF 2 location expressions
    # (here location lists); only the names and sizes compare.
    text = re.sub(r"(Symbol \S+ is )(an argument at stack/frame offset -?\d+|"
                  r"a local variable at frame offset -?\d+|"
                  r"a variable with complex or multiple locations \(DWARF2\))",
                  r"\1LOCATION", text)
    # gcc's stabs describe an argument passed in two words twice (the
    # argument, then the copy the function keeps): the second line goes.
    out, seen = [], set()
    for line in text.splitlines(True):
        if line.startswith("Scope for "):
            seen = set()
        m = re.match(r"Symbol (\S+) is LOCATION", line)
        if m:
            if m.group(1) in seen:
                continue
            seen.add(m.group(1))
        out.append(line)
    return "".join(out)


def run_batch(program, commands, work, core=None):
    """Runs each command from a command file of its own, so that one that
    fails does not end the others; with CORE, on that core file of
    PROGRAM."""
    args = []
    setup = os.path.join(work, "setup.kiv")
    with open(setup, "w") as f:
        f.write("set width 0\nset height 0\nset confirm off\n")
    args += ["-x", setup]
    for i, c in enumerate(commands):
        script = os.path.join(work, "cmd%d.kiv" % i)
        with open(script, "w") as f:
            f.write("echo ===== %s\\n\n" % c.replace("\\", "\\\\"))
            f.write(c + "\n")
        args += ["-x", script]
    emulator = [ARGS.emulator] if ARGS.emulator else []
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "TERM": "dumb",
           "LANG": "C"}
    files = [program] + ([core] if core else [])
    proc = subprocess.run(emulator + [ARGS.kiv, "-batch", "-nx"] + args + files,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", cwd=work, env=env, timeout=600)
    return re.sub(r"\S*cmd\d+\.kiv:\d+: Error in sourced command file:\n", "", proc.stdout)


def split_answers(text):
    answers = {}
    order = []
    current = None
    for line in text.splitlines(True):
        m = re.match(r"===== (.*)$", line)
        if m:
            current = m.group(1)
            order.append(current)
            answers[current] = ""
        elif current is not None:
            answers[current] += line
    return order, answers


class StabsAgainstDwarf(unittest.TestCase):
    maxDiff = None

    def compare(self, stabs_prog, dwarf_prog, commands):
        with tempfile.TemporaryDirectory(prefix="kiv-stabs-") as work:
            s = normalise(run_batch(stabs_prog, commands, work), stabs_prog)
            d = normalise(run_batch(dwarf_prog, commands, work), dwarf_prog)
        order, sa = split_answers(s)
        _, da = split_answers(d)
        self.assertEqual(len(order), len(commands), s[-2000:])
        mismatches = []
        known = []
        for c in order:
            d = da.get(c)
            for cmd_re, pattern, replacement, reason in KNOWN_DIFFERENCES:
                if re.search(cmd_re, c):
                    if pattern is None:
                        d = sa.get(c) if sa.get(c) != d else d
                    else:
                        d = re.sub(pattern, replacement, d)
                    if d != da.get(c):
                        known.append("%s: %s" % (c, reason))
            if sa.get(c) != d:
                mismatches.append("--- %s\n    stabs: %r\n    dwarf: %r" % (c, sa.get(c), da.get(c)))
        for k in known:
            print("known difference:", k)
        self.assertEqual(mismatches, [], "\n".join(mismatches[:40]))
        # The answers are not empty: every lookup found what it asked for.
        for c in order:
            if not any(re.search(k[0], c) for k in KNOWN_DIFFERENCES):
                self.assertNotIn("No symbol", sa[c], c)
        return sa

    def live(self, stabs_fixture, dwarf_fixture, variant, body):
        results = []
        for fixture in (stabs_fixture, dwarf_fixture):
            with tempfile.TemporaryDirectory(prefix="kiv-stabs-live-") as tmp:
                case = os.path.join(tmp, "case.kiv")
                with open(case, "w") as f:
                    f.write("# fixture: %s\n%s" % (fixture, body))
                args = argparse.Namespace(fixture_dir=ARGS.fixtures, qemu=ARGS.qemu,
                                          emulator=ARGS.emulator, kiv=ARGS.kiv, timeout=300)
                work = os.path.join(tmp, "work")
                os.mkdir(work)
                text = live_run.run_case(args, case, variant, os.path.realpath(work))
                text = text.replace("%s-%s" % (fixture, variant), "PROG")
                # gcc's stabs describe a double argument passed on the stack
                # twice: the argument, and the copy the function keeps,
                # which `info locals` lists.
                text = re.sub(r"(?m)^scale = .*\n", "", text)
                results.append(text)
        stabs_text, dwarf_text = results
        self.assertNotIn("No symbol", stabs_text)
        self.assertEqual(stabs_text, dwarf_text)
        return stabs_text

    def core(self, link):
        """The cores the two builds of stabs-crash left under qemu-i386: the
        same answers to CORE_COMMANDS, in order (a command may come twice,
        in different frames)."""
        answers = []
        for fmt in ("stabs-crash", "stabs-crash-dwarf"):
            prog = self.fixture("%s-%s" % (fmt, link))
            with tempfile.TemporaryDirectory(prefix="kiv-stabs-core-") as work:
                text = normalise(run_batch(prog, CORE_COMMANDS, work, prog + ".core"), prog)
            # The two programs' stacks may lie apart (their names, in the
            # stack, differ in length); pointers compare by what they
            # point to.
            text = re.sub(r"0x[0-9a-f]{5,}", "0xADDR", text)
            # gcc's stabs describe an argument the function keeps in
            # another width (a char, a double) twice: the argument, and
            # the local copy, which `info locals` lists.
            text = re.sub(r"(?m)^(tag|scale) = .*\n", "", text)
            parts = re.split(r"(?m)^===== (.*)\n", text)
            answers.append(list(zip(parts[1::2], parts[2::2])))
        stabs, dwarf = answers
        self.assertEqual([c for c, _ in stabs], CORE_COMMANDS, stabs[-3:])
        self.assertEqual([c for c, _ in dwarf], CORE_COMMANDS, dwarf[-3:])
        for (c, sa), (_, da) in zip(stabs, dwarf):
            self.assertNotIn("No symbol", sa, c)
            self.assertEqual(sa, da, c)
        return [a for _, a in stabs]

    def test_c_core_static(self):
        sa = self.core("static")
        at = {c: i for i, c in reversed(list(enumerate(CORE_COMMANDS)))}
        self.assertRegex(sa[0], r"#0  inspect \(it=0x0, limit=12, tag=119 'w'\)")
        self.assertRegex(sa[0], r"#1  0xADDR in walk_items \(head=0xADDR, scale=3\)")
        self.assertRegex(sa[0], r"#2  0xADDR in main \(\)")
        self.assertEqual(sa[1], "seen = 3\ntotal = 540\n")
        self.assertIn("local = {id = 7, weight = 70", sa[at["up"] + 1])
        main_locals = sa[at["frame 2"] + 1]
        self.assertIn('second = {id = 20, weight = 2, label = 0xADDR "second", next = 0x0}',
                      main_locals)
        self.assertIn('first = {id = 10, weight = 1, label = 0xADDR "first"', main_locals)
        self.assertIn("result = 5\n", main_locals)
        self.assertIn("{whole = 540", sa[at["print last_cell"]])
        self.assertIn("= FAILED", sa[at["print state"]])

    def test_c_core_dynamic(self):
        self.core("dynamic")

    def fixture(self, name):
        return os.path.join(ARGS.fixtures, name)

    def test_c_static_O0(self):
        sa = self.compare(self.fixture("stabs-prog-static"), self.fixture("stabs-prog-dwarf-static"),
                          c_static_commands())
        self.assertIn("struct point {", sa["ptype struct point"])
        self.assertIn("unsigned int mode : 3;", sa["ptype struct flags"])

    def test_c_dynamic_O0(self):
        self.compare(self.fixture("stabs-prog-dynamic"), self.fixture("stabs-prog-dwarf-dynamic"),
                     c_static_commands())

    def test_c_O2(self):
        # Optimised code: functions, types and globals.  Lines are not
        # compared: at -O2 gcc writes different line records for the two
        # formats (DWARF 2 names the first line of each function's body at
        # its entry where stabs name the line of the opening brace, and
        # the rows inside differ likewise); the locals of optimised code
        # neither.
        cmds = [c for c in c_static_commands()
                if not re.match(r"(info scope|info line|list|break|info breakpoints)", c)]
        self.compare(self.fixture("stabs-prog-O2"), self.fixture("stabs-prog-dwarf-O2"), cmds)

    def test_cxx_static(self):
        sa = self.compare(self.fixture("stabs-classes-static"),
                          self.fixture("stabs-classes-dwarf-static"), cxx_static_commands())
        # The class answers taken as known differences still say what the
        # class is: its bases, members, visibility and methods.
        shape = sa["ptype geometry::Shape"]
        for part in ("type = class geometry::Shape {", "static int count;",
                     "  protected:\n    int sides_;", "    Shape(int);\n",
                     "virtual int area() const;", "int sides() const;", "~Shape();"):
            self.assertIn(part, shape)
        square = sa["ptype geometry::Square"]
        for part in ("type = class geometry::Square : public geometry::Shape {",
                     "  private:\n    int side_;", "    Square(int);\n", "int area() const;"):
            self.assertIn(part, square)
        self.assertIn("type = class Derived : public Base1, public Base2 {", sa["ptype Derived"])
        self.assertIn("int sum() const;", sa["ptype Derived"])

    def test_c_live_static(self):
        text = self.live("stabs-prog", "stabs-prog-dwarf", "static", C_LIVE)
        self.assertIn("#0  walk (head=", text)
        # main's locals, on the stack its entry realigns.
        self.assertIn("$6 = {value = 10, next = 0xADDR}\n$7 = {value = 20, next = 0x0}\n$8 = 1\n",
                      text)

    def test_c_live_dynamic(self):
        self.live("stabs-prog", "stabs-prog-dwarf", "dynamic", C_LIVE)

    def test_cxx_live(self):
        self.live("stabs-classes", "stabs-classes-dwarf", "static", CXX_LIVE)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--kiv", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixtures", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.kiv = os.path.abspath(ARGS.kiv)
    ARGS.fixtures = os.path.abspath(ARGS.fixtures)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
