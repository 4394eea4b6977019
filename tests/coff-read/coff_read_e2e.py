"""End-to-end: EFI applications (PE, efi-app-ia32) read through their COFF
symbols, their export table and their DWARF 2.

efi_app.efi carries the COFF debugging entries of fixtures/efi_app.c
(written by coff_debug_gen.py into lld-link's image): functions, their
arguments and locals, line numbers, structure, enumeration and typedef
tags, typed variables.  The addresses kiv gives are checked against
llvm-nm's listing of the same image, the exports of the image without a
symbol table against llvm-readobj --coff-exports.  The ".bf"/".ef" and
damaged-input tables load variants of the image with one fault each: every
one gives its message naming the file or the entry, and kiv goes on.
"""

import os
import re
import struct
import sys

import kivtest

FIXTURES = None


def fixture(name):
    return os.path.join(FIXTURES, name)


def nm_symbols(listing="efi_app.nm", kinds=None):
    """llvm-nm's LISTING (efi_app.efi's by default): name -> address, of
    the symbols whose kind letter is in KINDS (every defined one when
    None)."""
    syms = {}
    with open(fixture(listing)) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and (kinds is None or parts[1] in kinds):
                syms[parts[2]] = int(parts[0], 16)
    return syms


class CoffReaderTest(kivtest.KivTestCase):
    def prelude(self, program):
        # Complaints are shown from the start, the sources are found beside
        # the programs.
        return "set width 0\nset complaints 100\ndirectory %s\nfile %s\n" % (
            FIXTURES, fixture(program))

    def kiv(self, program, commands):
        return self.batch(self.prelude(program) + commands)

    def session(self, program, commands):
        """COMMANDS typed to kiv on PROGRAM, so that the session goes on
        after an error: the exit status and everything kiv wrote."""
        rc, out, err = self.run_kiv(["-nx", "-q"], stdin=self.prelude(program) + commands)
        return rc, out + err

    def test_functions_variables_and_types(self):
        rc, out, err = self.kiv("efi_app.efi",
                                "info functions\n"
                                "info variables\n"
                                "info types\n"
                                "ptype origin\n"
                                "whatis origin\n"
                                "ptype Point\n"
                                "ptype table\n"
                                "ptype paint\n"
                                "whatis efi_main\n"
                                "ptype add\n"
                                "print origin\n"
                                "print table\n"
                                "print paint\n"
                                "print/d blue\n"
                                "info scope add\n"
                                "info scope efi_main\n"
                                "ptype list\n"
                                "ptype struct node\n"
                                "ptype grid\n"
                                "print grid\n"
                                "ptype last_word\n"
                                "info scope efi_app.c:51\n")
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        self.assertTranscript(out, EXPECTED_SYMBOLS)

    def test_lines_match_the_image(self):
        syms = nm_symbols()
        marks = sorted((addr, name) for name, addr in syms.items() if name.startswith("__ln_"))
        self.assertGreater(len(marks), 8)
        commands = "".join("info line efi_app.c:%s\n" % name.rsplit("_", 1)[1]
                           for _, name in marks)
        rc, out, err = self.kiv("efi_app.efi", commands)
        self.assertEqual(err, "")
        got = re.findall(r'Line (\d+) of "efi_app.c" starts at address (0x[0-9a-f]+)', out)
        self.assertEqual(len(got), len(marks), out)
        for (addr, name), (line, at) in zip(marks, got):
            self.assertEqual(line, name.rsplit("_", 1)[1])
            self.assertEqual(int(at, 16), addr, "line %s" % line)
        # The functions start where llvm-nm says.
        rc, out, err = self.kiv("efi_app.efi", "info address add\ninfo address helper\n"
                                "info address efi_main\ninfo address origin\n")
        for name in ("add", "helper", "efi_main", "origin"):
            m = re.search(r'Symbol "%s" is [^\n]* (0x[0-9a-f]+)' % name, out)
            self.assertIsNotNone(m, out)
            self.assertEqual(int(m.group(1), 16), syms["_" + name], name)

    def test_listing_and_line_of_functions(self):
        rc, out, err = self.kiv("efi_app.efi", "list add\ninfo line helper\n"
                                "info source\n")
        self.assertEqual(err, "")
        self.assertTranscript(out, EXPECTED_LISTING)

    def test_exports_of_an_image_without_symbols(self):
        # llvm-readobj's listing: Name and RVA of each export.
        with open(fixture("efi_app.exports")) as f:
            text = f.read()
        exports = dict(re.findall(r"Name: (\w+)\s+RVA: (0x[0-9A-Fa-f]+)", text))
        self.assertEqual(sorted(exports), ["add", "efi_main", "origin"])
        listing = os.path.join(self.work, "msymbols.txt")
        rc, out, err = self.kiv("efi_app_nosyms.efi",
                                "maint print msymbols %s\ninfo address add\n"
                                "info symbol add\ninfo line add\n" % listing)
        self.assertEqual(err, "")
        # The progress line names the DLL; the symbols are in .text and .data.
        self.assertTranscript(out, "Minimal symbols from efi_app_nosyms.efi..."
                              'Symbol "add" is at 0x40100b in a file compiled without '
                              "debugging.\nefi_app_nosyms!add in section .text\n"
                              "No line number information available for address 0x40100b "
                              "<efi_app_nosyms!add>\n")
        with open(listing) as f:
            msyms = re.findall(r"\[ *\d+\] ([TD]) (0x[0-9a-f]+) (\S+)", f.read())
        base = 0x400000  # the image base lld-link gives
        want = []
        for name, rva in exports.items():
            kind = "D" if name == "origin" else "T"
            for shown in (name, "efi_app_nosyms!" + name):
                want.append((kind, int(rva, 16) + base, shown))
        self.assertEqual(sorted((k, int(a, 16), n) for k, a, n in msyms), sorted(want))

    def damaged_exports(self, name, patch):
        """A copy of efi_app_nosyms.efi in the case's directory with PATCH
        (export directory offset, RVA-to-offset function, bytearray)
        applied."""
        with open(fixture("efi_app_nosyms.efi"), "rb") as f:
            data = bytearray(f.read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        nsec, = struct.unpack_from("<H", data, pe + 6)
        optsz, = struct.unpack_from("<H", data, pe + 20)
        export_rva, = struct.unpack_from("<I", data, pe + 24 + 96)
        sections = [struct.unpack_from("<8sIIII", data, pe + 24 + optsz + 40 * i)
                    for i in range(nsec)]

        def offset(rva):
            for _, vsize, vaddr, raw_size, raw_pos in sections:
                if vaddr <= rva < vaddr + raw_size:
                    return raw_pos + rva - vaddr
            raise AssertionError("RVA 0x%x in no section" % rva)

        patch(offset(export_rva), offset, data)
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_damaged_export_tables(self):
        def u32(data, at):
            return struct.unpack_from("<I", data, at)[0]

        def set32(data, at, value):
            struct.pack_into("<I", data, at, value)

        def name_table_outside(d, off, data):
            set32(data, d + 32, 0x7FFF0000)

        def first_name_outside(d, off, data):
            set32(data, off(u32(data, d + 32)), 0xFFFFFFF0)

        def dll_name_outside(d, off, data):
            set32(data, d + 12, 0x10)

        def add_outside_sections(d, off, data):
            # The export address table entry of "add" (names are sorted,
            # "add" is the first) points past every section.
            ordinal = struct.unpack_from("<H", data, off(u32(data, d + 36)))[0]
            set32(data, off(u32(data, d + 28)) + 4 * ordinal, 0x7000000)

        def swapped_ordinals(d, off, data):
            # The names keep their own functions through the ordinal table.
            names, ords = off(u32(data, d + 32)), off(u32(data, d + 36))
            n0, n1 = u32(data, names), u32(data, names + 4)
            o0, o1 = struct.unpack_from("<HH", data, ords)
            set32(data, names, n1)
            set32(data, names + 4, n0)
            struct.pack_into("<HH", data, ords, o1, o0)

        listing = os.path.join(self.work, "msymbols.txt")
        # (patch, the warning, the minimal symbols left).
        cases = [
            (name_table_outside, r"efi: the PE export tables lie outside the export data",
             []),
            (first_name_outside,
             r"efi: PE export 0 points outside the export data; the rest are ignored", []),
            (dll_name_outside, r"efi: the DLL name of the PE export table lies outside the "
             r"export data", []),
            (add_outside_sections, None, ["efi_main", "origin"]),
            (swapped_ordinals, None, ["add", "efi_main", "origin"]),
        ]
        for patch, warning, left in cases:
            with self.subTest(patch=patch.__name__):
                path = self.damaged_exports("damaged.efi", patch)
                rc, out, err = self.run_kiv(
                    ["-nx", "-q"], stdin="file %s\nmaint print msymbols %s\n"
                    "echo still here\\n\n" % (path, listing))
                self.assertEqual(rc, 0, out + err)
                if warning:
                    self.assertRegex(err, "warning: [^\n]*damaged." + warning)
                else:
                    self.assertEqual(err, "")
                self.assertIn("still here", out)
                with open(listing) as f:
                    msyms = dict((n, int(a, 16)) for a, n in
                                 re.findall(r"\[ *\d+\] [TD] (0x[0-9a-f]+) (\S+)", f.read()))
                self.assertEqual(sorted(n for n in msyms if "!" not in n), left)
                # Each name keeps the address its own export gives.
                with open(fixture("efi_app.exports")) as f:
                    rvas = dict(re.findall(r"Name: (\w+)\s+RVA: (0x[0-9A-Fa-f]+)", f.read()))
                for n in left:
                    self.assertEqual(msyms[n], 0x400000 + int(rvas[n], 16), n)
                    self.assertEqual(msyms["efi_app_nosyms!" + n], msyms[n], n)

    def test_pe_with_dwarf(self):
        # The image, and the object it was linked from: the object's
        # debugging sections are allocated like its code, yet the offsets
        # of .debug_info into .debug_abbrev and .debug_str are relocated as
        # offsets within those sections.
        for program in ("efi_dwarf.efi", "efi_dwarf.obj"):
            with self.subTest(program=program):
                rc, out, err = self.kiv(program, "info functions\nptype counter\n"
                                        "info scope bump\ninfo line bump\nlist bump\n"
                                        "info symbol bump\n")
                self.assertEqual(err, "")
                self.assertIn("static int bump(int);", out)
                self.assertIn("type = int", out)
                self.assertIn("Symbol by is a variable", out)
                self.assertRegex(out, r'Line 5 of "[^"]*efi_dwarf.c" starts at address')
                self.assertIn("counter += by;", out)
                self.assertRegex(out, r"\nbump in section \.text\n$")

    def test_pe_with_stabs(self):
        # The stab sections of a PE image, read after its COFF symbols:
        # functions, globals, types, lines and scopes; addresses against
        # llvm-nm.  The split image holds the same records in .stab and
        # .stab1 and must read the same.
        syms = nm_symbols("efi_stabs.nm")
        commands = ("info functions\ninfo variables\nptype struct pair\nwhatis twice\n"
                    "print origin\nprint counter\ninfo scope twice\ninfo scope efi_main\n"
                    "info line twice\ninfo line efi_stabs.c:13\ninfo line efi_stabs.c:19\n"
                    "list twice\ninfo source\ninfo address twice\ninfo address efi_main\n"
                    "info address counter\n")
        answers = []
        for image in ("efi_stabs.efi", "efi_stabs_split.efi"):
            rc, out, err = self.kiv(image, commands)
            self.assertEqual(err, "")
            self.assertEqual(rc, 0)
            answers.append(out.replace(image, "IMAGE"))
        self.assertEqual(answers[0], answers[1])
        out = answers[0]
        for part in ("int efi_main(void *, void *);", "int twice(int);", "int counter;",
                     "struct pair origin;", "type = struct pair {\n    int a;\n    int b;\n}",
                     "type = int (int)", "$1 = {a = 3, b = 4}", "$2 = 5",
                     "Symbol v is an argument at stack/frame offset 8, length 4.",
                     "Symbol r is a local variable at frame offset -4, length 4.",
                     "Symbol table is an argument at stack/frame offset 12, length 4.",
                     "13\t  return r;", "Compiled with stabs debugging format."):
            self.assertIn(part, out)
        # Line values are offsets from their function: line 11 is the
        # function's first address, line 13 after the 14 bytes of the
        # first two lines, line 19 22 bytes into efi_main.
        self.assertIn('Line 11 of "efi_stabs.c" starts at address 0x%x <twice>' % syms["_twice"],
                      out)
        self.assertIn('Line 13 of "efi_stabs.c" starts at address 0x%x <twice+14>'
                      % (syms["_twice"] + 14), out)
        self.assertRegex(out, r'Line 19 of "efi_stabs.c" starts at address 0x%x <efi_main\+22>'
                         % (syms["_efi_main"] + 22))
        for name in ("twice", "efi_main", "counter"):
            m = re.search(r'Symbol "%s" is [^\n]* (0x[0-9a-f]+)' % name, out)
            self.assertIsNotNone(m, out)
            self.assertEqual(int(m.group(1), 16), syms["_" + name], name)

    def test_coff_object_with_stabs(self):
        # The COFF objects behind efi_stabs.efi and efi_stabs_split.efi
        # (records in .stab, or split over .stab and .stab1): their stab
        # values are offsets that each section's relocations turn into
        # addresses, so each function and its lines start where llvm-nm
        # puts the function (its .text comes first in the object's layout,
        # at 0), not at the section's start.
        for obj in ("efi_stabs.obj", "efi_stabs_split.obj"):
            with self.subTest(obj=obj):
                self.check_coff_object_with_stabs(obj)

    def check_coff_object_with_stabs(self, obj):
        syms = nm_symbols("efi_stabs_obj.nm", "T")
        self.assertNotEqual(syms.get("_efi_main", 0), 0, syms)
        rc, out, err = self.kiv(obj,
                                "info line twice\ninfo line efi_main\n"
                                "info line efi_stabs.c:19\n"
                                "info scope efi_main\ninfo address twice\n"
                                "info address efi_main\n")
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        cases = [("11", "twice", 0), ("17", "efi_main", 0), ("19", "efi_main", 22)]
        for line, func, offset in cases:
            where = "<%s>" % func if offset == 0 else "<%s+%d>" % (func, offset)
            self.assertIn('Line %s of "efi_stabs.c" starts at address 0x%x %s'
                          % (line, syms["_" + func] + offset, where), out)
        self.assertIn("Symbol table is an argument at stack/frame offset 12, length 4.", out)
        for name in ("twice", "efi_main"):
            m = re.search(r'Symbol "%s" is a function at address (0x[0-9a-f]+)' % name, out)
            self.assertIsNotNone(m, out)
            self.assertEqual(int(m.group(1), 16), syms["_" + name], name)

    def test_symbol_table_types_in_a_stab_section(self):
        # Stab records damaged into a.out symbol-table types (external text,
        # data, bss, absolute): a COFF file's minimal symbols come from its
        # own symbol table, so these records add none, and the rest of the
        # stabs still read.
        with open(fixture("efi_stabs.obj"), "rb") as f:
            data = bytearray(f.read())
        nscns, = struct.unpack_from("<H", data, 2)
        opthdr, = struct.unpack_from("<H", data, 16)
        stab = None
        for i in range(nscns):
            at = 20 + opthdr + 40 * i
            if data[at:at + 8].rstrip(b"\0") == b".stab":
                size, offset = struct.unpack_from("<II", data, at + 16)
                stab = (offset, size)
        self.assertIsNotNone(stab)
        lsyms = [stab[0] + 12 * k for k in range(stab[1] // 12)
                 if data[stab[0] + 12 * k + 4] == 0x80]
        self.assertGreaterEqual(len(lsyms), 4)
        for at, kind in zip(lsyms, (0x05, 0x07, 0x09, 0x03)):
            data[at + 4] = kind
        path = os.path.join(self.work, "types-in-stabs.obj")
        with open(path, "wb") as f:
            f.write(data)
        rc, out = self.session(path, "info line efi_main\nprint 1+2\n")
        self.assertEqual(rc, 0, out)
        self.assertIn('Line 17 of "efi_stabs.c"', out)
        self.assertIn("$1 = 3", out)

    def test_coff_object_data_where_laid_out(self):
        # The object's sections all start at 0 in the file; the debugger
        # lays .data out after .text, and the data symbols (values in the
        # file's layout) move with it: each is read from the file's .data.
        data = nm_symbols("efi_stabs_obj.nm", "D")
        rc, out, err = self.kiv("efi_stabs.obj",
                                "maint info sections\nprint counter\nprint origin\n"
                                "print &counter\nprint &origin\ninfo address origin\n")
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        m = re.search(r"0x([0-9a-f]+)->0x[0-9a-f]+ at 0x[0-9a-f]+: \.data ", out)
        self.assertIsNotNone(m, out)
        base = int(m.group(1), 16)
        self.assertNotEqual(base, 0, out)
        self.assertIn("$1 = 5\n", out)
        self.assertIn("$2 = {a = 3, b = 4}\n", out)
        self.assertIn("$3 = (int *) 0x%x\n" % (base + data["_counter"]), out)
        self.assertIn("$4 = (struct pair *) 0x%x\n" % (base + data["_origin"]), out)
        self.assertIn('Symbol "origin" is static storage at address 0x%x.'
                      % (base + data["_origin"]), out)

    def test_pe_stabs_without_strings(self):
        rc, out = self.session("efi_stabs_nostrings.efi", "info line twice\necho still here\n\n")
        self.assertEqual(rc, 0, out)
        self.assertRegex(out, r"The debugging information in `[^']*efi_stabs_nostrings\.efi' is "
                         r"corrupted\.\nThe file has a `\.stabs' section, but no `\.stabstr' "
                         r"section\.")
        self.assertIn("still here", out)

    def test_bf_ef_pairs(self):
        # (variant, command, what the output holds, the complaint or error).
        cases = [
            ("ef-no-aux", "info line efi_app.c:19\n",
             r'Line 19 of "efi_app.c" starts at address',
             r"`\.ef' symbol \d+ has no aux entry"),
            ("one-line", "info line efi_app.c:22\ninfo line efi_app.c:23\n",
             r'Line 22 of "efi_app.c" starts at address 0x[0-9a-f]+ <add> and ends at '
             r'0x[0-9a-f]+ <efi_main>\.\n\(kiv\) '
             r'Line 23 of "efi_app.c" is at address 0x[0-9a-f]+ <efi_main> but contains no code\.',
             None),
            # Without its first line, efi_main's lines are lost, not its scope.
            ("bf-no-aux", "info scope efi_main\n", r"Symbol r is a local variable",
             r"`\.bf' symbol \d+ has no aux entry"),
            ("eb-without-bb", "info scope add\n", r"Symbol sum is",
             r"`\.eb' symbol without matching `\.bb' symbol ignored starting at symnum \d+"),
            ("ef-without-bf", "info line add\n", None, r"Bad coff function information"),
            # The ".eb" after a ".ef" inside a block must not take the
            # function's scope away.
            ("ef-inside-block", "print scale\ninfo scope scale\ninfo symbol scale\n",
             r"\$1 = \{int \(int\)\} 0x[0-9a-f]+ <scale>\n\(kiv\) Scope for scale:\n"
             r"Symbol v is an argument",
             r"Unmatched \.ef symbol\(s\) ignored starting at symnum \d+"),
        ]
        for variant, command, output, message in cases:
            with self.subTest(variant=variant):
                rc, out = self.session("efi_app-%s.efi" % variant,
                                       command + "echo still here\\n\n")
                self.assertEqual(rc, 0, out)
                if output:
                    self.assertRegex(out, output)
                if message:
                    self.assertRegex(out, message)
                self.assertIn("still here", out)

    def test_damaged_images(self):
        # (variant, the message, whether the functions are still known).
        cases = [
            ("bad-string-offset", r"string table offset 2147483632 out of range in \"[^\"]*"
             r"efi_app-bad-string-offset\.efi\"", True),
            ("bad-tagndx", r"Symbol table entry for _origin has bad tagndx value", True),
            ("huge-tagndx", r"Symbol table entry for _table has bad tagndx value", True),
            ("truncated-symtab", r"\"[^\"]*efi_app-truncated-symtab\.efi\": can't read the "
             r"symbol table", False),
            ("truncated-strings", r"\"[^\"]*efi_app-truncated-strings\.efi\": can't get string "
             r"table", False),
            ("aux-past-end", r"symbol \d+ in \"[^\"]*efi_app-aux-past-end\.efi\" claims 5 "
             r"auxiliary entries, 0 remain", True),
            ("bad-line-pointer", None, True),
        ]
        for variant, message, readable in cases:
            with self.subTest(variant=variant):
                rc, out = self.session("efi_app-%s.efi" % variant,
                                       "info line helper\necho still here\\n\n")
                self.assertEqual(rc, 0, out)
                if message:
                    self.assertRegex(out, message)
                self.assertIn("still here", out)
                if readable:
                    self.assertRegex(out, r'Line 17 of "efi_app.c" starts at address')


EXPECTED_SYMBOLS = """\
All defined functions:

File efi_app.c:
int add(int, int);
int efi_main(void *, void *);
int scale(int);
static int helper(int);
All defined variables:

File efi_app.c:
int grid[2][3];
union word last_word;
struct node *list;
Point origin;
enum colour paint;
int table[4];
All defined types:

File efi_types.c:
struct node;
typedef struct node * nodeptr;

File efi_app.c:
typedef Point;
enum colour;
struct node;
typedef struct node * nodeptr;
Point;
union word;

Non-debugging symbols:
0x00001234  build_identifier
type = struct point {
    int x;
    int y;
}
type = Point
type = struct point {
    int x;
    int y;
}
type = int [4]
type = enum colour {red, green, blue}
type = int (void *, void *)
type = int (int, int)
$1 = {x = 3, y = 4}
$2 = {1, 2, 3, 4}
$3 = green
$4 = 2
Scope for add:
Symbol a is an argument at stack/frame offset 8, length 4.
Symbol b is an argument at stack/frame offset 12, length 4.
Symbol sum is a local variable at frame offset -4, length 4.
Scope for efi_main:
Symbol image is an argument at stack/frame offset 8, length 4.
Symbol systab is an argument at stack/frame offset 12, length 4.
Symbol r is a local variable at frame offset -4, length 4.
type = struct node {
    int value;
    struct node *next;
} *
type = struct node {
    int value;
    struct node *next;
}
type = int [2][3]
$5 = {{1, 2, 3}, {4, 5, 6}}
type = union word {
    int i;
    unsigned int u;
}
Scope for efi_app.c:51:
Symbol k is a local variable at frame offset -8, length 4.
Symbol v is an argument at stack/frame offset 8, length 4.
Symbol r is a local variable at frame offset -4, length 4.
"""

EXPECTED_LISTING = """\
17	{
18	  return v + 1;
19	}
20	
21	int add(int a, int b)
22	{
23	  int sum = a + b;
24	  return helper(sum);
25	}
26	
Line 17 of "efi_app.c" starts at address 0x401000 <helper> and ends at 0x401003 <helper+3>.
Current source file is efi_app.c
Located in <<.*>>/efi_app.c
Contains 54 lines.
Source language is c.
Compiled with COFF debugging format.
Does not include preprocessor macro info.
"""


if __name__ == "__main__":
    args = sys.argv[1:]
    i = args.index("--fixtures")
    FIXTURES = args[i + 1]
    sys.argv = [sys.argv[0]] + args[:i] + args[i + 2:]
    kivtest.main()
