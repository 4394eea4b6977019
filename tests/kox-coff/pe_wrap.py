#!/usr/bin/env python3
"""Puts an MS-DOS header, a stub and a PE signature in front of a COFF object
so that the PE vector reads it: every file position in the object (symbol
table, section contents, relocations, line numbers) moves by the size of
what was put in front.

    pe_wrap.py [--signature-at N] IN.obj OUT

N is the offset of the PE signature (default 128); 64 puts it directly
after the MS-DOS header, as some linkers do.
"""
import argparse
import struct


def wrap(data, sigpos):
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 60, sigpos)
    stub = bytes((i * 7 + 1) & 0xFF for i in range(sigpos - 64))
    prefix = bytes(dos) + stub + b"PE\0\0"
    shift = len(prefix)
    obj = bytearray(data)
    nsec, = struct.unpack_from("<H", obj, 2)
    symptr, = struct.unpack_from("<I", obj, 8)
    opt, = struct.unpack_from("<H", obj, 16)
    if symptr:
        struct.pack_into("<I", obj, 8, symptr + shift)
    for i in range(nsec):
        base = 20 + opt + 40 * i
        for field in (20, 24, 28):
            v, = struct.unpack_from("<I", obj, base + field)
            if v:
                struct.pack_into("<I", obj, base + field, v + shift)
    return prefix + bytes(obj)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--signature-at", type=int, default=128)
    ap.add_argument("input")
    ap.add_argument("output")
    args = ap.parse_args()
    with open(args.input, "rb") as f:
        data = f.read()
    with open(args.output, "wb") as f:
        f.write(wrap(data, args.signature_at))


if __name__ == "__main__":
    main()
