#!/usr/bin/env python3
"""Writes dwarf1_prog.s: the code of fixtures/dwarf1_prog.c with its DWARF
version 1 description, for the assembler.

No installed compiler writes DWARF 1 any more, so the entries of ".debug"
and the line fragment of ".line" are written here as assembler text: every
entry with its length, tag and attributes (the form of each attribute is
the low 4 bits of its code), siblings as offsets in ".debug", addresses as
relocated symbols.  The code is hand-written i386 assembly of the C source,
with a label where each source line's code starts.

  make_dwarf1_prog.py OUT.s [--variant NAME]

A variant writes the same program with one deliberate fault (the
damaged-input table of the tests); "good" writes it whole.
"""
import argparse
import sys

# Tags.
T_ARRAY, T_ENUM, T_FORMAL, T_GSUB, T_GVAR = 1, 4, 5, 6, 7
T_BLOCK, T_LVAR, T_MEMBER, T_CU, T_STRUCT = 11, 12, 13, 17, 19
T_SUB, T_TYPEDEF, T_UNION = 20, 22, 23
# Attributes (code, the form is its low 4 bits).
AT_sibling, AT_location, AT_name, AT_fund_type = 0x0012, 0x0023, 0x0038, 0x0055
AT_mod_fund_type, AT_user_def_type, AT_subscr_data = 0x0063, 0x0072, 0x00a3
AT_byte_size, AT_bit_offset, AT_bit_size, AT_element_list = 0x00b6, 0x00c5, 0x00d6, 0x00f4
AT_stmt_list, AT_low_pc, AT_high_pc, AT_language = 0x0106, 0x0111, 0x0121, 0x0136
AT_comp_dir, AT_producer, AT_prototyped = 0x01b8, 0x0258, 0x0278
# Fundamental types.
FT_char, FT_short, FT_int, FT_unsigned = 0x0001, 0x0004, 0x0007, 0x0009
# Location atoms.
OP_REG, OP_BASEREG, OP_ADDR, OP_CONST, OP_ADD = 1, 2, 3, 4, 7
EBP = 5

VARIANTS = [
    "good",
    "bad-length",       # an entry whose length is below 4
    "length-past-end",  # an entry whose length runs past the section
    "deep-location",    # a location that pushes more than 64 values
    "short-add",        # OP_ADD with one value on the stack
    "outside-ref",      # a type reference outside the unit
    "unknown-form",     # an attribute of form 0
    "bad-fund-type",    # an unknown fundamental type
    "deep-nesting",     # lexical blocks nested 300 deep
    "line-past-end",    # the line fragment's length runs past ".line"
    "bad-subscript",    # an array subscript of an unknown format
]

CODE = """
        .text
.Ltext0:
twice:
.Ll18:  pushl %ebp
        movl %esp, %ebp
.Ll19:  movl 8(%ebp), %eax
        addl %eax, %eax
.Ll20:  popl %ebp
        ret
.Ltwice_end:
        .globl sum
sum:
.Ll23:  pushl %ebp
        movl %esp, %ebp
        subl $8, %esp
.Ll24:  movl 8(%ebp), %eax
        addl 12(%ebp), %eax
        movl %eax, -4(%ebp)
.Ll26:  pushl -4(%ebp)
        call twice
        addl $4, %esp
        movl %eax, -8(%ebp)
.Ll27:  movl -8(%ebp), %eax
        movl %eax, -4(%ebp)
.Ll29:  movl -4(%ebp), %eax
.Ll30:  leave
        ret
.Lsum_end:
        .globl main
main:
.Ll33:  pushl %ebp
        movl %esp, %ebp
.Ll34:  pushl counts+4
        pushl global_pair
        call sum
        addl $8, %esp
        subl $12, %eax
.Ll35:  popl %ebp
        ret
.Lmain_end:
        .globl _start
_start: call main
        movl %eax, %ebx
        movl $1, %eax
        int $0x80
.Ltext_end:

        .data
        .globl global_pair
global_pair:
        .long 1
        .short 2
        .byte 5, 0
        .globl counts
counts: .long 10, 20, 30
        .globl greeting
greeting:
        .long greeting+8
        .globl current
current:
        .long 5
        .string "hi"
"""

LINES = [18, 19, 20, 23, 24, 26, 27, 29, 30, 33, 34, 35]


class Die:
    def __init__(self, name, tag, attrs, children=None):
        self.name, self.tag, self.attrs = name, tag, attrs
        self.children = children


def loc(*atoms):
    """A location block: (op, operand) pairs; operands are 4 bytes."""
    out = []
    for op, *operand in atoms:
        out.append(("byte", op))
        if operand:
            out.append(("4byte", operand[0]))
    return ("block2", out)


def base(offset):
    return loc((OP_BASEREG, EBP), (OP_CONST, offset), (OP_ADD,))


class Writer:
    def __init__(self):
        self.out = []
        self.blocks = 0

    def emit(self, s):
        self.out.append(s)

    def value(self, code, v):
        form = code & 0xF
        if form == 1:
            self.emit("        .4byte %s" % v)
        elif form == 2 and isinstance(v, int):
            self.emit("        .4byte %d" % v)
        elif form == 2:
            self.emit("        .4byte .Ld_%s - .Ldebug0" % v)
        elif form in (3, 4):
            kind, items = v
            self.blocks += 1
            b = ".Lb%d" % self.blocks
            self.emit("        .%s %s_e - %s_s" % ("2byte" if form == 3 else "4byte", b, b))
            self.emit("%s_s:" % b)
            for d, x in items:
                self.emit("        .%s %s" % (d, x))
            self.emit("%s_e:" % b)
        elif form == 5:
            self.emit("        .2byte %s" % v)
        elif form == 6:
            self.emit("        .4byte %s" % v)
        elif form == 7:
            self.emit("        .quad %s" % v)
        elif form == 8:
            self.emit('        .string "%s"' % v)
        else:
            self.emit("        .4byte %s" % v)

    def die(self, d):
        self.emit(".Ld_%s:" % d.name)
        self.emit("        .4byte .Ld_%s_end - .Ld_%s" % (d.name, d.name))
        self.emit("        .2byte %d" % d.tag)
        if d.children is not None:
            self.emit("        .2byte 0x%04x" % AT_sibling)
            self.emit("        .4byte .Ld_%s_sib - .Ldebug0" % d.name)
        for code, v in d.attrs:
            self.emit("        .2byte 0x%04x" % code)
            self.value(code, v)
        self.emit(".Ld_%s_end:" % d.name)
        if d.children is not None:
            for c in d.children:
                self.die(c)
            self.emit("        .4byte 4")
            self.emit(".Ld_%s_sib:" % d.name)


def program(variant):
    ft_int = [(AT_fund_type, FT_int)]
    pair_members = [
        Die("first", T_MEMBER, [(AT_name, "first")] + ft_int + [(AT_location, loc((OP_CONST, 0)))]),
        Die("second", T_MEMBER, [(AT_name, "second"), (AT_fund_type, FT_short),
                                 (AT_location, loc((OP_CONST, 4)))]),
        Die("flags", T_MEMBER, [(AT_name, "flags"), (AT_fund_type, FT_unsigned),
                                (AT_byte_size, 4), (AT_bit_offset, 13), (AT_bit_size, 3),
                                (AT_location, loc((OP_CONST, 4)))]),
    ]
    # The element list holds the last enumerator first.
    elements = []
    for value, name in [(6, "high"), (5, "mid"), (0, "low")]:
        elements += [("4byte", value), ("string", '"%s"' % name)]
    x_location = base(8)
    if variant == "deep-location":
        x_location = loc(*([(OP_CONST, 1)] * 70))
    if variant == "short-add":
        x_location = loc((OP_CONST, 8), (OP_ADD,))
    twice_type = [(AT_fund_type, FT_int)]
    if variant == "bad-fund-type":
        twice_type = [(AT_fund_type, 0x0042)]
    inner = [Die("inner", T_LVAR, [(AT_name, "inner")] + ft_int + [(AT_location, base(-8))])]
    if variant == "deep-nesting":
        for i in range(300):
            inner = [Die("nest%d" % i, T_BLOCK, [(AT_low_pc, ".Ll26"), (AT_high_pc, ".Ll29")],
                         inner)]
    subscripts = [("byte", 0), ("2byte", FT_int), ("4byte", 0), ("4byte", 2),
                  ("byte", 8), ("2byte", AT_fund_type), ("2byte", FT_int)]
    if variant == "bad-subscript":
        subscripts = [("byte", 0x42)]
    counts_type = [(AT_user_def_type, "counts_type")]
    if variant == "outside-ref":
        counts_type = [(AT_user_def_type, 0x7FFFF0)]

    unit = [
        Die("pair", T_STRUCT, [(AT_name, "pair"), (AT_byte_size, 8)], pair_members),
        Die("level", T_ENUM, [(AT_name, "level"), (AT_byte_size, 4),
                              (AT_element_list, ("block4", elements))]),
        Die("pair_t", T_TYPEDEF, [(AT_name, "pair_t"), (AT_user_def_type, "pair")]),
        Die("global_pair", T_GVAR, [(AT_name, "global_pair"), (AT_user_def_type, "pair"),
                                    (AT_location, loc((OP_ADDR, "global_pair")))]),
        Die("counts_type", T_ARRAY, [(AT_subscr_data, ("block2", subscripts))]),
        Die("counts", T_GVAR, [(AT_name, "counts")] + counts_type +
            [(AT_location, loc((OP_ADDR, "counts")))]),
        Die("greeting", T_GVAR, [(AT_name, "greeting"),
                                 (AT_mod_fund_type, ("block2", [("byte", 1), ("2byte", FT_char)])),
                                 (AT_location, loc((OP_ADDR, "greeting")))]),
        Die("current", T_GVAR, [(AT_name, "current"), (AT_user_def_type, "level"),
                                (AT_location, loc((OP_ADDR, "current")))]),
        Die("twice", T_SUB, [(AT_name, "twice")] + twice_type +
            [(AT_low_pc, "twice"), (AT_high_pc, ".Ltwice_end"), (AT_prototyped, "")],
            [Die("x", T_FORMAL, [(AT_name, "x")] + ft_int + [(AT_location, x_location)])]),
        Die("sum", T_GSUB, [(AT_name, "sum")] + ft_int +
            [(AT_low_pc, "sum"), (AT_high_pc, ".Lsum_end"), (AT_prototyped, "")],
            [Die("a", T_FORMAL, [(AT_name, "a")] + ft_int + [(AT_location, base(8))]),
             Die("b", T_FORMAL, [(AT_name, "b")] + ft_int + [(AT_location, base(12))]),
             Die("total", T_LVAR, [(AT_name, "total")] + ft_int + [(AT_location, base(-4))]),
             Die("block", T_BLOCK, [(AT_low_pc, ".Ll26"), (AT_high_pc, ".Ll29")], inner)]),
        # Attributes the reader does not keep, one of every form, come before
        # main's name: each must be skipped by its form.
        Die("main", T_GSUB, [(0x8011, ".Ltext0"), (0x8022, "pair"),
                             (0x8033, ("block2", [("byte", 1), ("byte", 2)])),
                             (0x8044, ("block4", [("byte", 3)])), (0x8055, 7),
                             (0x8066, 0x12345678), (0x8077, 0x123456789),
                             (0x8088, "vendor")] +
            [(AT_name, "main")] + ft_int +
            [(AT_low_pc, "main"), (AT_high_pc, ".Lmain_end"), (AT_prototyped, "")], []),
    ]
    if variant == "unknown-form":
        unit[2].attrs.insert(0, (0x0230, 0))
    cu = Die("cu", T_CU, [(AT_name, "dwarf1_prog.c"), (AT_language, 1),
                          (AT_low_pc, ".Ltext0"), (AT_high_pc, ".Ltext_end"),
                          (AT_stmt_list, ".Lline0 - .Lline_start"),
                          (AT_producer, "GNU C 2.7.2"), (AT_comp_dir, "host:/src")], unit)
    return cu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--variant", default="good", choices=VARIANTS)
    args = ap.parse_args()
    w = Writer()
    w.emit(CODE)
    w.emit('        .section .debug,""')
    w.emit(".Ldebug0:")
    w.die(program(args.variant))
    if args.variant == "bad-length":
        # A stray entry after the unit whose length is below 4.
        w.emit("        .4byte 2")
    if args.variant == "length-past-end":
        w.emit("        .4byte 0x1000")
        w.emit("        .2byte %d" % T_GVAR)
    w.emit('        .section .line,""')
    w.emit(".Lline_start:")
    w.emit(".Lline0:")
    extra = 0x4000 if args.variant == "line-past-end" else 0
    w.emit("        .4byte .Lline0_end - .Lline0 + %d" % extra)
    w.emit("        .4byte .Ltext0")
    for line in LINES:
        w.emit("        .4byte %d" % line)
        w.emit("        .2byte 0xffff")
        w.emit("        .4byte .Ll%d - .Ltext0" % line)
    w.emit(".Lline0_end:")
    with open(args.output, "w") as f:
        f.write("\n".join(w.out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
