"""Builds small i386 ELF core files for the tests, each part of which a
test may damage on purpose: a header, one NOTE program header and LOAD
program headers, and the notes themselves."""

import struct
def note(name, ntype, desc, namesz=None, descsz=None):
    nb = name.encode() + b"\0"
    out = struct.pack("<III", len(nb) if namesz is None else namesz,
                      len(desc) if descsz is None else descsz, ntype)
    out += nb + b"\0" * (-len(nb) % 4)
    out += desc + b"\0" * (-len(desc) % 4)
    return out
def prstatus(sig, pid, regs):
    d = bytearray(144)
    struct.pack_into("<H", d, 12, sig)
    struct.pack_into("<I", d, 24, pid)
    struct.pack_into("<17I", d, 72, *regs)
    return bytes(d)
def core(notes, loads=(), note_filesz=None, phnum=None, load_filesz=None):
    nph = 1 + len(loads)
    hdr = bytearray(52 + 32 * nph)
    hdr[0:8] = b"\x7fELF\x01\x01\x01\x00"
    struct.pack_into("<HHI", hdr, 16, 4, 3, 1)
    struct.pack_into("<I", hdr, 28, 52)
    struct.pack_into("<HHHHHH", hdr, 40, 52, 32, nph if phnum is None else phnum, 0, 0, 0)
    body = bytearray(hdr)
    noff = len(body)
    body += notes
    struct.pack_into("<IIIIIIII", body, 52, 4, noff, 0, 0,
                     len(notes) if note_filesz is None else note_filesz, 0, 0, 1)
    for i, (vaddr, data) in enumerate(loads):
        body += b"\0" * (-len(body) % 4)
        off = len(body)
        body += data
        fs = len(data) if load_filesz is None else load_filesz
        struct.pack_into("<IIIIIIII", body, 52 + 32 * (i + 1), 1, off, vaddr, vaddr,
                         fs, fs, 6, 4)
    return bytes(body)
