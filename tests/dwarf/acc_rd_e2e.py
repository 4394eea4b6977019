"""End-to-end: programs whose debugging information kiv cannot read, or
reads damaged, as users meet them.  Programs built with the compilers'
DWARF 4 and default (DWARF 5) debugging information, and a unit whose
version field is damaged, load with a warning naming the file, the version
and -gdwarf-2, and the requests that need symbols say so; a type reference
outside every unit and damaged abbreviations give errors, also with a core,
after which kiv goes on; an ELF file with a second or odd symbol table is
refused with a message naming the file.  These damaged files are made
from the fixtures at test time.  A C++ program damaged at build time
(make_damaged_cxx.py), read at load and with -readnow: parameter types
that name no unit are errors of every command that needs their unit, and
a linkage name that demangles with a single ':' at its end names only the
namespaces before its last "::".
"""

import os
import re
import shutil
import struct
import subprocess
import sys

import kivtest
from dwarf2_bytes import Elf32, dies, uleb

FIXTURES = None


DW_TAG_compile_unit = 0x11
DW_TAG_structure_type = 0x13
DW_TAG_const_type = 0x26
DW_AT_name = 0x03
DW_AT_type = 0x49


class UnreadableDebugInfo(kivtest.KivTestCase):
    KEEP_UNREAD_DWARF_WARNINGS = True

    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def patched(self, name, edit):
        """A copy of fixture NAME, changed by EDIT(bytearray, Elf32)."""
        with open(self.fixture(name), "rb") as f:
            data = bytearray(f.read())
        edit(data, Elf32(bytes(data)))
        path = os.path.join(self.work, name + "-damaged")
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o755)
        return path

    def run_on(self, program, commands, core=None):
        """kiv at its prompt on PROGRAM (and CORE), reading COMMANDS; an
        error ends a command, not the session."""
        args = ["-q", "-nx", program] + ([core] if core else [])
        return self.run_kiv(args, stdin="set prompt\nset width 0\n" + commands)

    def core_of(self, program):
        """A core of PROGRAM crashing under qemu-i386 (run with an argument)."""
        qemu = shutil.which("qemu-i386")
        if qemu is None:
            self.skipTest("no qemu-i386 to make a core file")
        subprocess.run(["sh", "-c", 'ulimit -c unlimited; exec "$0" "$1" crash', qemu, program],
                       cwd=self.work, capture_output=True, timeout=120)
        cores = [f for f in os.listdir(self.work) if f.endswith(".core")]
        if len(cores) != 1:
            self.skipTest("qemu-i386 wrote no core file")
        return os.path.join(self.work, cores[0])

    def test_units_of_other_versions_are_reported(self):
        def version_3(data, elf):
            start, _ = elf.section(".debug_info")
            struct.pack_into("<H", data, start + 4, 3)

        cases = [
            # fixture, how it is damaged, the version reported
            ("acc_rd_prog_dwarf4", None, 4),
            ("acc_rd_prog_dwarf5", None, 5),
            ("acc_rd_classes_dwarf5", None, 5),
            ("acc_rd_prog_dwarf2", version_3, 3),
        ]
        for name, damage, version in cases:
            with self.subTest(name=name, version=version):
                program = self.patched(name, damage) if damage else self.fixture(name)
                rc, out, err = self.run_on(program, "list fact\nptype struct rec\n"
                                           "info functions fact\necho still here\\n\n")
                self.assertEqual(rc, 0)
                warning = ("\nwarning: %s: 1 of 1 compilation units skipped: DWARF version %d "
                           "is not read, only version 2 (compile with -gdwarf-2).\n"
                           % (program, version))
                self.assertTrue(err.startswith(warning), err)
                self.assertEqual(err.count("compilation units skipped"), 1, err)
                self.assertIn("No debugging information was read from %s: DWARF version %d is "
                              "not read (compile with -gdwarf-2).\n" % (program, version), err)
                self.assertNotIn("No symbol table is loaded", err)
                self.assertTrue(out.endswith("still here\n"), out)

        # The same program with DWARF 2 loads without a word and is read.
        rc, out, err = self.run_on(self.fixture("acc_rd_prog_dwarf2"),
                                   "list fact\nptype struct rec\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertRegex(out, r"\n\d+\s+int fact\(int n\)\n")
        self.assertIn("type = struct rec {\n    const int key;\n", out)

    def const_type_outside_every_unit(self, data, elf):
        info = elf.section(".debug_info")
        abbrev_base, _ = elf.section(".debug_abbrev")
        consts = [attrs for _, tag, attrs in dies(data, info, abbrev_base)
                  if tag == DW_TAG_const_type]
        self.assertTrue(consts)
        for attrs in consts:
            for at, form, pos in attrs:
                if at == DW_AT_type and form == 0x13:  # ref4
                    struct.pack_into("<I", data, pos, 0x7fffffff)

    def test_type_reference_outside_every_unit(self):
        program = self.patched("acc_rd_prog_dwarf2", self.const_type_outside_every_unit)
        core = self.core_of(self.fixture("acc_rd_prog_dwarf2"))
        for commands in ("ptype struct rec\nptype struct rec\nptype first\n",
                         "info functions fact\ninfo functions walk\n",
                         "info frame\nbacktrace\ninfo frame\n"):
            with self.subTest(commands=commands):
                rc, out, err = self.run_on(program, commands + "echo still here\\n\n",
                                           core=core if "frame" in commands else None)
                self.assertIn("invalid dwarf2 offset 2147483647\n", err)
                self.assertNotIn("nternal error", err)
                self.assertTrue(out.endswith("still here\n"), out)

    def test_damaged_abbreviations_with_a_core(self):
        # Single bytes of the unit DIE's abbreviation changed: each is an
        # error or a unit without symbols, never an internal error or a
        # crash, and kiv goes on with the next command.
        base = self.fixture("acc_rd_prog_dwarf2")
        core = self.core_of(base)
        with open(base, "rb") as f:
            data = f.read()
        start, _ = Elf32(data).section(".debug_abbrev")
        # The first abbreviation is the unit DIE's: number, tag, children
        # flag, then (attribute, form) pairs; gcc's first attribute is the
        # producer (a string), the name follows later.
        number, pos = uleb(data, start)
        tag_at = pos
        tag, pos = uleb(data, pos)
        self.assertEqual((number, tag), (1, DW_TAG_compile_unit))
        pos += 1
        name_form_at = None
        while True:
            at, pos = uleb(data, pos)
            form_at = pos
            _, pos = uleb(data, pos)
            if at == 0:
                break
            if at == DW_AT_name:
                name_form_at = form_at
        self.assertIsNotNone(name_form_at)
        cases = [
            # where, new byte, what `list' says
            (tag_at, 0x00, "Can't find a default source file\n"),
            (tag_at, DW_TAG_structure_type, "Can't find a default source file\n"),
            (start, 0x7f, "No symbol table is loaded.  Use the \"file\" command.\n"),
            (name_form_at, 0x01, None),  # DW_FORM_addr: the unit has no name
        ]
        for where, value, listing in cases:
            with self.subTest(offset=where - start, value=value):
                def damage(data, elf, where=where, value=value):
                    data[where] = value

                program = self.patched("acc_rd_prog_dwarf2", damage)
                rc, out, err = self.run_on(program, "list\ninfo frame\nlist fact\n"
                                           "echo still here\\n\n", core=core)
                self.assertEqual(rc, 0, err)
                self.assertNotIn("nternal error", err)
                self.assertNotIn("internal-error", err)
                self.assertIn("Stack level 0, frame at 0x", out)
                if listing is not None:
                    self.assertIn(listing, err)
                self.assertTrue(out.endswith("still here\n"), (out, err))


class OddSymbolTables(kivtest.KivTestCase):
    KEEP_UNREAD_DWARF_WARNINGS = True

    def test_second_or_odd_symbol_table_is_refused_by_name(self):
        base = os.path.join(FIXTURES, "acc_rd_prog_dwarf2")

        def second(data, elf):
            # .comment, before .symtab, becomes a symbol table: .symtab is
            # then the second.
            i = elf.index(".comment")
            struct.pack_into("<I", data, elf.header_offset(i) + 4, 2)
            struct.pack_into("<I", data, elf.header_offset(i) + 36, 16)

        def entry_size(data, elf):
            struct.pack_into("<I", data, elf.header_offset(elf.index(".symtab")) + 36, 24)

        with open(base, "rb") as f:
            elf = Elf32(f.read())
        cases = [
            (second, "a second symbol table section .symtab (index %d) beside the one at "
             "index %d" % (elf.index(".symtab"), elf.index(".comment"))),
            (entry_size, "symbol table section .symtab (index %d) has entries of 24 bytes, "
             "not 16" % elf.index(".symtab")),
        ]
        for damage, message in cases:
            with self.subTest(message=message):
                with open(base, "rb") as f:
                    data = bytearray(f.read())
                damage(data, Elf32(bytes(data)))
                program = os.path.join(self.work, "odd")
                with open(program, "wb") as f:
                    f.write(data)
                rc, out, err = self.batch("echo still here\\n\n", args=[program])
                self.assertIn("%s: %s\n" % (program, message), err)
                self.assertNotIn("assertion fail", err)
                self.assertTrue(out.endswith("still here\n"), out)


class DamagedCxxPrograms(kivtest.KivTestCase):
    """The copies of dwarf_damaged_cxx (with namespace entries) and
    dwarf_damaged_cxx_strict (without) that the build damaged."""

    PROGRAMS = ("dwarf_damaged_cxx", "dwarf_damaged_cxx_strict")
    LOADS = ((), ("-readnow",))

    def session(self, program, load, commands):
        args = ["-q", "-nx"] + list(load) + [os.path.join(FIXTURES, program)]
        return self.run_kiv(args, stdin="set prompt\nset width 0\n" + commands +
                            "echo still here\\n\n")

    def test_parameter_type_outside_every_unit(self):
        # Each command that needs the unit fails in the same error, the
        # first at load with -readnow; none uses what the failed
        # expansion freed, and the unit is read again each time.
        commands = ("break main\nbreak main\nprint twice\ninfo scope twice\nlist twice\n"
                    "info functions twice\n")
        for program in self.PROGRAMS:
            for case in ("param-type", "method-param-type", "pointer-param-type"):
                for load in self.LOADS:
                    with self.subTest(program=program, case=case, load=load):
                        rc, out, err = self.session("%s-%s" % (program, case), load, commands)
                        self.assertEqual(rc, 0, err)
                        errors = 6 + len(load)
                        self.assertEqual(err, "invalid dwarf2 offset 2147483647\n" * errors)
                        self.assertNotIn("Breakpoint", out)
                        self.assertTrue(out.endswith("still here\n"), out)

    def test_linkage_name_ending_in_a_colon(self):
        # "ns::S::coun:" names the possible namespaces ns and ns::S, as the
        # intact "ns::S::count" does; the program answers as the intact one.
        commands = ("maint cplus namespace\nbreak main\nptype ns::S\nprint ns::S::count\n"
                    "print twice\n")
        for program in self.PROGRAMS:
            for load in self.LOADS:
                with self.subTest(program=program, load=load):
                    rc, intact, err = self.session(program, load, commands)
                    self.assertEqual((rc, err), (0, ""))
                    rc, out, err = self.session(program + "-colon-name", load, commands)
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(out, intact)
                    listed = out.split("Possible namespaces:\n", 1)[1].split("Breakpoint 1")[0]
                    expected = {"ns", "ns::S"} if program.endswith("_strict") else set()
                    self.assertEqual(set(listed.splitlines()), expected)
                    self.assertIn("$1 = 4\n", out)


if __name__ == "__main__":
    args = sys.argv[1:]
    i = args.index("--fixtures")
    FIXTURES = os.path.abspath(args[i + 1])
    del args[i:i + 2]
    sys.argv = [sys.argv[0]] + args
    kivtest.main()
