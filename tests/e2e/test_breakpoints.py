"""Setting breakpoints on a program that is not running: every form of
location (function, line, FILE:LINE, *ADDR, +N/-N from a selected frame,
CLASS::METHOD, overloads answered from the menu, $N history values),
each announced at the address the line table gives for it (read with
llvm-dwarfdump, function entries with llvm-nm); lines without code;
conditions and thread clauses; pending breakpoints under "set breakpoint
pending"; and rbreak against llvm-nm's list of functions.
"""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase

SRC = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "fixtures"))


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def tool(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("none of %s is installed" % (names,))


def line_rows(prog, stmt_only=True):
    """[(address, file base name, line)] of the line table's rows, from
    llvm-dwarfdump, end-of-sequence rows left out; only the is_stmt rows
    unless STMT_ONLY is false."""
    out = subprocess.run([tool("llvm-dwarfdump", "llvm-dwarfdump-14"),
                          "--debug-line", prog], capture_output=True,
                         text=True, check=True).stdout
    rows, files, current = [], {}, None
    for line in out.splitlines():
        m = re.match(r"file_names\[\s*(\d+)\]:", line)
        if m:
            current = int(m.group(1))
            continue
        m = re.match(r"\s+name: \"(.*)\"", line)
        if m and current is not None:
            files[current] = os.path.basename(m.group(1))
            current = None
            continue
        if line.startswith("debug_line["):
            files = {}
            continue
        m = re.match(r"0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s(.*)$", line)
        if m and "end_sequence" not in m.group(4) and (
                "is_stmt" in m.group(4) or not stmt_only):
            rows.append((int(m.group(1), 16), files[int(m.group(3))],
                         int(m.group(2))))
    return rows


def nm_functions(prog):
    """{name: address} of the text symbols llvm-nm lists (the listing the
    build wrote next to the fixture)."""
    funcs = {}
    with open(prog + ".nm") as f:
        for line in f:
            m = re.match(r"^([0-9a-f]{8}) ([tTwW]) (\S+)$", line)
            if m:
                funcs.setdefault(m.group(3), int(m.group(1), 16))
    return funcs


def all_addresses(prog, names):
    """Every address llvm-nm gives one of NAMES (static functions of one
    name appear once per file)."""
    out = []
    with open(prog + ".nm") as f:
        for line in f:
            m = re.match(r"^([0-9a-f]{8}) [tT] (\S+)$", line)
            if m and m.group(2) in names:
                out.append(int(m.group(1), 16))
    return out


class LineTable:
    def __init__(self, prog):
        self.rows = sorted(line_rows(prog))

    def line_address(self, base, line):
        """Lowest address of LINE in BASE, or of the next line with code
        (with that line) when LINE has none."""
        cands = [r for r in self.rows if r[1] == base and r[2] >= line]
        best = min(r[2] for r in cands)
        return min(r[0] for r in cands if r[2] == best), best

    def after_prologue(self, entry):
        """The address of the first row past ENTRY that starts another
        line, and that line: where a breakpoint on a function goes."""
        first = next(r for r in self.rows if r[0] == entry)
        for r in self.rows:
            if r[0] > entry and r[2] != first[2]:
                return r[0], r[1], r[2]
        raise AssertionError("no line after 0x%x" % entry)

    def line_of(self, address):
        return max(r for r in self.rows if r[0] <= address)[1:]


class BreakSession(KivTestCase):
    def session(self, prog, commands, args=()):
        """Runs COMMANDS (a list; an entry may hold several lines, such as
        a command and its answers) at the prompt; returns one output text
        per entry, standard error merged, source paths shortened to
        SRC/."""
        stdin = "set width 0\nset height 0\n" + "".join(
            c + "\n" for c in commands)
        cmd = kivtest.EMULATOR + [kivtest.KIV, "-q", "-nx"] + list(args) + [prog]
        proc = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True,
                              cwd=self.work, env=self.env(), timeout=120)
        out = proc.stdout.replace(SRC + "/", "SRC/")
        chunks = out.split("(kiv) ")
        # Before the first prompt: start-up text; then the two settings.
        self.assertEqual(len(chunks), len(commands) + 4, out)
        return chunks[3:-1]


class Locations(BreakSession):
    def test_location_forms_agree_with_the_line_table(self):
        prog = fixture("bpcmd_prog")
        lines = LineTable(prog)
        funcs = nm_functions(prog)

        def func(name):
            return lines.after_prologue(funcs[name])

        def at_line(base, line):
            addr, real = lines.line_address(base, line)
            return addr, base, real

        twice = funcs["util_twice"]
        cases = [
            # (location, (address, file, line) expected)
            ("add", func("add")),
            ("util_scale", func("util_scale")),
            ("bpcmd_main.c:21", at_line("bpcmd_main.c", 21)),
            ("bpcmd_util.c:16", at_line("bpcmd_util.c", 16)),
            # A blank line and a comment line: the next line with code.
            ("bpcmd_main.c:19", at_line("bpcmd_main.c", 19)),
            ("bpcmd_main.c:20", at_line("bpcmd_main.c", 20)),
            ("*0x%x" % twice, (twice,) + lines.line_of(twice)),
            ("*util_twice", (twice,) + lines.line_of(twice)),
            ("bpcmd_util.c:util_twice", func("util_twice")),
            # The static function of that name in bpcmd_util.c, not the one
            # in bpcmd_main.c.
            ("bpcmd_util.c:helper", lines.after_prologue(next(
                a for a in all_addresses(prog, ["helper"])
                if lines.line_of(a)[0] == "bpcmd_util.c"))),
            # The value history: $1 is 29 (printed first, below).
            ("bpcmd_main.c:$1", at_line("bpcmd_main.c", 29)),
        ]
        self.assertEqual(at_line("bpcmd_main.c", 19)[2], 21)
        commands = ["print 29"] + ["break " + c[0] for c in cases]
        chunks = self.session(prog, commands)
        self.assertEqual(chunks[0], "$1 = 29\n")
        for n, ((text, (addr, base, line)), got) in enumerate(
                zip(cases, chunks[1:]), start=1):
            with self.subTest(location=text):
                self.assertRegex(
                    got, r"(Note: .*\n)?Breakpoint %d at 0x%x: file SRC/%s, "
                         r"line %d\.\n$" % (n, addr, re.escape(base), line))

    def test_optimised_lines_sharing_an_address_keep_their_number(self):
        # In optimised code a statement's first instruction often starts
        # other lines too (an inlined body, a merged loop test).  A line
        # with code of its own is announced with its own number at its
        # lowest address; a line without code names the next line that has
        # some.  Every line of both units, against llvm-dwarfdump's rows.
        prog = fixture("dwl_lines_O2")
        rows = line_rows(prog, stmt_only=False)
        cases = []
        for base in ("dwl_prog.c", "dwl_util.c"):
            with open(os.path.join(SRC, base)) as f:
                count = len(f.read().splitlines())
            for line in range(1, count + 1):
                cands = [r for r in rows if r[1] == base and r[2] >= line]
                if not cands:
                    continue
                real = min(r[2] for r in cands)
                addr = min(r[0] for r in cands if r[2] == real)
                cases.append(("%s:%d" % (base, line), addr, base, real))
        shared = [c for c in cases if c[0].endswith(":%d" % c[3]) and any(
            r[0] == c[1] and r[1] == c[2] and r[2] > c[3] for r in rows)]
        self.assertGreater(len(shared), 3)
        chunks = self.session(prog, ["break " + c[0] for c in cases])
        for n, ((text, addr, base, line), got) in enumerate(zip(cases, chunks), start=1):
            with self.subTest(location=text):
                self.assertRegex(
                    got, r"(Note: .*\n)?Breakpoint %d at 0x%x: file SRC/%s, "
                         r"line %d\.\n$" % (n, addr, re.escape(base), line))

    def test_relative_lines_and_no_argument_use_the_selected_frame(self):
        prog = fixture("crash-nested")
        lines = LineTable(prog)
        # Frame 1 is level2 at line 41 (the call of level3).
        chunks = self.session(prog, ["up", "break +1", "break -1", "break",
                                     "tbreak", "info breakpoints"],
                              args=["-c", fixture("crash-nested.core")])
        self.assertIn("in level2 (depth=2)", chunks[0])
        frame_pc = int(re.search(r"#1  0x([0-9a-f]+)", chunks[0]).group(1), 16)
        for got, line, number in ((chunks[1], 42, 1), (chunks[2], 40, 2)):
            addr, _ = lines.line_address("crash-nested.c", line)
            self.assertEqual(
                got, "Breakpoint %d at 0x%x: file SRC/crash-nested.c, line "
                     "%d.\n" % (number, addr, line))
        self.assertEqual(chunks[3], "Breakpoint 3 at 0x%x: file "
                                    "SRC/crash-nested.c, line 41.\n" % frame_pc)
        self.assertEqual(chunks[4], "Note: breakpoint 3 also set at pc "
                                    "0x%x.\nBreakpoint 4 at 0x%x: file "
                                    "SRC/crash-nested.c, line 41.\n"
                         % (frame_pc, frame_pc))
        self.assertIn("4   breakpoint     del  y   0x%08x in level2 at "
                      "SRC/crash-nested.c:41\n" % frame_pc, chunks[5])

    def test_watchpoints_and_catchpoints_are_at_no_pc(self):
        # Their records hold address 0; a breakpoint at 0 names only the
        # breakpoint already there.
        prog = fixture("crash-nested")
        chunks = self.session(prog, ["watch ret_into[0]", "catch fork", "catch exec",
                                     "break *0", "break *0"],
                              args=["-c", fixture("crash-nested.core")])
        self.assertEqual(chunks[3], "Breakpoint 4 at 0x0\n")
        self.assertEqual(chunks[4], "Note: breakpoint 4 also set at pc 0x0.\n"
                                    "Breakpoint 5 at 0x0\n")

    def test_cxx_methods_overloads_and_the_menu(self):
        prog = fixture("bpcmd_cxx")
        lines = LineTable(prog)
        funcs = nm_functions(prog)
        grow_int = lines.after_prologue(funcs["_ZN5Shape4growEi"])
        grow_dbl = lines.after_prologue(funcs["_ZN5Shape4growEd"])
        area = lines.after_prologue(funcs["_ZN3geo4areaEii"])
        chunks = self.session(prog, [
            "break geo::area",
            "break Shape::grow\n0",       # cancel: nothing set
            "break Shape::grow\n2",       # the first listed (double)
            "break Shape::grow\n1",       # all
            "break Shape::grow\nx",       # not a choice number
            "info breakpoints",
        ])
        self.assertEqual(chunks[0], "Breakpoint 1 at 0x%x: file SRC/bpcmd_cxx.cc,"
                                    " line %d.\n" % (area[0], area[2]))
        menu = ("[0] cancel\n[1] all\n"
                "[2] Shape::grow(double) at SRC/bpcmd_cxx.cc:%d\n"
                "[3] Shape::grow(int) at SRC/bpcmd_cxx.cc:%d\n> "
                % (grow_dbl[2], grow_int[2]))
        self.assertEqual(chunks[1], menu + "canceled\n")
        self.assertEqual(chunks[2], menu + "Breakpoint 2 at 0x%x: file "
                         "SRC/bpcmd_cxx.cc, line %d.\n" % (grow_dbl[0], grow_dbl[2]))
        self.assertEqual(
            chunks[3], menu +
            "Note: breakpoint 2 also set at pc 0x%x.\n"
            "Breakpoint 3 at 0x%x: file SRC/bpcmd_cxx.cc, line %d.\n"
            "Breakpoint 4 at 0x%x: file SRC/bpcmd_cxx.cc, line %d.\n"
            "warning: Multiple breakpoints were set.\n"
            "warning: Use the \"delete\" command to delete unwanted "
            "breakpoints.\n"
            % (grow_dbl[0], grow_dbl[0], grow_dbl[2], grow_int[0], grow_int[2]))
        self.assertEqual(chunks[4], menu + "Arguments must be choice numbers.\n")
        self.assertEqual(
            chunks[5],
            "Num Type           Disp Enb Address    What\n"
            "1   breakpoint     keep y   0x%08x in geo::area(int, int) at "
            "SRC/bpcmd_cxx.cc:%d\n"
            "2   breakpoint     keep y   0x%08x in Shape::grow(double) at "
            "SRC/bpcmd_cxx.cc:%d\n"
            "3   breakpoint     keep y   0x%08x in Shape::grow(double) at "
            "SRC/bpcmd_cxx.cc:%d\n"
            "4   breakpoint     keep y   0x%08x in Shape::grow(int) at "
            "SRC/bpcmd_cxx.cc:%d\n"
            % (area[0], area[2], grow_dbl[0], grow_dbl[2], grow_dbl[0],
               grow_dbl[2], grow_int[0], grow_int[2]))


class BadLocations(BreakSession):
    def test_errors_create_nothing(self):
        prog = fixture("bpcmd_prog")
        cases = [
            # (command, output)
            ("break", "No default breakpoint address now.\n"),
            ("break if counter", "No default breakpoint address now.\n"),
            ("break bpcmd_main.c:500",
             "No line 500 in file \"SRC/bpcmd_main.c\".\n"),
            ("break nosuch.c:3", "No source file named nosuch.c.\n"),
            ("break add if", "Argument required (expression to compute).\n"),
            ("break add if a >", "A syntax error in expression, near `'.\n"),
            ("break add if nosuchvar", "No symbol \"nosuchvar\" in current "
                                       "context.\n"),
            ("break add thread 2", "Unknown thread 2\n\n"),
            ("break add thread", "Junk after thread keyword.\n"),
            ("break add thread x", "Junk after thread keyword.\n"),
            ("break add junk", "Junk at end of arguments.\n"),
            ("break *", "Argument required (expression to compute).\n"),
            ("tbreak util_twice if v == 3 junk",
             "A syntax error in expression, near `junk'.\n"),
        ]
        chunks = self.session(prog, [c[0] for c in cases] + ["info breakpoints"])
        for (command, expected), got in zip(cases, chunks):
            with self.subTest(command=command):
                self.assertEqual(got, expected)
        self.assertEqual(chunks[-1], "No breakpoints or watchpoints.\n")

    def test_program_without_line_information(self):
        # Functions and addresses are places to break without any source
        # file; only a bare line number needs one.
        prog = fixture("bpcmd_nodebug")
        funcs = nm_functions(prog)
        chunks = self.session(prog, ["break add", "break *0x%x" % funcs["util_twice"],
                                     "tbreak util_scale", "break 21", "info breakpoints"])
        for n, (name, got) in enumerate(
                [("add", chunks[0]), ("util_twice", chunks[1]), ("util_scale", chunks[2])], 1):
            with self.subTest(function=name):
                m = re.fullmatch(r"(?:Temporary b|B)reakpoint %d at 0x([0-9a-f]+)\n" % n, got)
                self.assertIsNotNone(m, got)
                # At the entry or past the frame set-up, inside the function.
                self.assertTrue(0 <= int(m.group(1), 16) - funcs[name] < 16, got)
        self.assertEqual(chunks[3], "Can't find a default source file\n")
        table = chunks[4].splitlines()
        self.assertEqual(len(table), 4, chunks[4])
        self.assertRegex(table[1], r"^1 +breakpoint +keep y +0x[0-9a-f]{8} <add\+\d+>$")
        self.assertRegex(table[2], r"^2 +breakpoint +keep y +0x%08x <util_twice>$" % funcs["util_twice"])
        self.assertRegex(table[3], r"^3 +breakpoint +del +y +0x[0-9a-f]{8} <util_scale\+\d+>$")

    def test_unknown_functions_and_the_pending_setting(self):
        prog = fixture("bpcmd_prog")
        chunks = self.session(prog, [
            "show breakpoint pending",
            "break nosuch",  # auto: not from a terminal, the answer is no
            "set breakpoint pending off",
            "break nosuch",
            "set breakpoint pending on",
            "break nosuch",
            "tbreak other if x > 1",
            "break add",
            "info breakpoints",
            # Enabling a pending breakpoint tries its location again; a
            # condition on one is kept as text (nothing to parse it in).
            "disable 1",
            "enable 1",
            "condition 1 anything(at, all) > 2",
            "info breakpoints 1",
        ])
        self.assertEqual(chunks[9:], ["", "", "", (
            "Num Type           Disp Enb Address    What\n"
            "1   breakpoint     keep y   <PENDING>  nosuch\n"
            "\tstop only if anything(at, all) > 2\n")])
        self.assertEqual(chunks[0], "Debugger's behavior regarding pending "
                                    "breakpoints is auto.\n")
        self.assertEqual(chunks[1], "Function \"nosuch\" not defined.\n")
        self.assertEqual(chunks[3], "Function \"nosuch\" not defined.\n")
        self.assertEqual(chunks[5], "Function \"nosuch\" not defined.\n"
                                    "Breakpoint 1 (nosuch) pending.\n")
        self.assertEqual(chunks[6], "Function \"other\" not defined.\n"
                                    "Breakpoint 2 (other if x > 1) pending.\n")
        self.assertRegex(chunks[7], r"^Breakpoint 3 at 0x[0-9a-f]+: file")
        self.assertRegex(
            chunks[8],
            r"^Num Type           Disp Enb Address    What\n"
            r"1   breakpoint     keep y   <PENDING>  nosuch\n"
            r"2   breakpoint     del  y   <PENDING>  other if x > 1\n"
            r"3   breakpoint     keep y   0x[0-9a-f]{8} in add at "
            r"SRC/bpcmd_main.c:18\n$")


class Questions(BreakSession):
    """The questions asked at a terminal: making a breakpoint pending, and
    deleting every breakpoint."""

    def test_answers_at_a_terminal(self):
        term = kivtest.Terminal(self, ["-q", "-nx", fixture("bpcmd_prog")])
        term.expect("(kiv) ")
        term.send("break nosuch")
        term.expect("Make breakpoint pending on future shared library load? "
                    "(y or [n]) ")
        term.send("n")
        term.expect("(kiv) ")
        term.send("break nosuch")
        term.expect("(y or [n]) ")
        term.send("y")
        self.assertIn("Breakpoint 1 (nosuch) pending.\n", term.expect("(kiv) "))
        term.send("break add")
        term.expect("(kiv) ")
        term.send("delete")
        term.expect("Delete all breakpoints? (y or n) ")
        term.send("n")
        term.expect("(kiv) ")
        term.send("info breakpoints")
        listing = term.expect("(kiv) ")
        self.assertIn("<PENDING>", listing)
        # At 80 columns the What column wraps under itself.
        self.assertRegex(listing, r"in add\n {39}at \S+/bpcmd_main\.c:18\n")
        term.send("delete")
        term.expect("Delete all breakpoints? (y or n) ")
        term.send("y")
        term.expect("(kiv) ")
        term.send("info breakpoints")
        self.assertIn("No breakpoints or watchpoints.", term.expect("(kiv) "))
        # With nothing to delete there is no question.
        term.send("delete")
        term.send("echo done\\n")
        self.assertNotIn("Delete all", term.expect("done"))


class Rbreak(BreakSession):
    def rbreak_functions(self, prog, regexp):
        chunks = self.session(prog, ["rbreak " + regexp, "info breakpoints"])
        announced = re.findall(r"^Breakpoint \d+ at 0x([0-9a-f]+)", chunks[0],
                               re.M)
        return chunks, sorted(int(a, 16) for a in announced)

    def test_c_functions_match_llvm_nm(self):
        prog = fixture("bpcmd_prog")
        funcs = nm_functions(prog)
        lines = LineTable(prog)
        # kiv's expressions are POSIX basic ones: \| is the alternative.
        chunks, got = self.rbreak_functions(prog, r"^util_\|^helper$")
        names = [n for n in funcs if re.search(r"^util_|^helper$", n)]
        entries = all_addresses(prog, names)
        # Both static helpers, each in its own file, and the two util_
        # functions; each breakpoint is past its function's prologue.
        self.assertEqual(len(entries), 4, names)
        self.assertEqual(got, sorted(lines.after_prologue(a)[0]
                                     for a in entries))
        self.assertIn("static int helper(int);\n", chunks[0])
        self.assertIn("int util_scale(int);\n", chunks[0])
        self.assertEqual(chunks[1].count("breakpoint     keep y"), 4)
        self.assertIn("in helper at SRC/bpcmd_util.c:", chunks[1])
        self.assertIn("in helper at SRC/bpcmd_main.c:", chunks[1])

    def test_cxx_methods_match_llvm_nm(self):
        prog = fixture("bpcmd_cxx")
        lines = LineTable(prog)
        funcs = nm_functions(prog)
        chunks, got = self.rbreak_functions(prog, "grow")
        mangled = [n for n in funcs if "4grow" in n]
        self.assertEqual(len(mangled), 2, mangled)
        self.assertEqual(got, sorted(lines.after_prologue(funcs[n])[0]
                                     for n in mangled))
        self.assertIn("int Shape::grow(double);\n", chunks[0])
        self.assertIn("int Shape::grow(int);\n", chunks[0])

    def test_nothing_matches(self):
        chunks = self.session(fixture("bpcmd_prog"),
                              ["rbreak ^no_such_function$", "info breakpoints"])
        self.assertEqual(chunks, ["", "No breakpoints or watchpoints.\n"])


if __name__ == "__main__":
    kivtest.main()
