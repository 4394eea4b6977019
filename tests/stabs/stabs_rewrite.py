#!/usr/bin/env python3
"""Damaged stabs in a compiled program: the symbol texts of an i386 ELF
program built with -gstabs+ rewritten, the program otherwise unchanged, so
that it still goes with the core its original left.

rewrite(data, changes) takes the program's bytes and a table mapping a
symbol text of the program to the records that replace it: each a text
(a local symbol, N_LSYM, at value 0, after the first) or a tuple (text,
stab type, value).  The first record keeps the replaced one's type and
value unless it gives its own; a value that is a text is the value of the
program's record of that text.  The records of the key NEW_UNIT go after
the last record: a second unit, which may share the header files of the
first through N_EXCL.  The new .stab and .stabstr go at the end of the
file and the section headers point at them; the unit's string size in its
header record grows with the strings.

DAMAGED_CORE_LOCALS is the table of the stabs end-to-end tests on the core
of stabs-crash: the locals of inspect and walk_items given damaged types
and registers; HEADER_BLOCKS the table of damaged header files that two
units share.  Run as a program, this writes each case as a seed of the
stabs fuzz target (two bytes giving the size of .stab, then .stab and
.stabstr):

    stabs_rewrite.py PROGRAM SEED_DIR CASE...
"""

import os
import struct
import sys

N_GSYM = 0x20
N_STSYM = 0x26
N_RSYM = 0x40
N_SO = 0x64
N_LSYM = 0x80
N_BINCL = 0x82
N_EINCL = 0xA2
N_EXCL = 0xC2

# The key of the records that go after the last one.
NEW_UNIT = object()

DAMAGED_CORE_LOCALS = {
    # A local whose type is a pointer to itself, nested inside its own
    # definition, next to one through a second number.
    "self-pointer": {"seen:(0,3)": ["seen:(0,77)=*(0,77)=*(0,77)=*(0,77)",
                                    "nd:(0,78)=*(0,79)=*(0,78)"]},
    # A number a cross-reference gave a structure (struct item, of main's
    # locals) redefined as a pointer, through a second number back to
    # itself; a number of an incomplete structure that a pointer refers
    # to, redefined the same way; and struct item's own number given as
    # an enumeration's cross-reference.  No structure may change.
    "tag-redefined": {"seen:(0,3)": ["seen:(0,3)", "nd:(0,77)=*(0,78)=*(0,77)=xsitem:",
                                     "tail:(0,79)=*(0,80)=xsnode:", "loop:(0,80)=*(0,79)",
                                     "odd:(0,4)=xenowhere:"]},
    # A type that is itself through a second number: a typedef loop.
    "typedef-loop": {"seen:(0,3)": ["seen:(0,77)=(0,78)=(0,77)", "nd:(0,78)"]},
    # A range whose bounds make a 214748364-byte integer, on the stack
    # and in a register.
    "huge-integer": {"seen:(0,3)": ["seen:(0,77)=r(0,77);-214748364;0;"]},
    "huge-integer-register": {"seen:(0,3)": [("seen:r(0,77)=r(0,77);-214748364;0;", N_RSYM, 0)]},
    # int given a size of 1717986912 bits.
    "huge-size-attribute": {"seen:(0,3)": ["seen:(0,77)=@s1717986912;(0,3)"]},
    # An array of 400000 bytes in a register: more than all registers hold.
    "array-in-registers": {"seen:(0,3)": [("seen:r(0,77)=ar(0,3);0;99999;(0,3)", N_RSYM, 0)]},
    # A header-file number past any number's range.
    "huge-file-number": {"seen:(0,3)": ["seen:(99999999999999999999,2)"],
                         "int:t(0,3)": ["int:t(0,3)", "int:t(99999999999999999999,2)"]},
    # A register number past the registers (taken as the stack pointer) in
    # a caller's frame, where the stack pointer is computed, not saved.
    "bad-register-in-caller": {"steps:(0,3)": [("steps:r(0,3)", N_RSYM, 99)]},
    # A range cut after its smallest lower bound, a member of it, and a
    # size attribute whose bits do not fit in an int once rounded.
    "cut-range": {"seen:(0,3)": ["seen:(0,77)=r(0,77);-2147483648;",
                                 "pack:(0,78)=s4a:(0,77),0,8;;",
                                 "wide:(0,79)=@s2147483647;(0,3)"]},
}


def _header_blocks(block, shared, locals_=None):
    """The crash program's unit with the header file pair.h of the texts
    BLOCK between its N_BINCL and N_EINCL, after the unit's int; a second
    unit that takes the same header by N_EXCL and holds the texts SHARED;
    and LOCALS_, changes of the locals as in DAMAGED_CORE_LOCALS."""
    changes = dict(locals_ or {})
    changes["int:t(0,3)"] = (["int:t(0,3)", ("pair.h", N_BINCL, 7)] + block + [("", N_EINCL, 0)])
    changes[NEW_UNIT] = [("pair.c", N_SO, 0), ("pair.h", N_EXCL, 7)] + shared + [("", N_SO, 0)]
    return changes


# Header blocks shared between two units, damaged.  The globals of the
# second unit (gpair) have no address: their symbols are still read when a
# command names them.
HEADER_BLOCKS = {
    # An array of 2^31 + 9 pointers, which no type can hold, read while
    # "print gpair" looks the name up; a local of the array's number.
    "header-array-too-large": _header_blocks(
        ["hpair:t(1,1)=ar(0,3);-9;2147483647;(1,2)=*(0,3)"], [("gpair:G(1,1)", N_GSYM, 0)],
        {"seen:(0,3)": ["seen:(1,1)"]}),
    # A typedef whose type does not parse ("()"): its number, which a
    # static of the second unit (at depth_reached's address) and a local
    # have, must not be left a typedef of nothing.
    "header-typedef-self": _header_blocks(
        ["h12:t(1,12)=()"], [("gpair:S(1,12)", N_STSYM, "depth_reached:S(0,3)")],
        {"seen:(0,3)": ["seen:(1,12)"]}),
    # A volatile of a type not yet defined, that type then defined as a
    # pointer, then a const of the volatile; a local of each.
    "header-volatile-forward": _header_blocks(
        ["vq:t(1,1)=B(1,2)", "pq:t(1,2)=*(0,3)", "cq:t(1,3)=k(1,1)"], [("gpair:G(1,3)", N_GSYM, 0)],
        {"seen:(0,3)": ["seen:(1,3)", "nd:(1,1)"]}),
}


def _sections(data):
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    headers = [shoff + i * shentsize for i in range(shnum)]
    names = struct.unpack_from("<I", data, headers[shstrndx] + 16)[0]
    out = {}
    for h in headers:
        name_at = names + struct.unpack_from("<I", data, h)[0]
        name = bytes(data[name_at:data.index(b"\0", name_at)]).decode()
        offset, size = struct.unpack_from("<II", data, h + 16)
        out[name] = dict(header=h, offset=offset, size=size)
    return out


def stab_sections(data, changes):
    """The .stab and .stabstr of DATA's single unit with CHANGES made."""
    s = _sections(data)
    stab = data[s[".stab"]["offset"]:s[".stab"]["offset"] + s[".stab"]["size"]]
    strings = bytearray(data[s[".stabstr"]["offset"]:s[".stabstr"]["offset"] + s[".stabstr"]["size"]])
    out = bytearray()
    done = set()
    values = {}
    for k in range(len(stab) // 12):
        strx, typ, _, _, value = struct.unpack_from("<IBBhI", stab, 12 * k)
        if typ:
            values.setdefault(bytes(strings[strx:strings.index(b"\0", strx)]).decode(), value)

    def value_of(v):
        return values[v] if isinstance(v, str) else v
    for k in range(len(stab) // 12):
        strx, typ, other, desc, value = struct.unpack_from("<IBBhI", stab, 12 * k)
        text = bytes(strings[strx:strings.index(b"\0", strx)]).decode() if typ else None
        if text not in changes or text in done:
            out += stab[12 * k:12 * k + 12]
            continue
        done.add(text)
        for n, record in enumerate(changes[text]):
            rtype, rvalue = (typ, value) if n == 0 else (N_LSYM, 0)
            if isinstance(record, tuple):
                record, rtype, rvalue = record
            at = len(strings)
            strings += record.encode() + b"\0"
            out += struct.pack("<IBBhI", at, rtype, other, desc, value_of(rvalue) & 0xFFFFFFFF)
    for record in changes.get(NEW_UNIT, []):
        if not isinstance(record, tuple):
            record = (record, N_LSYM, 0)
        text, rtype, rvalue = record
        at = len(strings)
        strings += text.encode() + b"\0"
        out += struct.pack("<IBBhI", at, rtype, 0, 0, value_of(rvalue) & 0xFFFFFFFF)
    missing = set(changes) - done - {NEW_UNIT}
    if missing:
        raise ValueError("no such symbol text: %s" % ", ".join(sorted(map(str, missing))))
    # The unit's header record (the first) gives the size of its strings.
    struct.pack_into("<I", out, 8, len(strings))
    return bytes(out), bytes(strings)


def rewrite(data, changes):
    data = bytearray(data)
    s = _sections(data)
    stab, strings = stab_sections(data, changes)
    while len(data) % 4:
        data.append(0)
    for name, body in ((".stab", stab), (".stabstr", strings)):
        struct.pack_into("<II", data, s[name]["header"] + 16, len(data), len(body))
        data += body
    return bytes(data)


def main():
    program, seed_dir, cases = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(program, "rb") as f:
        data = f.read()
    os.makedirs(seed_dir, exist_ok=True)
    for name in cases:
        stab, strings = stab_sections(data, {**DAMAGED_CORE_LOCALS, **HEADER_BLOCKS}[name])
        with open(os.path.join(seed_dir, "core-locals-" + name), "wb") as f:
            f.write(struct.pack("<H", len(stab)) + stab + strings)


if __name__ == "__main__":
    main()
