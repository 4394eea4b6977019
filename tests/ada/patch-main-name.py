#!/usr/bin/env python3
"""Renames the Ada run time's main-program-name symbol in an i386 ELF
program's symbol string table (.strtab), in place.

The binder of the packaged Ada compiler stores the main program's name in
"__gnat_ada_main_program_name"; the debugger looks for it under
"__vosk_ada_main_program_name", the name of the environment's own run
time.  Both names have the same length, so the string table keeps its
layout; llvm-objcopy --redefine-sym refuses these static programs."""

import struct
import sys

OLD = b"__gnat_ada_main_program_name\0"
NEW = b"__vosk_ada_main_program_name\0"


def main(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[:4] != b"\x7fELF" or data[4] != 1:
        sys.exit("patch-main-name: %s is not a 32-bit ELF file" % path)
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2e)
    sections = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
                for i in range(shnum)]
    names_off = sections[shstrndx][4]
    patched = 0
    for sh in sections:
        name_end = data.index(b"\0", names_off + sh[0])
        if data[names_off + sh[0]:name_end] != b".strtab":
            continue
        start, size = sh[4], sh[5]
        table = data[start:start + size]
        at = table.find(OLD)
        while at >= 0:
            if at == 0 or table[at - 1] == 0:
                data[start + at:start + at + len(NEW)] = NEW
                patched += 1
            at = table.find(OLD, at + 1)
    if patched == 0:
        sys.exit("patch-main-name: no %s in the string table of %s" % (OLD[:-1].decode(), path))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
