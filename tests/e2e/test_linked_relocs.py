"""Programs linked with their relocations kept (ld --emit-relocs, as kernels
and post-link optimisers are linked): the link has applied the relocations
of the debugging sections already, so those sections are read as stored.
Applying them once more would add every symbol's address a second time and
move each line, function and variable of the program away from its code.

The oracles are llvm-nm (addresses of the program's symbols) and
llvm-symbolizer (the line of every instruction of the DWARF programs)."""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase

NM = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
SYMBOLIZER = shutil.which("llvm-symbolizer") or shutil.which("llvm-symbolizer-14")
OBJDUMP = shutil.which("llvm-objdump") or shutil.which("llvm-objdump-14")

# (fixture, whether llvm-symbolizer can read its line table)
PROGRAMS = [("kox2_emitrel", True), ("kox2_emitrel_pie", True), ("kox2_emitrel_stabs", False)]


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def symbols(path):
    """name -> (address, size) of the program's defined symbols."""
    out = run([NM, "-S", "--defined-only", path])
    result = {}
    for line in out.splitlines():
        cols = line.split()
        if len(cols) == 4:
            result[cols[3]] = (int(cols[0], 16), int(cols[1], 16))
    return result


def instructions(path, start, size):
    out = run([OBJDUMP, "-d", "--no-show-raw-insn", "--start-address=%#x" % start,
               "--stop-address=%#x" % (start + size), path])
    return [int(m.group(1), 16) for m in re.finditer(r"^\s*([0-9a-f]+):\s", out, re.M)]


def symbolizer_lines(path, addresses):
    """The source line llvm-symbolizer gives each address (0 for none)."""
    out = run([SYMBOLIZER, "--no-inlines", "--obj=" + path] + ["%#x" % a for a in addresses])
    lines = []
    for block in out.strip().split("\n\n"):
        m = re.search(r":(\d+):\d+$", block.splitlines()[1])
        lines.append(int(m.group(1)) if m else 0)
    return lines


class LinkedRelocations(KivTestCase):
    def kiv_outputs(self, path, commands):
        """Each command's output, in order (separated by echoed marks)."""
        script = "".join("echo @@%d\\n\n%s\n" % (i, c) for i, c in enumerate(commands))
        rc, out, err = self.batch(script + "echo @@end\\n\n", [path])
        self.assertEqual((rc, err), (0, ""), out)
        parts = re.split(r"@@(?:\d+|end)\n", out)
        self.assertEqual(len(parts), len(commands) + 2, out)
        return [" ".join(p.split()) for p in parts[1:-1]]

    def test_functions_variables_and_breakpoints(self):
        for name, _ in PROGRAMS:
            with self.subTest(name):
                path = fixture(name)
                syms = symbols(path)
                compute, size = syms["kox2_er_compute"]
                outs = self.kiv_outputs(path, [
                    "info address kox2_er_counter", "info address kox2_er_table",
                    "print &kox2_er_table[2]", "info line kox2_er_compute",
                    "break kox2_er_compute", "info scope kox2_er_compute"])
                self.assertEqual(outs[0], 'Symbol "kox2_er_counter" is static storage at '
                                 'address 0x%x.' % syms["kox2_er_counter"][0])
                self.assertEqual(outs[1], 'Symbol "kox2_er_table" is static storage at '
                                 'address 0x%x.' % syms["kox2_er_table"][0])
                self.assertEqual(outs[2], "$1 = (int *) 0x%x" % (syms["kox2_er_table"][0] + 8))
                self.assertRegex(outs[3], r'^Line \d+ of "[^"]*kox2_emitrel\.c" starts at '
                                 r'address 0x%x <kox2_er_compute> and ends at ' % compute)
                m = re.match(r"^Breakpoint 1 at 0x([0-9a-f]+): file [^,]*kox2_emitrel\.c, "
                             r"line \d+\.$", outs[4])
                self.assertIsNotNone(m, outs[4])
                self.assertTrue(compute < int(m.group(1), 16) < compute + size, outs[4])
                self.assertRegex(outs[5], r"^Scope for kox2_er_compute: Symbol n is ")

    def test_line_of_every_instruction(self):
        for name, dwarf in PROGRAMS:
            if not dwarf:
                continue
            with self.subTest(name):
                path = fixture(name)
                syms = symbols(path)
                addresses = []
                for func in ("kox2_er_compute", "main"):
                    addresses += instructions(path, *syms[func])
                self.assertGreater(len(addresses), 10)
                want = symbolizer_lines(path, addresses)
                outs = self.kiv_outputs(path, ["info line *%#x" % a for a in addresses])
                for addr, line, out in zip(addresses, want, outs):
                    m = re.match(r'^Line (\d+) of "[^"]*kox2_emitrel\.c"', out)
                    self.assertEqual(int(m.group(1)) if m else 0, line,
                                     "%#x: %s" % (addr, out))


if __name__ == "__main__":
    kivtest.main()
