"""The symbol-table maintenance commands and the complaints setting as a
user types them on a real program: the symtab and partial-symtab listings
(with a bad regular expression that must be reported, not crash), the
consistency check, the symbol dumps into files, the statistics, and the
section listing of every object file (ALLOBJ) checked against
llvm-readelf's section headers.
"""

import os
import re

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def readelf_sections(path):
    """{name: (start, end)} of each allocated, non-empty section."""
    rows = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*\[\s*\d+\] (\S+)\s+(\S+)\s+([0-9a-f]{8}) "
                         r"[0-9a-f]+ ([0-9a-f]+) [0-9a-f]+ +(\S*)", line)
            if m and "A" in m.group(5) and int(m.group(4), 16) \
                    and m.group(2) != "GNU_HASH":
                start = int(m.group(3), 16)
                rows[m.group(1)] = (start, start + int(m.group(4), 16))
    return rows


def allobj_sections(out):
    """{object file: {section: (start, end)}} of an ALLOBJ listing."""
    files = {}
    current = None
    for line in out.splitlines():
        m = re.match(r"^  Object file: (.*)$", line)
        if m:
            current = files.setdefault(m.group(1), {})
            continue
        m = re.match(r"^    0x([0-9a-f]{8})->0x([0-9a-f]{8}) at 0x[0-9a-f]{8}: "
                     r"(\S+)", line)
        if m and current is not None:
            current[m.group(3)] = (int(m.group(1), 16), int(m.group(2), 16))
    return files


class SymtabMaint(KivTestCase):
    def session(self, lines, args=()):
        rc, out, err = self.run_kiv(["-q", "-nx"] + list(args),
                                    stdin="set prompt\nset width 0\n" + lines)
        self.assertTrue(out.startswith("(kiv) "), out)
        return rc, out[len("(kiv) "):], err

    def test_listings_and_dumps_of_a_program(self):
        prog = fixture("symtab_nonpie")
        syms = os.path.join(self.work, "syms.txt")
        psyms = os.path.join(self.work, "psyms.txt")
        rc, out, err = self.batch(
            "show complaints\n"
            "set complaints 3\n"
            "show complaints\n"
            "maint info symtabs\n"
            "maint info psymtabs\n"
            "maint info symtabs symtab\n"
            "maint check-symtabs\n"
            "maint print symbols %s\n"
            "maint print psymbols %s symtab_prog.c\n"
            "echo done\\n\n" % (syms, psyms), args=[prog])
        self.assertEqual(rc, 0, err)
        self.assertEqual(err, "")
        # No debug-information reader has made symbol tables of this
        # program: the listings and the check print nothing at all.
        self.assertEqual(out,
                         "Max number of complaints about incorrect symbols "
                         "is 0.\n"
                         "Max number of complaints about incorrect symbols "
                         "is 3.\n"
                         "done\n")
        for path in (syms, psyms):
            with open(path) as f:
                self.assertEqual(f.read(), "")

    def test_dump_argument_errors(self):
        rc, out, err = self.session(
            "maint print symbols\n"
            "maint print psymbols\n"
            "maint print msymbols\n"
            "maint print symbols /nonexistent-dir/out\n"
            "echo still here\\n\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out, "still here\n")
        self.assertEqual(
            err,
            "Arguments missing: an output file name and an optional symbol "
            "file name\n"
            "print-psymbols takes an output file name and optional symbol "
            "file name\n"
            "print-msymbols takes an output file name and optional symbol "
            "file name\n"
            "/nonexistent-dir/out: No such file or directory.\n")

    def test_a_bad_regular_expression_is_an_error_and_kiv_goes_on(self):
        prog = fixture("symtab_nonpie")
        rc, out, err = self.session(
            "maint info symtabs a\\(\n"
            "maint info psymtabs [z\n"
            "maint info symtabs x\\{1\n"
            "echo still here\\n\n", args=[prog])
        self.assertEqual(rc, 0)
        self.assertEqual(out, "still here\n")
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        self.assertEqual(lines[0], "Invalid regexp: Unmatched ( or \\(")
        for line in lines:
            self.assertTrue(line.startswith("Invalid regexp: "), err)
        # In a command file the error stops the file as any error does.
        rc, out, err = self.batch("maint info symtabs a\\(\necho not reached\\n\n",
                                  args=[prog])
        self.assertEqual(out, "")
        self.assertIn("Invalid regexp: Unmatched ( or \\(", err)

    def test_allobj_lists_every_object_file_where_it_was_loaded(self):
        prog = fixture("symtab_nonpie")
        lib = fixture("symtab_lib.so")
        rc, out, err = self.session(
            "add-symbol-file %s 0x40000000 -s .data 0x50000000\ny\n"
            "maint info sections ALLOBJ\n"
            "echo --\\n\n"
            "maint info sections ALLOBJ CODE\n" % lib, args=[prog])
        self.assertEqual(rc, 0, err)
        everything, code_only = out.split("--\n")
        listed = allobj_sections(everything)
        self.assertEqual(list(listed), [prog, lib])
        self.assertEqual(listed[prog], readelf_sections(prog + ".sections"))
        # The library's text moved to the address given and its data to its
        # own.
        lib_rows = readelf_sections(lib + ".sections")
        for name, address in ((".text", 0x40000000), (".data", 0x50000000)):
            start, end = lib_rows[name]
            self.assertEqual(listed[lib][name], (address, address + end - start),
                             name)
        # With a flag word only sections carrying it are listed.
        code = allobj_sections(code_only)
        self.assertEqual(list(code), [prog, lib])
        self.assertEqual(set(code[prog]), {".init", ".plt", ".text", ".fini"})
        self.assertIn(".text", code[lib])
        self.assertNotIn(".data", code[lib])


if __name__ == "__main__":
    kivtest.main()
