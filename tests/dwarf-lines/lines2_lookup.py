#!/usr/bin/env python3
"""Line lookups of unusual code, at every optimisation level and in both
debugging formats: the lines2 program (static functions of the same name
in two units, a shared header's inline function, a #line directive naming
another file, statements included from a header, a macro expanding to
several statements, a switch table, computed gotos, a nested function)
compiled with -gdwarf-2 at -O0, -O1, -O2 and -Os and with -gstabs+ at -O0
and -O2.

"info line *ADDR" at every address where a line-table row starts, and one
byte further, is compared with a model of the line lookup over the rows:
each unit's rows split by source file into tables sorted by address, an
end of sequence (stabs: the end of a function) closing with line 0; the
unit's main file first, then the files in the order their rows come; the
best row is the last one at or below the address whose line is not 0, a
later table winning only with a higher address; the range ends at the
next higher address of any table, but no further than the first address
of a table that starts above the address.  The rows come from
llvm-dwarfdump's listing, and for stabs from the program's own .stab
section.

"break FILE:LINE" on every line of the sources that only one unit holds is
compared with the first row of that line in the file's table, or, for a
line without code, of the nearest later line that has some; the
breakpoint names the line of the row it got."""

import os
import re
import shutil
import struct
import subprocess
import sys

import kivtest

FIXTURES = None
SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
MAIN_FILES = ("lines2_main.c", "lines2_other.c")
# (file, first line, last line) of the files one unit holds.
BREAK_FILES = (("lines2_main.c", 1, None), ("lines2_other.c", 1, None),
               ("lines2_body.h", 1, None), ("lines2_renamed.c", 100, 104))


def dwarf_units(prog):
    """[{"main": name, "rows": [(addr, line, file, end)]}] from the line
    table listing."""
    tool = shutil.which("llvm-dwarfdump") or shutil.which("llvm-dwarfdump-14")
    text = subprocess.run([tool, "--debug-line", prog], capture_output=True, text=True,
                          check=True).stdout
    units, files, entry = [], {}, None
    for line in text.splitlines():
        if line.startswith("debug_line["):
            files = {}
            units.append({"files": files, "rows": []})
            continue
        m = re.match(r"file_names\[\s*(\d+)\]:", line)
        if m:
            entry = int(m.group(1))
            continue
        m = re.match(r'\s+name: "(.*)"', line)
        if m:
            files[entry] = os.path.basename(m.group(1))
            continue
        m = re.match(r"0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s(.*)$", line)
        if m:
            end = "end_sequence" in m.group(4)
            units[-1]["rows"].append((int(m.group(1), 16), 0 if end else int(m.group(2)),
                                      files[int(m.group(3))]))
    for u in units:
        u["main"] = u["files"][1]
    return [u for u in units if u["main"] in MAIN_FILES]


def elf_section(prog, name):
    with open(prog, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<I", data, 0x20)
    entsize, count, names = struct.unpack_from("<HHH", data, 0x2e)
    headers = [struct.unpack_from("<10I", data, shoff + i * entsize) for i in range(count)]
    base = headers[names][4]
    for h in headers:
        if data[base + h[0]:data.index(b"\0", base + h[0])].decode() == name:
            return data[h[4]:h[4] + h[5]]
    raise KeyError(name)


def stabs_units(prog):
    """The same shape from the .stab section: a unit per source file
    (N_SO), N_SOL switching files, each function's first N_SLINE at its
    entry, the other lines at the function's address plus their value,
    and a line 0 at the function's end."""
    stab, strings = elf_section(prog, ".stab"), elf_section(prog, ".stabstr")
    units, unit, current = [], None, None
    base = next_base = 0
    start, lines_seen, in_function = 0, False, False
    for i in range(0, len(stab), 12):
        strx, kind, _, desc, value = struct.unpack_from("<IBBHI", stab, i)
        if kind == 0:
            base, next_base = next_base, next_base + value
            continue
        name = strings[base + strx:strings.index(b"\0", base + strx)].decode() if strx else ""
        if kind == 0x64:  # N_SO
            if not name or name.endswith("/"):
                unit = None if not name else unit
                continue
            unit = {"main": os.path.basename(name), "rows": []}
            units.append(unit)
            current, in_function = unit["main"], False
        elif unit is None:
            continue
        elif kind == 0x84:  # N_SOL
            current = os.path.basename(name)
        elif kind == 0x24:  # N_FUN
            if name:
                start, lines_seen, in_function = value, False, True
            else:
                if in_function and lines_seen:
                    unit["rows"].append((start + value, 0, current))
                in_function = False
        elif kind == 0x44:  # N_SLINE
            addr = start + value
            if in_function and not lines_seen:
                addr, lines_seen = start, True
            unit["rows"].append((addr, desc, current))
    return [u for u in units if u["main"] in MAIN_FILES]


def tables(unit):
    """[(file, [(addr, line)] sorted)] with the unit's main file first."""
    order = [unit["main"]]
    for _, _, name in unit["rows"]:
        if name not in order:
            order.append(name)
    split = {name: sorted((a, l) for a, l, n in unit["rows"] if n == name) for name in order}
    return [(name, split[name]) for name in order if split[name]]


def line_of_address(units, pc):
    """(file, line, start, end) of PC, or None without line information."""
    holding = [u for u in units
               if min(r[0] for r in u["rows"]) <= pc < max(r[0] for r in u["rows"])]
    if not holding:
        return None
    unit = min(holding, key=lambda u: max(r[0] for r in u["rows"]) - min(r[0] for r in u["rows"]))
    best, best_end, alt = None, 0, None
    for name, items in tables(unit):
        if items[0][0] > pc and (alt is None or items[0][0] < alt):
            alt = items[0][0]
        prev = [it for it in items if it[0] <= pc]
        later = [it for it in items if it[0] > pc]
        if prev and prev[-1][1] != 0 and (best is None or prev[-1][0] > best[2]):
            best = (name, prev[-1][1], prev[-1][0])
            if best_end <= best[2]:
                best_end = 0
        if best and later and later[0][0] > best[2] and (best_end == 0 or later[0][0] < best_end):
            best_end = later[0][0]
    if best is None:
        return None
    if best_end and (alt is None or best_end < alt):
        end = best_end
    else:
        end = alt
    return best + (end,)


def breakpoint_of_line(units, name, line):
    """(address, line named) of "break NAME:LINE", or None."""
    items = [it for u in units for n, t in tables(u) if n == name for it in t if it[1] != 0]
    exact = [it for it in items if it[1] == line]
    if exact:
        return exact[0]
    later = [it for it in items if it[1] > line]
    if not later:
        return None
    nearest = min(it[1] for it in later)
    return [it for it in items if it[1] == nearest][0]


class LineLookups(kivtest.KivTestCase):
    def programs(self):
        found = []
        for name in ("lines2_O0", "lines2_O1", "lines2_O2", "lines2_Os", "lines2_stabs_O0",
                     "lines2_stabs_O2"):
            path = os.path.join(FIXTURES, name)
            self.assertTrue(os.path.exists(path), path)
            found.append((name, path, stabs_units if "stabs" in name else dwarf_units))
        return found

    def outputs(self, prog, commands):
        """The output of each command, run in one batch session."""
        script = "".join("echo @@\\n\n%s\n" % c for c in commands)
        rc, out, err = self.batch(script, args=[prog])
        self.assertEqual((rc, err), (0, ""))
        chunks = out.split("@@\n")[1:]
        self.assertEqual(len(chunks), len(commands), out)
        return [" ".join(c.split()) for c in chunks]

    def test_the_line_of_every_row_address(self):
        for name, prog, reader in self.programs():
            units = reader(prog)
            self.assertTrue(units, name)
            addrs = sorted({r[0] + d for u in units for r in u["rows"] for d in (0, 1)})
            got = self.outputs(prog, ["info line *0x%x" % a for a in addrs])
            checked_ranges = 0
            for addr, text in zip(addrs, got):
                want = line_of_address(units, addr)
                with self.subTest(program=name, address=hex(addr)):
                    if want is None:
                        self.assertRegex(text, r"^No line number information available "
                                               r"for address 0x%x\b" % addr)
                        continue
                    m = re.match(r'^Line (\d+) of "([^"]+)" starts at address (0x[0-9a-f]+)'
                                 r'(?: <[^>]*>)? and ends at (0x[0-9a-f]+)', text)
                    self.assertIsNotNone(m, text)
                    self.assertEqual((os.path.basename(m.group(2)), int(m.group(1)),
                                      int(m.group(3), 16), int(m.group(4), 16)), want)
                    checked_ranges += 1
            self.assertGreater(checked_ranges, len(addrs) // 2, name)

    def test_a_breakpoint_on_every_line(self):
        for name, prog, reader in self.programs():
            units = reader(prog)
            cases = []
            for source, first, last in BREAK_FILES:
                if last is None:
                    with open(os.path.join(SOURCES, source)) as f:
                        last = len(f.read().splitlines())
                for line in range(first, last + 1):
                    want = breakpoint_of_line(units, source, line)
                    if want is not None:
                        cases.append(("%s:%d" % (source, line), source, want))
            got = self.outputs(prog, ["break " + c[0] for c in cases])
            moved = 0
            for number, ((where, source, (addr, line)), text) in enumerate(zip(cases, got), 1):
                with self.subTest(program=name, location=where):
                    self.assertRegex(text, r"^(Note: .* also set at pc 0x[0-9a-f]+\. )?"
                                           r"Breakpoint %d at 0x%x: file \S*%s, line %d\.$"
                                     % (number, addr, re.escape(source), line))
                moved += not where.endswith(":%d" % line)
            # Lines without code of their own were among them.
            self.assertGreater(moved, 0, name)


if __name__ == "__main__":
    i = sys.argv.index("--fixtures")
    FIXTURES = os.path.abspath(sys.argv[i + 1])
    del sys.argv[i:i + 2]
    kivtest.main()
