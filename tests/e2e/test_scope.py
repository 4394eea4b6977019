"""info scope on a program built unoptimised and optimised: every symbol of
the scope's blocks is described from its location, and each description and
length is checked against llvm-dwarfdump's reading of the same variables
(frame-base offsets, registers, location lists, static addresses,
typedefs); then the errors and the scope that holds nothing."""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DWARFDUMP = shutil.which("llvm-dwarfdump") or shutil.which("llvm-dwarfdump-14")
NM = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


class Die:
    def __init__(self, offset, tag, depth):
        self.offset, self.tag, self.depth = offset, tag, depth
        self.attrs = {}
        self.children = []


def read_dies(prog):
    """The DIE tree of PROG as llvm-dwarfdump prints it, and a map from
    offset to DIE."""
    out = subprocess.run([DWARFDUMP, "--debug-info", prog], check=True,
                         capture_output=True, text=True).stdout
    by_offset, stack, roots = {}, [], []
    current = None
    for line in out.splitlines():
        m = re.match(r"0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL)", line)
        if m:
            depth = len(m.group(2))
            if m.group(3) == "NULL":
                current = None
                continue
            current = Die(int(m.group(1), 16), m.group(3), depth)
            by_offset[current.offset] = current
            while stack and stack[-1].depth >= depth:
                stack.pop()
            (stack[-1].children if stack else roots).append(current)
            stack.append(current)
            continue
        m = re.match(r"\s+(DW_AT_\w+)\s+\((.*)$", line)
        if m and current is not None:
            current.attrs[m.group(1)] = m.group(2)
    return roots, by_offset


def name_of(die):
    m = re.match(r'"(.*)"\)', die.attrs.get("DW_AT_name", ""))
    return m.group(1) if m else None


def type_length(die, dies):
    """The byte length of DIE's type, through typedefs and arrays."""
    ref = re.match(r"0x([0-9a-f]+)", die.attrs["DW_AT_type"])
    t = dies[int(ref.group(1), 16)]
    while t.tag in ("DW_TAG_typedef", "DW_TAG_const_type", "DW_TAG_volatile_type"):
        t = dies[int(re.match(r"0x([0-9a-f]+)", t.attrs["DW_AT_type"]).group(1), 16)]
    if t.tag == "DW_TAG_array_type":
        count = 1
        for sub in t.children:
            count *= int(re.match(r"0x([0-9a-f]+)", sub.attrs["DW_AT_upper_bound"])
                         .group(1), 16) + 1
        return count * type_length(t, dies)
    return int(re.match(r"0x([0-9a-f]+)", t.attrs["DW_AT_byte_size"]).group(1), 16)


def describe(die, dies):
    """What info scope says of DIE, from the oracle's view of it."""
    if die.tag == "DW_TAG_typedef":
        return "Symbol %s is a typedef." % name_of(die)
    loc = die.attrs["DW_AT_location"]
    if loc.startswith("0x"):
        where = "a variable with multiple locations"
    elif re.fullmatch(r"DW_OP_reg\d+ (\w+)\)", loc):
        reg = re.fullmatch(r"DW_OP_reg\d+ (\w+)\)", loc).group(1).lower()
        where = "a variable in register " + reg
    elif re.fullmatch(r"DW_OP_addr 0x[0-9a-f]+\)", loc):
        addr = int(loc.split()[1].rstrip(")"), 16)
        where = "in static storage at address 0x%x" % addr
    else:
        where = "a variable with complex or multiple locations (DWARF2)"
    return "Symbol %s is %s, length %d." % (name_of(die), where, type_length(die, dies))


# The reader records no label symbols, so a scope lists the variables,
# parameters and typedefs of its blocks.
LISTED = ("DW_TAG_formal_parameter", "DW_TAG_variable", "DW_TAG_typedef")


def block_lines(die, dies):
    return [describe(c, dies) for c in die.children if c.tag in LISTED]


def source_line(pattern):
    with open(os.path.join(ROOT, "tests", "fixtures", "scope_prog.c")) as f:
        for n, text in enumerate(f, 1):
            if pattern in text:
                return n
    raise AssertionError(pattern)


class InfoScope(KivTestCase):
    def scope(self, prog, where):
        rc, out, err = self.batch("info scope %s\n" % where, [prog])
        self.assertEqual((rc, err), (0, ""), out)
        return out.splitlines()

    def test_scopes_match_the_debug_information(self):
        inner = source_line("scaled += diff")
        for build in ("scope_O0", "scope_O2"):
            prog = fixture(build)
            roots, dies = read_dies(prog)
            funcs = {name_of(d): d for d in roots[0].children
                     if d.tag == "DW_TAG_subprogram"}
            combine = funcs["combine"]
            block = next(c for c in combine.children
                         if c.tag == "DW_TAG_lexical_block")
            addr = next(l.split()[0] for l in subprocess.run(
                [NM, prog], check=True, capture_output=True,
                text=True).stdout.splitlines() if l.endswith(" combine"))
            # The function's own block at its start, after its prologue,
            # and a line of the nested block (its symbols come first).
            cases = [
                ("combine", block_lines(combine, dies), None),
                ("*0x%s" % addr, block_lines(combine, dies), None),
                ("main", block_lines(funcs["main"], dies), None),
                ("scope_prog.c:%d" % inner, block_lines(combine, dies),
                 block_lines(block, dies)),
            ]
            for where, outer, nested in cases:
                with self.subTest(build=build, where=where):
                    out = self.scope(prog, where)
                    self.assertEqual(out[0], "Scope for %s:" % where)
                    body = out[1:]
                    if nested is not None:
                        self.assertEqual(sorted(body[:len(nested)]), sorted(nested))
                        body = body[len(nested):]
                    self.assertEqual(body, outer)
            # Optimised code puts some variables in registers and location
            # lists: the comparison above covers those descriptions.
            if build == "scope_O2":
                text = "\n".join(block_lines(combine, dies) + block_lines(block, dies))
                self.assertIn("in register", text)
                self.assertIn("multiple locations,", text)

    def test_scopes_without_variables(self):
        prog = fixture("scope_O0")
        cases = [
            # A typedef counts: no "contains no locals" line after it.
            ("only_types", ["Scope for only_types:",
                            "Symbol byte_t is a typedef."]),
            ("tick", ["Scope for tick contains no locals or arguments."]),
        ]
        for where, expected in cases:
            with self.subTest(where):
                self.assertEqual(self.scope(prog, where), expected)

    def test_errors(self):
        prog = fixture("scope_O0")
        cases = [
            ("", "requires an argument (function, line or *addr) to define a scope"),
            (" nosuch", 'Function "nosuch" not defined.'),
            (" scope_prog.c:100000", 'No line 100000 in file "<<.*>>scope_prog.c".'),
        ]
        for arg, message in cases:
            with self.subTest(arg):
                rc, out, err = self.batch("info scope%s\necho after\\n\n" % arg, [prog])
                self.assertEqual(out, "")
                self.assertTranscript(err, "<<.*>>: Error in sourced command file:\n%s\n"
                                      % message)


if __name__ == "__main__":
    kivtest.main()
