#!/usr/bin/env python3
"""Compares what the object-file library reads from COFF/PE files with
llvm-readobj and llvm-objdump, and checks images the library writes.

    coff_oracle.py --probe COFF-PROBE --fixtures DIR --work DIR

Fixtures (built by the build): llvm-mc objects, read plain (*.obj, the
coff-i386 vector) and wrapped in a PE header block with the PE signature at
128 and at 64 (*.pobj, *.short.pobj; the LLVM tools read the unwrapped
*.obj, so file positions differ by the wrapper's size), and an EFI
application from lld-link (its PE signature lies at 0x78).  Plain objects
merged by the library's relocatable link are linked again by lld-link.

Intended differences, applied below where they arise:
  * Section addresses of an image carry ImageBase (the library's addresses
    are absolute), and the section size is the smaller of VirtualSize and
    SizeOfRawData when VirtualSize is non-zero.
  * An image's section headers carry no relocation count (images have
    none); the library reads that field as the high half of the line count.
  * The library's start address is AddressOfEntryPoint + ImageBase (0 for
    an image without entry point).
  * Symbol values are as stored (section-relative); common symbols keep their
    size as value.
  * Import-library members: llvm-readobj lists the symbols an archive map
    would hold; the library's member objects also have the section symbols
    of ".idata$4", ".idata$5", ".idata$6" and ".text", and the import
    descriptor symbol.  A data import has no "__imp_" symbol in the
    library's member (llvm-readobj lists one).
  * An image written by the library has its own header block (signature at
    128, linker version 2.56, current time stamp) and file layout; sections,
    their addresses, virtual sizes and characteristics, the directories and
    the symbols must survive, and the CheckSum field must equal the PE
    checksum computed here.
"""
import argparse
import json
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import workdir  # noqa: E402

FAILURES = []
CHECKS = [0]

RELOC_TYPES = {
    "IMAGE_REL_I386_ABSOLUTE": 0, "IMAGE_REL_I386_DIR16": 1, "IMAGE_REL_I386_REL16": 2,
    "IMAGE_REL_I386_DIR32": 6, "IMAGE_REL_I386_DIR32NB": 7, "IMAGE_REL_I386_SEG12": 9,
    "IMAGE_REL_I386_SECTION": 10, "IMAGE_REL_I386_SECREL": 11, "IMAGE_REL_I386_TOKEN": 12,
    "IMAGE_REL_I386_SECREL7": 13, "IMAGE_REL_I386_REL32": 20,
}


def fail(where, msg):
    FAILURES.append(f"{where}: {msg}")
    print(f"FAIL {where}: {msg}", file=sys.stderr)


def check(where, what, ours, theirs):
    CHECKS[0] += 1
    if ours != theirs:
        fail(where, f"{what}: kox {ours!r} llvm {theirs!r}")


def run(cmd, ok=True):
    p = subprocess.run(cmd, capture_output=True, text=True)
    if ok and p.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {p.stderr}")
    return p


def num(text):
    text = text.strip()
    m = re.search(r"\((0x[0-9A-Fa-f]+)\)$", text)
    if m:
        text = m.group(1)
    return int(text, 16) if text.lower().startswith("0x") else int(text)


def parse_blocks(text):
    """llvm-readobj's nested 'Key {' / 'Key: value' text as nested lists of
    (key, value-or-children) pairs."""
    root = []
    stack = [root]
    for line in text.splitlines():
        s = line.strip()
        if not s:
            continue
        opening = re.match(r"^(.*?)\s*(?:\{|\[(?: \((0x[0-9A-Fa-f]+)\))?)$", s)
        if opening and ":" not in s:
            head = opening.group(1) + (f" ({opening.group(2)})" if opening.group(2) else "")
            child = []
            stack[-1].append((head, child))
            stack.append(child)
        elif s in ("}", "]"):
            if len(stack) > 1:
                stack.pop()
        elif ":" in s:
            k, v = s.split(":", 1)
            stack[-1].append((k.strip(), v.strip()))
    return root


def field(block, key):
    for k, v in block:
        if k == key:
            return v
    return None


def children(block, key):
    return [v for k, v in block if k == key and isinstance(v, list)]


def characteristics_value(block):
    for k, v in block:
        if k.startswith("Characteristics") and isinstance(v, list):
            m = re.search(r"\((0x[0-9A-Fa-f]+)\)", k)
            return int(m.group(1), 16) if m else 0
    return None


def readobj(path):
    out = run(["llvm-readobj", "--file-headers", "--sections", "--symbols", "--relocations",
               path]).stdout
    return parse_blocks(out), out


def probe(args, path, *extra):
    p = run([*args.probe_cmd, *extra, path], ok=False)
    if p.returncode != 0:
        raise RuntimeError(f"coff-probe {' '.join(extra)} {path}: {p.stderr.strip()}")
    return p.stdout


def compare_file(args, path, llvm_path, shift, target="efi-app-ia32"):
    where = os.path.basename(path)
    ours = json.loads(probe(args, path))
    tree, _ = readobj(llvm_path)
    hdr = children(tree, "ImageFileHeader")[0]
    opt = children(tree, "ImageOptionalHeader")
    image = bool(opt)
    image_base = num(field(opt[0], "ImageBase")) if image else 0
    check(where, "target", ours["target"], target)
    check(where, "machine", ours["machine"], 0x14C)
    check(where, "raw symbol count", ours["raw_entries"], num(field(hdr, "SymbolCount")))
    symptr = num(field(hdr, "PointerToSymbolTable"))
    check(where, "symbol table position", ours["symtab_pos"], symptr + shift if symptr else 0)
    check(where, "time stamp", ours["time_stamp"],
          int(re.search(r"\((0x[0-9A-Fa-f]+)\)", field(hdr, "TimeDateStamp")).group(1), 16))
    check(where, "characteristics", ours["characteristics"], characteristics_value(hdr))
    flags = ours["flags"]
    ch = ours["characteristics"]
    check(where, "executable flag", bool(flags & 0x2), bool(ch & 0x2))
    check(where, "relocations flag", bool(flags & 0x1), not ch & 0x1)
    check(where, "symbols flag", bool(flags & 0x10), num(field(hdr, "SymbolCount")) != 0)
    if image:
        o = opt[0]
        check(where, "image base", ours["image_base"], image_base)
        entry = num(field(o, "AddressOfEntryPoint"))
        check(where, "start", ours["start"], entry + image_base if entry else 0)
        for key, theirs in (("section_alignment", "SectionAlignment"),
                            ("file_alignment", "FileAlignment"), ("size_of_image", "SizeOfImage"),
                            ("size_of_headers", "SizeOfHeaders")):
            check(where, key, ours[key], num(field(o, theirs)))
        check(where, "subsystem", ours["subsystem"],
              int(re.search(r"\((0x[0-9A-Fa-f]+)\)", field(o, "Subsystem")).group(1), 16))
        check(where, "dll characteristics", ours["dll_characteristics"], characteristics_value(o))
        dd = children(o, "DataDirectory")[0]
        names = [k[:-3] for k, _ in dd if k.endswith("RVA")]
        theirs = [[num(field(dd, n + "RVA")), num(field(dd, n + "Size"))] for n in names]
        check(where, "data directories", ours["directories"], theirs)

    # Sections.
    secs = children(children(tree, "Sections")[0], "Section")
    check(where, "section count", len(ours["sections"]), len(secs))
    for mine, s in zip(ours["sections"], secs):
        name = field(s, "Name").split(" (")[0]
        w = f"{where} section {name}"
        check(w, "name", mine["name"], name)
        check(w, "index", mine["index"], num(field(s, "Number")))
        vaddr = num(field(s, "VirtualAddress"))
        check(w, "address", mine["vma"], vaddr + image_base if vaddr else 0)
        raw, vsize = num(field(s, "RawDataSize")), num(field(s, "VirtualSize"))
        size = raw
        chars = characteristics_value(s)
        if vsize and ((chars & 0x80 and raw == 0) or raw > vsize):
            size = vsize
        check(w, "size", mine["size"], size)
        ptr = num(field(s, "PointerToRawData"))
        check(w, "file position", mine["filepos"], ptr + shift if ptr else 0)
        check(w, "characteristics", mine["characteristics"], chars)
        check(w, "virtual size", mine["virtual_size"], vsize)
        align = (chars >> 20) & 0xF
        check(w, "alignment", mine["align"], align - 1 if 1 <= align <= 14 else 2)
        check(w, "code flag", bool(mine["flags"] & 0x20), bool(chars & 0x20000020))
        check(w, "contents flag", bool(mine["flags"] & 0x200), ptr != 0)
        check(w, "read-only flag", bool(mine["flags"] & 0x10), not chars & 0x80000000)
        nrel = num(field(s, "RelocationCount"))
        check(w, "relocation count", mine["relocs"], 0 if image else nrel)
        nlines = num(field(s, "LineNumberCount"))
        check(w, "line count", mine["lines"], nlines + (65536 * nrel if image else 0))

    # Symbols: one record per symbol entry, in table order.
    syms = children(children(tree, "Symbols")[0], "Symbol")
    check(where, "symbol count", len(ours["symbols"]), len(syms))
    index = 0
    for mine, s in zip(ours["symbols"], syms):
        name = field(s, "Name")
        w = f"{where} symbol {name}"
        check(w, "name", mine["name"], name)
        check(w, "index", mine["index"], index)
        naux = num(field(s, "AuxSymbolCount"))
        index += 1 + naux
        check(w, "aux count", mine["naux"], naux)
        check(w, "value", mine["value"], num(field(s, "Value")))
        sclass = int(re.search(r"\((0x[0-9A-Fa-f]+)\)", field(s, "StorageClass")).group(1), 16)
        check(w, "storage class", mine["class"], sclass)
        m = re.search(r"\((-?\d+)\)", field(s, "Section"))
        scnum = int(m.group(1)) if m else 0
        check(w, "section number", mine["scnum"], scnum)
        base = int(re.search(r"\((0x[0-9A-Fa-f]+)\)", field(s, "BaseType")).group(1), 16)
        cplx = int(re.search(r"\((0x[0-9A-Fa-f]+)\)", field(s, "ComplexType")).group(1), 16)
        check(w, "type", mine["type"], base | (cplx << 4))
        value = num(field(s, "Value"))
        if sclass == 2 and scnum == 0:
            check(w, "section", mine["section"], "*UND*" if value == 0 else "*COM*")
        elif scnum > 0:
            check(w, "section", mine["section"], secs[scnum - 1] and
                  field(secs[scnum - 1], "Name").split(" (")[0])
        check(w, "global flag", bool(mine["flags"] & 0x2), sclass == 2 and scnum != 0)
        # Only external definitions are marked as functions; statics are
        # plain locals.
        check(w, "function flag", bool(mine["flags"] & 0x10), sclass == 2 and cplx == 2 and scnum > 0)
        for aux, sd in zip(mine["aux"], children(s, "AuxSectionDef")):
            check(w, "aux length", aux["scnlen"], num(field(sd, "Length")))
            check(w, "aux relocations", aux["nreloc"], num(field(sd, "RelocationCount")))
            check(w, "aux lines", aux["nlinno"], num(field(sd, "LineNumberCount")))
            check(w, "aux checksum", aux["checksum"], num(field(sd, "Checksum")))
            check(w, "aux number", aux["number"], num(field(sd, "Number")))
            sel = num(field(sd, "Selection"))
            check(w, "aux selection", aux["selection"], sel)
            # A COMDAT section's selection decides its link-once flags.
            sec = ours["sections"][scnum - 1] if scnum > 0 else None
            if sec and sec["characteristics"] & 0x1000 and sec["name"] == name:
                want = {0: 0x100000, 2: 0x100000, 3: 0x500000, 4: 0x700000}.get(sel, 0)
                check(w, "link-once flags", sec["flags"] & 0x700000, want)

    # Relocations, section by section.
    theirs = []
    text = run(["llvm-readobj", "--relocations", llvm_path]).stdout
    current = None
    for line in text.splitlines():
        m = re.match(r"\s*Section \(\d+\) (\S+) \{", line)
        if m:
            current = m.group(1)
            continue
        m = re.match(r"\s*(0x[0-9A-F]+) (\S+) (\S+) \(\d+\)", line)
        if m and current:
            theirs.append((current, int(m.group(1), 16), RELOC_TYPES[m.group(2)], m.group(3)))
    mine = [(r["section"], r["offset"], r["type"], r["sym"]) for r in ours["relocations"]]
    check(where, "relocations", mine, theirs)
    return ours


def compare_private(args, path):
    """The private-data printout against llvm-objdump -p and
    llvm-readobj --coff-basereloc."""
    where = os.path.basename(path) + " private"
    ours = probe(args, path, "--private")
    theirs = run(["llvm-objdump", "-p", path]).stdout
    fields = {}
    for line in theirs.splitlines():
        m = re.match(r"^(\w+)\s+([0-9a-fA-F]+)\b", line)
        if m:
            fields[m.group(1)] = int(m.group(2), 16)
    mine = {}
    for line in ours.splitlines():
        m = re.match(r"^(\w+)\t+([0-9a-fA-F]+)\b", line)
        if m:
            mine[m.group(1)] = int(m.group(2), 16)
    for key in ("ImageBase", "SectionAlignment", "FileAlignment", "Win32Version",
                "SizeOfImage", "SizeOfHeaders", "CheckSum", "Subsystem", "DllCharacteristics",
                "SizeOfStackReserve", "SizeOfStackCommit", "SizeOfHeapReserve",
                "SizeOfHeapCommit", "LoaderFlags", "NumberOfRvaAndSizes"):
        check(where, key, mine.get(key), fields.get(key))
    for key in ("MajorOSystemVersion", "MinorOSystemVersion", "MajorImageVersion",
                "MinorImageVersion", "MajorSubsystemVersion", "MinorSubsystemVersion"):
        m1 = re.search(rf"^{key}\s+(\d+)", ours, re.M)
        m2 = re.search(rf"^{key}\s+(\d+)", theirs, re.M)
        check(where, key, m1 and int(m1.group(1)), m2 and int(m2.group(1)))
    # Characteristics names: the same set of lines under the heading.
    def names(text):
        m = re.search(r"Characteristics 0x[0-9a-f]+\n((?:\t[^\n]+\n)*)", text)
        return sorted(l.strip() for l in m.group(1).splitlines()) if m else None
    check(where, "characteristics names", names(ours), names(theirs))
    dirs_mine = re.findall(r"^Entry ([0-9a-f]) ([0-9a-f]{8}) ([0-9a-f]{8}) (.*)$", ours, re.M)
    dirs_theirs = re.findall(r"^Entry ([0-9a-f]) ([0-9a-f]{8}) ([0-9a-f]{8}) (.*)$", theirs, re.M)
    check(where, "directory entries", [d[:3] for d in dirs_mine], [d[:3] for d in dirs_theirs])
    # Base relocations.
    br = run(["llvm-readobj", "--coff-basereloc", path]).stdout
    want = [(m.group(1), int(m.group(2), 16)) for m in
            re.finditer(r"Type: (\w+).*?\n\s*Address: (0x[0-9A-F]+)", br, re.S)]
    got = [(m.group(2), int(m.group(1), 16)) for m in
           re.finditer(r"reloc\s+\d+ offset\s+[0-9a-f]+ \[\s*([0-9a-f]+)\] (\w+)", ours)]
    check(where, "base relocations", got, want)


def pe_checksum(data):
    """The PE image checksum: 16-bit words summed with end-around carry,
    with the CheckSum field taken as zero, plus the file length."""
    sigpos = struct.unpack_from("<I", data, 0x3C)[0]
    pos = sigpos + 4 + 20 + 64
    buf = bytearray(data)
    buf[pos:pos + 4] = b"\0\0\0\0"
    if len(buf) % 2:
        buf.append(0)
    total = 0
    for (w,) in struct.iter_unpack("<H", bytes(buf)):
        total += w
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def check_written_image(args, path):
    where = os.path.basename(path) + " written"
    out = os.path.join(args.work, os.path.basename(path) + ".copy")
    probe(args, path, "--copy", out)
    orig, _ = readobj(path)
    copy, _ = readobj(out)
    with open(out, "rb") as f:
        data = f.read()
    theirs = run(["llvm-objdump", "-p", out]).stdout
    m = re.search(r"^CheckSum\s+([0-9a-fA-F]+)", theirs, re.M)
    check(where, "checksum", int(m.group(1), 16) if m else None, pe_checksum(data))
    check(where, "checksum non-zero", pe_checksum(data) != 0, True)

    def sections(tree):
        return [(field(s, "Name"), field(s, "VirtualSize"), field(s, "VirtualAddress"),
                 characteristics_value(s))
                for s in children(children(tree, "Sections")[0], "Section")]
    check(where, "sections", sections(copy), sections(orig))

    def symbols(tree):
        return sorted((field(s, "Name"), field(s, "Value"), field(s, "Section"),
                       field(s, "StorageClass"))
                      for s in children(children(tree, "Symbols")[0], "Symbol"))
    check(where, "symbols", symbols(copy), symbols(orig))
    o1 = children(orig, "ImageOptionalHeader")[0]
    o2 = children(copy, "ImageOptionalHeader")[0]
    for key in ("AddressOfEntryPoint", "ImageBase", "SectionAlignment", "FileAlignment",
                "SizeOfImage", "SizeOfHeaders", "Subsystem", "SizeOfCode",
                "SizeOfInitializedData"):
        check(where, key, field(o2, key), field(o1, key))
    check(where, "data directories", children(o2, "DataDirectory"), children(o1, "DataDirectory"))
    # Section contents survive.
    for s1, s2 in zip(children(children(orig, "Sections")[0], "Section"),
                      children(children(copy, "Sections")[0], "Section")):
        name = field(s1, "Name").split(" (")[0]
        if num(field(s1, "PointerToRawData")) == 0:
            continue
        a = run(["llvm-objdump", "-s", "-j", name, path]).stdout.split("\n", 3)[-1]
        b = run(["llvm-objdump", "-s", "-j", name, out]).stdout.split("\n", 3)[-1]
        check(where, f"contents of {name}", b, a)
    # And the library reads its own output back.
    again = json.loads(probe(args, out))
    check(where, "reread start", again["start"], json.loads(probe(args, path))["start"])


def compare_import_library(args, path):
    where = os.path.basename(path)
    ours = [json.loads(l) for l in probe(args, path, "--members").splitlines()]
    text = run(["llvm-readobj", path]).stdout
    theirs = []
    for block in text.split("\nFile: ")[1:]:
        if "Format: COFF-import-file" not in block:
            theirs.append(None)
            continue
        kind = re.search(r"^Type: (\w+)", block, re.M).group(1)
        ntype = re.search(r"^Name type: (\w+)", block, re.M).group(1)
        syms = re.findall(r"^Symbol: (\S+)", block, re.M)
        theirs.append((kind, ntype, syms))
    check(where, "member count", len(ours), len(theirs))
    for i, (mine, t) in enumerate(zip(ours, theirs)):
        w = f"{where} member {i}"
        if t is None:
            # Ordinary COFF objects without a PE header block: plain objects.
            check(w, "recognised", mine["recognised"], True)
            continue
        check(w, "recognised", mine["recognised"], True)
        if not mine["recognised"]:
            continue
        kind, ntype, syms = t
        names = [s["name"] for s in mine["symbols"]]
        secs = [s["name"] for s in mine["sections"]]
        want = [s for s in syms if not (kind == "data" and s.startswith("__imp_"))]
        check(w, "llvm's symbols among ours", [s for s in want if s in names], want)
        check(w, "jump stub section", ".text" in secs, kind == "code")
        check(w, "hint/name section", ".idata$6" in secs, ntype != "ordinal")
        if kind == "code":
            text_sec = next(s for s in mine["sections"] if s["name"] == ".text")
            check(w, "jump stub", text_sec["contents"], "ff25000000009090")
            imp = next(s for s in syms if s.startswith("__imp_"))
            check(w, "stub relocation",
                  [(r["section"], r["offset"], r["howto"], r["sym"]) for r in mine["relocations"]
                   if r["section"] == ".text"], [(".text", 2, "dir32", imp)])
        if ntype != "ordinal":
            id6 = next(s for s in mine["sections"] if s["name"] == ".idata$6")
            name = bytes.fromhex(id6["contents"])[2:].split(b"\0")[0].decode()
            public = next(s for s in syms if not s.startswith("__imp_")) if kind == "code" \
                else syms[0][len("__imp_"):]
            # The hint/name entry names the export as the DLL knows it.
            expect = public
            if ntype in ("noprefix", "undecorate"):
                stripped, seen = public, set()
                while stripped and stripped[0] in "?@_" and stripped[0] not in seen:
                    seen.add(stripped[0])
                    stripped = stripped[1:]
                expect = stripped.split("@")[0] if ntype == "undecorate" else stripped
            check(w, "hint/name entry", name, expect)


def symbol_table(path):
    """(index, name, value, section number, class, aux count) per symbol
    entry, and the image's base and section addresses, from llvm-readobj."""
    tree, _ = readobj(path)
    opt = children(tree, "ImageOptionalHeader")
    base = num(field(opt[0], "ImageBase")) if opt else 0
    secs = [num(field(s, "VirtualAddress"))
            for s in children(children(tree, "Sections")[0], "Section")]
    out, index = [], 0
    for s in children(children(tree, "Symbols")[0], "Symbol"):
        m = re.search(r"\((-?\d+)\)", field(s, "Section"))
        scnum = int(m.group(1)) if m else 0
        sclass = num(field(s, "StorageClass"))
        naux = num(field(s, "AuxSymbolCount"))
        out.append((index, field(s, "Name"), num(field(s, "Value")), scnum, sclass, naux))
        index += 1 + naux
    return out, base, secs


def check_link(args, work, fx, via_relocatable=False):
    """Links two wrapped objects through the library's COFF linker (directly,
    or first into one relocatable object that is then linked alone) and
    checks the image with the LLVM tools: every reference resolved to the
    right symbol, the file-symbol chain, the directives, the checksum."""
    where = "image linked from a relocatable link" if via_relocatable else "linked image"
    out = os.path.join(work, "relinked.efi" if via_relocatable else "linked.efi")
    inputs = [os.path.join(fx, n + ".pobj") for n in ("coff_link_main", "coff_link_lib")]
    link_inputs = inputs
    if via_relocatable:
        combined = os.path.join(work, "combined.pobj")
        p = run([*args.probe_cmd, "--link-r", combined] + inputs, ok=False)
        if p.returncode != 0:
            fail(where, f"relocatable link failed: {p.stderr.strip()}")
            return
        # The relocatable output keeps every relocation, against the same
        # symbols, at addresses moved by the input section's place.
        rel = json.loads(probe(args, combined))["relocations"]
        check(where, "relocations kept", len(rel), 11)
        check(where, "relocation symbols",
              sorted({r["sym"] for r in rel}),
              ["_efi_main", "_lib_function", "_lib_inner", "_lib_variable", "_local_helper",
               "_main_table"])
        link_inputs = [combined]
    p = run([*args.probe_cmd, "--link", out] + link_inputs, ok=False)
    if p.returncode != 0:
        fail(where, f"link failed: {p.stderr.strip()}")
        return
    check(where, "undefined symbols", p.stdout.strip(), "")
    syms, base, secs = symbol_table(out)
    va = {name: base + secs[sc - 1] + value for _, name, value, sc, cl, _ in syms if sc > 0}
    # Calls land on the functions the source names.
    dis = run(["llvm-objdump", "-d", out]).stdout
    calls = re.findall(r"calll\s+0x([0-9a-f]+) <(\w+)>", dis)
    check(where, "call targets", sorted(n for _, n in calls),
          sorted(["_lib_function", "_local_helper", "_lib_inner"]))
    for addr, name in calls:
        check(where, f"call to {name}", int(addr, 16), va.get(name))
    # Absolute and image-relative data words.
    dump = run(["llvm-objdump", "-s", "-j", ".data", out]).stdout
    data = {}
    for line in dump.splitlines():
        m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            raw = bytes.fromhex(m.group(2).replace(" ", ""))
            for i, b in enumerate(raw):
                data[int(m.group(1), 16) + i] = b

    def word(a):
        return sum(data.get(a + i, 0) << (8 * i) for i in range(4))
    t = va["_main_table"]
    check(where, "table[0]", word(t), va["_lib_function"])
    check(where, "table[1]", word(t + 4), va["_lib_variable"])
    check(where, "table[2]", word(t + 8), va["_efi_main"])
    check(where, "table[3] (image-relative)", word(t + 12), va["_lib_function"] - base)
    check(where, "lib data", word(va["_lib_variable"]), 42)
    check(where, "lib pointer", word(va["_lib_variable"] + 4), t)
    check(where, "operand of _local_helper", f"${t}" in dis or f"$0x{t:x}" in dis, True)
    # The file-symbol chain ends at the first global the table wrote.
    files = [s for s in syms if s[4] == 103]
    check(where, "file symbols", len(files), 2)
    if len(files) == 2:
        check(where, "first file symbol's next", files[0][2], files[1][0])
        table_globals = [s[0] for s in syms if s[4] == 2 and s[1] in ("_main_table", "_lib_variable")]
        check(where, "last file symbol's next", files[1][2], min(table_globals))
    m = re.search(r"^CheckSum\s+([0-9a-fA-F]+)", run(["llvm-objdump", "-p", out]).stdout, re.M)
    with open(out, "rb") as f:
        check(where, "checksum", int(m.group(1), 16) if m else None, pe_checksum(f.read()))
    theirs = run(["llvm-objdump", "-p", out]).stdout
    if via_relocatable:
        # The image is the one the direct link made, section for section.
        for sec in (".text", ".data", ".rdata"):
            a = run(["llvm-objdump", "-s", "-j", sec, out]).stdout.split("\n", 3)[-1]
            b = run(["llvm-objdump", "-s", "-j", sec, os.path.join(work, "linked.efi")]).stdout
            check(where, f"contents of {sec}", a, b.split("\n", 3)[-1])
        return
    # The ".drectve" directives of the second object.
    for key, want in (("SizeOfHeapReserve", 0x100000), ("SizeOfHeapCommit", 0x1000),
                      ("SizeOfStackReserve", 65536), ("SizeOfStackCommit", 0)):
        m = re.search(rf"^{key}\s+([0-9a-f]+)", theirs, re.M)
        check(where, key, m and int(m.group(1), 16), want)
    # Linking the first object alone leaves its references undefined.
    alone = run([*args.probe_cmd, "--link", os.path.join(work, "alone.efi"), inputs[0]]).stdout.split()
    check(where, "undefined when linked alone",
          sorted(set(alone[1::2])), ["_lib_function", "_lib_variable"])
    check(where, "entry point", re.search(r"^AddressOfEntryPoint\s+([0-9a-f]+)", theirs, re.M)
          and int(re.search(r"^AddressOfEntryPoint\s+([0-9a-f]+)", theirs, re.M).group(1), 16),
          va["_efi_main"] - base)


def check_many_relocs(args, work, fx):
    """More than 65535 relocations in one section: read through the count in
    the first record, and written that way by a relocatable link."""
    where = "70000 relocations"
    obj = os.path.join(fx, "coff_many_relocs.obj")
    listed = len(re.findall(r"IMAGE_REL_I386_DIR32 ",
                            run(["llvm-readobj", "--relocations", obj]).stdout))
    ours = json.loads(probe(args, os.path.join(fx, "coff_many_relocs.pobj")))
    check(where, "relocations read", len(ours["relocations"]), listed)
    check(where, "count", listed, 70000)
    out = os.path.join(work, "many.pobj")
    run([*args.probe_cmd, "--link-r", out, os.path.join(fx, "coff_many_relocs.pobj")])
    with open(out, "rb") as f:
        data = f.read()
    nsec, = struct.unpack_from("<H", data, 132 + 2)
    for i in range(nsec):
        h = 152 + 40 * i
        if data[h:h + 8].rstrip(b"\0") != b".data":
            continue
        relptr, = struct.unpack_from("<I", data, h + 24)
        nrel, = struct.unpack_from("<H", data, h + 32)
        chars, = struct.unpack_from("<I", data, h + 36)
        first, = struct.unpack_from("<I", data, relptr)
        check(where, "written count field", nrel, 0xFFFF)
        check(where, "extended count flag", bool(chars & 0x01000000), True)
        check(where, "first record", first, 70001)
    again = json.loads(probe(args, out))
    check(where, "relocations read back", len(again["relocations"]), 70000)


def check_written_object(args, fx, work):
    """A wrapped object copied through the library's writer: sections,
    COMDAT selections and symbols, and the weak external's default, read
    back.  The copy carries no relocations (the probe copies none), so the
    has-relocations flag is left out of the comparison."""
    where = "written object"
    src = os.path.join(fx, "coff_obj.pobj")
    out = os.path.join(work, "copy.pobj")
    probe(args, src, "--copy", out)
    a = json.loads(probe(args, src))
    b = json.loads(probe(args, out))
    check(where, "sections", [(s["name"], s["size"], s["flags"] & 0x7000fb, s["comdat"])
                              for s in b["sections"]],
          [(s["name"], s["size"], s["flags"] & 0x7000fb, s["comdat"]) for s in a["sections"]])
    check(where, "symbols", sorted((s["name"], s["value"], s["section"], s["class"], s["naux"])
                                   for s in b["symbols"]),
          sorted((s["name"], s["value"], s["section"], s["class"], s["naux"])
                 for s in a["symbols"] if not s["flags"] & 0x8))
    sel = {s["name"]: s["aux"][0]["selection"] for s in b["symbols"]
           if s["class"] == 3 and s["naux"]}
    check(where, "COMDAT selections", (sel.get(".text$inl"), sel.get(".data$once")), (2, 3))
    idx = {s["name"]: s["index"] for s in b["symbols"]}
    weak = next(s for s in b["symbols"] if s["name"] == "_maybe")
    check(where, "weak default", weak["aux"][0]["tag"], idx[".weak._maybe.default._main"])


def section_bytes(path, name):
    """The contents of section NAME by llvm-objdump, without the zero bytes
    that pad its end."""
    data = bytearray()
    for line in run(["llvm-objdump", "-s", "-j", name, path]).stdout.splitlines():
        m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(2).replace(" ", ""))
    return bytes(data).rstrip(b"\0")


def base_relocs(path):
    """(type, address) of every base relocation llvm-readobj lists."""
    text = run(["llvm-readobj", "--coff-basereloc", path]).stdout
    return re.findall(r"Type: (\w+)\s+Address: (0x[0-9A-F]+)", text)


def lld(args, out, inputs):
    return run([args.lld_link, "/nologo", "/subsystem:efi_application", "/entry:efi_main",
                "/safeseh:no", "/out:" + out] + inputs, ok=False)


def check_plain(args, work, fx):
    """Plain COFF objects (no PE header block): read like llvm-readobj reads
    them, merged by a relocatable link into a plain object that lld-link
    links into the same image as the original objects, linked into an image
    whose base relocations are those lld-link makes, and copied through the
    writer."""
    where = "plain objects"
    objs = [os.path.join(fx, n + ".obj") for n in ("plain_a", "plain_b")]
    merged = os.path.join(work, "plain-merged.obj")
    p = run([*args.probe_cmd, "--link-r-plain", merged] + objs, ok=False)
    if p.returncode != 0:
        fail(where, f"relocatable link failed: {p.stderr.strip()}")
        return
    tree, _ = readobj(merged)
    check(where, "merged object has no optional header",
          bool(children(tree, "ImageOptionalHeader")), False)
    compare_file(args, merged, merged, 0, "coff-i386")
    theirs = [os.path.join(work, "plain-lld-orig.efi"), os.path.join(work, "plain-lld-merged.efi")]
    for out, inputs in zip(theirs, (objs, [merged])):
        p = lld(args, out, inputs)
        check(where, f"lld-link of {os.path.basename(inputs[0])}", p.returncode, 0)
        if p.returncode != 0:
            print(p.stderr, file=sys.stderr)
            return
    for sec in (".text", ".rdata", ".data"):
        check(where, f"lld-link image section {sec} from the merged object",
              section_bytes(theirs[1], sec), section_bytes(theirs[0], sec))
    check(where, "lld-link base relocations from the merged object", base_relocs(theirs[1]),
          base_relocs(theirs[0]))
    # The library's own image: its base relocations are lld-link's, and the
    # image is the same whether the inputs were plain or PE-wrapped.
    ours = os.path.join(work, "plain-ours.efi")
    p = run([*args.probe_cmd, "--link-base-relocs", ours] + objs, ok=False)
    check(where, "image link with base relocations", p.returncode, 0)
    if p.returncode != 0:
        print(p.stderr, file=sys.stderr)
        return
    want = base_relocs(theirs[0])
    check(where, "base relocations", base_relocs(ours), want)
    check(where, "base relocations are all HIGHLOW or padding",
          {t for t, _ in want} <= {"HIGHLOW", "ABSOLUTE"} and len(want) > 5, True)
    # (lld-link puts .bss behind .data, this link a page further: the code
    # that addresses it differs, and is compared through the merged object
    # above.)
    for sec in (".rdata", ".data"):
        check(where, f"image section {sec}", section_bytes(ours, sec), section_bytes(theirs[0], sec))
    wrapped = os.path.join(work, "plain-wrapped.efi")
    run([*args.probe_cmd, "--link-base-relocs", wrapped] +
        [os.path.join(fx, n + ".pobj") for n in ("plain_a", "plain_b")])
    for sec in (".text", ".data", ".reloc"):
        check(where, f"{sec} the same from wrapped inputs", section_bytes(wrapped, sec),
              section_bytes(ours, sec))
    hdr = children(readobj(ours)[0], "ImageFileHeader")[0]
    check(where, "relocations-stripped flag clear with .reloc",
          characteristics_value(hdr) & 0x0001, 0)
    plain_image = os.path.join(work, "plain-nobase.efi")
    run([*args.probe_cmd, "--link", plain_image] + objs)
    check(where, "no base relocations unless asked", base_relocs(plain_image), [])
    hdr = children(readobj(plain_image)[0], "ImageFileHeader")[0]
    check(where, "relocations-stripped flag without .reloc",
          characteristics_value(hdr) & 0x0001, 1)
    # A plain object copied through the writer reads back the same, by the
    # library and by llvm-readobj.
    copy = os.path.join(work, "plain-copy.obj")
    probe(args, os.path.join(fx, "coff_obj.obj"), "--copy", copy)
    compare_file(args, copy, copy, 0, "coff-i386")
    a = json.loads(probe(args, os.path.join(fx, "coff_obj.obj")))
    b = json.loads(probe(args, copy))
    check(where, "copied sections", [(s["name"], s["size"], s["comdat"]) for s in b["sections"]],
          [(s["name"], s["size"], s["comdat"]) for s in a["sections"]])
    check(where, "copied symbols", sorted((s["name"], s["value"], s["section"], s["class"])
                                          for s in b["symbols"]),
          sorted((s["name"], s["value"], s["section"], s["class"])
                 for s in a["symbols"] if not s["flags"] & 0x8))


def stab_entries(path):
    """[(type, string, desc, value)] of the .stab section of PATH, and the
    raw .stabstr bytes (from llvm-objdump -s)."""
    def raw(name):
        data = bytearray()
        for line in run(["llvm-objdump", "-s", "-j", name, path]).stdout.splitlines():
            m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
            if m:
                data += bytes.fromhex(m.group(2).replace(" ", ""))
        return bytes(data)
    stab, strs = raw(".stab"), raw(".stabstr")
    out = []
    for off in range(0, len(stab) - len(stab) % 12, 12):
        strx, typ, _, desc, value = struct.unpack_from("<IBBHI", stab, off)
        name = strs[strx:strs.index(b"\0", strx)].decode() if strx < len(strs) else None
        out.append((typ, name, desc, value))
    return out, strs


def check_stabs(args, work, fx):
    """Two plain objects with stabs that include the same header file,
    linked into an image: one shared string table, one unit header, the
    second copy of the header reduced to N_EXCL with its entries dropped,
    function values relocated; a relocatable link keeps the stabs as they
    are; damaged stabs are refused with a message."""
    where = "stabs"
    objs = [os.path.join(fx, n + ".obj") for n in ("stab_a", "stab_b")]
    out = os.path.join(work, "stabs.efi")
    p = run([*args.probe_cmd, "--link", out] + objs, ok=False)
    check(where, "link", (p.returncode, p.stderr), (0, ""))
    if p.returncode != 0:
        return
    entries, strs = stab_entries(out)
    addr = {}
    for line in run(["llvm-nm", out]).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            addr[parts[2]] = int(parts[0], 16)
    hdr = "point:T1=s8x:2,0,32;y:2,32,32;;"
    want = [(0, ""), (0x64, "stab_a.c"), (0x82, "common.h"), (0x80, hdr), (0xa2, ""),
            (0x24, "efi_main:F2"), (0x64, "stab_b.c"), (0xc2, "common.h"),
            (0x24, "stab_b_fn:F2")]
    check(where, "merged entries", [(t, n) for t, n, _, _ in entries], want)
    if len(entries) != len(want):
        return
    check(where, "unit header: entry count and string bytes",
          (entries[0][2], entries[0][3]), (len(entries) - 1, len(strs)))
    names = [x for x in strs.split(b"\0") if x]
    check(where, "each string once", len(names), len(set(names)))
    check(where, "N_EXCL carries the N_BINCL's sum", entries[7][3], entries[2][3])
    check(where, "function and source values",
          [entries[i][3] for i in (1, 5, 6, 8)],
          [addr.get("_efi_main"), addr.get("_efi_main"), addr.get("_stab_b_fn"),
           addr.get("_stab_b_fn")])
    # Relocatable output: stabs copied, not merged.
    merged = os.path.join(work, "stabs-r.obj")
    run([*args.probe_cmd, "--link-r-plain", merged] + objs)
    kept, _ = stab_entries(merged)
    check(where, "relocatable link keeps every entry", len(kept), 12)
    # Damaged stabs: a clear message and a failed link, never a crash.
    with open(objs[1], "rb") as f:
        good = bytes(f.read())
    nsec, = struct.unpack_from("<H", good, 2)
    stab_hdr = next(20 + 40 * i for i in range(nsec)
                    if good[20 + 40 * i:28 + 40 * i].rstrip(b"\0") == b".stab")
    stab_size, stab_ptr = struct.unpack_from("<II", good, stab_hdr + 16)

    def cut(data):
        struct.pack_into("<I", data, stab_hdr + 16, stab_size - 5)

    def bad_string(data):
        struct.pack_into("<I", data, stab_ptr + 12, 0xFFFFF)
    for what, damage, message in (
            ("section cut inside an entry its relocation patches", cut, "bad reloc address"),
            ("string index past the strings", bad_string, "invalid string index")):
        data = bytearray(good)
        damage(data)
        damaged = os.path.join(work, "stab_b_damaged.obj")
        with open(damaged, "wb") as f:
            f.write(data)
        p = run([*args.probe_cmd, "--link", os.path.join(work, "stabs-damaged.efi"), objs[0],
                 damaged], ok=False)
        check(where, what, (p.returncode, message in p.stderr), (1, True))


def compare_imports_exports(args, fx):
    """The import and export tables printed from images lld-link made,
    against llvm-objdump -p."""
    path = os.path.join(fx, "coff_imports.efi")
    where = "import tables"
    ours = probe(args, path, "--private")
    theirs = run(["llvm-objdump", "-p", path]).stdout
    mine_desc = [tuple(int(x, 16) for x in m.groups()) for m in re.finditer(
        r"^ [0-9a-f]{8}\t([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})$",
        ours, re.M)]
    their_desc = [tuple(int(x, 16) for x in m.groups()) for m in re.finditer(
        r"lookup ([0-9a-f]+) time ([0-9a-f]+) fwd ([0-9a-f]+) name ([0-9a-f]+) addr ([0-9a-f]+)",
        theirs)]
    # The library also prints the all-zero descriptor that ends the table.
    check(where, "descriptors", [d for d in mine_desc if any(d)], their_desc)
    check(where, "DLL names", re.findall(r"DLL Name: (\S+)", ours),
          re.findall(r"DLL Name: (\S+)", theirs))
    mine = []
    for m in re.finditer(r"^\t([0-9a-f]+)\t +(\d+)  (\S+)$", ours, re.M):
        mine.append((int(m.group(2)), None if m.group(3) == "<none>" else m.group(3)))
    section = theirs.split("Hint/Ord  Name", 1)[1].split("\n\n", 1)[0]
    want = []
    for line in section.strip().splitlines():
        parts = line.split()
        want.append((int(parts[0]), parts[1] if len(parts) > 1 else None))
    check(where, "imported members", mine, want)

    path = os.path.join(fx, "coff_exports.dll")
    where = "export tables"
    ours = probe(args, path, "--private")
    theirs = run(["llvm-objdump", "-p", path]).stdout
    check(where, "DLL name", re.search(r"^Name \t+[0-9a-f]+ (\S+)$", ours, re.M).group(1),
          re.search(r"DLL name: (\S+)", theirs).group(1))
    base = int(re.search(r"^Ordinal Base \t+(-?\d+)", ours, re.M).group(1))
    check(where, "ordinal base", base, int(re.search(r"Ordinal base: (\d+)", theirs).group(1)))
    rvas = {int(m.group(1)): int(m.group(2), 16) for m in re.finditer(
        r"^\t\[ *(\d+)\] \+base\[ *\d+\] ([0-9a-f]+) Export RVA$", ours, re.M)}
    names = {int(m.group(1)): m.group(2) for m in re.finditer(
        r"^\t\[ *(\d+)\] (\S+)$", ours.split("[Ordinal/Name Pointer] Table", 1)[1], re.M)}
    mine = sorted((i + base, rva, names.get(i)) for i, rva in rvas.items())
    want = sorted((int(m.group(1)), int(m.group(2), 16), m.group(3)) for m in re.finditer(
        r"^ +(\d+) +0x([0-9a-f]+) +(\S+)$", theirs, re.M))
    check(where, "exports", mine, want)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--lld-link", default="lld-link")
    ap.add_argument("--emulator", default="", help="runs the probe (qemu-i386 for the i386 build)")
    args = ap.parse_args()
    args.probe_cmd = args.emulator.split() + [args.probe]
    args.work = workdir.private(args.work, "coff_oracle")
    fx = args.fixtures
    for name in ("coff_obj", "coff_efi"):
        obj = os.path.join(fx, name + ".obj")
        compare_file(args, os.path.join(fx, name + ".pobj"), obj, 132)
        compare_file(args, os.path.join(fx, name + ".short.pobj"), obj, 68)
        compare_file(args, obj, obj, 0, "coff-i386")
    app = os.path.join(fx, "coff_app.efi")
    compare_file(args, app, app, 0)
    compare_private(args, app)
    check_written_image(args, app)
    compare_import_library(args, os.path.join(fx, "coff_imp.lib"))
    check_link(args, args.work, fx)
    check_link(args, args.work, fx, via_relocatable=True)
    check_many_relocs(args, args.work, fx)
    check_written_object(args, fx, args.work)
    check_plain(args, args.work, fx)
    check_stabs(args, args.work, fx)
    for image in ("coff_imports.efi", "coff_exports.dll"):
        compare_file(args, os.path.join(fx, image), os.path.join(fx, image), 0)
        compare_private(args, os.path.join(fx, image))
    compare_imports_exports(args, fx)
    if FAILURES:
        print(f"{len(FAILURES)} differences", file=sys.stderr)
        return 1
    print(f"coff oracle: all files agree ({CHECKS[0]} comparisons)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
