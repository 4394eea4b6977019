"""Shared libraries as a user meets them on core files: the cores of a
dynamically linked program (position-dependent and position-independent)
that printed the dynamic linker's list of loaded objects before it crashed.
`info sharedlibrary` must list the same libraries at the same places (text
ranges checked against llvm-readelf of each library), their symbols must
resolve, and `sharedlibrary`, `nosharedlibrary`, `auto-solib-add`,
`solib-search-path` and `solib-absolute-prefix` must do what they say."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))

import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


def tool(name):
    return shutil.which(name) or shutil.which(name + "-14")


def record_libs(prog):
    """(load address, name) of each library prog's record lists, in order."""
    libs = []
    with open(fixture(prog + ".record")) as f:
        for line in f:
            words = line.split()
            if words and words[0] == "lib":
                libs.append((int(words[1], 16), words[2]))
    return libs


def record_main(prog):
    """Where prog's record says main was."""
    with open(fixture(prog + ".record")) as f:
        for line in f:
            words = line.split()
            if words and words[0] == "main":
                return int(words[1], 16)
    raise AssertionError("no main in the record of " + prog)


def text_range(path):
    """Address and end of the .text section of PATH, per llvm-readelf."""
    out = subprocess.run([tool("llvm-readelf"), "-S", "--wide", path],
                         capture_output=True, text=True, check=True).stdout
    m = re.search(r"\] \.text\s+PROGBITS\s+([0-9a-f]+) [0-9a-f]+ ([0-9a-f]+)",
                  out)
    start = int(m.group(1), 16)
    return start, start + int(m.group(2), 16)


def symbol_value(path, name, dynamic=False):
    """The value of NAME in PATH's (dynamic) symbol table, per llvm-nm."""
    args = [tool("llvm-nm")] + (["-D"] if dynamic else []) + [path]
    out = subprocess.run(args, capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        words = line.split()
        if len(words) == 3 and words[2].split("@")[0] == name:
            return int(words[0], 16)
    raise AssertionError("%s not in %s" % (name, path))


def library_rows(libs, syms="Yes"):
    """The rows info sharedlibrary prints for LIBS."""
    rows = ""
    for addr, name in libs:
        lo, hi = text_range(name)
        rows += "%-12s%-12s%-12s%s\n" % ("0x%08x" % (addr + lo),
                                         "0x%08x" % (addr + hi), syms, name)
    return rows


HEADER = "From        To          Syms Read   Shared Object Library\n"


class SolibCase(KivTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(fixture("solib-main.core")):
            self.skipTest("the build made no cores (no qemu-i386)")

    def kiv(self, commands, args=()):
        """Types COMMANDS at a prompt (so that an error does not end the
        run); returns (rc, out, err) with the prompt text taken out."""
        rc, out, err = self.run_kiv(
            ["-q", "-nx"] + list(args),
            stdin="set prompt\nset width 0\nset height 0\n" +
            "".join(c + "\n" for c in commands))
        return rc, out.replace("(kiv) ", ""), err

    @staticmethod
    def section(out, after, before=None):
        """The output between the echo markers AFTER and BEFORE."""
        text = out.split("<%s>\n" % after, 1)[1]
        return text.split("<%s>\n" % before, 1)[0] if before else text

    @staticmethod
    def mark(name):
        return "echo <%s>\\n" % name


class InfoSharedlibrary(SolibCase):
    def test_list_matches_the_dynamic_linker(self):
        """Both builds of the program: every library the program saw, in
        its order, with the text range where it was mapped."""
        for prog in ("solib-main", "solib-pie"):
            with self.subTest(prog=prog):
                libs = record_libs(prog)
                self.assertEqual(len(libs), 3, libs)
                rc, out, err = self.kiv(
                    [self.mark("a"), "info sharedlibrary", self.mark("b")],
                    [fixture(prog), fixture(prog + ".core")])
                self.assertEqual(rc, 0, err)
                self.assertEqual(self.section(out, "a", "b"),
                                 HEADER + library_rows(libs))
                # The C library's relocations (indirect functions among
                # them) are all known: reading it says nothing.
                self.assertEqual(err, "")

    def test_library_symbols_resolve(self):
        for prog in ("solib-main", "solib-pie"):
            with self.subTest(prog=prog):
                libs = dict((os.path.basename(n), a)
                            for a, n in record_libs(prog))
                lib = fixture("libsolib-fx.so")
                twice = libs["libsolib-fx.so"] + symbol_value(lib,
                                                              "solib_twice")
                puts = libs["libc.so.6"] + symbol_value(
                    "/lib32/libc.so.6", "puts", dynamic=True)
                rc, out, err = self.kiv(
                    [self.mark("a"), "print &solib_twice", "print solib_counter",
                     "print &puts", "info symbol 0x%x" % twice,
                     self.mark("b")],
                    [fixture(prog), fixture(prog + ".core")])
                self.assertTranscript(
                    self.section(out, "a", "b"),
                    "$1 = (int (*)(int)) 0x%x <solib_twice>\n"
                    "$2 = 3\n"
                    "$3 = (<text variable, no debug info> *) 0x%x <puts>\n"
                    "solib_twice in section .text<<.*>>\n" % (twice, puts))


    def test_main_program_is_where_it_was_loaded(self):
        """A position-independent program is moved to where the system
        loaded it (the core's auxiliary vector tells); the other stays."""
        for prog in ("solib-main", "solib-pie"):
            with self.subTest(prog=prog):
                main = record_main(prog)
                rc, out, err = self.kiv(
                    [self.mark("a"), "print &main", "info symbol $pc",
                     self.mark("b")],
                    [fixture(prog), fixture(prog + ".core")])
                self.assertEqual(rc, 0, err)
                self.assertRegex(out, r"#0  0x[0-9a-f]+ in main \(\)")
                self.assertRegex(
                    self.section(out, "a", "b"),
                    r"^\$1 = \(int \(\*\)\(void\)\) 0x%x <main>\n"
                    r"main \+ \d+ in section \.text\n$" % main)


    def test_backtrace_names_the_library_of_frames_without_source(self):
        """The abort core dies inside the C library: the frames there have
        no source position and say which library they are in; the
        program's own frames do not."""
        prog = fixture("crash-abort")
        rc, out, err = self.kiv(
            [self.mark("a"), "info sharedlibrary", self.mark("b"),
             "bt", self.mark("c")], [prog, prog + ".core"])
        self.assertEqual(rc, 0, err)
        ranges = [(int(lo, 16), int(hi, 16), name) for lo, hi, name in
                  re.findall(r"^(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+Yes\s+(\S+)$",
                             self.section(out, "a", "b"), re.M)]
        self.assertEqual(len(ranges), 2, out)
        frames = re.findall(r"^#\d+\s+0x([0-9a-f]+) in (\S+) \(.*?\)(.*)$",
                            self.section(out, "b", "c"), re.M)
        self.assertIn("abort", [f[1] for f in frames])
        for pc, func, rest in frames:
            pc = int(pc, 16)
            libs = [n for lo, hi, n in ranges if lo <= pc < hi]
            with self.subTest(func=func):
                if libs:
                    self.assertEqual(rest, " from " + libs[0])
                else:
                    self.assertNotIn(" from ", rest)


class Commands(SolibCase):
    def test_sharedlibrary_by_pattern(self):
        libs = record_libs("solib-main")
        fx = [l for l in libs if "solib-fx" in l[1]]
        others = [l for l in libs if "solib-fx" not in l[1]]
        rc, out, err = self.kiv(
            ["set auto-solib-add off", "show auto-solib-add",
             "core-file " + fixture("solib-main.core"),
             self.mark("a"), "info sharedlibrary",
             "print &solib_twice",
             self.mark("b"), "sharedlibrary solib-fx", "sharedlibrary solib-fx",
             "sharedlibrary (nothing|none)here",
             "sharedlibrary [", "info sharedlibrary",
             "print solib_counter", self.mark("c")],
            [fixture("solib-main")])
        self.assertEqual(rc, 0, err)
        self.assertIn("Autoloading of shared library symbols is off.\n", out)
        self.assertEqual(self.section(out, "a", "b"),
                         HEADER + library_rows(libs, "No"))
        self.assertRegex(err, "^No symbol \"solib_twice\" in current context.\n"
                              "Invalid regexp: [^\n]+\n$")
        rows = "".join(library_rows([l], "Yes" if l in fx else "No")
                       for l in libs)
        self.assertTranscript(
            self.section(out, "b", "c"),
            "Reading symbols from %s...done.\n"
            "Loaded symbols for %s\n"
            "Symbols already loaded for %s\n"
            "No loaded shared libraries match the pattern "
            "`(nothing|none)here'.\n" % (fx[0][1], fx[0][1], fx[0][1]) +
            HEADER + rows + "$1 = 3\n")
        self.assertEqual(len(others), 2)

    def test_nosharedlibrary_forgets_symbols(self):
        libs = record_libs("solib-main")
        rc, out, err = self.kiv(
            [self.mark("a"), "nosharedlibrary", "print &solib_twice",
             "info sharedlibrary", "sharedlibrary", "print solib_counter",
             self.mark("b")],
            [fixture("solib-main"), fixture("solib-main.core")])
        self.assertEqual(rc, 0, err)
        # The path it reads is the library's with directories resolved.
        loaded = "".join("Reading symbols from <<[^\n]*>>%s...done.\n"
                         "Loaded symbols for %s\n" % (os.path.basename(n), n)
                         for _, n in libs)
        self.assertTranscript(self.section(out, "a", "b"),
                         HEADER + library_rows(libs, "No") + loaded +
                         "$1 = 3\n")
        self.assertIn("No symbol \"solib_twice\" in current context.\n", err)

    def test_search_path_and_absolute_prefix(self):
        """With an absolute prefix under which nothing exists, libraries are
        looked for along the search path by their relative and base names;
        a library found nowhere stays listed without sections."""
        libs = record_libs("solib-main")
        copy_dir = os.path.join(self.dir, "libs")
        os.mkdir(copy_dir)
        copy = os.path.join(copy_dir, "libsolib-fx.so")
        shutil.copy(fixture("libsolib-fx.so"), copy)
        os.mkdir(os.path.join(self.dir, "sysroot"))
        rc, out, err = self.kiv(
            ["set solib-absolute-prefix " + os.path.join(self.dir, "sysroot"),
             "set solib-search-path " + copy_dir,
             "show solib-search-path",
             "core-file " + fixture("solib-main.core"),
             self.mark("a"), "info sharedlibrary", "print solib_counter",
             self.mark("b")],
            [fixture("solib-main")])
        self.assertEqual(rc, 0, err)
        self.assertIn("The search path for loading non-absolute shared library "
                      "symbol files is \"%s\".\n" % copy_dir, out)
        fx_addr = [a for a, n in libs if "solib-fx" in n][0]
        rows = ""
        for addr, name in libs:
            if "solib-fx" in name:
                rows += library_rows([(addr, copy)])
            else:
                rows += "%-24s%-12s%s\n" % ("", "No", name)
                self.assertIn("Error while mapping shared library sections:\n"
                              "%s: No such file or directory.\n" % name, err)
        self.assertEqual(self.section(out, "a", "b"),
                         HEADER + rows + "$1 = 3\n")
        self.assertNotEqual(fx_addr, 0)

    def test_absolute_prefix_finds_the_copy_under_it(self):
        """A library named by an absolute path is opened under the prefix
        first: the copy there is the one listed and read."""
        libs = record_libs("solib-main")
        sysroot = os.path.join(self.dir, "sysroot")
        name = [n for a, n in libs if "solib-fx" in n][0]
        copy = sysroot + name
        os.makedirs(os.path.dirname(copy))
        shutil.copy(fixture("libsolib-fx.so"), copy)
        rc, out, err = self.kiv(
            ["set solib-absolute-prefix " + sysroot, "show solib-absolute-prefix",
             "core-file " + fixture("solib-main.core"),
             self.mark("a"), "info sharedlibrary", "print solib_counter", self.mark("b")],
            [fixture("solib-main")])
        self.assertEqual(rc, 0, err)
        self.assertIn("Prefix for loading absolute shared library symbol files is \"%s\".\n"
                      % sysroot, out)
        text = self.section(out, "a", "b")
        fx = [l for l in text.splitlines() if "solib-fx" in l]
        self.assertEqual(fx, library_rows([(a, copy) for a, n in libs if n == name])
                         .splitlines())
        self.assertTrue(text.endswith("$1 = 3\n"), text)

    def test_changing_a_setting_reloads_the_list(self):
        """Setting the search path drops the library objfiles and reads the
        list afresh: the library now comes from the copy."""
        copy_dir = os.path.join(self.dir, "libs")
        os.mkdir(copy_dir)
        copy = os.path.join(copy_dir, "libsolib-fx.so")
        shutil.copy(fixture("libsolib-fx.so"), copy)
        os.mkdir(os.path.join(self.dir, "sysroot"))
        rc, out, err = self.kiv(
            ["set solib-absolute-prefix " + os.path.join(self.dir, "sysroot"),
             self.mark("a"), "info sharedlibrary",
             "set solib-search-path " + copy_dir,
             "info sharedlibrary", "print solib_counter", self.mark("b")],
            [fixture("solib-main"), fixture("solib-main.core")])
        self.assertEqual(rc, 0, err)
        text = self.section(out, "a", "b")
        first, second = text.split(HEADER)[1:]
        self.assertEqual(first.splitlines()[0],
                         "%-24s%-12s%s" % ("", "No", fixture("libsolib-fx.so")))
        self.assertTrue(second.startswith("0x"), second)
        self.assertTrue(second.splitlines()[0].endswith("Yes         " + copy),
                        second)
        self.assertTrue(second.endswith("$1 = 3\n"), text)


class Bad(SolibCase):
    def test_add_symbol_file_from_memory_errors(self):
        rc, out, err = self.kiv(["add-symbol-file-from-memory",
                                 "add-symbol-file-from-memory 0x1000"])
        self.assertEqual(
            err,
            "add-symbol-file-from-memory requires an expression argument\n"
            "Must use symbol-file or exec-file before "
            "add-symbol-file-from-memory.\n")

    def test_add_symbol_file_from_memory_reads_the_image(self):
        """The library's ELF image in the core's memory gives its symbols
        again after they were dropped."""
        libs = dict((os.path.basename(n), a)
                    for a, n in record_libs("solib-main"))
        base = libs["libsolib-fx.so"]
        twice = base + symbol_value(fixture("libsolib-fx.so"), "solib_twice",
                                    dynamic=True)
        rc, out, err = self.kiv(
            ["nosharedlibrary", self.mark("a"),
             "add-symbol-file-from-memory 0x%x" % base,
             "info symbol 0x%x" % twice, "add-symbol-file-from-memory 0",
             self.mark("b")],
            [fixture("solib-main"), fixture("solib-main.core")])
        self.assertTranscript(self.section(out, "a", "b"),
                              "Reading symbols from shared object read from "
                              "target memory...done.\n"
                              "solib_twice in section .text<<.*>>\n")
        self.assertIn("Failed to read a valid object file image from memory.",
                      err)

    def test_static_program_has_no_libraries(self):
        rc, out, err = self.kiv(["info sharedlibrary"],
                                [fixture("ovly-prog")])
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, "No shared libraries loaded at this time.\n")
        self.assertEqual(err, "")


if __name__ == "__main__":
    kivtest.main()
