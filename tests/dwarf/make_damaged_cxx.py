"""Damaged copies of the C++ fixture dwarf_damaged_cxx, and the inputs of
the DWARF 2 load fuzz target made from them.

  param-type         the parameters of the function twice name a type at
                     an offset no unit holds
  method-param-type  so does the parameter k of the declaration of the
                     method ns::S::get
  pointer-param-type so do the parameters of the function type that the
                     local variable call of main points to, read when
                     main's scope is
  colon-name         the linkage name of the static member ns::S::count,
                     _ZN2ns1S5countE in .debug_str, becomes _ZN2ns1S5coun:E,
                     which demangles to "ns::S::coun:"

Each case is applied to both fixtures (with namespace entries, and strict
DWARF 2 without them) and written beside them as FIXTURE-CASE.  A fuzz
input holds the strict fixture's .debug_info and .debug_str: 4 bytes
(little-endian) giving the size of .debug_info, .debug_info, then
.debug_str; one is written for the intact fixture and one for each case,
as dwarf_damaged_cxx_strict[-CASE].dwarf2-load.  The copies with damaged
parameter types also seed the unit reader's fuzz target: 2 bytes
(little-endian) giving the size of .debug_abbrev, .debug_abbrev, then
.debug_info, as FIXTURE-CASE.dwarf-seed.

usage: make_damaged_cxx.py FIXTURE_DIR
"""

import os
import struct
import sys

from dwarf2_bytes import Elf32, dies

DW_TAG_formal_parameter = 0x05
DW_TAG_subroutine_type = 0x15
DW_TAG_subprogram = 0x2e
DW_AT_name = 0x03
DW_AT_type = 0x49
DW_AT_artificial = 0x34
DW_AT_declaration = 0x3c
DW_FORM_string = 0x08
DW_FORM_strp = 0x0e
DW_FORM_ref4 = 0x13

# An offset inside no unit of these small programs.
NOWHERE = 0x7fffffff


def string_at(data, elf, form, pos):
    if form == DW_FORM_string:
        return data[pos:data.index(b"\0", pos)].decode()
    if form == DW_FORM_strp:
        base, _ = elf.section(".debug_str")
        start = base + struct.unpack_from("<I", data, pos)[0]
        return data[start:data.index(b"\0", start)].decode()
    return None


def parameter_types(data, elf, function, declaration=False):
    """The file offsets of the DW_AT_type values (ref4) of the parameters
    that are not artificial of the subprogram named FUNCTION that is (or is
    not) a declaration, or of every function type when FUNCTION is None."""
    abbrev, _ = elf.section(".debug_abbrev")
    found = []
    owner = None
    for _, tag, attrs in dies(data, elf.section(".debug_info"), abbrev):
        names = {at: (form, pos) for at, form, pos in attrs}
        if tag == DW_TAG_subprogram:
            name = string_at(data, elf, *names[DW_AT_name]) if DW_AT_name in names else None
            owner = (function is not None and name == function and
                     (DW_AT_declaration in names) == declaration)
        elif tag == DW_TAG_subroutine_type:
            owner = function is None
        elif tag == DW_TAG_formal_parameter and owner and DW_AT_artificial not in names:
            form, pos = names[DW_AT_type]
            assert form == DW_FORM_ref4
            found.append(pos)
    assert found, "no parameters of %s found" % function
    return found


def damage_param_type(data, elf):
    for pos in parameter_types(data, elf, "twice", False):
        struct.pack_into("<I", data, pos, NOWHERE)


def damage_method_param_type(data, elf):
    for pos in parameter_types(data, elf, "get", True):
        struct.pack_into("<I", data, pos, NOWHERE)


def damage_pointer_param_type(data, elf):
    for pos in parameter_types(data, elf, None):
        struct.pack_into("<I", data, pos, NOWHERE)


def damage_colon_name(data, elf):
    start, size = elf.section(".debug_str")
    strings = bytes(data[start:start + size]).split(b"\0")
    assert strings.count(b"_ZN2ns1S5countE") == 1, "no single linkage name"
    at = start + len(b"\0".join(strings[:strings.index(b"_ZN2ns1S5countE")]))
    if at > start:
        at += 1
    data[at:at + 15] = b"_ZN2ns1S5coun:E"


CASES = {
    "param-type": damage_param_type,
    "method-param-type": damage_method_param_type,
    "pointer-param-type": damage_pointer_param_type,
    "colon-name": damage_colon_name,
}


def fuzz_input(data, elf):
    info_at, info_size = elf.section(".debug_info")
    str_at, str_size = elf.section(".debug_str")
    return (struct.pack("<I", info_size) + bytes(data[info_at:info_at + info_size]) +
            bytes(data[str_at:str_at + str_size]))


def unit_reader_input(data, elf):
    abbrev_at, abbrev_size = elf.section(".debug_abbrev")
    info_at, info_size = elf.section(".debug_info")
    return (struct.pack("<H", abbrev_size) + bytes(data[abbrev_at:abbrev_at + abbrev_size]) +
            bytes(data[info_at:info_at + info_size]))


def write(path, data, mode=0o644):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.chmod(path + ".tmp", mode)
    os.replace(path + ".tmp", path)


def main():
    fixtures = sys.argv[1]
    for name in ("dwarf_damaged_cxx", "dwarf_damaged_cxx_strict"):
        with open(os.path.join(fixtures, name), "rb") as f:
            intact = f.read()
        elf = Elf32(intact)
        strict = name.endswith("_strict")
        if strict:
            write(os.path.join(fixtures, name + ".dwarf2-load"), fuzz_input(intact, elf))
        for case, damage in CASES.items():
            data = bytearray(intact)
            damage(data, elf)
            copy = os.path.join(fixtures, "%s-%s" % (name, case))
            write(copy, data, 0o755)
            if case.endswith("param-type"):
                write(copy + ".dwarf-seed", unit_reader_input(data, elf))
            if strict:
                write(os.path.join(fixtures, "%s-%s.dwarf2-load" % (name, case)),
                      fuzz_input(data, elf))


if __name__ == "__main__":
    main()
