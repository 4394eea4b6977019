#!/usr/bin/env python3
"""Writes the COFF debugging symbols of efi_app.c into a linked EFI image.

lld-link writes a COFF symbol table with the functions' and variables'
addresses but none of the debugging entries of the COFF format: the ".file"
entry with its file name, the ".bf"/".ef" pair around each function with
its first and last line, arguments and locals, structure, union and
enumeration tags with their members and ".eos" entries, typed variables,
typedefs, and the line-number entries of the ".text" section.  This
generator reads the addresses from lld-link's table (the global labels
__ln_FUNC_LINE and __end_FUNC of efi_app.s mark where each source line's
code starts and where each function ends), writes a new symbol table with
those entries, the line numbers and a string table at the end of the file,
and points the file header and the ".text" section header at them.

  coff_debug_gen.py IN.efi OUT.efi [--variant NAME]

A variant writes the same file with one deliberate fault or edge case (the
damaged-input and ".bf"/".ef" tables of the tests); "good" writes it whole.
"""
import argparse
import struct
import sys

# Storage classes and type words.
C_AUTO, C_EXT, C_STAT, C_MOS, C_ARG, C_STRTAG, C_MOU = 1, 2, 3, 8, 9, 10, 11
C_UNTAG, C_TPDEF, C_ENTAG, C_MOE, C_FIELD = 12, 13, 15, 16, 18
C_BLOCK, C_FCN, C_EOS, C_FILE = 100, 101, 102, 103
T_VOID, T_INT, T_STRUCT, T_UNION, T_ENUM, T_MOE, T_UINT = 1, 4, 8, 9, 10, 11, 14
DT_PTR, DT_FCN, DT_ARY = 0x10, 0x20, 0x30

VARIANTS = [
    "good",
    "ef-no-aux",           # helper's ".ef" has no auxiliary entry
    "one-line",            # add's ".ef" says the function has one line
    "ef-without-bf",       # a stray ".ef" after the last function
    "bf-no-aux",           # efi_main's ".bf" has no auxiliary entry
    "eb-without-bb",       # a stray ".eb" in a function
    "bad-string-offset",   # a long name's string offset lies past the table
    "bad-tagndx",          # origin's tag index is negative
    "truncated-symtab",    # the header counts more entries than the file holds
    "truncated-strings",   # the string table's length runs past the file
    "aux-past-end",        # the last entry claims auxiliary entries past the table
    "bad-line-pointer",    # add's line-number pointer lies past the line entries
    "huge-tagndx",         # table's tag index is far beyond the symbol table
    "ef-inside-block",     # add's ".ef" comes inside a ".bb"/".eb" pair
]


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


class Image:
    def __init__(self, data):
        self.data = bytearray(data)
        pe = u32(data, 0x3C)
        self.fh = pe + 4
        self.nsec = u16(data, self.fh + 2)
        self.symptr = u32(data, self.fh + 8)
        self.nsyms = u32(data, self.fh + 12)
        optsz = u16(data, self.fh + 16)
        opt = self.fh + 20
        self.image_base = u32(data, opt + 28)
        self.sections = []
        for i in range(self.nsec):
            at = opt + optsz + 40 * i
            name = bytes(data[at:at + 8]).rstrip(b"\0").decode()
            self.sections.append(dict(name=name, header=at, vsize=u32(data, at + 8),
                                      vaddr=u32(data, at + 12), number=i + 1))
        strtab = self.symptr + 18 * self.nsyms
        self.symbols = {}
        i = 0
        while i < self.nsyms:
            at = self.symptr + 18 * i
            raw = data[at:at + 8]
            if u32(raw, 0) == 0:
                off = u32(raw, 4)
                end = data.index(b"\0", strtab + off)
                name = data[strtab + off:end].decode()
            else:
                name = bytes(raw).rstrip(b"\0").decode()
            value, secnum = u32(data, at + 8), struct.unpack_from("<h", data, at + 12)[0]
            self.symbols[name] = (value, secnum)
            i += 1 + data[at + 17]

    def section(self, name):
        return next(s for s in self.sections if s["name"] == name)


class Table:
    """The symbol table being written, with its string table."""

    def __init__(self):
        self.entries = []
        self.strings = bytearray()

    def index(self):
        return len(self.entries)

    def name_field(self, name, force_offset=None):
        raw = name.encode()
        if force_offset is None and len(raw) <= 8:
            return raw.ljust(8, b"\0")
        off = force_offset
        if off is None:
            off = 4 + len(self.strings)
            self.strings += raw + b"\0"
        return struct.pack("<II", 0, off)

    def sym(self, name, value, secnum, type_word, sclass, naux, force_offset=None):
        self.entries.append(bytearray(
            self.name_field(name, force_offset) +
            struct.pack("<IhHBB", value & 0xFFFFFFFF, secnum, type_word, sclass, naux)))
        return len(self.entries) - 1

    def aux(self, raw):
        self.entries.append(bytearray(raw.ljust(18, b"\0")))

    def aux_file(self, name):
        self.aux(name.encode())

    def aux_section(self, length, nlines):
        self.aux(struct.pack("<IHH", length, 0, nlines))

    def aux_function(self, tagndx, fsize, lnnoptr, endndx):
        self.aux(struct.pack("<IIII", tagndx, fsize, lnnoptr, endndx))

    def aux_line(self, line, endndx=0):
        self.aux(struct.pack("<IHHII", 0, line, 0, 0, endndx))

    def aux_tag(self, size, endndx):
        self.aux(struct.pack("<IHHII", 0, 0, size, 0, endndx))

    def aux_eos(self, tagndx, size):
        self.aux(struct.pack("<IHH", tagndx, 0, size))

    def aux_var(self, tagndx, size, dims=(0, 0, 0, 0)):
        self.aux(struct.pack("<iHH4H", tagndx, 0, size, *dims))

    def patch_u32(self, index, offset, value):
        struct.pack_into("<I", self.entries[index], offset, value & 0xFFFFFFFF)


# The functions of efi_app.c: class, first line (the opening brace), and
# their arguments and locals (name, class, type word, frame offset).
FUNCTIONS = [
    ("helper", C_STAT, 17, [("v", C_ARG, T_INT, 8)]),
    ("add", C_EXT, 22, [("a", C_ARG, T_INT, 8), ("b", C_ARG, T_INT, 12),
                        ("sum", C_AUTO, T_INT, -4)]),
    ("efi_main", C_EXT, 28, [("image", C_ARG, DT_PTR | T_VOID, 8),
                             ("systab", C_ARG, DT_PTR | T_VOID, 12),
                             ("r", C_AUTO, T_INT, -4)]),
    ("scale", C_EXT, 47, [("v", C_ARG, T_INT, 8), ("r", C_AUTO, T_INT, -4)]),
]

# Inner blocks: the function, the lines whose code starts and ends the
# block, and the block's locals.
BLOCKS = {"scale": (50, 53, [("k", C_AUTO, T_INT, -8)])}


def build(img, variant):
    text = img.section(".text")
    data = img.section(".data")
    tbl = Table()
    lines = []  # (address or symbol index, line)
    line_base = len(img.data) + (-len(img.data)) % 4

    file_ix = tbl.sym(".file", 0, -2, 0, C_FILE, 1)
    tbl.aux_file("efi_app.c")
    tbl.sym(".text", 0, text["number"], 0, C_STAT, 1)
    tbl.aux_section(text["vsize"], 0)

    # The tags: struct point, enum colour, and the typedef Point.
    point_ix = tbl.sym("point", 0, -2, T_STRUCT, C_STRTAG, 1)
    tbl.aux_tag(8, 0)
    tbl.sym("x", 0, -2, T_INT, C_MOS, 0)
    tbl.sym("y", 4, -2, T_INT, C_MOS, 0)
    tbl.sym(".eos", 8, -2, 0, C_EOS, 1)
    tbl.aux_eos(point_ix, 8)
    tbl.patch_u32(point_ix + 1, 12, tbl.index())
    colour_ix = tbl.sym("colour", 0, -2, T_ENUM, C_ENTAG, 1)
    tbl.aux_tag(4, 0)
    for value, name in enumerate(["red", "green", "blue"]):
        tbl.sym(name, value, -2, T_MOE, C_MOE, 0)
    tbl.sym(".eos", 4, -2, 0, C_EOS, 1)
    tbl.aux_eos(colour_ix, 4)
    tbl.patch_u32(colour_ix + 1, 12, tbl.index())
    tbl.sym("Point", 0, -2, T_STRUCT, C_TPDEF, 1)
    tbl.aux_var(point_ix, 8)
    word_ix = tbl.sym("word", 0, -2, T_UNION, C_UNTAG, 1)
    tbl.aux_tag(4, 0)
    tbl.sym("i", 0, -2, T_INT, C_MOU, 0)
    tbl.sym("u", 0, -2, T_UINT, C_MOU, 0)
    tbl.sym(".eos", 4, -2, 0, C_EOS, 1)
    tbl.aux_eos(word_ix, 4)
    tbl.patch_u32(word_ix + 1, 12, tbl.index())

    for name, sclass, first, params in FUNCTIONS:
        start = img.symbols["_" + name][0]
        end = img.symbols["__end_" + name][0]
        marks = sorted((v[0], int(k.rsplit("_", 1)[1])) for k, v in img.symbols.items()
                       if k.startswith("__ln_%s_" % name) and k[len("__ln_%s_" % name):].isdigit())
        fn_ix = tbl.index()
        lnnoptr = line_base + 6 * len(lines)
        if variant == "bad-line-pointer" and name == "add":
            lnnoptr = line_base + 0x10000
        last = marks[-1][1] - first + 1
        lines.append((fn_ix, 0))
        for off, line in marks:
            lines.append((img.image_base + text["vaddr"] + off, line - first + 1))
        tbl.sym("_" + name, start, text["number"], DT_FCN | T_INT, sclass, 1)
        # The tag index names the tag of the result type: none for int.
        tbl.aux_function(0, end - start, lnnoptr, 0)
        no_bf_aux = variant == "bf-no-aux" and name == "efi_main"
        tbl.sym(".bf", start, text["number"], 0, C_FCN, 0 if no_bf_aux else 1)
        if not no_bf_aux:
            tbl.aux_line(first)
        for pname, pclass, ptype, off in params:
            tbl.sym(pname, off, -2, ptype, pclass, 0)
        if variant == "ef-inside-block" and name == "scale":
            # The last function's ".ef" comes inside its block: the ".eb"
            # after it then drops the function's scope.
            tbl.sym(".bb", start, text["number"], 0, C_BLOCK, 1)
            tbl.aux_line(1)
            tbl.sym(".ef", end, text["number"], 0, C_FCN, 1)
            tbl.aux_line(last)
            tbl.sym(".eb", end, text["number"], 0, C_BLOCK, 1)
            tbl.aux_line(last)
            tbl.patch_u32(fn_ix + 1, 12, tbl.index())
            continue
        if name in BLOCKS:
            first_line, last_line, locals_ = BLOCKS[name]
            at = dict((line, off) for off, line in marks)
            tbl.sym(".bb", at[first_line], text["number"], 0, C_BLOCK, 1)
            tbl.aux_line(first_line - first + 1)
            for pname, pclass, ptype, off in locals_:
                tbl.sym(pname, off, -2, ptype, pclass, 0)
            tbl.sym(".eb", at[last_line], text["number"], 0, C_BLOCK, 1)
            tbl.aux_line(last_line - first + 1)
        if variant == "eb-without-bb" and name == "add":
            tbl.sym(".eb", start, text["number"], 0, C_BLOCK, 1)
            tbl.aux_line(0)
        no_ef_aux = variant == "ef-no-aux" and name == "helper"
        tbl.sym(".ef", end, text["number"], 0, C_FCN, 0 if no_ef_aux else 1)
        if not no_ef_aux:
            tbl.aux_line(1 if (variant == "one-line" and name == "add") else last)
        tbl.patch_u32(fn_ix + 1, 12, tbl.index())

    # The variables.
    origin_tag = -5 if variant == "bad-tagndx" else point_ix
    tbl.sym("_origin", img.symbols["_origin"][0], data["number"], T_STRUCT, C_EXT, 1)
    tbl.aux_var(origin_tag, 8)
    table_tag = 0x7FFF0000 if variant == "huge-tagndx" else 0
    tbl.sym("_table", img.symbols["_table"][0], data["number"], DT_ARY | T_INT, C_EXT, 1)
    tbl.aux_var(table_tag, 16, (4, 0, 0, 0))
    tbl.sym("_paint", img.symbols["_paint"][0], data["number"], T_ENUM, C_EXT, 1)
    tbl.aux_var(colour_ix, 4)
    tbl.sym("_last_word", img.symbols["_last_word"][0], data["number"], T_UNION, C_EXT, 1)
    tbl.aux_var(word_ix, 4)
    # An array of arrays: the outermost layer is the lowest derived field.
    tbl.sym("_grid", img.symbols["_grid"][0], data["number"], (DT_ARY << 2) | DT_ARY | T_INT,
            C_EXT, 1)
    tbl.aux_var(0, 24, (2, 3, 0, 0))
    # struct node is incomplete here: a tag without auxiliary entry.
    node_ix = tbl.sym("node", 0, -2, T_STRUCT, C_STRTAG, 0)
    tbl.sym("nodeptr", 0, -2, DT_PTR | T_STRUCT, C_TPDEF, 1)
    tbl.aux_var(node_ix, 4)
    tbl.sym("_list", img.symbols["_list"][0], data["number"], DT_PTR | T_STRUCT, C_EXT, 1)
    tbl.aux_var(node_ix, 4)

    # efi_types.c declares types only; it completes struct node.
    types_ix = tbl.sym(".file", 0, -2, 0, C_FILE, 1)
    tbl.aux_file("efi_types.c")
    tbl.patch_u32(file_ix, 8, types_ix)
    node2_ix = tbl.sym("node", 0, -2, T_STRUCT, C_STRTAG, 1)
    tbl.aux_tag(8, 0)
    tbl.sym("value", 0, -2, T_INT, C_MOS, 0)
    tbl.sym("next", 4, -2, DT_PTR | T_STRUCT, C_MOS, 1)
    tbl.aux_var(node2_ix, 4)
    tbl.sym(".eos", 8, -2, 0, C_EOS, 1)
    tbl.aux_eos(node2_ix, 8)
    tbl.patch_u32(node2_ix + 1, 12, tbl.index())
    tbl.sym("nodeptr", 0, -2, DT_PTR | T_STRUCT, C_TPDEF, 1)
    tbl.aux_var(node2_ix, 4)
    file2_ix = types_ix

    # The last ".file" entry names the first entry after the file's: what
    # follows is global.
    tbl.patch_u32(file2_ix, 8, tbl.index())
    force = 0x7FFFFFF0 if variant == "bad-string-offset" else None
    tbl.sym("_build_identifier", 0x1234, -1, 0, C_EXT, 0, force_offset=force)
    if variant == "ef-without-bf":
        tbl.sym(".ef", 0, text["number"], 0, C_FCN, 1)
        tbl.aux_line(1)
    if variant == "aux-past-end":
        tbl.sym("_tail", 0, data["number"], 0, C_EXT, 5)
    return tbl, lines, line_base


def write(img, tbl, lines, line_base, variant):
    out = bytearray(img.data)
    out += b"\0" * (line_base - len(out))
    for addr, line in lines:
        out += struct.pack("<IH", addr, line)
    symptr = len(out)
    for e in tbl.entries:
        out += e
    strings = struct.pack("<I", 4 + len(tbl.strings)) + tbl.strings
    if variant == "truncated-strings":
        strings = struct.pack("<I", 4 + len(tbl.strings) + 4096) + tbl.strings
    out += strings

    nsyms = len(tbl.entries)
    if variant == "truncated-symtab":
        nsyms += 1000
    struct.pack_into("<II", out, img.fh + 8, symptr, nsyms)
    # Line numbers and local symbols are present.
    flags = u16(out, img.fh + 18) & ~0x000C
    struct.pack_into("<H", out, img.fh + 18, flags)
    text = img.section(".text")
    struct.pack_into("<I", out, text["header"] + 28, line_base)
    struct.pack_into("<H", out, text["header"] + 34, len(lines))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--variant", default="good", choices=VARIANTS)
    ap.add_argument("--seed", help="also write the tables alone here (a fuzzing seed)")
    args = ap.parse_args()
    with open(args.input, "rb") as f:
        img = Image(f.read())
    tbl, lines, line_base = build(img, args.variant)
    out = write(img, tbl, lines, line_base, args.variant)
    with open(args.output, "wb") as f:
        f.write(out)
    if args.seed:
        with open(args.seed, "wb") as f:
            f.write(out[line_base:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
