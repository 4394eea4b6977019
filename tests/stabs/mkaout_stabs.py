#!/usr/bin/env python3
"""Writes an OMAGIC i386 a.out file from one ELF relocatable object built
with gcc -m32 -gstabs+ -c, with gcc's stabs in its symbol table.

No toolchain writes a.out any more.  The object's code and read-only data
become the text (address 0), its writable data follow, then bss.  The
.stab records become symbol-table entries with their relocations applied;
since a.out stabs hold absolute addresses, the line and scope records
(N_SLINE, N_LBRAC, N_RBRAC), which ELF stabs give relative to their
function, get the function's address added, and the per-object header
record of the .stab section is dropped.  The object's own symbols follow
as ordinary a.out symbols.  The string table is the .stabstr strings
after the size word, then the symbols' names.

Usage: mkaout_stabs.py OUT IN.o [--no-symbols]
With --no-symbols the symbol table is left empty (the string table holds
only its size word), as in a stripped program.
"""
import struct
import sys

OMAGIC = 0x107
N_UNDF, N_EXT, N_ABS, N_TEXT, N_DATA, N_BSS = 0, 1, 2, 4, 6, 8
N_FUN, N_SLINE, N_LBRAC, N_RBRAC = 0x24, 0x44, 0xC0, 0xE0
R_386_32, R_386_PC32 = 1, 2


def parse(data):
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    secs = []
    for i in range(shnum):
        f = struct.unpack_from("<10I", data, shoff + i * shentsize)
        secs.append(dict(index=i, name_off=f[0], type=f[1], flags=f[2], offset=f[4], size=f[5],
                         link=f[6], info=f[7], align=max(f[8], 1)))
    names = secs[shstrndx]
    for s in secs:
        end = data.index(b"\0", names["offset"] + s["name_off"])
        s["name"] = data[names["offset"] + s["name_off"]:end].decode()
        s["data"] = bytearray(data[s["offset"]:s["offset"] + s["size"]]) if s["type"] != 8 else b""
    syms = []
    for s in secs:
        if s["type"] == 2:
            strtab = secs[s["link"]]
            for k in range(s["size"] // 16):
                n, value, size, info, other, shndx = struct.unpack_from("<IIIBBH", data,
                                                                        s["offset"] + 16 * k)
                end = data.index(b"\0", strtab["offset"] + n)
                syms.append(dict(name=data[strtab["offset"] + n:end].decode(), value=value,
                                 bind=info >> 4, type=info & 15, shndx=shndx))
    return secs, syms


def main():
    out, obj = sys.argv[1], sys.argv[2]
    stripped = "--no-symbols" in sys.argv[3:]
    data = open(obj, "rb").read()
    secs, syms = parse(data)
    by_name = {s["name"]: s for s in secs}
    text_parts = [s for s in secs if s["type"] == 1 and s["flags"] & 2 and not s["flags"] & 1]
    data_parts = [s for s in secs if s["type"] == 1 and s["flags"] & 2 and s["flags"] & 1]
    bss_parts = [s for s in secs if s["type"] == 8 and s["flags"] & 2]
    base = {}
    text = bytearray()
    for s in text_parts:
        text += b"\0" * (-len(text) % s["align"])
        base[s["index"]] = len(text)
        text += s["data"]
    text += b"\0" * (-len(text) % 4)
    dbuf = bytearray()
    for s in data_parts:
        dbuf += b"\0" * (-len(dbuf) % s["align"])
        base[s["index"]] = len(text) + len(dbuf)
        dbuf += s["data"]
    dbuf += b"\0" * (-len(dbuf) % 4)
    bss_size = 0
    for s in bss_parts:
        bss_size += -bss_size % s["align"]
        base[s["index"]] = len(text) + len(dbuf) + bss_size
        bss_size += s["size"]
    bss_size += -bss_size % 4

    def sym_addr(k):
        s = syms[k]
        return base[s["shndx"]] + s["value"]

    # Relocations of the loaded sections and of .stab.
    stab = bytearray(by_name[".stab"]["data"])
    for r in secs:
        if r["type"] != 9:
            continue
        target = secs[r["info"]]
        if target["index"] in base:
            buf, at0 = (text, base[target["index"]]) if target in text_parts else \
                (dbuf, base[target["index"]] - len(text))
        elif target["name"] == ".stab":
            buf, at0 = stab, 0
        else:
            continue
        for k in range(r["size"] // 8):
            off, info = struct.unpack_from("<II", r["data"], 8 * k)
            typ, sym = info & 0xFF, info >> 8
            addend, = struct.unpack_from("<i", buf, at0 + off)
            value = sym_addr(sym) + addend
            if typ == R_386_PC32:
                value -= base[target["index"]] + off
            elif typ != R_386_32:
                sys.exit("relocation type %d has no a.out form" % typ)
            struct.pack_into("<I", buf, at0 + off, value & 0xFFFFFFFF)

    stabstr = by_name[".stabstr"]["data"]
    strings = bytearray(stabstr)
    entries = []
    function = 0
    for k in range(len(stab) // 12):
        strx, typ, other, desc, value = struct.unpack_from("<IBBhI", stab, 12 * k)
        if k == 0 and typ == N_UNDF:
            continue  # the object's header record
        if typ == N_FUN and strx != 0 and stabstr[strx] != 0:
            function = value
        elif typ in (N_SLINE, N_LBRAC, N_RBRAC):
            value = (value + function) & 0xFFFFFFFF
        entries.append(struct.pack("<IBBhI", strx + 4, typ, other, desc, value))
    for s in syms:
        if not s["name"] or s["type"] in (3, 4) or s["shndx"] not in base:
            continue
        kind = N_TEXT if base[s["shndx"]] < len(text) else \
            N_DATA if base[s["shndx"]] < len(text) + len(dbuf) else N_BSS
        if s["bind"] == 1:
            kind |= N_EXT
        entries.append(struct.pack("<IBBhI", len(strings) + 4, kind, 0, 0,
                                   base[s["shndx"]] + s["value"]))
        strings += s["name"].encode() + b"\0"
    symtab = b"".join(entries)
    if stripped:
        symtab, strings = b"", bytearray()
    entry = next((base[s["shndx"]] + s["value"] for s in syms if s["name"] == "aout_main"), 0)
    header = struct.pack("<8I", OMAGIC | (100 << 16), len(text), len(dbuf), bss_size,
                         len(symtab), entry, 0, 0)
    with open(out, "wb") as f:
        f.write(header + text + dbuf + symtab + struct.pack("<I", len(strings) + 4) + strings)


if __name__ == "__main__":
    main()
