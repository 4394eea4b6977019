"""Loading i386 programs: the program argument, file, exec-file, section,
symbol-file and add-symbol-file, the section listing of info files checked
against llvm-readelf's section headers (written next to the fixtures at
build time), separate debug files found through their debug link, bad
files that give a clear error while kiv goes on, the executable patched
with the write setting, and every ELF file of the system's 32-bit library
directory.
"""

import concurrent.futures
import os
import re
import shutil
import struct
import subprocess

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


def file_sections(path):
    """(name, address, file offset, size) of each allocated section with
    contents, from llvm-readelf."""
    readelf = shutil.which("llvm-readelf") or shutil.which("llvm-readelf-14")
    out = subprocess.run([readelf, "-S", "-W", path], capture_output=True, text=True,
                         check=True).stdout
    rows = []
    for m in re.finditer(r"^\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+"
                         r"([0-9a-f]+)\s+\S+\s+(\S*)", out, re.M):
        name, kind, addr, off, size, flags = m.groups()
        if "A" in flags and kind != "NOBITS" and int(size, 16):
            rows.append((name, int(addr, 16), int(off, 16), int(size, 16)))
    return rows


def system_elf_files(top="/usr/lib32"):
    """Every ELF file under TOP (symbolic links to them left out)."""
    found = []
    for root, dirs, names in os.walk(top):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    found.append(path)
    return found


def nm_defined_count(path):
    """How many defined symbols llvm-nm lists for PATH (the dynamic ones
    when the file keeps no symbol table), or None without llvm-nm."""
    nm = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
    if nm is None:
        return None
    for extra in ([], ["-D"]):
        proc = subprocess.run([nm, "--defined-only"] + extra + [path],
                              capture_output=True, text=True)
        lines = [l for l in proc.stdout.splitlines() if l.strip()]
        if lines:
            return len(lines)
    return 0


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

    def test_debug_link_candidates_that_are_no_regular_files(self):
        # A FIFO in the program's directory and a directory under .debug
        # carry the link's name: neither is read (a FIFO would block), and
        # the file under the global debug-file directory is found.
        shutil.copy(fixture("symtab_split"), self.work)
        os.mkfifo(os.path.join(self.work, "symtab_split.debug"))
        os.makedirs(os.path.join(self.work, ".debug", "symtab_split.debug"))
        global_dir = os.path.join(self.dir, "global")
        target = global_dir + self.work
        os.makedirs(target)
        shutil.copy(fixture("symtab_split.debug"), target)
        copy = os.path.join(self.work, "symtab_split")
        rc, out, err = self.run_kiv(
            ["-q", "-nx"], timeout=60,
            stdin="set prompt\nset width 0\nset verbose on\n"
                  "set debug-file-directory %s\nsymbol-file %s\n"
                  % (global_dir, copy))
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "(kiv) Reading symbols from {0}...Reading symbols "
                              "from {1}/symtab_split.debug...done.\ndone.\n"
                              .format(copy, target))

    def test_write_setting_patches_the_executable(self):
        """set write: off, the executable is opened read-only and a store
        into its data is refused; on, the file is opened for writing and the
        stores land in the file's bytes (read back at the sections' file
        offsets), which a later session sees."""
        prog = os.path.join(self.work, "prog")
        shutil.copy(fixture("symtab_nonpie"), prog)
        with open(prog, "rb") as f:
            before = f.read()
        rc, out, err = self.session(
            "show write\nfile %s\nset variable initialised_global = 1234\n"
            "print initialised_global\n" % prog)
        self.assertEqual(out, "Writing into executable and core files is off.\n"
                              "Reading symbols from %s...done.\n$1 = 42\n" % prog)
        self.assertRegex(err, r"^Cannot access memory at address 0x[0-9a-f]+\n$")
        with open(prog, "rb") as f:
            self.assertEqual(f.read(), before)

        rc, out, err = self.session(
            "set write on\nshow write\nfile %s\n"
            "set variable initialised_global = 0x12345678\n"
            "set var {char} &read_only_text = 'R'\n"
            "print initialised_global\nx/s &read_only_text\n"
            "output &initialised_global\necho \\n\noutput &read_only_text\n" % prog)
        self.assertEqual(err, "")
        self.assertTranscript(out, (
            "Writing into executable and core files is on.\n"
            "Reading symbols from %s...done.\n"
            "$1 = 305419896\n"
            "<<0x[0-9a-f]+>> <read_only_text>:\t\"Read only\"\n"
            "(<data variable, no debug info> *) <<0x[0-9a-f]+>>\n"
            "(<data variable, no debug info> *) <<0x[0-9a-f]+>>" % prog))
        data_addr, text_addr = [int(a, 16) for a in re.findall(r"\) (0x[0-9a-f]+)", out)]

        def file_offset(addr):
            for name, start, off, size in file_sections(prog):
                if start <= addr < start + size:
                    return off + addr - start
            self.fail("0x%x is in no section with contents" % addr)

        with open(prog, "rb") as f:
            after = f.read()
        data_off, text_off = file_offset(data_addr), file_offset(text_addr)
        self.assertEqual(after[data_off:data_off + 4], struct.pack("<I", 0x12345678))
        self.assertEqual(after[text_off:text_off + 10], b"Read only\0")
        # Nothing else changed.
        patched = bytearray(before)
        patched[data_off:data_off + 4] = after[data_off:data_off + 4]
        patched[text_off] = after[text_off]
        self.assertEqual(bytes(patched), after)

        rc, out, err = self.session("print initialised_global\n", [prog])
        self.assertEqual(out, "$1 = 305419896\n")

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

    def test_damaged_headers_are_errors_and_kiv_goes_on(self):
        # Each damage of the program's ELF header or section headers; kiv
        # must report or skip it, never crash or reach an internal error,
        # and read the next command.
        with open(fixture("symtab_nonpie"), "rb") as f:
            good = f.read()
        e_shoff, = struct.unpack_from("<I", good, 0x20)
        e_shnum, e_shstrndx = struct.unpack_from("<HH", good, 0x30)

        def section_header(data, index):
            return e_shoff + 40 * index

        def symtab_index():
            for i in range(e_shnum):
                if struct.unpack_from("<I", good,
                                      section_header(good, i) + 4)[0] == 2:
                    return i
            self.fail("no symbol table")

        def patch(offset, fmt, value):
            data = bytearray(good)
            struct.pack_into(fmt, data, offset, value)
            return bytes(data)

        sym = section_header(good, symtab_index())
        truncated = "can't read symbols: File truncated."
        unrecognized = "can't read symbols: File format not recognized."
        cut = "Can't read symbols from %s: File truncated"
        # (damaged file, what kiv says; None: it reads what it can quietly)
        damages = {
            "section headers past the end":
                (patch(0x20, "<I", len(good) + 64), truncated),
            "huge section count": (patch(0x30, "<H", 0xffff), truncated),
            "name table index out of range":
                (patch(0x32, "<H", e_shnum + 5), unrecognized),
            "symbol table past the end":
                (patch(sym + 16, "<I", len(good) - 8), cut),
            "huge symbol table": (patch(sym + 20, "<I", 0x7ffffff0), cut),
            "symbol string table link out of range":
                (patch(sym + 24, "<I", e_shnum + 9), None),
            "symbol entry size zero": (patch(sym + 36, "<I", 0), unrecognized),
            "section name offset wild":
                (patch(section_header(good, 3), "<I", 0x7fffffff),
                 "invalid string offset 2147483647"),
        }
        for name, (data, message) in damages.items():
            with self.subTest(name):
                path = os.path.join(self.work, "damaged")
                with open(path, "wb") as f:
                    f.write(data)
                rc, out, err = self.session(
                    "symbol-file %s\nfile %s\ninfo files\n"
                    "maint print msymbols /dev/null\necho alive\\n\n"
                    % (path, path))
                self.assertEqual(rc, 0, err)
                self.assertTrue(out.endswith("alive\n"), out[-500:])
                self.assertNotIn("internal", (out + err).lower())
                if message is None:
                    self.assertEqual(err, "")
                else:
                    self.assertIn(message.replace("%s", path), err)

    def test_extension_languages(self):
        rc, out, err = self.session(
            "set extension-language .foo c\n"
            "set extension-language .c asm\n"
            "set extension-language foo c\n"
            "set extension-language .bar\n"
            "set extension-language .qq nosuch\n"
            "info extensions\n")
        self.assertEqual(rc, 0)
        self.assertEqual(err, (
            "'foo c': Filename extension must begin with '.'\n"
            "'.bar': two arguments required -- filename extension and "
            "language\n"))
        lines = out.splitlines()
        self.assertEqual(lines[:3], [
            "Filename extensions and the languages they represent:", "",
            # An extension already known takes the new language in place.
            "\t.c\t- asm"])
        # The table's 21 extensions in order, then the added ones; a name
        # no language has maps to unknown.
        self.assertEqual([l.split("\t")[1] for l in lines[2:]], [
            ".c", ".C", ".cc", ".cp", ".cpp", ".cxx", ".c++", ".java",
            ".class", ".m", ".f", ".F", ".s", ".S", ".pas", ".p", ".pp",
            ".adb", ".ads", ".a", ".ada", ".foo", ".qq"])
        self.assertEqual(lines[-2:], ["\t.foo\t- c", "\t.qq\t- unknown"])

    def test_load_and_shared_symbol_files(self):
        prog = fixture("symtab_nonpie")
        rc, out, err = self.session(
            "load\nassf\nadd-shared-symbol-files\nshow download-write-size\n"
            "set download-write-size 0\nshow download-write-size\n"
            "file %s\nload\nload %s 0x100\n" % (prog, prog))
        self.assertEqual(rc, 0)
        # The exec target cannot be written to: downloading needs a target
        # that takes memory writes.
        self.assertEqual(err, (
            "No executable file specified.\n"
            "Use the \"file\" or \"exec-file\" command.\n"
            "This command is not available in this configuration of KIV.\n"
            "This command is not available in this configuration of KIV.\n"
            "You can't do that when your target is `exec'\n"
            "You can't do that when your target is `exec'\n"))
        self.assertTrue(out.startswith(
            "The write size used when downloading a program is 512.\n"
            "The write size used when downloading a program is 0.\n"), out)

    def test_source_commands_without_symbol_tables(self):
        # The minimal symbols of a program give no source file to list or
        # search; the settings work all the same.
        rc, out, err = self.session(
            "info source\nshow listsize\nset listsize 4\nshow listsize\n"
            "forward-search main\nsearch main\nreverse-search main\n"
            "forward-search a\\(\n",
            [fixture("symtab_stripped")])
        self.assertEqual(rc, 0)
        self.assertEqual(out, (
            "No current source file.\n"
            "Number of source lines kiv will list by default is 10.\n"
            "Number of source lines kiv will list by default is 4.\n"))
        self.assertEqual(err, "Can't find a default source file\n" * 3 +
                         "Unmatched ( or \\(\n")

    def load_many(self, paths):
        """Loads each of PATHS as the main symbol file in one session:
        {path: (text between its marker and the next, minimal symbols)}."""
        commands = "".join("echo ==%s==\\n\nsymbol-file %s\n"
                           "maint print statistics\n" % (p, p) for p in paths)
        cmd = kivtest.EMULATOR + [kivtest.KIV, "-q", "-nx"]
        # Errors and warnings interleaved with the output, so that each is
        # seen under the file that caused it.
        proc = subprocess.run(cmd, input="set prompt\nset width 0\n" + commands,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, cwd=self.work, env=self.env(),
                              timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stdout[-2000:])
        self.assertTrue(proc.stdout.startswith("(kiv) "), proc.stdout[:200])
        results = {}
        parts = re.split(r"^==(\S+)==\n", proc.stdout[len("(kiv) "):],
                         flags=re.M)
        for path, text in zip(parts[1::2], parts[2::2]):
            m = re.search(r'Number of "minimal" symbols read: (\d+)', text)
            results[path] = (text, int(m.group(1)) if m else 0)
        return results

    def test_every_system_32_bit_library_loads(self):
        # Each ELF file of /usr/lib32 (shared libraries, start files,
        # objects) loads as a symbol file: no error, its statistics shown,
        # and minimal symbols whenever llvm-nm lists defined symbols.  The
        # files are shared out over a few sessions run side by side.  The
        # one complaint allowed comes from the object-file library, whose
        # i386 relocation table has no row for type 42 (IRELATIVE, in the
        # C and maths libraries' dynamic relocations); the load goes on.
        paths = system_elf_files()
        if not paths:
            self.skipTest("no /usr/lib32")
        chunks = [paths[i::4] for i in range(4)]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            loaded = {}
            for part in pool.map(self.load_many, chunks):
                loaded.update(part)
            listed = dict(zip(paths, pool.map(nm_defined_count, paths)))
        self.assertEqual(sorted(loaded), sorted(paths))
        irelative = re.compile(r"KOX: \S+: invalid relocation type 42\n")
        # Libraries built with DWARF 5 say once that their units are not read.
        unread = re.compile(r"warning: \S+: \d+ of \d+ compilation units skipped: DWARF version \d+ "
                            r"is not read, only version 2 \(compile with -gdwarf-2\)\.\n")
        allowed = re.compile(
            r"Reading symbols from \S+\.\.\."
            r"(\(no debugging symbols found\)\.\.\.)?done\.$")
        problems = []
        for path in paths:
            text, count = loaded[path]
            for line in unread.sub("", irelative.sub("", text)).splitlines():
                if line.startswith("Statistics for"):
                    break
                if line and not allowed.match(line):
                    problems.append("%s: %s" % (path, line))
            if "Statistics for '%s':" % path not in text:
                problems.append("%s: not loaded" % path)
            if listed[path] and count == 0:
                problems.append("%s: no minimal symbols, llvm-nm lists %d"
                                % (path, listed[path]))
        self.assertEqual(problems, [])


if __name__ == "__main__":
    kivtest.main()
