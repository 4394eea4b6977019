"""Loading i386 programs: the program argument, file, exec-file, section,
symbol-file and add-symbol-file, the section listing of info files checked
against llvm-readelf's section headers (written next to the fixtures at
build time), separate debug files found through their debug link, and bad
files that give a clear error while kiv goes on.
"""

import os
import re
import shutil

import kivtest
from kivtest import KivTestCase


def fixtures():
    # The fixtures are built next to the programs: <build>/fixtures.
    return os.path.join(os.path.dirname(kivtest.KIV), "..", "fixtures")


def fixture(name):
    return os.path.realpath(os.path.join(fixtures(), name))


def listed_sections(out):
    """(start, end, name) of each row of an info files listing."""
    return [(int(m.group(1), 16), int(m.group(2), 16), m.group(3))
            for m in re.finditer(
                r"^\t0x([0-9a-f]{8}) - 0x([0-9a-f]{8}) is (\S+)$", out, re.M)]


def readelf_sections(path):
    """(start, end, name, type) of each allocated, non-empty section."""
    rows = []
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*\[\s*\d+\] (\S+)\s+(\S+)\s+([0-9a-f]{8}) "
                         r"[0-9a-f]+ ([0-9a-f]+) [0-9a-f]+ +(\S*)", line)
            if m and "A" in m.group(5) and int(m.group(4), 16):
                start = int(m.group(3), 16)
                rows.append((start, start + int(m.group(4), 16),
                             m.group(1), m.group(2)))
    return rows


class Loading(KivTestCase):
    def session(self, lines, args=()):
        """LINES typed into kiv (no prompt after the first, no width limit,
        so that long paths do not wrap): (rc, out, err) with that first
        prompt taken off."""
        rc, out, err = self.run_kiv(["-q", "-nx"] + list(args),
                                    stdin="set prompt\nset width 0\n" + lines)
        self.assertTrue(out.startswith("(kiv) "), out)
        return rc, out[len("(kiv) "):], err

    def test_info_files_lists_what_readelf_lists(self):
        # The object-file library makes no section of the GNU hash table
        # (type GNU_HASH): it is the one allocated section missing from the
        # listing; everything else agrees in order, address and size.
        for name in ("symtab_nonpie", "symtab_pie", "symtab_lib.so"):
            with self.subTest(name):
                rc, out, err = self.batch("set width 0\ninfo files\n",
                                          [fixture(name)])
                self.assertEqual((rc, err), (0, ""), out)
                self.assertTrue(out.startswith(
                    "Symbols from \"%s\".\n"
                    "Local exec file:\n\t`%s', file type elf32-i386.\n"
                    "\tEntry point: 0x" % (fixture(name), fixture(name))), out)
                expected = [r[:3] for r in
                            readelf_sections(fixture(name) + ".sections")
                            if r[3] != "GNU_HASH"]
                self.assertGreater(len(expected), 10)
                self.assertEqual(listed_sections(out), expected)

    def test_file_exec_file_and_section(self):
        prog = fixture("symtab_nonpie")
        rc, out, err = self.session(
            "file %s\nsection .data 0x3000\ninfo files\n"
            "section .dat 0x4000\nsection\nexec-file -x\n"
            "exec-file -x %s\ninfo files\nfile\ninfo files\n"
            "echo end\\n\n" % (prog, prog))
        self.assertEqual(rc, 0)
        first, second = out.split("Local exec file:")[1:3]
        data = [r for r in listed_sections(first) if r[2] == ".data"]
        self.assertEqual(data, [(0x3000, 0x3018, ".data")])
        # "-x" is skipped and the program attached again, at its own
        # addresses; after "file" nothing is listed.
        self.assertIn((0x804c00c, 0x804c024, ".data"),
                      listed_sections(second))
        self.assertTrue(second.endswith(
            "is .bss\nNo executable file now.\nNo symbol file now.\nend\n"),
            second)
        # Typed commands: loading names the file, and section shows the
        # table again.
        self.assertTrue(out.startswith("Reading symbols from %s...done.\n"
                                       "\t`%s', file type elf32-i386.\n"
                                       % (prog, prog)), out)
        self.assertEqual(err, "Section .dat not found\n"
                              "Must specify section name and its virtual "
                              "address\n"
                              "No executable file name was specified\n")

    def test_symbol_file_and_add_symbol_file(self):
        prog = fixture("symtab_nonpie")
        lib = fixture("symtab_lib.so")
        rc, out, err = self.session(
            "set verbose on\n"
            "symbol-file %s\n"
            "add-symbol-file %s 0x1000 -s .data 0x2000 -mapped -s .bss 0\n"
            "add-symbol-file %s 0x1000 stray\n"
            "add-symbol-file %s 0x1000 -s .data\n"
            "add-symbol-file %s\n"
            "symbol-file -q %s\n"
            "symbol-file -readnow\n"
            "symbol-file /nonexistent\n"
            "symbol-file\n"
            "echo end\\n\n" % (prog, lib, lib, lib, lib, prog))
        self.assertEqual(rc, 0)
        self.assertEqual(out, (
            "Reading symbols from %s...done.\n"
            "add symbol table from file \"%s\" at\n"
            "\t.text_addr = 0x1000\n"
            "\t.data_addr = 0x2000\n"
            "\t.bss_addr = 0x0\n"
            "Reading symbols from %s...done.\n"
            "No symbol file now.\n"
            "end\n") % (prog, lib, lib))
        usage = ("USAGE: add-symbol-file <filename> <textaddress> [-mapped] "
                 "[-readnow] [-s <secname> <addr>]*\n")
        self.assertEqual(err, usage + usage +
                         "add-symbol-file takes a file name and an address\n"
                         "unknown option `-q'\n"
                         "no symbol file name was specified\n"
                         "/nonexistent: No such file or directory.\n")

    def test_separate_debug_file(self):
        # Found next to the program; with the same name but other contents
        # (another CRC) it is not used; a link naming another directory is
        # never followed.
        shutil.copy(fixture("symtab_split"), self.work)
        shutil.copy(fixture("symtab_nonpie"),
                    os.path.join(self.work, "symtab_split.debug"))
        copy = os.path.join(self.work, "symtab_split")
        rc, out, err = self.session(
            "set verbose on\nsymbol-file %s\nsymbol-file %s\n"
            "symbol-file %s\n" % (fixture("symtab_split"), copy,
                                  fixture("symtab_badlink")))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, (
            "Reading symbols from {0}...Reading symbols from {0}.debug..."
            "done.\ndone.\n"
            "Reading symbols from {1}...done.\n"
            "Reading symbols from {2}...done.\n").format(
                fixture("symtab_split"), copy, fixture("symtab_badlink")))

    def test_file_without_symbols(self):
        # Intel hex has sections but no symbols: it is read without a
        # reader, the main symbol file stays, and the exec target lists its
        # sections.
        prog = fixture("symtab_nonpie")
        hexfile = fixture("symtab_nonpie.hex")
        rc, out, err = self.session(
            "symbol-file %s\nsymbol-file %s\nexec-file %s\ninfo files\n"
            % (prog, hexfile, hexfile))
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(out.startswith(
            "Reading symbols from %s...done.\n"
            "Reading symbols from %s...done.\n"
            "Symbols from \"%s\".\n"
            "Local exec file:\n\t`%s', file type ihex.\n"
            % (prog, hexfile, prog, hexfile)), out)
        rows = listed_sections(out)
        self.assertIn((0x08049000, 0x08049239, ".sec3"), rows)

    def test_bad_files_are_errors_and_kiv_goes_on(self):
        truncated = os.path.join(self.work, "truncated")
        with open(fixture("symtab_nonpie"), "rb") as f:
            data = f.read()
        with open(truncated, "wb") as f:
            f.write(data[:3000])
        text = self.write("notes.txt", "no object file\n")
        prog = fixture("symtab_nonpie")
        rc, out, err = self.session(
            "file %s\nfile %s\nsymbol-file %s\nadd-symbol-file %s 0x1000\n"
            "file %s\ninfo files\n" % (truncated, text, truncated, truncated,
                                       prog))
        self.assertEqual(rc, 0)
        self.assertEqual(err, (
            "\"{0}\": not in executable format: File truncated\n"
            "\"{1}\": not in executable format: File format not recognized\n"
            "\"{0}\": can't read symbols: File truncated.\n"
            "\"{0}\": can't read symbols: File truncated.\n").format(
                truncated, text))
        self.assertIn("\t`%s', file type elf32-i386.\n" % prog, out)
        # Starting with a bad program reports it and still reads commands.
        rc, out, err = self.session("echo alive\\n\n", [truncated])
        self.assertIn("not in executable format: File truncated", err)
        self.assertEqual(out, "alive\n")


if __name__ == "__main__":
    kivtest.main()
