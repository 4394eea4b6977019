"""Value and type printing on two i386 programs read from their files: the
values of their initialised globals against what the programs print of
themselves under qemu-i386, ptype and whatis of every global against the
declarations in the sources, and the print settings."""

import os
import unittest

import exprtest
import kivtest

# The expressions whose values vp_c prints itself, line by line.
C_FROM_PROGRAM = [
    "origin", "corners", "bits", "paint", "odd_paint", "small_array",
    "zeros", "mixed", "greeting", "text", "letter", "shorty", "huge",
    "negative", "third", "ratio", "matrix", "word", "long_array",
    "square.corner.y", "square.count",
    "wide_byte", "wide_high", "mixed_byte", "WH > 0", "(long long) wide_high",
    "(int) mixed_byte", "M_NEG < 0",
]

# The same for vp_cxx (static members are left out: see CXX_SETTINGS).
CXX_FROM_PROGRAM = [
    "base", "multi", "counter", "node", "hidden", "second_ptr", "first_ptr",
    "target_ref", "base_ref", "truth", "mixed",
]

# (command, expected) on vp_c, from the declarations in vp_c.c.
C_TYPES = [
    ("whatis origin", "type = struct point"),
    ("ptype origin", "type = struct point {\n    int x;\n    int y;\n}"),
    ("whatis corners", "type = point_t [2]"),
    ("ptype corners",
     "type = struct point {\n    int x;\n    int y;\n} [2]"),
    ("ptype bits",
     "type = struct flags {\n    unsigned int ready : 1;\n"
     "    unsigned int mode : 3;\n    int delta : 4;\n"
     "    unsigned char tail;\n}"),
    ("ptype word",
     "type = union word {\n    int i;\n    unsigned char b[4];\n}"),
    ("whatis paint", "type = enum colour"),
    # Only the enumerator after a gap shows its value.
    ("ptype paint", "type = enum colour {RED, GREEN, BLUE = 5, VIOLET}"),
    # Values read from one- and two-byte forms keep their size; the
    # enumeration without a negative value is unsigned.
    ("ptype wide_byte",
     "type = enum wide {WS = 200, WB = 255, WH = 57484, WT = 4000000000}"),
    ("ptype mixed_byte", "type = enum mixed_sign {M_NEG = -18, M_BYTE = 200, M_HALF = 40000}"),
    # Members of structure type print by tag; the anonymous union expands.
    ("ptype square",
     "type = struct shape {\n    const char *name;\n"
     "    struct point corner;\n    enum colour colour;\n    union {\n"
     "        int count;\n        float weight;\n    };\n"
     "    int (*area)(int, int);\n    union word raw;\n}"),
    ("whatis op", "type = binop_t"),
    ("ptype op", "type = int (*)(int, int)"),
    ("whatis ops", "type = int (*[2])(int, int)"),
    ("whatis &ops", "type = int (*(*)[2])(int, int)"),
    ("whatis int_ptr", "type = int *"),
    ("whatis small_array", "type = int [5]"),
    ("whatis long_array", "type = int [300]"),
    ("whatis greeting", "type = char [8]"),
    ("whatis text", "type = char [13]"),
    ("whatis message", "type = const char *"),
    ("whatis null_text", "type = char *"),
    ("whatis letter", "type = char"),
    ("whatis byte", "type = unsigned char"),
    ("whatis tiny", "type = signed char"),
    ("whatis shorty", "type = short int"),
    ("whatis huge", "type = long long unsigned int"),
    ("whatis negative", "type = long long int"),
    ("whatis third", "type = float"),
    ("whatis ratio", "type = double"),
    ("whatis matrix", "type = int [2][3]"),
    ("whatis matrix[1]", "type = int [3]"),
    ("whatis string_fn", "type = char *(*)(char *, const char *)"),
    ("whatis add", "type = int (int, int)"),
    ("whatis main", "type = int (void)"),
    ("ptype struct point *", "type = struct point {\n    int x;\n    int y;\n} *"),
    ("ptype point_t", "type = struct point {\n    int x;\n    int y;\n}"),
    ("whatis &square.corner", "type = struct point *"),
    ("whatis square.area", "type = int (*)(int, int)"),
    ("ptype unsigned long", "type = unsigned long"),
    ("whatis nosuch", 'No symbol "nosuch" in current context.'),
    # A type name is not a value.
    ("whatis point_t", "Attempt to use a type name as an expression"),
]

# (command, expected) on vp_cxx, from the declarations in vp_cxx.cc.
CXX_TYPES = [
    ("ptype base", "type = struct Base {\n    int b;\n}"),
    ("ptype counter",
     "type = class Counter {\n  public:\n    static int instances;\n"
     "    static const int limit;\n    int value;\n  private:\n"
     "    int secret;\n\n  public:\n    Counter(int, int);\n"
     "    int get() const;\n    void set(int);\n}"),
    # All data private: the label shows where the methods begin.
    ("ptype hidden",
     "type = class Hidden {\n  private:\n    int a;\n    int b;\n\n"
     "  public:\n    Hidden();\n}"),
    ("ptype node", "type = struct Node {\n    static Node root;\n    int id;\n}"),
    ("whatis second_ptr", "type = int Pair::*"),
    ("whatis getter", "type = int (Counter::*)(const Counter *)"),
    ("whatis target_ref", "type = int &"),
    ("ptype base_ref", "type = struct Base {\n    int b;\n} &"),
    ("whatis truth", "type = bool"),
    ("whatis wide", "type = wchar_t"),
]

# (commands, expected output of the last) on vp_c.
C_SETTINGS = [
    (["set print elements 4", "print small_array"], "{1, 2, 3, 4...}"),
    # A folded run counts the threshold toward the limit.
    (["set print elements 4", "print mixed"], "{7 <repeats 12 times>...}"),
    (["set print elements 4", "print text"], '"hell"...'),
    (["set print elements 4", "print message"],
     '{addr} "poin"...'),
    (["set print elements 12", "print message"], '{addr} "pointer text"'),
    (["set print elements 11", "print message"], '{addr} "pointer tex"...'),
    (["set print elements 0", "show print elements"],
     "Limit on string chars or array elements to print is unlimited."),
    (["set print elements 0", "print small_array"], "{1, 2, 3, 4, 5}"),
    (["set print repeats 3", "print mixed"],
     "{7 <repeats 12 times>, 8, 9, 0, 0}"),
    (["set print repeats 12", "print mixed"],
     "{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 9, 0, 0}"),
    (["set print repeats 0", "print zeros"], "{" + ", ".join(["0"] * 20) + "}"),
    (["set print null-stop on", "print greeting"], '"hi"'),
    (["set print null-stop off", "print greeting"],
     '"hi\\000\\000\\000\\000\\000"'),
    (["set print pretty on", "print origin"], "{\n  x = 3, \n  y = -4\n}"),
    (["set print pretty on", "print corners[1]"], "{\n  x = 3, \n  y = 4\n}"),
    (["set print union off", "print square"],
     '{name = {name} "square", corner = {x = 10, y = 20}, colour = GREEN, '
     '\n  {...}, area = {add} <add>, raw = {...}}'),
    # A union at the top level prints whatever the setting.
    (["set print union off", "print word"],
     '{i = 1094861636, b = "DCBA"}'),
    (["set print address off", "print message"], '"pointer text"'),
    (["set print address off", "print op"], "(binop_t) <mul>"),
    (["set print address on", "print op"], "(binop_t) {mul} <mul>"),
    (["print ops"], "{{add} <add>, {mul} <mul>}"),
    (["print null_text"], "0x0"),
    (["print int_ptr"], "(int *) {small_array8}"),
    (["print *int_ptr@3"], "{3, 4, 5}"),
    (["print add"], "{int (int, int)} {add} <add>"),
    (["print/x small_array"], "{0x1, 0x2, 0x3, 0x4, 0x5}"),
    (["print/x origin"], "{x = 0x3, y = 0xfffffffc}"),
    (["print/d paint"], "5"),
    (["print/c small_array[0]@2"], "{1 '\\001', 2 '\\002'}"),
    (["set output-radix 16", "print origin"], "{x = 0x3, y = 0xfffffffc}"),
    (["set output-radix 8", "print small_array[4]"], "05"),
    (["set output-radix 16", "print paint"], "BLUE"),
    (["set output-radix 16", "print ratio"], "2.5"),
    (["set output-radix 16", "show output-radix"],
     "Default output radix for printing of values is 16."),
    (["set output-radix 7", "show output-radix"],
     "Default output radix for printing of values is 10."),
    (["set input-radix 1", "show input-radix"],
     "Default input radix for entering numbers is 10."),
    (["set input-radix 16", "print 10"], "16"),
    (["set radix 16", "show radix"],
     "Input and output radices set to decimal 16, hex 10, octal 20."),
    (["set radix 8", "set radix", "show radix"],
     "Input and output radices set to decimal 10, hex a, octal 12."),
    (["set output-radix 16", "show radix"],
     "Input radix set to decimal 10, hex a, octal 12.\n"
     "Output radix set to decimal 16, hex 10, octal 20."),
    # Code addresses name the source line of their symbol under
    # symbol-filename, in every printer of them: function pointers,
    # functions, tables of them and addresses.
    (["set print symbol-filename on", "print op"], "(binop_t) {mul} <mul at {mul_at}>"),
    (["set print symbol-filename on", "print *op"],
     "{int (int, int)} {mul} <mul at {mul_at}>"),
    (["set width 0", "set print symbol-filename on", "print ops"],
     "{{add} <add at {add_at}>, {mul} <mul at {mul_at}>}"),
    (["set print symbol-filename on", "print/a add + 1"], "{add1} <add+1 at {add_at}>"),
    (["set print symbol-filename on", "print/a &mul"], "{mul} <mul at {mul_at}>"),
    (["set print symbol-filename on", "set print symbol-filename off", "print/a add + 1"],
     "{add1} <add+1>"),
    (["set print symbol-filename on", "show print symbol-filename"],
     "Printing of source filename and line number with <symbol> is on."),
    # An offset past the limit prints the bare address.
    (["set print max-symbolic-offset 2", "print/a add + 2"], "{add2} <add+2>"),
    (["set print max-symbolic-offset 2", "print/a add + 3"], "{add3}"),
    (["set print max-symbolic-offset 2", "show print max-symbolic-offset"],
     "The largest offset that will be printed in <symbol+1234> form is 2."),
    (["set print max-symbolic-offset 0", "show print max-symbolic-offset"],
     "The largest offset that will be printed in <symbol+1234> form is unlimited."),
    # A character above 127 is printable in the host's ISO-8859-1 unless
    # only seven-bit characters are.
    (["print (unsigned char) 200"], "200 '\xc8'"),
    (["set print sevenbit-strings on", "print (unsigned char) 200"], "200 '\\310'"),
    (["set print sevenbit-strings on", "show print sevenbit-strings"],
     "Printing of 8-bit characters in strings as \\nnn is on."),
    # Arrays one element a line.
    (["set print array on", "print small_array"], "  {1,\n  2,\n  3,\n  4,\n  5}"),
    (["set print array on", "print corners"], "  {{x = 1, y = 2},\n  {x = 3, y = 4}}"),
    (["set print array on", "show print array"], "Prettyprinting of arrays is on."),
    (["set print vtbl on", "show print vtbl"], "Printing of C++ virtual function tables is on."),
    (["set print pascal_static-members off", "show print pascal_static-members"],
     "Printing of pascal static members is off."),
]


def golden(name):
    with open(os.path.join(os.environ["VP_GOLDEN_DIR"], name + ".txt")) as f:
        return f.read().splitlines()


def symbols(path):
    """Addresses of the program's symbols from llvm-nm, or None."""
    import shutil
    import subprocess
    nm = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
    if nm is None:
        return None
    out = subprocess.run([nm, path], capture_output=True, text=True).stdout
    return {f[2]: int(f[0], 16) for f in (l.split() for l in out.splitlines())
            if len(f) == 3}


class ValuePrinting(kivtest.KivTestCase):
    def setUp(self):
        super().setUp()
        self.c_prog = exprtest.fixture("vp_c")
        self.cxx_prog = exprtest.fixture("vp_cxx")

    def test_c_values_match_the_program(self):
        got = exprtest.answers(self, ["print " + e for e in C_FROM_PROGRAM],
                               args=[self.c_prog])
        self.assertEqual(list(zip(C_FROM_PROGRAM, got)),
                         list(zip(C_FROM_PROGRAM, golden("vp_c"))))

    def test_cxx_values_match_the_program(self):
        got = exprtest.answers(
            self, ["set print static-members off"] +
            ["print " + e for e in CXX_FROM_PROGRAM], args=[self.cxx_prog])
        self.assertEqual(list(zip(CXX_FROM_PROGRAM, got[1:])),
                         list(zip(CXX_FROM_PROGRAM, golden("vp_cxx"))))

    def test_types_of_every_global(self):
        for prog, table in ((self.c_prog, C_TYPES), (self.cxx_prog, CXX_TYPES)):
            got = exprtest.answers(self, [c for c, _ in table], args=[prog])
            self.assertEqual(list(zip([c for c, _ in table], got)), table)

    def test_print_settings(self):
        syms = symbols(self.c_prog)
        if syms is None:
            raise unittest.SkipTest("llvm-nm is not installed")
        names = {
            "add": "0x%x" % syms["add"], "mul": "0x%x" % syms["mul"],
            "small_array8": "0x%x" % (syms["small_array"] + 8),
        }
        message = exprtest.answers(self, ["output/x *(int *) &message",
                                          "output/x *(int *) &square"],
                                   args=[self.c_prog])
        names["addr"] = message[0]
        names["name"] = message[1]
        for offset in (1, 2, 3):
            names["add%d" % offset] = "0x%x" % (syms["add"] + offset)
        source = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                "..", "fixtures", "vp_c.c"))
        with open(source) as f:
            lines = f.read().splitlines()
        for name in ("add", "mul"):
            number = [i for i, text in enumerate(lines, 1) if " %s(int a" % name in text][0]
            names[name + "_at"] = "%s:%d" % (source, number)
        for lines, expected in C_SETTINGS:
            # An answer that holds the checkout's path would wrap where the
            # path's length puts it: for those the width is unlimited.
            if "_at}" in expected:
                lines = ["set width 0"] + lines
            got = exprtest.answers(self, lines, args=[self.c_prog])
            for key, value in names.items():
                expected = expected.replace("{%s}" % key, value)
            self.assertEqual((lines, got[-1]), (lines, expected))

    def test_demangle_settings(self):
        # Symbols of C++ functions: info symbol follows "print demangle";
        # addresses printed as addresses (print/a, x/i) follow
        # "print asm-demangle" too, and show the linkage name unless both
        # are on.
        syms = symbols(self.cxx_prog)
        if syms is None:
            raise unittest.SkipTest("llvm-nm is not installed")
        addr = "0x%x" % syms["_ZN4PolyD0Ev"]
        cases = [
            (["info symbol " + addr], "Poly::~Poly() in section .text"),
            (["set print demangle off", "info symbol " + addr], "_ZN4PolyD0Ev in section .text"),
            (["print/a " + addr], addr + " <_ZN4PolyD0Ev>"),
            (["set print asm-demangle on", "print/a " + addr], addr + " <Poly::~Poly()>"),
            (["set print asm-demangle on", "x/i " + addr], addr + " <Poly::~Poly()>:\tpush   %ebp"),
            (["set print asm-demangle on", "set print demangle off", "x/i " + addr],
             addr + " <_ZN4PolyD0Ev>:\tpush   %ebp"),
            (["show print demangle"], "Demangling of encoded C++/ObjC names when displaying "
                                      "symbols is on."),
            (["set print asm-demangle on", "show print asm-demangle"],
             "Demangling of C++/ObjC names in disassembly listings is on."),
        ]
        for lines, expected in cases:
            got = exprtest.answers(self, lines, args=[self.cxx_prog])
            self.assertEqual((lines, got[-1]), (lines, expected))


        # The object is built at run time; read from the file, its table
        # pointers are null, so the shared base cannot be located: it
        # prints once, as an invalid address, and the print goes on.
        got = exprtest.answers(self, ["print diamond", "print poly"],
                               args=[self.cxx_prog])
        self.assertEqual(got, [
            "{<Left> = {<Shared> = <invalid address>, _vptr.Left = 0x0, \n"
            "    l = 0}, <Right> = {_vptr.Right = 0x0, r = 0}, d = 0}",
            "{_vptr.Poly = 0x0, p = 0}"])

    def test_unknown_run_time_type_keeps_the_command_file_going(self):
        # The printer asks for run-time types and base offsets and takes a
        # failure as "unknown"; that must not unwind the command that
        # asked (here, the command file it runs in).  Each query site:
        # the shared base, set print object, ptype of an object, and the
        # symbol dump.
        rc, out, err = self.batch(
            "print diamond\nset print object on\nprint poly\nptype poly\n"
            "maint print symbols symbols.txt\necho still reading\\n\n",
            args=[self.cxx_prog])
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.endswith("still reading\n"), out)

    def test_object_setting_on_objects_not_built_yet(self):
        # Without a table the run-time type is unknown: the static type
        # prints, with no stray errors, and references still dereference.
        got = exprtest.answers(self, [
            "set print object on", "print poly", "print &poly",
            "whatis &poly", "print base_ref", "print multi"],
            args=[self.cxx_prog])
        self.assertEqual(got[1:4], [
            "{_vptr.Poly = 0x0, p = 0}", "(Poly *) 0x%x" % self.address("poly"),
            "type = Poly *"])
        self.assertEqual(got[4], "(Base &) @0x%x: {b = 1}" % self.address("base"))
        self.assertEqual(got[5], golden("vp_cxx")[1])

    def address(self, name):
        got = exprtest.answers(self, ["output/x (long) &" + name],
                               args=[self.cxx_prog])
        return int(got[0], 16)

    def test_settings_show_and_help(self):
        got = exprtest.answers(self, [
            "show print static-members", "set print static-members off",
            "show print static-members", "show print vtbl",
            "show print object", "show print union", "show print address",
            "show print pretty", "show print null-stop", "show print repeats",
            "set print repeats 0", "show print repeats", "set print",
            "help ptype", "help whatis"], args=[self.cxx_prog])
        self.assertEqual(got[:12], [
            "Printing of C++ static members is on.",
            "", "Printing of C++ static members is off.",
            "Printing of C++ virtual function tables is off.",
            "Printing of object's derived type based on vtable info is off.",
            "Printing of unions interior to structures is on.",
            "Printing of addresses is on.",
            "Prettyprinting of structures is off.",
            "Printing of char arrays to stop at first null char is off.",
            "Threshold for repeated print elements is 10.",
            "", "Threshold for repeated print elements is unlimited."])
        self.assertTrue(got[12].startswith(
            '"set print" must be followed by the name of a print subcommand.\n'
            "List of set print subcommands:\n"), got[12])
        self.assertIn("set print static-members -- Set printing of C++ "
                      "static members", got[12])
        self.assertEqual(got[13].splitlines()[0], "Print definition of type TYPE.")
        self.assertEqual(got[14], "Print data type of expression EXP.")


if __name__ == "__main__":
    kivtest.main()
