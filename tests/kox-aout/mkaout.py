#!/usr/bin/env python3
"""Writes Linux i386 a.out files from ELF relocatable objects (gcc -m32 -c).

No toolchain here produces a.out, so this generator does it: the code and
read-only data of the object become .text, writable data .data, and
uninitialised data .bss; symbols and REL relocations are translated into
a.out symbol entries and standard relocation entries.  The layout follows
the Linux rules for each magic number:

  omagic   text at file 32, address 0; data right after it
  nmagic   text at file 32, address 0; data on the next 4 KiB boundary
  zmagic   text at file 1024, address 0; text and data padded to pages
  zmagic-h header inside the text: text at file 32, address 32
  qmagic   header inside the text: text at file 32, address 0x1020

Strings are shared the way the library writes them (first use decides the
offset), so a file copied through the library comes back byte for byte.

Usage: mkaout.py MAGIC OUT IN.o      (also importable: build(), parse_elf())
"""
import struct
import sys

OMAGIC, NMAGIC, ZMAGIC, QMAGIC = 0x107, 0x108, 0x10B, 0xCC
N_UNDF, N_EXT, N_ABS, N_TEXT, N_DATA, N_BSS = 0, 1, 2, 4, 6, 8
N_FN = 0x1F
N_WEAKU, N_WEAKA, N_WEAKT, N_WEAKD, N_WEAKB = 0x0D, 0x0E, 0x0F, 0x10, 0x11

SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR = 1, 2, 4
SHT_PROGBITS, SHT_SYMTAB, SHT_NOBITS, SHT_REL = 1, 2, 8, 9
SHN_UNDEF, SHN_ABS, SHN_COMMON = 0, 0xFFF1, 0xFFF2
STB_LOCAL, STB_GLOBAL, STB_WEAK = 0, 1, 2
STT_SECTION, STT_FILE = 3, 4
R_386_32, R_386_PC32, R_386_PLT32, R_386_16, R_386_PC16, R_386_8, R_386_PC8 = 1, 2, 4, 20, 21, 22, 23


def align(x, n):
    return (x + n - 1) // n * n if n > 1 else x


def parse_elf(data):
    """Sections, symbols and relocations of an ELF32 little-endian object."""
    if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
        raise ValueError("not an ELF32 little-endian file")
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    secs = []
    for i in range(shnum):
        (name, typ, flags, addr, off, size, link, info, addralign,
         entsize) = struct.unpack_from("<10I", data, shoff + i * shentsize)
        secs.append(dict(index=i, name_off=name, type=typ, flags=flags, offset=off, size=size,
                         link=link, info=info, align=max(addralign, 1), entsize=entsize))
    shstr = secs[shstrndx]

    def cstr(base, off):
        end = data.index(b"\0", base + off)
        return data[base + off:end].decode()

    for s in secs:
        s["name"] = cstr(shstr["offset"], s["name_off"])
        s["data"] = data[s["offset"]:s["offset"] + s["size"]] if s["type"] != SHT_NOBITS else b""
    syms = []
    for s in secs:
        if s["type"] != SHT_SYMTAB:
            continue
        strtab = secs[s["link"]]
        for k in range(s["size"] // 16):
            name, value, size, info, other, shndx = struct.unpack_from(
                "<IIIBBH", data, s["offset"] + 16 * k)
            syms.append(dict(name=cstr(strtab["offset"], name), value=value, size=size,
                             bind=info >> 4, type=info & 15, shndx=shndx))
    rels = []
    for s in secs:
        if s["type"] == SHT_REL:
            for k in range(s["size"] // 8):
                off, info = struct.unpack_from("<II", data, s["offset"] + 8 * k)
                rels.append(dict(section=s["info"], offset=off, sym=info >> 8, type=info & 0xFF))
    return secs, syms, rels


def group_of(sec):
    if not sec["flags"] & SHF_ALLOC or sec["size"] == 0 and sec["type"] != SHT_NOBITS:
        return None
    if sec["type"] == SHT_NOBITS:
        return "bss"
    if sec["type"] != SHT_PROGBITS:
        return None
    if sec["flags"] & SHF_EXECINSTR or not sec["flags"] & SHF_WRITE:
        return "text"
    return "data"


def build(magic, elf_bytes):
    """The a.out image of ELF_BYTES laid out for MAGIC, and what was written."""
    secs, syms, rels = parse_elf(elf_bytes)
    place = {}  # ELF section index -> (group, offset in the group)
    size = {"text": 0, "data": 0, "bss": 0}
    body = {"text": bytearray(), "data": bytearray()}
    # Code first, then read-only data, in file order.
    order = [s for s in secs if group_of(s) == "text" and s["flags"] & SHF_EXECINSTR]
    order += [s for s in secs if group_of(s) == "text" and not s["flags"] & SHF_EXECINSTR]
    order += [s for s in secs if group_of(s) in ("data", "bss")]
    for s in order:
        g = group_of(s)
        off = align(size[g], min(s["align"], 8))
        place[s["index"]] = (g, off)
        if g != "bss":
            body[g] += b"\0" * (off - len(body[g])) + s["data"]
        size[g] = off + s["size"]
    commons = [s for s in syms if s["shndx"] == SHN_COMMON]
    for g in ("text", "data", "bss"):
        size[g] = align(size[g], 8)
    paged = magic in ("zmagic", "zmagic-h", "qmagic")
    header_in_text = magic in ("zmagic-h", "qmagic")
    if paged:
        # Text (counting the header when it lies inside) and data fill pages.
        size["text"] = align(size["text"] + (32 if header_in_text else 0), 4096) - \
            (32 if header_in_text else 0)
        size["data"] = align(size["data"], 4096)
    for g in ("text", "data"):
        body[g] += b"\0" * (size[g] - len(body[g]))

    tvma = {"omagic": 0, "nmagic": 0, "zmagic": 0, "zmagic-h": 32, "qmagic": 0x1020}[magic]
    if magic == "omagic":
        dvma = tvma + size["text"]
    else:
        dvma = 4096 + ((tvma + size["text"] - 1) & ~0xFFF)
    bvma = dvma + size["data"]
    base = {"text": tvma, "data": dvma, "bss": bvma}

    def address(sym):
        g, off = place[sym["shndx"]]
        return base[g] + off + sym["value"]

    # Symbols: every ELF symbol except the null and section symbols.
    out_syms = []
    index_of = {}
    for k, s in enumerate(syms):
        if k == 0 or s["type"] == STT_SECTION:
            continue
        if s["type"] == STT_FILE:
            typ, val = N_FN, 0
        elif s["shndx"] == SHN_UNDEF:
            typ, val = (N_WEAKU, 0) if s["bind"] == STB_WEAK else (N_UNDF | N_EXT, 0)
        elif s["shndx"] == SHN_COMMON:
            typ, val = N_UNDF | N_EXT, s["size"]
        elif s["shndx"] == SHN_ABS:
            typ, val = (N_WEAKA if s["bind"] == STB_WEAK else N_ABS), s["value"]
            if s["bind"] == STB_GLOBAL:
                typ |= N_EXT
        elif s["shndx"] in place:
            g = place[s["shndx"]][0]
            plain = {"text": N_TEXT, "data": N_DATA, "bss": N_BSS}[g]
            weak = {"text": N_WEAKT, "data": N_WEAKD, "bss": N_WEAKB}[g]
            typ = weak if s["bind"] == STB_WEAK else plain | (N_EXT if s["bind"] == STB_GLOBAL else 0)
            val = address(s)
        else:
            continue
        index_of[k] = len(out_syms)
        out_syms.append(dict(name=s["name"], type=typ, value=val & 0xFFFFFFFF, desc=0, other=0))

    relocs = {"text": [], "data": []}
    lengths = {R_386_32: (2, 0), R_386_PC32: (2, 1), R_386_PLT32: (2, 1), R_386_16: (1, 0),
               R_386_PC16: (1, 1), R_386_8: (0, 0), R_386_PC8: (0, 1)}
    for r in rels:
        if r["section"] not in place:
            continue
        g, soff = place[r["section"]]
        if r["type"] not in lengths:
            raise ValueError("relocation type %d has no a.out form" % r["type"])
        length, pcrel = lengths[r["type"]]
        width = 1 << length
        at = soff + r["offset"]
        field = body[g][at:at + width]
        addend = int.from_bytes(field, "little", signed=True)
        s = syms[r["sym"]]
        extern = s["shndx"] in (SHN_UNDEF, SHN_COMMON)
        if extern:
            number = index_of[r["sym"]]
            value = addend - at if pcrel else addend
        else:
            if s["shndx"] == SHN_ABS:
                target, number = s["value"], N_ABS
            else:
                tg = place[s["shndx"]][0]
                target = address(s) if s["type"] != STT_SECTION else \
                    base[tg] + place[s["shndx"]][1]
                number = {"text": N_TEXT, "data": N_DATA, "bss": N_BSS}[tg]
            value = target + addend - (base[g] + at if pcrel else 0)
        body[g][at:at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
        relocs[g].append(dict(address=at, index=number, pcrel=pcrel, length=length,
                              extern=int(extern)))

    entry = 0
    for s in out_syms:
        if s["name"] == "_start" and s["type"] & ~1 == N_TEXT:
            entry = s["value"]
    if magic == "zmagic" and entry & 0xFFF >= 32:
        entry = 0  # an entry this far into a page would say the header is in the text
    if magic == "zmagic-h" and entry & 0xFFF < 32:
        entry = tvma  # a text address that says where the header is
    info_magic = {"omagic": OMAGIC, "nmagic": NMAGIC, "zmagic": ZMAGIC, "zmagic-h": ZMAGIC,
                  "qmagic": QMAGIC}[magic]

    strings = bytearray()
    offsets = {}
    sym_bytes = bytearray()
    for s in out_syms:
        if s["name"] == "":
            strx = 0
        else:
            if s["name"] not in offsets:
                offsets[s["name"]] = len(strings) + 4
                strings += s["name"].encode() + b"\0"
            strx = offsets[s["name"]]
        sym_bytes += struct.pack("<IBBhI", strx, s["type"], s["other"], s["desc"], s["value"])

    def reloc_bytes(lst):
        out = bytearray()
        for r in lst:
            flags = r["pcrel"] | r["length"] << 1 | r["extern"] << 3
            out += struct.pack("<I", r["address"]) + (r["index"] | flags << 24).to_bytes(4, "little")
        return out

    trel, drel = reloc_bytes(relocs["text"]), reloc_bytes(relocs["data"])
    a_text = size["text"] + (32 if header_in_text else 0)
    header = struct.pack("<8I", info_magic | 100 << 16, a_text, size["data"], size["bss"],
                         len(sym_bytes), entry, len(trel), len(drel))
    image = bytearray(header)
    if magic == "zmagic":
        image += b"\0" * (1024 - len(image))
    image += body["text"] + body["data"] + trel + drel + sym_bytes
    image += struct.pack("<I", len(strings) + 4) + strings
    described = dict(magic=magic, text_vma=tvma, data_vma=dvma, bss_vma=bvma, sizes=size,
                     symbols=out_syms, relocs=relocs, entry=entry, commons=len(commons))
    return bytes(image), described


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[3], "rb") as f:
        image, _ = build(argv[1], f.read())
    with open(argv[2], "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
