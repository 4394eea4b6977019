#!/usr/bin/env python3
"""Writes the mdebug tables (ECOFF symbolic debugging information) of
fixtures/mdebug_prog.c, as the contents of an ".mdebug" section.

No installed compiler writes mdebug for i386, so the tables are written
here from a description of the program: its file, its types (a structure,
a typedef, an enumeration, a union with an array member), its static and
global variables and its four procedures with their parameters and locals.
The addresses and sizes come from llvm-nm of the program's own build, the
frame offsets of parameters and locals and the line rows from
llvm-dwarfdump of the same build (the DWARF is stripped afterwards, so
that kiv sees only the mdebug tables).

The layout is the 32-bit little-endian one: a 96-byte symbolic header,
then the packed line numbers, procedure descriptors, local symbols,
auxiliary entries, local strings, external strings, file descriptors and
external symbols.  Offsets count from the start of the section.

  make_mdebug_prog.py align IN.s OUT.s
      puts every source line's code on a 4-byte boundary (the packed line
      numbers count 4-byte instructions)
  make_mdebug_prog.py tables PROGRAM OUT.bin [--variant NAME]
      writes the tables; a variant other than "good" carries one fault
  make_mdebug_prog.py stabs PROGRAM OUT.bin
      writes the tables of a file that carries stabs: PROGRAM's own
      ".stab" records (from gcc -gstabs) become local symbols marked as
      stabs after the "@stabs" symbol, its line records become labels whose
      index is the line, and each function gets the procedure and end
      symbols that give the file's text range
"""

import argparse
import re
import struct
import subprocess
import sys

# Symbol types, storage classes, basic types and qualifiers.
stNil, stGlobal, stStatic, stParam, stLocal, stLabel, stProc, stBlock, stEnd, stMember, \
    stTypedef, stFile = range(12)
stStaticProc, stStruct, stUnion, stEnum = 14, 26, 27, 28
scNil, scText, scData, scBss, scAbs, scInfo = 0, 1, 2, 3, 5, 11
btInt, btChar, btStruct, btUnion, btEnum, btTypedef = 6, 2, 12, 13, 14, 15
tqPtr, tqArray = 1, 3
INDEX_NIL = 0xfffff
MAGIC = 0x7009

SOURCE = "mdebug_prog.c"

VARIANTS = ["good", "short-header", "bad-magic", "table-outside", "absurd-count",
            "fdr-outside", "bad-proc-aux", "bad-string", "bad-ext-ifd", "bad-rfd",
            "bad-pdr-line", "type-cycle", "absurd-rfd-count", "bad-pdr-isym",
            "pdr-outside", "label-external"]


def align(src, dst):
    with open(src) as f:
        lines = f.readlines()
    with open(dst, "w") as f:
        for line in lines:
            if line.lstrip().startswith(".loc "):
                f.write("\t.p2align 2\n")
            f.write(line)


def program_facts(prog):
    """Addresses and sizes (llvm-nm), frame offsets and line rows
    (llvm-dwarfdump) of PROG."""
    nm = subprocess.run(["llvm-nm", "-S", prog], capture_output=True, text=True,
                        check=True).stdout
    syms = {}
    for line in nm.splitlines():
        parts = line.split()
        if len(parts) == 4:
            syms[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
    info = subprocess.run(["llvm-dwarfdump", "--debug-info", prog], capture_output=True,
                          text=True, check=True).stdout
    # fbreg offsets count from the call-frame address, which is the frame
    # pointer plus 8 in these -O0 frames.
    frame = {}
    func = None
    tag = None
    name = None
    for line in info.splitlines():
        m = re.search(r"DW_TAG_(\w+)", line)
        if m:
            tag, name = m.group(1), None
            continue
        m = re.search(r'DW_AT_name\s+\("([^"]*)"\)', line)
        if m:
            name = m.group(1)
            if tag == "subprogram":
                func = name
            continue
        m = re.search(r"DW_OP_fbreg ([+-]?\d+)", line)
        if m and func and name:
            frame[(func, name)] = int(m.group(1)) + 8
    rows = []
    lines = subprocess.run(["llvm-dwarfdump", "--debug-line", prog], capture_output=True,
                           text=True, check=True).stdout
    for line in lines.splitlines():
        m = re.match(r"0x([0-9a-f]+)\s+(\d+)\s", line)
        if m and "end_sequence" not in line:
            rows.append((int(m.group(1), 16), int(m.group(2))))
    return syms, frame, rows


class Tables:
    def __init__(self):
        self.syms = []   # [iss, value, st, sc, index]
        self.aux = []    # 32-bit words
        self.ss = bytearray(b"\0")
        self.ssext = bytearray(b"\0")
        self.exts = []   # [flags, ifd, iss, value, st, sc, index]
        self.pdrs = []
        self.lines = bytearray()

    def string(self, name):
        iss = len(self.ss)
        self.ss += name.encode() + b"\0"
        return iss

    def ext_string(self, name):
        iss = len(self.ssext)
        self.ssext += name.encode() + b"\0"
        return iss

    def sym(self, name, value, st, sc, index=INDEX_NIL):
        self.syms.append([self.string(name) if name else 0, value & 0xffffffff, st, sc, index])
        return len(self.syms) - 1

    def aux_word(self, w):
        self.aux.append(w & 0xffffffff)
        return len(self.aux) - 1

    def tir(self, bt, tqs=(), continued=False):
        w = (int(continued) << 1) | (bt << 2)
        for i, tq in enumerate(tqs):
            w |= tq << (8 + 4 * i)
        return self.aux_word(w)

    def rndx(self, rfd, index):
        return self.aux_word((rfd & 0xfff) | (index << 12))


def build(syms, frame, rows, variant):
    t = Tables()
    addr = lambda n: syms[n][0]
    size = lambda n: syms[n][1]
    procs = ["add", "twice", "main", "_start"]
    text_low = min(addr(p) for p in procs)

    # Types used by more than one symbol come first in the auxiliary table.
    int_t = t.tir(btInt)

    def array_of(bt, high):
        first = t.tir(bt, [tqArray])
        t.rndx(0, int_t)          # the index type
        t.aux_word(0)             # low bound
        t.aux_word(high)          # high bound
        t.aux_word(8)             # element width in bits
        return first

    def tagged(bt, entry, tqs=()):
        first = t.tir(bt, tqs)
        t.rndx(0, entry)
        return first

    fixups = []  # (symbol, field, function of the finished table)

    f_file = t.sym(SOURCE, text_low, stFile, scText)
    # struct point { int x; int y; }
    s_point = t.sym("point", 8, stStruct, scInfo)
    t.sym("x", 0, stMember, scInfo, int_t)
    t.sym("y", 32, stMember, scInfo, int_t)
    t.sym("point", 0, stEnd, scInfo, s_point)
    t.syms[s_point][4] = len(t.syms)
    s_point_t = t.sym("point_t", 0, stTypedef, scInfo, tagged(btStruct, s_point))
    # enum color { RED, GREEN = 5, BLUE }
    s_color = t.sym("color", 4, stEnum, scInfo)
    for name, value in (("RED", 0), ("GREEN", 5), ("BLUE", 6)):
        t.sym(name, value, stMember, scInfo)
    t.sym("color", 0, stEnd, scInfo, s_color)
    t.syms[s_color][4] = len(t.syms)
    # union number { int i; char c[4]; }
    s_number = t.sym("number", 4, stUnion, scInfo)
    t.sym("i", 0, stMember, scInfo, int_t)
    t.sym("c", 0, stMember, scInfo, array_of(btChar, 3))
    t.sym("number", 0, stEnd, scInfo, s_number)
    t.syms[s_number][4] = len(t.syms)

    t.sym("hidden", addr("hidden"), stStatic, scData, int_t)

    def procedure(name, st, params, locals_, block_local=False):
        end_aux = t.aux_word(0)
        t.tir(btInt)  # the result type follows the end index
        p = t.sym(name, addr(name), st, scText, end_aux)
        for pn in params:
            t.sym(pn, frame[(name, pn)], stParam, scAbs, int_t)
        if block_local:
            # A lexical block directly in the procedure: its locals belong
            # to the procedure's block.
            b = t.sym("", 0, stBlock, scText)
            for ln in locals_:
                t.sym(ln, frame[(name, ln)], stLocal, scAbs, int_t)
            t.sym("", size(name), stEnd, scText, b)
            t.syms[b][4] = len(t.syms)
        else:
            for ln in locals_:
                t.sym(ln, frame[(name, ln)], stLocal, scAbs, int_t)
        t.sym(name, size(name), stEnd, scText, p)
        t.aux[end_aux] = len(t.syms)
        return p

    p_add = procedure("add", stProc, ["a", "b"], ["sum"], block_local=True)
    p_twice = procedure("twice", stStaticProc, ["v"], ["doubled"])
    p_main = procedure("main", stProc, [], ["total"])
    p_start = procedure("_start", stProc, [], ["status"])
    t.sym(SOURCE, 0, stEnd, scText, f_file)
    t.syms[f_file][4] = len(t.syms)

    # Procedure descriptors and their packed line numbers.
    for name, isym in (("add", p_add), ("twice", p_twice), ("main", p_main),
                       ("_start", p_start)):
        lo, n = addr(name), size(name)
        end = lo + ((n + 3) & ~3)
        prow = {}
        for a, line in rows:
            if lo <= a < end:
                prow[a] = line  # the last row of an address counts
        pts = sorted(prow.items())
        offset = len(t.lines)
        prev = pts[0][1]
        for i, (a, line) in enumerate(pts):
            nxt = pts[i + 1][0] if i + 1 < len(pts) else end
            count = (nxt - a) // 4
            delta = line - prev
            prev = line
            while count > 0:
                c = min(count, 16)
                if -7 <= delta <= 7:
                    t.lines.append(((delta & 0xf) << 4) | (c - 1))
                else:
                    t.lines.append(0x80 | (c - 1))
                    t.lines += struct.pack(">h", delta)
                delta = 0
                count -= c
        t.pdrs.append(dict(adr=lo, isym=isym, iline=0, lnLow=pts[0][1],
                           lnHigh=max(l for _, l in pts), cbLineOffset=offset))

    # External symbols.
    for name in ("counter", "origin", "greeting", "paint", "num", "where"):
        typ = {"counter": int_t,
               "origin": tagged(btStruct, s_point),
               "greeting": array_of(btChar, 5),
               "paint": tagged(btEnum, s_color),
               "num": tagged(btUnion, s_number),
               "where": tagged(btTypedef, s_point_t, [tqPtr])}[name]
        sc = scBss if name == "where" else scData
        t.exts.append([0, 0, t.ext_string(name), addr(name), stGlobal, sc, typ])
    for name in procs:
        if name != "twice":
            t.exts.append([0, 0, t.ext_string(name), addr(name), stProc, scText, INDEX_NIL])

    fdr = dict(adr=text_low, rss=t.string(SOURCE), issBase=0, isymBase=0, csym=len(t.syms),
               ilineBase=0, cline=sum(1 for a, _ in rows if text_low <= a), ioptBase=0, copt=0,
               ipdFirst=0, cpd=len(t.pdrs), iauxBase=0, caux=len(t.aux), rfdBase=0, crfd=0,
               lang=1, cbLineOffset=0, cbLine=len(t.lines))
    return t, fdr, dict(add=p_add, point=s_point)


def damage(t, fdr, where, variant):
    """Puts the fault of VARIANT into the tables (before they are laid out)."""
    if variant == "bad-proc-aux":
        t.syms[where["add"]][4] = 0x7ffff          # the end index lies outside
    elif variant == "bad-string":
        t.syms[where["add"] + 1][0] = 0xfffff      # parameter a's name
    elif variant == "bad-ext-ifd":
        t.exts[0][1] = 99
    elif variant == "bad-rfd":
        # point_t names an entry far outside the file.
        aux_of_typedef = t.syms[where["point"] + 4][4]
        t.aux[aux_of_typedef + 1] = (0 & 0xfff) | (999 << 12)
    elif variant == "bad-pdr-line":
        t.pdrs[0]["cbLineOffset"] = 0x7fff0000
    elif variant == "bad-pdr-isym":
        t.pdrs[1]["isym"] = 999                   # twice's descriptor
    elif variant == "pdr-outside":
        fdr["cpd"] = 200
    elif variant == "label-external":
        # "where" as a code label: its value is an address, not an integer.
        t.exts[5][4] = stLabel
    elif variant == "absurd-rfd-count":
        # No relative file table, and a count of its entries no file has.
        fdr["crfd"] = 0x7fffffff
    elif variant == "fdr-outside":
        fdr["csym"] = len(t.syms) + 1000
    elif variant == "type-cycle":
        # point_t's typedef refers to itself.
        s_typedef = where["point"] + 4
        aux_of_typedef = t.syms[s_typedef][4]
        t.aux[aux_of_typedef] = btTypedef << 2
        t.aux[aux_of_typedef + 1] = s_typedef << 12


def layout(t, fdr, variant):
    body = bytearray()
    offsets = {}

    def put(key, data):
        offsets[key] = 96 + len(body)
        body.extend(data)

    put("line", bytes(t.lines))
    put("pdr", b"".join(struct.pack("<Iiiiiiiiihhiii", p["adr"],
                                    p["isym"], p["iline"], 0, 0, 0, 0, 0, 0, 0, 0, p["lnLow"],
                                    p["lnHigh"], p["cbLineOffset"]) for p in t.pdrs))
    put("sym", b"".join(struct.pack("<iII", s[0], s[1], s[2] | (s[3] << 6) | (s[4] << 12))
                        for s in t.syms))
    put("aux", b"".join(struct.pack("<I", w) for w in t.aux))
    put("ss", bytes(t.ss))
    put("ssext", bytes(t.ssext))
    f = fdr
    put("fdr", struct.pack("<IiiiiiiiiiHHiiiiIii", f["adr"], f["rss"], f["issBase"], len(t.ss),
                           f["isymBase"], f["csym"], f["ilineBase"], f["cline"], f["ioptBase"],
                           f["copt"], f["ipdFirst"], f["cpd"], f["iauxBase"], f["caux"],
                           f["rfdBase"], f["crfd"], f["lang"], f["cbLineOffset"],
                           f["cbLine"]))
    put("ext", b"".join(struct.pack("<HhiII", e[0], e[1], e[2], e[3],
                                    e[4] | (e[5] << 6) | (e[6] << 12)) for e in t.exts))
    counts = dict(line=len(t.lines), pdr=len(t.pdrs), sym=len(t.syms), aux=len(t.aux),
                  ss=len(t.ss), ssext=len(t.ssext), fdr=1, ext=len(t.exts))
    if variant == "table-outside":
        offsets["sym"] = 96 + len(body) + 4096
    if variant == "absurd-count":
        counts["sym"] = 0x7fffffff
    hdr = struct.pack("<HH23i", MAGIC if variant != "bad-magic" else 0x1234, 0,
                      0, counts["line"], offsets["line"],       # ilineMax, cbLine, offset
                      0, 0,                                     # dense numbers
                      counts["pdr"], offsets["pdr"],
                      counts["sym"], offsets["sym"],
                      0, 0,                                     # optimisation entries
                      counts["aux"], offsets["aux"],
                      counts["ss"], offsets["ss"],
                      counts["ssext"], offsets["ssext"],
                      counts["fdr"], offsets["fdr"],
                      0, 0,                                     # relative file indexes
                      counts["ext"], offsets["ext"])
    data = hdr + bytes(body)
    if variant == "short-header":
        data = data[:40]
    return data


def stab_records(prog):
    """The records of PROG's ".stab" section with their strings."""
    import os
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        stab, stabstr = os.path.join(tmp, "stab"), os.path.join(tmp, "stabstr")
        subprocess.run(["llvm-objcopy", "--dump-section", ".stab=" + stab, "--dump-section",
                        ".stabstr=" + stabstr, prog, os.path.join(tmp, "scratch")], check=True)
        data = open(stab, "rb").read()
        strs = open(stabstr, "rb").read()
    out = []
    for i in range(0, len(data) - 11, 12):
        strx, typ, _other, desc, value = struct.unpack_from("<IBBhI", data, i)
        name = strs[strx:strs.index(b"\0", strx)].decode()
        out.append((typ, desc, value, name))
    return out


def build_stabs(prog):
    syms = program_facts(prog)[0]
    t = Tables()
    records = stab_records(prog)
    source = next(n for typ, _, _, n in records if typ == 0x64 and n.endswith(".c"))
    t.sym(source, 0, stFile, scText)
    t.sym("@stabs", 0, stNil, scNil)
    func = None  # (name, start, procedure symbol, its end index entry)

    def close(f):
        if f:
            end = t.sym(f[0], syms[f[0]][1], stEnd, scText, f[2])
            t.aux[f[3]] = end + 1

    for typ, desc, value, name in records[1:]:  # the first is the unit header
        if typ == 0x44:  # a line: a label whose index is the line number
            t.sym("", func[1] + value, stLabel, scText, desc)
            continue
        if typ == 0x24 and name:
            close(func)
            fname = name.split(":")[0]
            end_aux = t.aux_word(0)
            p = t.sym(fname, value, stProc, scText, end_aux)
            func = (fname, value, p, end_aux)
            # Its frame description: no packed lines (the labels give them).
            t.pdrs.append(dict(adr=value, isym=p, iline=-1, lnLow=-1, lnHigh=-1,
                               cbLineOffset=0))
        t.syms.append([t.string(name) if name else 0, value & 0xffffffff, stNil, scNil,
                       0x8f300 + typ])
    close(func)
    t.syms[0][4] = len(t.syms)
    fdr = dict(adr=min(p["adr"] for p in t.pdrs), rss=t.string(source.split("/")[-1]),
               issBase=0, isymBase=0, csym=len(t.syms), ilineBase=0, cline=0, ioptBase=0,
               copt=0, ipdFirst=0, cpd=len(t.pdrs),
               iauxBase=0, caux=len(t.aux), rfdBase=0, crfd=0, lang=1, cbLineOffset=0,
               cbLine=0)
    return t, fdr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["align", "tables", "stabs"])
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--variant", default="good", choices=VARIANTS)
    args = ap.parse_args()
    if args.mode == "align":
        align(args.input, args.output)
        return 0
    if args.mode == "stabs":
        t, fdr = build_stabs(args.input)
        with open(args.output, "wb") as f:
            f.write(layout(t, fdr, "good"))
        return 0
    syms, frame, rows = program_facts(args.input)
    t, fdr, where = build(syms, frame, rows, args.variant)
    damage(t, fdr, where, args.variant)
    with open(args.output, "wb") as f:
        f.write(layout(t, fdr, args.variant))
    return 0


if __name__ == "__main__":
    sys.exit(main())
