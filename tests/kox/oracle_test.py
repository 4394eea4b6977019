#!/usr/bin/env python3
"""Compares what the object-file library reads from ELF files with the LLVM
tools' view of the same files: format name, file flags, sections (name,
size, address, file position, alignment, flags), symbols, dynamic symbols,
synthetic @plt symbols, relocations and dynamic relocations.

Intended differences, each applied below where it arises:
  * Tables the library keeps in its ELF record rather than as sections are
    not in its section list: the symbol table (unless allocated), its string
    table, the section-name table, the extended-index table, and the
    relocation sections attached to their targets (all of them in
    relocatable objects; in programs and shared objects those that are not
    allocated: an allocated one, such as a static program's .rel.plt, is a
    loaded section).
  * A group section is named after its group's key symbol, as the library
    names groups; its size leaves out the 4-byte entries of member
    relocation sections (they are not sections of the library).
  * Symbol classes come from the library's section-name class table, which
    matches by prefix: ".init_array" begins with ".init" and so its symbols
    are 't' where llvm-nm says 'd'.
  * Common symbols carry their size as value (llvm-nm prints the
    alignment).
  * Dynamic symbol names carry no "@VERSION" suffix; the version index is
    kept in the symbol record instead.  Names are compared without it.
  * Relocation types the i386 table has no row for (R_386_IRELATIVE, 42, in
    the C library; R_386_GOT32X, 43, in the crt objects) are reported and
    read as R_386_NONE.  Relocations of the generic vectors all read with the
    description "UNKNOWN".
  * Sections of types the reader does not make sections of (SHT_GNU_HASH,
    SHT_RELR and other types outside the ELF reader's list) are not in the
    section list, so the RELR relocations are not read either.
  * Symbol bindings and types the reader gives no flags (STB_GNU_UNIQUE,
    STT_GNU_IFUNC) classify as '?' and as an ordinary function, where llvm-nm
    prints 'u' and 'i'.
  * The synthetic "@plt" symbols of R_386_IRELATIVE relocations (a file's
    own indirect functions, as in the C and maths libraries) are named after
    the absolute section's symbol, "*ABS*@plt"; llvm-objdump leaves those
    entries unnamed.
  * A relocation against symbol 0 refers to the absolute section's symbol,
    named "*ABS*"; llvm-readelf prints no name.
  * Archives and non-ELF files are not recognised yet (their readers are
    not part of the library); the test checks that they are refused with
    "File format not recognized" and no crash.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SEC_ALLOC, SEC_LOAD, SEC_RELOC, SEC_READONLY, SEC_CODE, SEC_DATA = 0x1, 0x2, 0x4, 0x10, 0x20, 0x40
SEC_CONTENTS, SEC_TLS, SEC_MERGE, SEC_STRINGS, SEC_GROUP = 0x200, 0x1000, 0x20000000, 0x40000000, 0x80000000
SYM_DEBUGGING = 0x8
HAS_RELOCS, EXEC_P, HAS_SYMS, DYNAMIC, D_PAGED = 0x1, 0x2, 0x10, 0x40, 0x100

failures = []


def fail(path, msg):
    failures.append(f"{os.path.basename(path)}: {msg}")


def run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       errors="replace")
    return r.returncode, r.stdout, r.stderr


def readelf_header(path):
    rc, out, _ = run(["llvm-readelf", "-h", path])
    if rc != 0:
        return None
    h = {}
    for line in out.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            h[k.strip()] = v.strip()
    return h


def readelf_sections(path):
    _, out, _ = run(["llvm-readelf", "-S", "-W", path])
    secs = []
    pat = re.compile(r"^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{6,})\s+"
                     r"([0-9a-f]{6,})\s+([0-9a-f]{2})\s+(\S*)\s+(\d+)\s+(\d+)\s+(\d+)$")
    for line in out.splitlines():
        m = pat.match(line)
        if not m:
            continue
        idx, name, typ, addr, off, size, es, flg, lk, inf, al = m.groups()
        if re.fullmatch(r"\d+", flg):  # empty flag column shifts fields left
            flg, lk, inf, al = "", flg, lk, inf
        secs.append(dict(index=int(idx), name=name, type=typ, addr=int(addr, 16),
                         off=int(off, 16), size=int(size, 16), flags=flg, link=int(lk),
                         info=int(inf), align=int(al)))
    return secs


def readelf_groups(path):
    _, out, _ = run(["llvm-readelf", "-g", path])
    groups = {}
    current = None
    for line in out.splitlines():
        m = re.match(r"\s*COMDAT group section \[\s*(\d+)\] `[^']*' \[(.*)\] contains", line) or \
            re.match(r"\s*group section \[\s*(\d+)\] `[^']*' \[(.*)\] contains", line)
        if m:
            current = int(m.group(1))
            groups[current] = {"signature": m.group(2), "members": []}
            continue
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
        if m and current is not None:
            groups[current]["members"].append(m.group(2))
    return groups


def align_power(al):
    p = 0
    while (1 << p) < al:
        p += 1
    return p


KNOWN_TYPES = {"NULL", "PROGBITS", "NOTE", "NOBITS", "HASH", "INIT_ARRAY", "FINI_ARRAY",
               "PREINIT_ARRAY", "GNU_LIBLIST", "DYNAMIC", "SYMTAB", "DYNSYM", "SYMTAB_SHNDX",
               "STRTAB", "REL", "RELA", "GROUP", "VERSYM", "VERDEF", "VERNEED", "SHLIB"}

I386_TYPES = {"R_386_NONE", "R_386_32", "R_386_PC32", "R_386_GOT32", "R_386_PLT32", "R_386_COPY",
              "R_386_GLOB_DAT", "R_386_JUMP_SLOT", "R_386_RELATIVE", "R_386_GOTOFF",
              "R_386_GOTPC", "R_386_TLS_TPOFF", "R_386_TLS_IE", "R_386_TLS_GOTIE",
              "R_386_TLS_LE", "R_386_TLS_GD", "R_386_TLS_LDM", "R_386_16", "R_386_PC16",
              "R_386_8", "R_386_PC8", "R_386_TLS_LDO_32", "R_386_TLS_IE_32", "R_386_TLS_LE_32",
              "R_386_TLS_DTPMOD32", "R_386_TLS_DTPOFF32", "R_386_TLS_TPOFF32",
              "R_386_GNU_VTINHERIT", "R_386_GNU_VTENTRY"}


def expected_sections(path, etype, secs):
    """The sections the library makes, in header order, with what it should
    read for each."""
    by_index = {s["index"]: s for s in secs}
    symtabs = [s for s in secs if s["type"] == "SYMTAB"]
    symtab_index = symtabs[0]["index"] if symtabs else None
    strtab_of_symtab = symtabs[0]["link"] if symtabs else None
    shstrndx = None
    groups = readelf_groups(path)
    out = []
    for s in secs:
        t = s["type"]
        if s["index"] == 0 or t == "NULL":
            continue
        if t == "SYMTAB" and not ("A" in s["flags"] and etype == "DYN"):
            continue
        if t == "STRTAB" and s["index"] == strtab_of_symtab:
            continue
        if t == "STRTAB" and s["name"] == ".shstrtab":
            shstrndx = s["index"]
            continue
        if t == "SYMTAB_SHNDX" or t not in KNOWN_TYPES:
            continue
        if t in ("REL", "RELA") and s["link"] == symtab_index and s["info"] != 0 \
                and s["info"] in by_index \
                and not ("A" in s["flags"] and etype in ("EXEC", "DYN")):
            continue
        e = dict(s)
        if t == "GROUP":
            g = groups.get(s["index"])
            if g:
                e["name"] = g["signature"]
                nrel = sum(1 for m in g["members"] if m.startswith(".rel"))
                e["size"] = s["size"] - 4 * nrel
        out.append(e)
    return out, shstrndx


def expected_flags(s):
    f = 0
    nobits = s["type"] == "NOBITS"
    if not nobits:
        f |= SEC_CONTENTS
    if "A" in s["flags"]:
        f |= SEC_ALLOC
        if not nobits:
            f |= SEC_LOAD
    if "W" not in s["flags"]:
        f |= SEC_READONLY
    if "X" in s["flags"]:
        f |= SEC_CODE
    elif "A" in s["flags"] and not nobits:
        f |= SEC_DATA
    if "T" in s["flags"]:
        f |= SEC_TLS
    if "M" in s["flags"]:
        f |= SEC_MERGE
        if "S" in s["flags"]:
            f |= SEC_STRINGS
    if s["type"] == "GROUP":
        f |= SEC_GROUP
    return f


CHECKED_SECTION_FLAGS = (SEC_ALLOC | SEC_LOAD | SEC_READONLY | SEC_CODE | SEC_DATA | SEC_CONTENTS
                         | SEC_TLS | SEC_MERGE | SEC_STRINGS | SEC_GROUP)


def compare_sections(path, etype, secs, dump):
    exp, _ = expected_sections(path, etype, secs)
    got = dump["sections"]
    if [e["name"] for e in exp] != [g["name"] for g in got]:
        fail(path, f"section names differ:\n  llvm {[e['name'] for e in exp]}\n  kox  "
                   f"{[g['name'] for g in got]}")
        return
    for e, g in zip(exp, got):
        for key, ev, gv in (("size", e["size"], g["size"]), ("vma", e["addr"], g["vma"]),
                            ("filepos", e["off"], g["filepos"]),
                            ("align", align_power(e["align"]), g["align"]),
                            ("flags", expected_flags(e), g["flags"] & CHECKED_SECTION_FLAGS)):
            if ev != gv:
                fail(path, f"section {e['name']}: {key} llvm {ev:#x} kox {gv:#x}")
        if etype in ("EXEC", "DYN") and g["lma"] != g["vma"]:
            fail(path, f"section {e['name']}: lma {g['lma']:#x} differs from vma")


def nm_symbols(path, dynamic):
    cmd = ["llvm-nm", "--no-sort"] + (["-D"] if dynamic else []) + [path]
    _, out, _ = run(cmd)
    syms = collections.Counter()
    for line in out.splitlines():
        m = re.match(r"^([0-9a-f]{8})?\s+(\S)\s(.*)$", line)
        if not m:
            continue
        value, cls, name = m.groups()
        if dynamic:
            name = re.sub(r"@.*$", "", name)
        syms[(name, cls, int(value, 16) if value else 0)] += 1
    return syms


def class_difference(cls_kox, cls_llvm, sec):
    """Classes that differ by the documented rules."""
    if (sec.startswith(".init") or sec.startswith(".fini")) and cls_kox.lower() == "t" \
            and cls_llvm.lower() == "d":
        return True
    if cls_llvm == "u" and cls_kox == "?":
        return True
    if cls_llvm == "i" and cls_kox in "TtWw":
        return True
    return False


def compare_symbols(path, dump, key, dynamic):
    want = nm_symbols(path, dynamic)
    got = collections.Counter()
    secs = collections.defaultdict(list)
    for s in dump.get(key, []):
        if s["flags"] & SYM_DEBUGGING:
            continue
        value = s["absvalue"]
        if s["class"] == "C":
            value = None
        got[(s["name"], s["class"], value)] += 1
        secs[s["name"]].append((s["class"], s["section"]))
    # Normalise the documented differences before comparing.
    want_norm = collections.Counter()
    for (name, cls, value), n in want.items():
        if cls == "C":
            value = None
        kcls = cls
        for gcls, sec in secs.get(name, ()):
            if class_difference(gcls, cls, sec):
                kcls = gcls
        want_norm[(name, kcls, value)] += n
    missing = want_norm - got
    extra = got - want_norm
    if missing or extra:
        fail(path, f"{key}: llvm-nm only {sorted(missing)[:10]}; kox only {sorted(extra)[:10]}")


SYM_TYPES = {"NOTYPE": 0, "OBJECT": 1, "FUNC": 2, "SECTION": 3, "FILE": 4, "COMMON": 5,
             "TLS": 6, "GNU_IFUNC": 10, "IFUNC": 10}
SYM_BINDS = {"LOCAL": 0, "GLOBAL": 1, "WEAK": 2, "UNIQUE": 10}


def readelf_symbol_fields(path, dynamic):
    """Size and info byte of every symbol, by name (versions stripped)."""
    _, out, _ = run(["llvm-readelf", "-W", "--dyn-syms" if dynamic else "--symbols", path])
    fields = collections.defaultdict(set)
    pat = re.compile(r"^\s*\d+:\s+[0-9a-f]{8}\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+\S+\s+\S+"
                     r"\s?(.*)$")
    for line in out.splitlines():
        m = pat.match(line)
        if not m or m.group(2) not in SYM_TYPES or m.group(3) not in SYM_BINDS:
            continue
        size, typ, bind, name = m.groups()
        name = re.sub(r"@.*$", "", name)
        fields[name].add((int(size, 0), SYM_BINDS[bind] << 4 | SYM_TYPES[typ]))
    return fields


def compare_symbol_fields(path, dump, key, dynamic):
    """The ELF fields kox prints for its symbols are those in the file."""
    want = readelf_symbol_fields(path, dynamic)
    for s in dump.get(key, []):
        if "size" not in s or not s["name"] or s["name"] not in want:
            continue
        if (s["size"], s["info"]) not in want[s["name"]]:
            fail(path, f"{key}: {s['name']} size/info {s['size']}/{s['info']:#x}, "
                       f"llvm {sorted(want[s['name']])[:4]}")
            return
    # The synthetic @plt symbols have no symbol-table entry behind them.
    for s in dump.get("synthetic", []) if key == "symbols" else []:
        if "size" in s or "info" in s or "version" in s:
            fail(path, f"synthetic symbol {s['name']} carries ELF symbol fields")
            return


def readelf_relocs(path, secs):
    skip = {s["name"] for s in secs if s["type"] not in KNOWN_TYPES}
    _, out, _ = run(["llvm-readelf", "-r", "-W", path])
    relocs = []
    section = None
    for line in out.splitlines():
        m = re.match(r"Relocation section '(.*)' at offset", line)
        if m:
            section = m.group(1)
            continue
        m = re.match(r"^([0-9a-f]{8})\s+([0-9a-f]{8})\s+(\S+)\s*(?:([0-9a-f]{8})\s+(.*))?$",
                     line)
        if m and section is not None and section not in skip:
            off, info, typ, _, name = m.groups()
            name = (name or "").strip()
            name = re.sub(r"\s*[+-]\s*[0-9a-f]+$", "", name)
            name = re.sub(r"@.*$", "", name)
            relocs.append((section, int(off, 16), typ, name))
    return relocs


def compare_relocs(path, etype, secs, dump, fmt):
    want = readelf_relocs(path, secs)
    by_name = {s["name"]: s for s in secs}
    static, dynamic = [], []
    for rsec, off, typ, name in want:
        s = by_name.get(rsec)
        if etype == "REL" and s is not None and s["info"] != 0:
            target = next(x["name"] for x in secs if x["index"] == s["info"])
            static.append((target, off, typ, name))
        else:
            dynamic.append((off, typ, name))
    got_static, got_dynamic = [], []
    for r in dump["relocs"]:
        if not r:
            continue
        typ = r["type"]
        name = "" if r["sym"] == "*ABS*" else r["sym"]
        if r["kind"] == "static":
            got_static.append((r["section"], r["offset"], typ, name))
        else:
            got_dynamic.append((r["offset"], typ, name))
    def norm_type(t):
        if fmt != "elf32-i386":
            return "UNKNOWN"
        return t if t in I386_TYPES else "R_386_NONE"
    norm = lambda rows: sorted(row[:-2] + (norm_type(row[-2]), row[-1]) for row in rows)
    if etype == "REL" and norm(static) != norm(got_static):
        diff = set(norm(static)) ^ set(norm(got_static))
        fail(path, f"relocations differ: {sorted(diff)[:10]}")
    if etype in ("EXEC", "DYN") and norm(dynamic) != norm(got_dynamic):
        diff = set(norm(dynamic)) ^ set(norm(got_dynamic))
        fail(path, f"dynamic relocations differ: {sorted(diff)[:10]}")


def compare_plt(path, dump):
    if "synthetic" not in dump:
        return
    _, out, _ = run(["llvm-objdump", "-d", "-j", ".plt", path])
    want = sorted((int(a, 16), n) for a, n in re.findall(r"^([0-9a-f]{8}) <(.*)@plt>:", out,
                                                          re.M))
    plt = next((s for s in dump["sections"] if s["name"] == ".plt"), None)
    got = sorted((s["value"] + plt["vma"], s["name"][:-4]) for s in dump["synthetic"]
                 if s["name"] != "*ABS*@plt") if plt else []
    want = [(a, re.sub(r"@.*$", "", n)) for a, n in want]
    if want and want != got:
        fail(path, f"@plt symbols differ: llvm {want[:5]} kox {got[:5]}")


def readelf_versions(path):
    """Version index per dynamic symbol (in table order), definitions and
    needs, from llvm-readelf -V."""
    _, out, _ = run(["llvm-readelf", "-V", path])
    versym, verdefs, verneeds = [], [], []
    section = None
    need_file = None
    for line in out.splitlines():
        if line.startswith("Version symbols section"):
            section = "sym"
            continue
        if line.startswith("Version definition section"):
            section = "def"
            continue
        if line.startswith("Version needs section"):
            section = "need"
            continue
        if section == "sym" and re.match(r"\s+[0-9a-f]{3,}:", line):
            # Indices are printed in hex; "h" marks a hidden version (bit 15).
            versym += [int(x, 16) | (0x8000 if h else 0)
                       for x, h in re.findall(r"([0-9a-f]+)(h?)\s*\(", line.split(":", 1)[1])]
        elif section == "def":
            m = re.search(r"Index: (\d+)\s+Cnt: (\d+)\s+Name: (\S+)", line)
            if m:
                verdefs.append((int(m.group(1)), m.group(3), int(m.group(2))))
        elif section == "need":
            m = re.search(r"File: (\S+)", line)
            if m:
                need_file = m.group(1)
            m = re.search(r"Name: (\S+)\s+Flags: .*Version: (\d+)", line)
            if m:
                verneeds.append((need_file, m.group(1), int(m.group(2))))
    return versym, verdefs, verneeds


def compare_versions(path, dump):
    versym, verdefs, verneeds = readelf_versions(path)
    if versym:
        got = [s["version"] for s in dump["dynsyms"]]
        if got != versym[1:]:
            fail(path, f"symbol versions differ: llvm {versym[1:12]} kox {got[:11]}")
    got_defs = [(d["index"], d["name"], d["count"]) for d in dump.get("verdefs", [])]
    if got_defs != verdefs:
        fail(path, f"version definitions differ: llvm {verdefs} kox {got_defs}")
    got_needs = [(n["file"], n["name"], n["index"]) for n in dump.get("verneeds", [])]
    if got_needs != verneeds:
        fail(path, f"version needs differ: llvm {verneeds[:6]} kox {got_needs[:6]}")


def check_relocated(path, dump_cmd, section):
    """SECTION read with its relocations applied, against values computed
    from llvm-nm (symbol values), llvm-readelf -x (the stored addends) and
    llvm-readelf -r (the relocations): R_386_32 gives S + A, R_386_PC32
    S + A - P.  Every section sits at address 0 when nothing is linked."""
    rc, out, err = run(dump_cmd + ["--relocated", section, path])
    if rc != 0:
        fail(path, f"relocated {section}: {err.strip()}")
        return
    got = bytes.fromhex(out.strip())
    _, hexdump, _ = run(["llvm-readelf", "-x", section, path])
    stored = bytearray()
    for line in hexdump.splitlines():
        m = re.match(r"\s*0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if m:
            stored += bytes.fromhex("".join(m.group(1).split()))
    _, nm, _ = run(["llvm-nm", path])
    values = {}
    for line in nm.splitlines():
        m = re.match(r"^([0-9a-f]{8}) \S (.*)$", line)
        if m:
            values[m.group(2)] = int(m.group(1), 16)
    want = bytearray(stored)
    for rsec, off, typ, name in readelf_relocs(path, readelf_sections(path)):
        if rsec != ".rel" + section:
            continue
        addend = int.from_bytes(stored[off:off + 4], "little")
        s = values.get(name, 0)
        v = s + addend if typ == "R_386_32" else s + addend - off
        want[off:off + 4] = (v & 0xffffffff).to_bytes(4, "little")
    if bytes(want) != got or want == stored:
        fail(path, f"relocated {section}: want {bytes(want).hex()} kox {got.hex()}")


def expected_format(h):
    if "80386" in h.get("Machine", ""):
        return "elf32-i386"
    return "elf32-little" if "little" in h.get("Data", "") else "elf32-big"


def check_file(path, dump_cmd):
    rc, out, err = run(dump_cmd + [path])
    with open(path, "rb") as f:
        magic = f.read(8)
    h = readelf_header(path) if magic.startswith(b"\x7fELF") else None
    if h is None or h.get("Class") != "ELF32" or h.get("Type", "").startswith("CORE"):
        if rc == 0:
            fail(path, "a file that is not a 32-bit ELF object was accepted")
        elif "File format not recognized" not in err and "File in wrong format" not in err:
            fail(path, f"refused without the expected error: {err.strip()[:200]}")
        return
    if rc != 0:
        fail(path, f"kox-dump failed: {err.strip()[:300]}")
        return
    dump = json.loads(out)
    if dump["format"] != expected_format(h):
        fail(path, f"format {dump['format']} expected {expected_format(h)}")
    etype = h["Type"].split()[0]
    secs = readelf_sections(path)
    flags = dump["flags"]
    want_flags = 0
    if etype == "EXEC":
        want_flags |= EXEC_P
    if etype == "DYN":
        want_flags |= DYNAMIC
    if any(s["type"] in ("SYMTAB", "DYNSYM") for s in secs):
        want_flags |= HAS_SYMS
    if int(h.get("Number of program headers", "0")) > 0:
        want_flags |= D_PAGED
    if etype == "REL" and any(s["type"] in ("REL", "RELA") and s["info"] != 0 for s in secs):
        want_flags |= HAS_RELOCS
    if flags != want_flags:
        fail(path, f"flags {flags:#x} expected {want_flags:#x}")
    if dump["start"] != int(h.get("Entry point address", "0"), 16):
        fail(path, "start address differs")
    compare_sections(path, etype, secs, dump)
    compare_symbols(path, dump, "symbols", False)
    compare_symbol_fields(path, dump, "symbols", False)
    if "dynsyms" in dump:
        compare_symbols(path, dump, "dynsyms", True)
        compare_symbol_fields(path, dump, "dynsyms", True)
        compare_versions(path, dump)
    if os.path.basename(path) == "kox_debugrel.o":
        check_relocated(path, dump_cmd, ".debug_kox")
    compare_relocs(path, etype, secs, dump, dump["format"])
    compare_plt(path, dump)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dump", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--libdir", action="append", default=[])
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    dump_cmd = ([args.emulator] if args.emulator else []) + [args.dump]
    files = list(args.files)
    for d in args.libdir:
        if os.path.isdir(d):
            for name in sorted(os.listdir(d)):
                p = os.path.join(d, name)
                if os.path.isfile(p) and not os.path.islink(p):
                    files.append(p)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        list(pool.map(lambda f: check_file(f, dump_cmd), files))
    for msg in failures:
        print("FAIL", msg)
    print(f"{len(files)} files checked, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
