"""End-to-end: kiv reads the DWARF 2 information of compiled i386 programs.
The maintenance dumps of partial symtabs (at load) and of full symtabs
(with -readnow) are compared with llvm-dwarfdump's listing of the same
programs, written at build time; the dwarf2 settings are shown and set;
a program whose debugging information is damaged still loads with its
minimal symbols after a Dwarf Error.
"""

import os
import re
import shutil
import struct
import subprocess
import sys

import kivtest

FIXTURES = None
OBJCOPY = None


def listing(name):
    """The units of NAME's listing: [(unit DIE attrs, [DIE dicts])]."""
    units = []
    die = None
    with open(os.path.join(FIXTURES, name + ".dwarfdump")) as f:
        for line in f:
            m = re.match(r"0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL)", line)
            if m:
                die = {"tag": m.group(3), "depth": len(m.group(2)), "attrs": {}}
                if m.group(3) == "DW_TAG_compile_unit":
                    units.append((die, []))
                else:
                    units[-1][1].append(die)
                continue
            m = re.match(r" +(DW_AT_\w+)\t\((.*)", line)
            if m and die is not None:
                die["attrs"][m.group(1)] = m.group(2).rstrip(")")
    return units


def function_ranges(name):
    """[(name, linkage name, [(low, high)], with a range list)] of the
    functions of NAME's listing that have code: their DW_AT_low_pc and
    DW_AT_high_pc, or the ranges of their DW_AT_ranges in listed order."""
    funcs = []
    current = None
    in_ranges = False
    with open(os.path.join(FIXTURES, name + ".dwarfdump")) as f:
        for line in f:
            m = re.match(r"0x[0-9a-f]+: +(DW_TAG_\w+|NULL)", line)
            if m:
                in_ranges = False
                current = None
                if m.group(1) == "DW_TAG_subprogram":
                    current = {"name": "", "linkage": "", "ranges": [], "low": None, "high": None}
                    funcs.append(current)
                continue
            if current is None:
                continue
            m = re.match(r" +(DW_AT_\w+)\t\((.*)", line)
            if m:
                in_ranges = m.group(1) == "DW_AT_ranges"
                value = m.group(2)
                if m.group(1) == "DW_AT_name":
                    current["name"] = value.rstrip(")").strip('"')
                elif m.group(1) == "DW_AT_MIPS_linkage_name":
                    current["linkage"] = value.rstrip(")").strip('"')
                elif m.group(1) in ("DW_AT_low_pc", "DW_AT_high_pc"):
                    current["low" if m.group(1) == "DW_AT_low_pc" else "high"] = int(
                        value.rstrip(")"), 16)
                continue
            m = re.match(r" +\[0x([0-9a-f]+), 0x([0-9a-f]+)\)", line)
            if m and in_ranges:
                current["ranges"].append((int(m.group(1), 16), int(m.group(2), 16)))
    out = []
    for fn in funcs:
        if fn["low"] is not None and fn["high"] is not None:
            out.append((fn["name"], fn["linkage"], [(fn["low"], fn["high"])], False))
        elif fn["ranges"]:
            out.append((fn["name"], fn["linkage"], fn["ranges"], True))
    return out


def name_of(die):
    v = die["attrs"].get("DW_AT_name", "")
    return v.strip('"')


class DwarfDumps(kivtest.KivTestCase):
    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def run_on(self, program, commands, args=()):
        cmdfile = self.write("cmds", commands)
        return self.run_kiv(["-batch", "-nx"] + list(args) + ["-x", cmdfile, program])

    def test_partial_symtabs_at_load(self):
        rc, out, err = self.run_on(self.fixture("dwarf_types"), "maint info psymtabs\n")
        self.assertEqual((rc, err), (0, ""))
        for unit, _ in listing("dwarf_types"):
            low = int(unit["attrs"]["DW_AT_low_pc"], 16)
            high = int(unit["attrs"]["DW_AT_high_pc"], 16)
            # The record's address follows the file name, on the next line
            # where the name leaves no room for it on the first.
            expected = ("  { psymtab %s<<\\s+>>((struct partial_symtab *) 0x<<[0-9a-f]+>>)\n"
                        "    readin no\n    fullname (null)\n"
                        "    text addresses 0x%x -- 0x%x\n" % (name_of(unit), low, high))
            self.assertRegex(out, kivtest.transcript_regex(expected))

    def test_partial_symbols_name_every_function_and_variable(self):
        dump = os.path.join(self.work, "psymbols.txt")
        rc, out, err = self.run_on(self.fixture("dwarf_types"),
                                   "maint print psymbols %s\n" % dump)
        self.assertEqual((rc, out, err), (0, "", ""))
        with open(dump) as f:
            text = f.read()
        for unit, dies in listing("dwarf_types"):
            section = text.split("Partial symtab for source file %s " % name_of(unit))[1]
            section = section.split("Partial symtab for source file")[0]
            for d in dies:
                if d["depth"] != unit["depth"] + 2:
                    continue
                if d["tag"] == "DW_TAG_subprogram" and "DW_AT_low_pc" in d["attrs"]:
                    self.assertIn("`%s', function, 0x%x\n" % (
                        name_of(d), int(d["attrs"]["DW_AT_low_pc"], 16)), section)
                if d["tag"] == "DW_TAG_variable" and "DW_OP_addr" in d["attrs"].get(
                        "DW_AT_location", ""):
                    addr = int(d["attrs"]["DW_AT_location"].split("DW_OP_addr ")[1], 16)
                    self.assertIn("`%s', static, 0x%x\n" % (name_of(d), addr), section)

    def test_cxx_partial_symbols_are_qualified(self):
        # Types, enumerators and namespaces are named with their scope;
        # functions and variables by their linkage names, shown demangled.
        dump = os.path.join(self.work, "psymbols.txt")
        rc, out, err = self.run_on(self.fixture("dwarf_classes"),
                                   "maint print psymbols %s\n" % dump)
        self.assertEqual((rc, out, err), (0, "", ""))
        with open(dump) as f:
            text = f.read()
        globals_part = text.split("Global partial symbols:")[1].split("Static partial symbols:")[0]
        for line in ("`geometry', type, 0x0", "`geometry::detail', type, 0x0",
                     "`geometry::Shape', struct domain, type, 0x0",
                     "`geometry::Shape', type, 0x0",
                     "`geometry::detail::Kind', struct domain, type, 0x0",
                     "`geometry::detail::LARGE', constant int, 0x0",
                     "`(anonymous namespace)', type, 0x0",
                     "`Derived', struct domain, type, 0x0"):
            self.assertIn("    %s\n" % line, globals_part)
        for unit, dies in listing("dwarf_classes"):
            for d in dies:
                linkage = d["attrs"].get("DW_AT_MIPS_linkage_name", "").strip('"')
                if d["tag"] == "DW_TAG_subprogram" and linkage and "DW_AT_low_pc" in d["attrs"]:
                    self.assertRegex(text, r"`%s'  `[^']+', function, 0x%x\n" % (
                        re.escape(linkage), int(d["attrs"]["DW_AT_low_pc"], 16)))

    def check_full_symbols(self, name):
        dump = os.path.join(self.work, "symbols.txt")
        rc, out, err = self.run_on(self.fixture(name), "maint print symbols %s\n" % dump,
                                   args=["-readnow"])
        self.assertEqual((rc, out, err), (0, "", ""))
        with open(dump) as f:
            text = f.read()
        functions = 0
        for unit, dies in listing(name):
            self.assertIn("Symtab for file %s\n" % name_of(unit), text)
            for d in dies:
                attrs = d["attrs"]
                if d["tag"] != "DW_TAG_subprogram" or "DW_AT_low_pc" not in attrs:
                    continue
                functions += 1
                linkage = attrs.get("DW_AT_MIPS_linkage_name", "").strip('"')
                low = int(attrs["DW_AT_low_pc"], 16)
                high = int(attrs["DW_AT_high_pc"], 16)
                # Each function has its block, named by its linkage name.
                pattern = r"0x%x\.\.0x%x, function %s" % (low, high, re.escape(linkage or name_of(d)))
                self.assertRegex(text, pattern)
        self.assertGreater(functions, 3)
        return text

    def test_full_symbols_of_c_program(self):
        text = self.check_full_symbols("dwarf_types")
        self.assertIn(" int calls; static at 0x", text)
        # nested() has two nested lexical blocks, each with its variable.
        self.assertRegex(text, r"function nested, compiled with tzo2\n +int n; computed at runtime\n"
                               r" +int total; computed at runtime\n +block #\d+.*\n +int inner;.*\n"
                               r" +block #\d+.*\n +int deeper;")

    def test_full_symbols_of_cxx_program(self):
        text = self.check_full_symbols("dwarf_classes")
        self.assertIn("geometry::Shape::count; static at 0x", text)
        self.assertIn("geometry::detail::Kind geometry::detail::LARGE; const 1 (0x1)", text)
        # A variable of the anonymous namespace is named by it.
        self.assertIn("int (anonymous namespace)::hidden_value; static at 0x", text)

    def test_pie_program(self):
        self.check_full_symbols("dwarf_types_pie")

    def test_lines_of_discarded_code(self):
        # unused_helper's rows say address 0: its lines have no code, so
        # a breakpoint there goes to the next line that has some (used's
        # first), as for any line without code, not to address 0.
        src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                           "dwarf_gc.c")
        with open(src) as f:
            lines = f.read().split("\n")
        helper = lines.index("  return x * 41;") + 1
        used = lines.index("int used(int y)") + 2  # its opening brace's line
        nm = subprocess.run(["llvm-nm", self.fixture("dwarf_gc")], stdout=subprocess.PIPE,
                            text=True, check=True).stdout
        used_addr = int(re.search(r"^([0-9a-f]+) T used$", nm, re.M).group(1), 16)
        self.assertNotRegex(nm, r" unused_helper$")
        rc, out, err = self.run_on(self.fixture("dwarf_gc"),
                                   "break dwarf_gc.c:%d\ninfo line dwarf_gc.c:%d\n"
                                   % (helper, helper))
        self.assertEqual((rc, err), (0, ""))
        self.assertRegex(out, r"^Breakpoint 1 at 0x%x: file \S*dwarf_gc\.c, line %d\.\n"
                         r"Line %d of \"\S*dwarf_gc\.c\"\s+is at address 0x%x <used> but contains "
                         r"no code\.\n$" % (used_addr, used, helper, used_addr))

    def test_namespace_class_in_strict_dwarf(self):
        # The partial symbols name the class ns::S from its method's linkage
        # name; reading the unit in full names it the same, so the first
        # ptype finds it (no "found in psymtab but not in symtab").
        rc, out, err = self.run_on(self.fixture("dwarf_strict_ns"),
                                   "ptype ns::S\nwhatis ns::counter\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "type = class ns::S {\n  public:\n    int a;\n\n"
                         "    int get() const;\n}\ntype = int\n")

    def test_destructors_and_operators_of_a_class_in_a_namespace(self):
        # A destructor is named by the class's own name, not by its
        # qualified one; a missing operator is shown by its own text.
        program = self.fixture("dwarf_classes")
        rc, out, err = self.run_on(program, "break geometry::Shape::~Shape\n"
                                   "break geometry::Shape::~Shape\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertRegex(out, r"^Breakpoint 1 at 0x([0-9a-f]+): file .*dwarf_classes\.cc, line 6\.\n"
                              r"Breakpoint 2 at 0x\1: file .*dwarf_classes\.cc, line 6\.\n$")
        for command, error in (
                ("break geometry::Shape::~Square", "name of destructor must equal name of class"),
                ("print geometry::Shape::~Shape",
                 "member pointers to destructors not implemented yet"),
                ("break 'geometry::Shape::operator='",
                 "the class geometry::Shape does not have any method named operator =\n"
                 "Hint: try 'geometry::Shape::operator='<TAB> or "
                 "'geometry::Shape::operator='<ESC-?>\n(Note leading single quote.)")):
            rc, out, err = self.run_on(program, command + "\n")
            self.assertIn(error + "\n", out + err, command)
            self.assertNotIn("operator rator", out + err, command)

    def test_types_named_but_not_described(self):
        # std::nullptr_t and "auto" are g++'s unspecified types: the unit
        # that names them reads, its variables print and its classes show
        # the names.
        rc, out, err = self.run_on(self.fixture("dwarf_nullptr"),
                                   "print holder\nprint holder.value + 1\nptype holder\n"
                                   "whatis holder.none\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "$1 = {none = void, value = 42}\n$2 = 43\n"
                         "type = class Holder {\n  public:\n    nullptr_t none;\n"
                         "    int value;\n\n    auto doubled() const;\n}\n"
                         "type = nullptr_t\n")

    def test_static_member_of_a_class_with_internal_linkage(self):
        # The member's definition names only its declaration in the class,
        # which the partial pass does not keep: the unit's symbols are read
        # all the same, at load and with -readnow.
        for extra in ([], ["-readnow"]):
            with self.subTest(extra=extra):
                rc, out, err = self.run_on(self.fixture("dwarf_static_member"),
                                           "info line main\nbreak ns::run_case\n"
                                           "print ns::run_case\n", args=extra)
                self.assertEqual((rc, err), (0, ""))
                self.assertRegex(out, r"^Line 32 of \"\S*dwarf_static_member\.cc\"\s+starts at address ")
                self.assertIn("Breakpoint 1 at ", out)
                self.assertRegex(out, r"\$1 = \{int \(void\)\} 0x[0-9a-f]+ <ns::run_case\(\)>")

    def test_classes_of_the_same_name_in_two_units(self):
        # The two units of dwarf_same_names name their classes alike: those
        # the units describe alike show the same in both, each of the others
        # its own unit's members, methods, access and values, whichever unit
        # is read first, and with -readnow.
        anon = "(anonymous namespace)::"
        rich = ("type = class same::Rich : public same::Base {\n  public:\n"
                "    static int total;\n    char tag[2][3];\n    int (*hook)(int);\n"
                "    unsigned int flag : 1;\n    unsigned int level : 5;\n    union {\n"
                "        int whole;\n        float part;\n    } value;\n\n"
                "    virtual int get() const;\n    ~Rich();\n}\n")
        point = ("type = class same::Point {\n  private:\n    int x_;\n    int y_;\n\n"
                 "  public:\n    Point(int, int);\n    int sum() const;\n"
                 "    same::Colour colour() const;\n}\n")
        cases = [
            ("ptype cell_a", "type = struct %sCell {\n    int value;\n    %sCell *next;\n}\n"
             % (anon, anon)),
            ("ptype cell_b", "type = struct %sCell {\n    long int value;\n    %sCell *next;\n}\n"
             % (anon, anon)),
            ("ptype pair_a", "type = struct %sPair {\n    int first;\n    int second;\n}\n" % anon),
            ("ptype pair_b", "type = struct %sPair {\n    int first;\n    int last;\n}\n" % anon),
            ("ptype gauge_a", "type = class %sGauge {\n  public:\n    int level;\n\n"
             "    int get(void);\n}\n" % anon),
            ("ptype gauge_b", "type = class %sGauge {\n  public:\n    int level;\n\n"
             "    int get(void);\n    void set(int);\n}\n" % anon),
            ("ptype guard_a", "type = class %sGuard {\n  public:\n    int code;\n  private:\n"
             "    int key;\n\n  public:\n    int get(void);\n}\n" % anon),
            ("ptype guard_b", "type = class %sGuard {\n  private:\n    int code;\n  public:\n"
             "    int key;\n\n    int get(void);\n}\n" % anon),
            ("ptype outer_a.inner", "type = struct %sInner {\n    int depth;\n}\n" % anon),
            ("ptype outer_b.inner", "type = struct %sInner {\n    unsigned int depth;\n}\n" % anon),
            ("whatis holder_a.cell->value", "type = int\n"),
            ("whatis holder_b.cell->value", "type = long int\n"),
            ("print (int)mode_a", "$ = 1\n"),
            ("print (int)mode_b", "$ = 2\n"),
            ("ptype speed_a", "type = enum %sSpeed {%sSLOW, \n    %sFAST}\n" % (anon, anon, anon)),
            ("ptype speed_b", "type = enum %sSpeed {%sSLOW, \n    %sFAST, %sTURBO}\n"
             % (anon, anon, anon, anon)),
            ("ptype span_a.len", "type = int\n"),
            ("ptype span_b.len", "type = long int\n"),
            ("ptype point_a", point),
            ("ptype point_b", point),
            ("whatis box_a.uses", "type = count_type\n"),
            ("whatis box_b.uses", "type = count_type\n"),
            ("ptype virt_a", "type = class %sVirt {\n  public:\n    virtual int first(void);\n"
             "    int second(void);\n}\n" % anon),
            ("ptype virt_b", "type = class %sVirt {\n  public:\n    int first(void);\n"
             "    virtual int second(void);\n}\n" % anon),
            ("ptype bits_a", "type = struct %sBits {\n    unsigned int low : 3;\n"
             "    unsigned int high : 5;\n}\n" % anon),
            ("ptype bits_b", "type = struct %sBits {\n    unsigned int low : 4;\n"
             "    unsigned int high : 4;\n}\n" % anon),
            ("whatis buf_a.data", "type = char [8]\n"),
            ("whatis buf_b.data", "type = char [2][4]\n"),
            ("whatis hook_a.fn", "type = int (*)(int)\n"),
            ("whatis hook_b.fn", "type = int (*)(long int)\n"),
            ("ptype word_b", "type = union %sWord {\n    int i;\n    unsigned int u;\n}\n" % anon),
            ("ptype rich_a", rich),
            ("ptype rich_b", rich),
        ]
        for args, order in (([], cases), ([], cases[::-1]), (["-readnow"], cases)):
            with self.subTest(args=args, first=order[0][0]):
                rc, out, err = self.run_on(self.fixture("dwarf_same_names"),
                                           "".join(c + "\n" for c, _ in order), args=args)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(re.sub(r"(?m)^\$\d+ = ", "$ = ", out),
                                 "".join(e for _, e in order))

    def test_functions_split_over_sections(self):
        # A function whose exception path g++ moved below the rest of the
        # program is entered by the first range of its list: its partial
        # symbol, its block, its value and its breakpoint are there, and
        # the functions placed between its parts are still found at their
        # own pcs.
        funcs = function_ranges("dwarf_split")
        split = [f for f in funcs if f[3] and f[0] in ("first", "second")]
        self.assertEqual(len(split), 2)
        for _, _, ranges, _ in split:
            self.assertGreater(len(ranges), 1)
            self.assertGreater(ranges[0][0], min(r[0] for r in ranges))
        psyms = os.path.join(self.work, "psymbols.txt")
        syms = os.path.join(self.work, "symbols.txt")
        rc, out, err = self.run_on(self.fixture("dwarf_split"),
                                   "maint print psymbols %s\n" % psyms)
        self.assertEqual((rc, out, err), (0, "", ""))
        rc, out, err = self.run_on(self.fixture("dwarf_split"),
                                   "maint print symbols %s\n" % syms, args=["-readnow"])
        self.assertEqual((rc, out, err), (0, "", ""))
        with open(psyms) as f:
            psym_text = f.read()
        with open(syms) as f:
            sym_text = f.read()
        for name, linkage, ranges, _ in split:
            low, high = ranges[0]
            with self.subTest(function=name):
                self.assertRegex(psym_text, r"`%s'  `[^']+', function, 0x%x\n"
                                 % (re.escape(linkage), low))
                self.assertRegex(sym_text, r"0x%x\.\.0x%x, function %s"
                                 % (low, high, re.escape(linkage)))
                # Fresh sessions: before and after the unit is read in full.
                for pre in ("", "list first\n"):
                    rc, out, err = self.run_on(self.fixture("dwarf_split"),
                                               pre + "print %s\nbreak %s\n" % (name, name))
                    self.assertEqual((rc, err), (0, ""))
                    m = re.search(r"\$1 = \{int \(int\)\} 0x([0-9a-f]+) <%s\(int\)>\n"
                                  r"Breakpoint 1 at 0x([0-9a-f]+): file .*dwarf_split\.cc, "
                                  r"line \d+\.\n$" % name, out)
                    self.assertIsNotNone(m, out)
                    self.assertEqual(int(m.group(1), 16), low)
                    self.assertTrue(low <= int(m.group(2), 16) < high, out)
        # Every function's own code is in that function.
        commands = "".join("list *0x%x\n" % ranges[0][0] for name, _, ranges, _ in funcs
                           if name)
        rc, out, err = self.run_on(self.fixture("dwarf_split"),
                                   "set listsize 1\n" + commands)
        self.assertEqual((rc, err), (0, ""))
        found = re.findall(r"^0x([0-9a-f]+) is in (\w+)", out, flags=re.M)
        self.assertEqual(found, [("%x" % ranges[0][0], name)
                                 for name, _, ranges, _ in funcs if name])

    def sections(self, out, heading):
        """{file: [lines]} of one listing of info functions/variables."""
        files = {}
        current = None
        for line in out.split(heading, 1)[1].splitlines():
            if line.startswith("Non-debugging symbols:") or line.startswith("All defined"):
                break
            m = re.match(r"File (.*):$", line)
            if m:
                current = files.setdefault(m.group(1), [])
            elif line and current is not None:
                current.append(line)
        return files

    def test_symbol_search_reads_units_on_demand(self):
        # The search expands each unit as it needs it; what it lists per
        # file is what the listing has at the top level of each unit.
        rc, out, err = self.run_on(self.fixture("dwarf_types"),
                                   "maint info symtabs\ninfo functions\ninfo variables\n"
                                   "maint info symtabs\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.startswith("All defined functions:"), out[:100])
        functions = self.sections(out, "All defined functions:\n")
        variables = self.sections(out, "All defined variables:\n")
        for unit, dies in listing("dwarf_types"):
            top = [d for d in dies if d["depth"] == unit["depth"] + 2]
            want_f = sorted(name_of(d) for d in top
                            if d["tag"] == "DW_TAG_subprogram" and "DW_AT_low_pc" in d["attrs"])
            want_v = sorted(name_of(d) for d in top if d["tag"] == "DW_TAG_variable")
            got_f = sorted(re.search(r"(\w+)\((?:[^()]|\([^()]*\))*\);$", l).group(1)
                           for l in functions[name_of(unit)])
            got_v = sorted(re.search(r"(\w+)(?:\[\d*\])*;$", l).group(1) for l in variables[name_of(unit)])
            self.assertEqual(got_f, want_f)
            self.assertEqual(got_v, want_v)
            # Static functions and variables are marked.
            for d in top:
                if d["tag"] in ("DW_TAG_subprogram", "DW_TAG_variable") and \
                        "DW_AT_external" not in d["attrs"] and "DW_AT_low_pc" in d["attrs"]:
                    self.assertTrue(any(l.startswith("static ") and name_of(d) in l
                                        for l in functions[name_of(unit)]), name_of(d))
        # Afterwards both units have full symtabs.
        self.assertEqual(out.count("debugformat DWARF 2"), 2)

    def test_settings(self):
        rc, out, err = self.batch("maint set dwarf2\nmaint show dwarf2\n"
                                  "maint set dwarf2 max-cache-age 0\n"
                                  "maint show dwarf2 max-cache-age\n"
                                  "maint set dwarf2 max-cache-age 12\n"
                                  "maint show dwarf2 max-cache-age\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, """\
List of maintenance set dwarf2 subcommands:

maintenance set dwarf2 max-cache-age -- Set the upper bound on the age of cached dwarf2 compilation units

Type "help maintenance set dwarf2" followed by maintenance set dwarf2 subcommand name for full documentation.
Command name abbreviations are allowed if unambiguous.
max-cache-age:  The upper bound on the age of cached dwarf2 compilation units is 5.
The upper bound on the age of cached dwarf2 compilation units is 0.
The upper bound on the age of cached dwarf2 compilation units is 12.
""")

    def test_damaged_debug_information(self):
        # The abbreviations replaced by bytes that name no abbreviation the
        # units use: the read stops with a Dwarf Error, the program keeps
        # its minimal symbols and kiv goes on.
        damaged = os.path.join(self.work, "damaged")
        garbage = self.write("garbage", "\x05\x11\x01\x00\x00\x00")
        subprocess.run([OBJCOPY, "--update-section", ".debug_abbrev=" + garbage,
                        self.fixture("dwarf_types"), damaged], check=True)
        rc, out, err = self.run_on(damaged, "maint info psymtabs\necho still here\\n\n"
                                   "maint print msymbols %s\n" % os.path.join(self.work, "ms"))
        self.assertEqual(rc, 0)
        self.assertRegex(err, r"^Dwarf Error: .* \[in module %s\]\n$" % re.escape(damaged))
        self.assertTrue(out.endswith("still here\n"), out)
        with open(os.path.join(self.work, "ms")) as f:
            self.assertIn(" main", f.read())

    def test_debug_section_larger_than_the_file(self):
        # A section header whose size runs far past the end of the file: the
        # read fails with a Dwarf Error before memory is taken for that size.
        with open(self.fixture("dwarf_types"), "rb") as f:
            data = f.read()
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
        names_off = struct.unpack_from("<I", data, shoff + shstrndx * shentsize + 16)[0]
        headers = {}
        for i in range(shnum):
            at = shoff + i * shentsize
            name = data[names_off + struct.unpack_from("<I", data, at)[0]:].split(b"\0")[0]
            headers[name.decode()] = at
        first = self.write("load.kiv", "info functions ^add$\n")
        scope = self.write("scope.kiv", "info scope nested\n")
        after = self.write("after.kiv", "print 1+2\n")
        for name in (".debug_info", ".debug_abbrev", ".debug_line", ".debug_str", ".debug_loc"):
            with self.subTest(section=name):
                damaged = bytearray(data)
                struct.pack_into("<I", damaged, headers[name] + 20, 0xFFFFFFF0)
                path = os.path.join(self.work, "big" + name)
                with open(path, "wb") as f:
                    f.write(damaged)
                rc, out, err = self.run_kiv_bounded(["-batch", "-nx", "-x", first, "-x", scope,
                                                     "-x", after, path])
                self.assertNotIn("internal-error", out + err)
                self.assertIn("Dwarf Error: Can't read DWARF data from '%s'" % path, err)
                self.assertIn("$1 = 3", out)


if __name__ == "__main__":
    args = sys.argv[1:]
    for flag in ("--fixtures", "--objcopy"):
        i = args.index(flag)
        if flag == "--fixtures":
            FIXTURES = args[i + 1]
        else:
            OBJCOPY = args[i + 1]
        del args[i:i + 2]
    sys.argv = [sys.argv[0]] + args
    kivtest.main()
