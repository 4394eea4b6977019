"""A relocatable object (gcc -c) read as the program: its allocated
sections are laid out one after the other, its debugging sections are
relocated against them, and line, listing, type and address queries agree
with the section table and symbols llvm-readelf and llvm-nm give for the
same file.  Damaged relocations give a clear message, never a crash."""

import os
import re
import shutil
import struct
import subprocess

import kivtest
from kivtest import KivTestCase

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
READELF = shutil.which("llvm-readelf") or shutil.which("llvm-readelf-14")
NM = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
OBJ = None


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def layout(obj):
    """Section name -> the address kiv gives it: the allocated sections in
    file order, each aligned."""
    out = subprocess.run([READELF, "-S", "-W", obj], check=True,
                         capture_output=True, text=True).stdout
    addrs, nxt = {}, 0
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+"
                     r"([0-9a-f]+)\s+[0-9a-f]+\s+(\S*)\s+\d+\s+\d+\s+(\d+)$", line)
        if not m or "A" not in m.group(4):
            continue
        align = max(int(m.group(5)), 1)
        nxt = (nxt + align - 1) // align * align
        addrs[m.group(1)] = nxt
        nxt += int(m.group(3), 16)
    return addrs


def symbol_addresses(obj):
    """Symbol -> its address after layout, from llvm-nm's section-relative
    values and the sections llvm-readelf names for them."""
    sections = layout(obj)
    out = subprocess.run([NM, "--format=sysv", obj], check=True,
                         capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        cols = [c.strip() for c in line.split("|")]
        if len(cols) >= 7 and cols[1] and cols[6] in sections:
            result[cols[0]] = sections[cols[6]] + int(cols[1], 16)
    return result


def source_lines():
    with open(os.path.join(ROOT, "tests", "fixtures", "reloc_unit.c")) as f:
        return f.read().split("\n")


class Relocatable(KivTestCase):
    def test_addresses_lines_and_types(self):
        obj = fixture("reloc_unit.o")
        addr = symbol_addresses(obj)
        sections = layout(obj)
        # Code, initialised data and zeroed data all have distinct places.
        self.assertEqual(len({sections[s] for s in (".text", ".data", ".bss")}), 3)
        src = source_lines()
        # The function's code starts at the line after its declarator.
        bump_line = next(i for i, l in enumerate(src, 1) if l.startswith("static int bump")) + 1
        commands = (
            "info address visible_total\ninfo address hidden_counter\n"
            "info address origin\nprint hidden_counter\nprint visible_total\n"
            "print origin\nptype struct point\ninfo symbol %d\nlist bump,+1\n"
            "info scope move_point\nx/i move_point\n" % addr["move_point"])
        rc, out, err = self.batch(commands, [obj])
        self.assertEqual((rc, err), (0, ""), out)
        expected = (
            'Symbol "visible_total" is static storage at address 0x%x.\n'
            'Symbol "hidden_counter" is static storage at address 0x%x.\n'
            'Symbol "origin" is static storage at address 0x%x.\n'
            "$1 = 3\n"
            "$2 = 7\n"
            "$3 = {x = 0, y = 0, name = \"\\000\\000\\000\\000\\000\\000\\000\"}\n"
            "type = struct point {\n    int x;\n    short int y;\n    char name[8];\n}\n"
            "move_point in section .text\n"
            "%d\t%s\n%d\t%s\n"
            "Scope for move_point:\n"
            "Symbol p is a variable with complex or multiple locations (DWARF2), length 4.\n"
            "Symbol dx is a variable with complex or multiple locations (DWARF2), length 4.\n"
            "0x%x <move_point>:\tpush   %%ebp\n") % (
                addr["visible_total"], addr["hidden_counter"], addr["origin"],
                bump_line, src[bump_line - 1], bump_line + 1, src[bump_line],
                addr["move_point"])
        self.assertEqual(out, expected)

    def test_info_line_at_each_function(self):
        obj = fixture("reloc_unit.o")
        addr = symbol_addresses(obj)
        src = source_lines()
        for func in ("bump", "move_point"):
            with self.subTest(func):
                line = next(i for i, l in enumerate(src, 1)
                            if re.match(r"(static )?int %s " % func, l)) + 1
                rc, out, err = self.batch("info line %s\n" % func, [obj])
                self.assertEqual((rc, err), (0, ""), out)
                # Where the line wraps depends on the length of the source
                # path, so blanks and line breaks count alike.
                flat = re.sub(r"\s+", " ", out).strip()
                self.assertRegex(flat, r'^Line %d of "[^"]*reloc_unit\.c" starts at address '
                                 r'0x%x <%s> and ends at 0x[0-9a-f]+ <[^>]*>\.$'
                                 % (line, addr[func], func))

    def damaged(self, patch):
        """A copy of the object whose first .debug_info relocation PATCH
        (data, entry offset) rewrites."""
        with open(fixture("reloc_unit.o"), "rb") as f:
            data = bytearray(f.read())
        shoff, = struct.unpack_from("<I", data, 0x20)
        entsize, count, strndx = struct.unpack_from("<HHH", data, 0x2e)
        headers = [struct.unpack_from("<10I", data, shoff + i * entsize)
                   for i in range(count)]
        names = headers[strndx][4]
        for h in headers:
            end = data.index(0, names + h[0])
            if data[names + h[0]:end] == b".rel.debug_info":
                patch(data, h[4])
        path = os.path.join(self.work, "damaged.o")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_damaged_relocations(self):
        def bad_symbol(data, entry):
            info, = struct.unpack_from("<I", data, entry + 4)
            struct.pack_into("<I", data, entry + 4, (0xfffff << 8) | (info & 0xff))

        def bad_offset(data, entry):
            struct.pack_into("<I", data, entry, 0xfffffff0)

        cases = [
            (bad_symbol, "relocation 0 has invalid symbol index 1048575"),
            (bad_offset, "Can't relocate debugging section .debug_info of "),
        ]
        for patch, message in cases:
            with self.subTest(message):
                obj = self.damaged(patch)
                rc, out, err = self.batch("info line move_point\necho alive\\n\n", [obj])
                self.assertEqual(rc, 0, err)
                self.assertIn(message, err)
                self.assertTrue(out.endswith("alive\n"), out)


if __name__ == "__main__":
    kivtest.main()
