"""End-to-end: kiv reads a compiled i386 program's minimal symbols at
start-up ("-s PROG") and the maintenance commands show them.  The
"maint print msymbols" dump is compared with llvm-nm's listing of the same
program, written at build time (normalised as in elfread_test.cc: R/D ->
D, r/d -> d, weak code -> t, weak data -> D or B; the "@plt" entries are
checked against llvm-objdump's listing instead).
"""

import os
import re
import sys

import kivtest

FIXTURES = None


def parse_dump(text):
    """(address, name) -> (kind letter, section) of a msymbols dump."""
    symbols = {}
    for line in text.splitlines():
        m = re.match(r"\[ *\d+\] (\S) 0x([0-9a-f]+) (\S+)(?: section (\S+))?", line)
        if m:
            symbols[(int(m.group(2), 16), m.group(3))] = (m.group(1), m.group(4))
    return symbols


def parse_nm(path):
    listed = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                listed[(int(parts[0], 16), parts[2])] = parts[1]
    return listed


def parse_plt(path):
    entries = set()
    with open(path) as f:
        for line in f:
            m = re.match(r"([0-9a-f]+) <(\S+@plt)>:", line)
            if m:
                entries.add((int(m.group(1), 16), m.group(2)))
    return entries


NORMAL = {"T": "T", "t": "t", "D": "D", "d": "d", "R": "D", "r": "d",
          "B": "B", "b": "b", "A": "A", "a": "A"}


class MinimalSymbolDumps(kivtest.KivTestCase):
    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def run_commands(self, program, commands):
        cmdfile = self.write("cmds", commands)
        return self.run_kiv(["-batch", "-nx", "-s", program, "-x", cmdfile])

    def check_against_oracle(self, name, oracle):
        program = self.fixture(name)
        out_path = os.path.join(self.work, "msymbols.txt")
        rc, out, err = self.run_commands(
            program, "maint print msymbols %s\n" % out_path)
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        with open(out_path) as f:
            dump = f.read()
        self.assertTrue(dump.startswith("\nObject file %s:\n\n" % program), dump[:200])
        ours = parse_dump(dump)
        plt = {k for k in ours if k[1].endswith("@plt")}
        self.assertEqual(plt, parse_plt(self.fixture(name + ".plt")))
        for k in plt:
            self.assertEqual(ours[k], ("T", ".plt"))
        differences = []
        listed = parse_nm(self.fixture(oracle))
        for key, letter in sorted(listed.items()):
            if key not in ours:
                differences.append("missing %x %s" % key)
                continue
            got, section = ours[key]
            if letter in "WV":
                ok = got == "t" if section in (".text", ".init", ".fini") else got in "DB"
            else:
                ok = NORMAL.get(letter) == got
            if not ok:
                differences.append("%s: %s, oracle %s" % (key[1], got, letter))
        for key in sorted(set(ours) - set(listed) - plt):
            if ours[key][0] != "S":
                differences.append("extra %x %s" % key)
        self.assertEqual(differences, [])

    def test_programs_match_llvm_nm(self):
        for name in ("symtab_nonpie", "symtab_pie", "symtab_lib.so",
                     "symtab_cxx"):
            with self.subTest(name=name):
                self.check_against_oracle(name, name + ".nm")

    def test_stripped_program_shows_its_dynamic_symbols(self):
        self.check_against_oracle("symtab_stripped", "symtab_stripped.nm")

    def test_cxx_dump_shows_demangled_names(self):
        out_path = os.path.join(self.work, "msymbols.txt")
        rc, out, err = self.run_commands(
            self.fixture("symtab_cxx"), "maint print msymbols %s\n" % out_path)
        self.assertEqual((rc, err), (0, ""))
        with open(out_path) as f:
            dump = f.read()
        self.assertRegex(
            dump, r"\] T 0x[0-9a-f]+ _ZN6shapes5scaleEi section \.text  "
                  r"shapes::scale\(int\)  \S+\n")
        self.assertRegex(
            dump, r"\] t 0x[0-9a-f]+ _ZNK6shapes6circle4areaEv section \.text  "
                  r"shapes::circle::area\(\) const  ")

    def test_objfiles_and_statistics(self):
        program = self.fixture("symtab_nonpie")
        rc, out, err = self.run_commands(
            program, "maint print objfiles\nmaint print statistics\n")
        self.assertEqual((rc, err), (0, ""))
        count = len(parse_nm(self.fixture("symtab_nonpie.nm"))) + len(
            parse_plt(self.fixture("symtab_nonpie.plt")))
        expected = (
            "\nObject file %s:  Objfile at 0x<<[0-9a-f]+>>, kox at 0x<<[0-9a-f]+>>, "
            "%d minsyms\n\n"
            "Statistics for '%s':\n"
            "  Number of \"minimal\" symbols read: <<\\d+>>\n"
            "  Number of psym tables (not yet expanded): 0\n"
            "  Number of symbol tables: 0\n"
            "  Number of symbol tables with line tables: 0\n"
            "  Number of symbol tables with blockvectors: 0\n"
            "  Total memory used for objfile obstack: <<\\d+>>\n"
            "  Total memory used for psymbol cache: 0\n"
            "  Total memory used for macro cache: 0\n"
            "Byte cache statistics for '%s':\n"
            "  Cached 'partial symbol cache' statistics:\n"
            "    Total object count:  0\n"
            "<<(.*\n)*>>"
            "    Maximum hash chain length:   0\n\n") % (
                program, count, program, program)
        self.assertRegex(out, "^" + kivtest.transcript_regex(expected) + "$")

    def test_translate_address_names_the_symbol_below(self):
        program = self.fixture("symtab_nonpie")
        listed = {name: addr for (addr, name) in parse_nm(
            self.fixture("symtab_nonpie.nm"))}
        main = listed["main"]
        rc, out, err = self.run_commands(
            program,
            "maint translate-address 0x%x\n"
            "maint translate-address .text %d\n"
            "maint translate-address .data 0x%x\n"
            "maint translate-address 0x10\n" % (main + 4, main, main + 4))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "main+4\nmain+0\nno symbol at .data:0x%08x\n"
                              "no symbol at 0x00000010\n" % (main + 4))

    def test_unreadable_files_give_an_error_and_kiv_goes_on(self):
        with open(self.fixture("symtab_nonpie"), "rb") as f:
            program = f.read()
        cases = {
            "truncated": (program[:3000], "can't read symbols: File truncated."),
            "not-elf": (b"just some text\n" * 20,
                        "can't read symbols: File format not recognized."),
        }
        for name, (data, message) in cases.items():
            with self.subTest(name=name):
                path = os.path.join(self.work, name)
                with open(path, "wb") as f:
                    f.write(data)
                rc, out, err = self.run_commands(
                    path, "maint print objfiles\necho still here\\n\n")
                self.assertEqual(err, "\"%s\": %s\n" % (path, message))
                self.assertEqual(out, "still here\n")
        rc, out, err = self.run_commands(
            os.path.join(self.work, "missing"), "echo still here\\n\n")
        self.assertEqual(err, "%s: No such file or directory.\n"
                         % os.path.join(self.work, "missing"))
        self.assertEqual(out, "still here\n")


if __name__ == "__main__":
    args = sys.argv[1:]
    if "--fixtures" in args:
        i = args.index("--fixtures")
        FIXTURES = args[i + 1]
        del args[i:i + 2]
    sys.argv = [sys.argv[0]] + args
    kivtest.main()
