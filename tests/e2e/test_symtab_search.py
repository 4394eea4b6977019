"""Symbol search as a user types it on a real program: info functions,
info variables and info types list the program's minimal symbols as
non-debugging symbols, checked against llvm-nm's listing (written next to
the fixtures at build time); a regular expression narrows them, a bad one
is an error after which kiv goes on; info sources without symbol tables.
"""

import os
import re

import kivtest
from kivtest import KivTestCase


def unread_dwarf(prog):
    # The fixture is built with gcc's default DWARF 5, which kiv does not
    # read: commands that need its debugging information say so.
    return ("No debugging information was read from %s: DWARF version 5 is not read "
            "(compile with -gdwarf-2).\n" % prog)


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def nm_symbols(path, letters):
    """(address, name) of llvm-nm's rows whose type letter is in LETTERS."""
    rows = []
    with open(path) as f:
        for line in f:
            m = re.match(r"^([0-9a-f]{8}) (\S) (\S+)$", line)
            if m and m.group(2) in letters:
                rows.append((int(m.group(1), 16), m.group(3)))
    return rows


def code_ranges(path):
    """[start, end) of each executable section of llvm-readelf's listing."""
    ranges = []
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*\[\s*\d+\] (\S+)\s+(\S+)\s+([0-9a-f]{8}) "
                         r"[0-9a-f]+ ([0-9a-f]+) [0-9a-f]+ +(\S*)", line)
            if m and "X" in m.group(5):
                start = int(m.group(3), 16)
                ranges.append((start, start + int(m.group(4), 16)))
    return ranges


def non_debugging(out):
    """(address, name) of each row under "Non-debugging symbols:"."""
    return [(int(m.group(1), 16), m.group(2))
            for m in re.finditer(r"^0x([0-9a-f]{8})  (\S+)$", out, re.M)]


class SymbolSearch(KivTestCase):
    def session(self, lines, args=()):
        rc, out, err = self.run_kiv(["-q", "-nx"] + list(args),
                                    stdin="set prompt\nset width 0\n"
                                          "set height 0\n" + lines)
        self.assertTrue(out.startswith("(kiv) "), out)
        return rc, out[len("(kiv) "):], err

    def test_functions_and_variables_agree_with_llvm_nm(self):
        for name in ("symtab_nonpie", "symtab_pie", "symtab_lib.so"):
            prog = fixture(name)
            rc, out, err = self.session(
                "info functions\necho --\\n\ninfo variables\n", args=[prog])
            self.assertEqual(rc, 0, err)
            self.assertEqual(err, "")
            functions, variables = out.split("--\n")
            self.assertTrue(functions.startswith(
                "All defined functions:\n\nNon-debugging symbols:\n"),
                functions)
            self.assertTrue(variables.startswith(
                "All defined variables:\n\nNon-debugging symbols:\n"),
                variables)
            # The PLT entries kiv makes for calls into shared libraries have
            # no symbol-table entry: llvm-objdump shows them, llvm-nm does
            # not.
            # Weak symbols (W) may be code or data: the executable sections
            # tell which.
            code = code_ranges(prog + ".sections")
            in_code = lambda row: any(s <= row[0] < e for s, e in code)
            weak = nm_symbols(prog + ".nm", "Ww")
            listed = [r for r in non_debugging(functions)
                      if not r[1].endswith("@plt")]
            self.assertEqual(sorted(listed),
                             sorted(nm_symbols(prog + ".nm", "Tt") +
                                    [r for r in weak if in_code(r)]), name)
            self.assertEqual(sorted(non_debugging(variables)),
                             sorted(nm_symbols(prog + ".nm", "DdBbRrVv") +
                                    [r for r in weak if not in_code(r)]),
                             name)

    def test_a_regular_expression_narrows_the_listing(self):
        prog = fixture("symtab_nonpie")
        nm = dict((n, a) for a, n in nm_symbols(prog + ".nm", "TtWwDdBb"))
        rc, out, err = self.session(
            "info functions ^util\n"
            "info variables _global$\n"
            "info types .\n"
            "info functions nothing_is_called_this\n"
            "info functions a\\(\n"
            "info sources\n"
            "echo still here\\n\n", args=[prog])
        self.assertEqual(rc, 0)
        self.assertEqual(out, (
            "All functions matching regular expression \"^util\":\n"
            "\nNon-debugging symbols:\n"
            "0x%08x  util_twice\n"
            "All variables matching regular expression \"_global$\":\n"
            "\nNon-debugging symbols:\n"
            "0x%08x  initialised_global\n"
            "0x%08x  uninitialised_global\n"
            "All types matching regular expression \".\":\n"
            "All functions matching regular expression "
            "\"nothing_is_called_this\":\n"
            "still here\n") % (nm["util_twice"], nm["initialised_global"],
                              nm["uninitialised_global"]))
        self.assertEqual(err,
                         "Invalid regexp (Unmatched ( or \\(): a\\(\n" + unread_dwarf(prog))

    def test_dbx_and_xdb_names(self):
        prog = fixture("symtab_nonpie")
        nm = dict((n, a) for a, n in nm_symbols(prog + ".nm", "TtWwDdBb"))
        listing = ("All variables matching regular expression \"^initialised\":\n"
                   "\nNon-debugging symbols:\n"
                   "0x%08x  initialised_global\n" % nm["initialised_global"])
        rc, out, err = self.session("whereis ^initialised\n", args=["-dbx", prog])
        self.assertEqual((out, err), (listing, ""))
        rc, out, err = self.session("lg ^initialised\nlf\n", args=["-xdb", prog])
        self.assertEqual((out, err),
                         (listing, unread_dwarf(prog)))
        # Without the options the names are not commands.
        rc, out, err = self.session("whereis\nlg\n", args=[prog])
        self.assertEqual(err, "Undefined command: \"whereis\".  Try \"help\".\n"
                              "Undefined command: \"lg\".  Try \"help\".\n")

    def test_symbol_names_complete(self):
        # Commands without a completer of their own complete symbol names;
        # without debug information those are the minimal symbols.
        prog = fixture("symtab_nonpie")
        rc, out, err = self.session(
            "complete echo util_\n"
            "complete echo initialised\n"
            "complete echo x+weak_f\n"
            "complete echo 'weak_f\n"
            "complete echo \"weak_f\n"
            "complete echo nothing_is_called_this\n"
            "echo end\\n\n", args=[prog])
        self.assertEqual((out, err), ("echo util_twice\n"
                                      "echo initialised_global\n"
                                      "echo x+weak_function\n"
                                      "echo 'weak_function\n"
                                      "end\n", ""))

    def test_help_texts(self):
        rc, out, err = self.session(
            "help info functions\nhelp info variables\nhelp info types\n"
            "help info sources\n")
        self.assertEqual(out,
                         "All function names, or those matching REGEXP.\n"
                         "All global and static variable names, or those "
                         "matching REGEXP.\n"
                         "All type names, or those matching REGEXP.\n"
                         "Source files in the program.\n")


if __name__ == "__main__":
    kivtest.main()
