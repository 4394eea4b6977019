"""The bytes of little-endian ELF32 files with DWARF 2 units, read the way
the damaging tests and generators need them: section headers, LEB128
numbers, and the DIEs of a unit with where each attribute's value lies."""

import struct


class Elf32:
    """The section headers of a little-endian ELF32 file's bytes."""

    def __init__(self, data):
        self.data = data
        assert data[:6] == b"\x7fELF\x01\x01", "not a little-endian ELF32 file"
        self.shoff, = struct.unpack_from("<I", data, 0x20)
        self.shentsize, self.shnum, self.shstrndx = struct.unpack_from("<HHH", data, 0x2e)
        self.headers = [struct.unpack_from("<IIIIIIIIII", data, self.shoff + i * self.shentsize)
                        for i in range(self.shnum)]
        strtab = self.headers[self.shstrndx]
        self.names = []
        for h in self.headers:
            start = strtab[4] + h[0]
            self.names.append(data[start:data.index(b"\0", start)].decode())

    def index(self, name):
        return self.names.index(name)

    def section(self, name):
        """(file offset, size) of section NAME."""
        h = self.headers[self.index(name)]
        return h[4], h[5]

    def header_offset(self, index):
        return self.shoff + index * self.shentsize


def uleb(data, pos):
    value = shift = 0
    while True:
        b = data[pos]
        pos += 1
        value |= (b & 0x7f) << shift
        shift += 7
        if b < 0x80:
            return value, pos


# Sizes of the fixed-size forms of the DWARF 2 units gcc writes for i386.
FIXED_FORMS = {0x01: 4, 0x05: 2, 0x06: 4, 0x07: 8, 0x0b: 1, 0x0c: 1, 0x0e: 4, 0x10: 4,
               0x11: 1, 0x12: 2, 0x13: 4, 0x14: 8}


def dies(data, info, abbrev_base):
    """(offset of the DIE in .debug_info, tag, [(attribute, form, file offset
    of its value)]) of every DIE of a DWARF 2 unit at the start of INFO
    (file offset, size)."""
    start, size = info
    length, version, abbrev_offset, addr_size = struct.unpack_from("<IHIB", data, start)
    assert version == 2 and addr_size == 4
    abbrevs = {}
    pos = abbrev_base + abbrev_offset
    while True:
        number, pos = uleb(data, pos)
        if number == 0:
            break
        tag, pos = uleb(data, pos)
        pos += 1
        specs = []
        while True:
            at, pos = uleb(data, pos)
            form, pos = uleb(data, pos)
            if at == 0:
                break
            specs.append((at, form))
        abbrevs[number] = (tag, specs)
    out = []
    pos = start + 11
    while pos < start + 4 + length:
        die = pos - start
        number, pos = uleb(data, pos)
        if number == 0:
            continue
        tag, specs = abbrevs[number]
        attrs = []
        for at, form in specs:
            attrs.append((at, form, pos))
            if form in FIXED_FORMS:
                pos += FIXED_FORMS[form]
            elif form == 0x08:  # string
                pos = data.index(b"\0", pos) + 1
            elif form == 0x0a:  # block1
                pos += 1 + data[pos]
            elif form == 0x09:  # block
                n, pos = uleb(data, pos)
                pos += n
            elif form in (0x0d, 0x0f, 0x15):  # sdata, udata, ref_udata
                _, pos = uleb(data, pos)
            else:
                raise AssertionError("form 0x%x not expected" % form)
        out.append((die, tag, attrs))
    return out
