#!/usr/bin/env python3
"""The object-file library's line lookup, core files, archives and dump
formats against independent tools: llvm-addr2line and llvm-dwarfdump for
lines, llvm-readelf for the notes of real cores made by qemu-i386,
llvm-nm and llvm-ar for archives, srec_cat and llvm-objcopy for the dump
formats.  Every difference is printed; the exit status is 1 when there
is any."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ARGS = None
FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAIL:", what)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def probe(*args, check=True):
    cmd = ([ARGS.emulator] if ARGS.emulator else []) + [ARGS.probe] + list(args)
    r = run(cmd)
    if check and r.returncode != 0:
        fail("probe %s: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def fixture(name):
    return os.path.join(ARGS.fixtures, name)


# ---------------------------------------------------------------------------
# Line lookup.

def row_addresses(path):
    """Addresses of the rows of every line table, end-of-sequence rows
    left out (they are one past the code)."""
    out = run(["llvm-dwarfdump", "--debug-line", path]).stdout
    addrs = set()
    for line in out.splitlines():
        m = re.match(r"^0x([0-9a-f]{16})\s+\d+\s+\d+\s+\d+\s+\d+\s+\d+\s+(.*)$", line)
        if m and "end_sequence" not in m.group(2):
            addrs.add(int(m.group(1), 16))
    return sorted(addrs)


def addr2line(path, addrs):
    out = run(["llvm-addr2line", "-f", "-e", path] + ["%#x" % a for a in addrs]).stdout
    lines = out.splitlines()
    result = {}
    for i, a in enumerate(addrs):
        func, loc = lines[2 * i], lines[2 * i + 1]
        fname, _, rest = loc.rpartition(":")
        num = rest.split()[0] if rest else "0"
        result[a] = (fname, func, int(num) if num.isdigit() else 0)
    return result


def inlined_functions(path):
    """Names of functions that have inlined copies: the library names the
    enclosing subprogram at their addresses (it reads subprogram entries
    only), llvm-addr2line the inlined function."""
    out = run(["llvm-dwarfdump", "--debug-info", path]).stdout
    names = set()
    for block in out.split("\n\n"):
        if "DW_AT_inline" in block:
            m = re.search(r'DW_AT_name\s+\("([^"]+)"\)', block)
            if m:
                names.add(m.group(1))
    return names


def text_of(path):
    with tempfile.NamedTemporaryFile() as f:
        run(["llvm-objcopy", "-O", "binary", "-j", ".text", path, f.name])
        return f.read()


def check_lines(name, twin=None):
    """Every row address of NAME's line table (or of its DWARF TWIN, built
    from the same code, for a stabs file llvm-addr2line cannot read)."""
    path = fixture(name)
    ref = fixture(twin) if twin else path
    if twin and text_of(path) != text_of(ref):
        fail("%s: code differs from %s" % (name, twin))
        return
    inlined = inlined_functions(ref)
    addrs = row_addresses(ref)
    if not addrs:
        fail("%s: llvm-dwarfdump gave no rows" % name)
        return
    theirs = addr2line(ref, addrs)
    ours = {}
    for line in probe("lines", path, *["%#x" % a for a in addrs]).splitlines():
        a, fname, func, num = line.split(" ")
        ours[int(a, 16)] = (fname, func, int(num))
    diffs = 0
    for a in addrs:
        mine, want = ours.get(a), theirs[a]
        if mine and want[1] in inlined and mine[0] == want[0] and mine[2] == want[2]:
            continue
        if mine != want:
            diffs += 1
            if diffs <= 10:
                fail("%s %#x: library %s, llvm-addr2line %s" % (name, a, ours.get(a), theirs[a]))
    print("lines %s: %d rows, %d differences" % (name, len(addrs), diffs))


# ---------------------------------------------------------------------------
# Core files from qemu-i386.

def readelf_notes(core):
    """(type, descriptor bytes) of every note, as llvm-readelf shows them."""
    out = run(["llvm-readelf", "-n", core]).stdout
    notes = []
    cur = None
    for line in out.splitlines():
        m = re.match(r"^\s+(\S+)\s+0x([0-9a-f]+)\s+(NT_\w+)", line)
        if m:
            cur = [m.group(3), bytearray()]
            notes.append(cur)
            continue
        m = re.match(r"^\s+description data: (.*)$", line)
        if m and cur is not None:
            cur[1] += bytes.fromhex(m.group(1).replace(" ", ""))
    return notes


def sections_of(path, target=None):
    args = ["sections"] + (["--target", target] if target else []) + [path]
    secs = {}
    facts = {}
    for line in probe(*args).splitlines():
        if line.startswith("section "):
            parts = line.split()
            secs[parts[1]] = {k: int(v, 16) for k, v in (p.split("=") for p in parts[2:])}
        else:
            k, _, v = line.partition(" ")
            facts[k] = v
    return secs, facts


def check_core():
    qemu = ARGS.emulator or shutil.which("qemu-i386")
    if not qemu:
        print("core: skipped, no qemu-i386")
        return
    with tempfile.TemporaryDirectory() as tmp:
        # A directory named "core" keeps the host's own core of qemu out.
        os.mkdir(os.path.join(tmp, "core"))
        prog = os.path.join(tmp, "kox2_crash")
        shutil.copy(fixture("kox2_crash"), prog)
        subprocess.run(["sh", "-c", "ulimit -c unlimited; exec %s %s" % (qemu, prog)], cwd=tmp,
                       capture_output=True, timeout=60)
        cores = [f for f in os.listdir(tmp) if f.startswith("qemu_kox2_crash_") and f.endswith(".core")]
        if len(cores) != 1:
            fail("core: qemu wrote %s" % cores)
            return
        core = os.path.join(tmp, cores[0])
        notes = readelf_notes(core)
        secs, facts = sections_of(core)
        prstatus = [d for t, d in notes if t == "NT_PRSTATUS"]
        threads = sorted(s for s in secs if re.match(r"^\.reg/\d+$", s))
        if len(prstatus) != 3 or len(threads) != 3:
            fail("core: %d status notes, %d thread sections" % (len(prstatus), len(threads)))
        with open(core, "rb") as f:
            data = f.read()

        def contents(name):
            s = secs[name]
            return data[s["filepos"]:s["filepos"] + s["size"]]

        for desc in prstatus:
            pid = int.from_bytes(desc[24:28], "little")
            name = ".reg/%d" % pid
            if name not in secs or contents(name) != bytes(desc[72:140]):
                fail("core: registers of thread %d differ" % pid)
        if contents(".reg") != bytes(prstatus[0][72:140]):
            fail("core: .reg is not the first thread's")
        auxv = [d for t, d in notes if t == "NT_AUXV"]
        if not auxv or contents(".auxv") != bytes(auxv[0]):
            fail("core: auxiliary vector differs")
        sig = int.from_bytes(prstatus[0][12:14], "little")
        if facts.get("signal") != str(sig):
            fail("core: signal %s, notes say %d" % (facts.get("signal"), sig))
        print("core: %d threads, signal %s, command %r" % (len(threads), facts.get("signal"),
                                                         facts.get("command")))
        check_rewritten_core(core, secs, facts, contents, tmp)


def check_rewritten_core(core, secs, facts, contents, tmp):
    """A core written through the note writers and the ELF output is
    accepted by llvm-readelf and reads back with the same registers,
    auxiliary vector and memory."""
    out = os.path.join(tmp, "rewritten.core")
    probe("rewritecore", core, out)
    r = run(["llvm-readelf", "-h", "-l", "-n", "-S", out])
    if r.returncode != 0 or "warning" in r.stderr or "error" in r.stderr:
        fail("rewritten core: llvm-readelf says %s" % r.stderr.strip())
    new_secs, new_facts = sections_of(out)
    with open(out, "rb") as f:
        data = f.read()

    def new_contents(name):
        s = new_secs[name]
        return data[s["filepos"]:s["filepos"] + s["size"]]

    for name in secs:
        if re.match(r"^\.reg/\d+$", name) or name in (".auxv", ".reg"):
            if name not in new_secs or new_contents(name) != contents(name):
                fail("rewritten core: %s differs" % name)
    old_loads = sorted((s["vma"], contents(n)) for n, s in secs.items() if n.startswith("load"))
    new_loads = sorted((s["vma"], new_contents(n)) for n, s in new_secs.items()
                       if n.startswith("load"))
    if old_loads != new_loads:
        fail("rewritten core: memory segments differ")
    if new_facts.get("signal") != facts.get("signal"):
        fail("rewritten core: signal %s, was %s" % (new_facts.get("signal"), facts.get("signal")))
    phdrs = run(["llvm-readelf", "-l", out]).stdout
    if phdrs.count("LOAD") != len(old_loads) or "NOTE" not in phdrs:
        fail("rewritten core: program headers %d LOAD" % phdrs.count("LOAD"))
    print("rewritten core: %d segments read back" % len(new_loads))


# ---------------------------------------------------------------------------
# Archives.

def armap_llvm(path):
    out = run(["llvm-nm", "--print-armap", path]).stdout
    entries = []
    in_map = False
    for line in out.splitlines():
        if line.startswith("Archive map"):
            in_map = True
            continue
        if in_map:
            if not line.strip():
                break
            m = re.match(r"^(\S+) in (\S+)$", line)
            if m:
                entries.append((m.group(1), m.group(2)))
    return entries


def armap_ours(path):
    entries, members = [], []
    for line in probe("armap", path).splitlines():
        parts = line.split()
        if parts[0] == "map":
            entries.append((parts[1], parts[2]))
        elif parts[0] == "member":
            members.append(parts[1])
    return entries, members


def check_archives():
    objs = [fixture("kox2_arch_a.o"), fixture("kox2_arch_member_with_long_name.o")]
    with tempfile.TemporaryDirectory() as tmp:
        made_by_llvm = os.path.join(tmp, "llvm.a")
        run(["llvm-ar", "rcs", made_by_llvm] + objs)
        made_by_us = os.path.join(tmp, "ours.a")
        probe("mkar", made_by_us, *objs)
        for path in (made_by_llvm, made_by_us):
            label = os.path.basename(path)
            entries, members = armap_ours(path)
            want_members = run(["llvm-ar", "t", path]).stdout.split()
            if members != want_members:
                fail("archive %s: members %s, llvm-ar %s" % (label, members, want_members))
            want_map = armap_llvm(path)
            if entries != want_map:
                fail("archive %s: map %s, llvm-nm %s" % (label, entries, want_map))
            print("archive %s: %d members, %d map entries" % (label, len(members), len(entries)))
        # The archive we wrote extracts to the same bytes.
        out = os.path.join(tmp, "x")
        os.mkdir(out)
        run(["llvm-ar", "x", made_by_us], cwd=out)
        for o in objs:
            with open(o, "rb") as a, open(os.path.join(out, os.path.basename(o)), "rb") as b:
                if a.read() != b.read():
                    fail("archive: member %s extracted differently" % os.path.basename(o))


# ---------------------------------------------------------------------------
# Dump formats.

SREC_CAT_INPUT = {"srec": "-motorola", "symbolsrec": None, "ihex": "-intel",
                  "tekhex": "-tektronix_extended", "binary": None}


def check_dumps():
    exe = fixture("kox2_lines_nopie")
    srec_cat = shutil.which("srec_cat")
    with tempfile.TemporaryDirectory() as tmp:
        ref = os.path.join(tmp, "ref.bin")
        # The library makes no section of .gnu.hash (a section type it does
        # not know), so its bytes are a gap in what it writes.
        run(["llvm-objcopy", "-O", "binary", "-R", ".gnu.hash", exe, ref])
        with open(ref, "rb") as f:
            reference = f.read()
        secs, _ = sections_of(exe)
        loaded = [s for s in secs.values()
                  if s["flags"] & 0x203 == 0x203 and s["size"] and s["vma"]]
        low = min(s["vma"] for s in loaded)
        high = max(s["vma"] + s["size"] for s in loaded)
        for fmt, cat_input in SREC_CAT_INPUT.items():
            dump = os.path.join(tmp, "out." + fmt)
            probe("convert", exe, "elf32-i386", dump, fmt)
            # Read back through the library.
            back = os.path.join(tmp, "back." + fmt + ".bin")
            probe("convert", dump, fmt if fmt == "binary" else "default", back, "binary")
            with open(back, "rb") as f:
                got = f.read()
            if got != reference:
                fail("%s: read back differs from llvm-objcopy -O binary (%d vs %d bytes)"
                     % (fmt, len(got), len(reference)))
            if cat_input and srec_cat:
                catted = os.path.join(tmp, "cat." + fmt + ".bin")
                cat_from = dump
                if fmt == "tekhex":
                    # srec_cat does not read the section and symbol records
                    # (type 3); it gets the data records alone.
                    cat_from = dump + ".data"
                    with open(dump) as src, open(cat_from, "w") as dst:
                        dst.writelines(l for l in src if l[3:4] != "3")
                # Tekhex rows are 32 bytes at multiples of 32, so the data
                # is cut to the loaded range before it is moved to 0.
                r = run([srec_cat, cat_from, cat_input, "-crop", "%#x" % low, "%#x" % high,
                         "-offset", "-%#x" % low, "-o", catted, "-binary"])
                if r.returncode != 0:
                    fail("%s: srec_cat refused the file: %s" % (fmt, r.stderr.strip()))
                    continue
                with open(catted, "rb") as f:
                    data = f.read()
                if data != reference:
                    fail("%s: srec_cat's binary differs (%d vs %d bytes)"
                         % (fmt, len(data), len(reference)))
            print("dump %s: checked" % fmt)
        # Intel hex written by llvm-objcopy reads back to the bytes of its
        # own binary output (.gnu.hash included this time).
        theirs = os.path.join(tmp, "theirs.hex")
        run(["llvm-objcopy", "-O", "ihex", exe, theirs])
        full = os.path.join(tmp, "full.bin")
        run(["llvm-objcopy", "-O", "binary", exe, full])
        back = os.path.join(tmp, "theirs.bin")
        probe("convert", theirs, "default", back, "binary")
        with open(back, "rb") as f, open(full, "rb") as g:
            if f.read() != g.read():
                fail("ihex from llvm-objcopy reads back differently")


# ---------------------------------------------------------------------------
# Private data printing and needed libraries.

def blocks(text):
    """The text split at the headings of the private-data dump."""
    out, name = {}, None
    for line in text.splitlines():
        if line in ("Program Header:", "Dynamic Section:", "Version definitions:",
                    "Version References:"):
            name = line
            out[name] = []
        elif name and line.strip():
            out[name].append(line)
    return out


def dynamic_entries(lines):
    """(tag, value) pairs; tags the library does not name compare by
    number, values as numbers or text."""
    # Tags newer than the library's table: it prints their numbers.
    known_numbers = {"GNU_HASH": "0x6ffffef5", "RELRSZ": "0x23", "RELR": "0x24",
                     "RELRENT": "0x25"}
    out = []
    for line in lines:
        tag, _, value = line.strip().partition(" ")
        value = value.strip()
        tag = known_numbers.get(tag, tag)
        try:
            value = int(value, 16)
        except ValueError:
            pass
        out.append((tag, value))
    return out


def version_definitions(lines):
    """(index, flags, hash, name, further names) per definition: the two
    tools lay the further names out differently."""
    out = []
    for line in lines:
        words = line.split()
        if len(words) == 4 and words[1].startswith("0x"):
            out.append([words[0], words[1], words[2], words[3], []])
        elif out:
            out[-1][4].extend(words)
    return out


def check_private(name):
    path = fixture(name)
    ours = blocks(probe("private", path))
    theirs = blocks(run(["llvm-objdump", "-p", path]).stdout)
    ours["Version definitions:"] = version_definitions(ours.get("Version definitions:", []))
    theirs["Version definitions:"] = version_definitions(theirs.get("Version definitions:", []))
    # Column padding differs ("TLS" is right-aligned in eight here).
    for heading in ("Program Header:", "Version References:"):
        for d in (ours, theirs):
            d[heading] = [l.split() for l in d.get(heading, [])]
    for heading in ("Program Header:", "Version definitions:", "Version References:"):
        if ours.get(heading) != theirs.get(heading):
            fail("%s %s: library %s, llvm-objdump %s" % (name, heading, ours.get(heading),
                                                         theirs.get(heading)))
    if dynamic_entries(ours.get("Dynamic Section:", [])) != dynamic_entries(
            theirs.get("Dynamic Section:", [])):
        fail("%s dynamic section differs" % name)
    needed = [l.split()[1] for l in probe("needed", path).splitlines()]
    want = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                      run(["llvm-readelf", "-d", path]).stdout)
    if needed != list(reversed(want)):
        fail("%s needed %s, llvm-readelf %s" % (name, needed, want))
    print("private %s: %d program headers, %d needed" % (
        name, len(ours.get("Program Header:", [])) // 2, len(needed)))


# ---------------------------------------------------------------------------
# Exception frames.

def check_eh_frame_hdr(names):
    """The .eh_frame_hdr written by a link of the objects' frames lists
    exactly the FDE starts llvm-dwarfdump shows in the linked output."""
    with tempfile.TemporaryDirectory() as tmp:
        out_path = os.path.join(tmp, "linked")
        out = dict(l.split(" ", 1) for l in
                   probe("ehhdr", out_path, *[fixture(n) for n in names]).splitlines())
        dump = run(["llvm-dwarfdump", "--eh-frame", out_path]).stdout
    built = bytes.fromhex(out["built"])
    hdr_vma = int(out["hdr_vma"], 16)
    count = int.from_bytes(built[8:12], "little") if built[2] == 3 else 0
    locs = [(int.from_bytes(built[12 + 8 * i:16 + 8 * i], "little") + hdr_vma) & 0xffffffff
            for i in range(count)]
    want = sorted(int(m, 16) for m in re.findall(r"FDE cie=\S+ pc=([0-9a-f]+)\.\.", dump))
    if not want or locs != want:
        fail("%s: table has %d entries, llvm-dwarfdump %d FDEs" % (names, len(locs), len(want)))
    print("eh_frame_hdr %s: %d FDEs" % (" ".join(names), count))


# ---------------------------------------------------------------------------
# ELF output of executables.

def check_copied_executable(name, runs):
    """An executable copied section by section into a file the library lays
    out (segments, program headers, headers mapped by the first LOAD) is
    read by llvm-readelf without complaint and, run, does what the original
    does."""
    path = fixture(name)
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, name + ".copy")
        probe("copyexec", path, copy)
        r = run(["llvm-readelf", "-a", copy])
        if r.returncode != 0 or "warning" in r.stderr or "error" in r.stderr:
            fail("%s copy: llvm-readelf says %s" % (name, r.stderr.strip()[:300]))
        # The input's program headers (if any) are reproduced; the library computes
        # a RELRO range from its sections (the linker rounds it to the page)
        # and gives a STACK segment the file alignment.
        def segments(f):
            rows = []
            for line in run(["llvm-readelf", "-l", f]).stdout.splitlines():
                w = line.split()
                if len(w) >= 8 and w[1].startswith("0x") and w[0].isupper():
                    if w[0] == "GNU_RELRO":
                        w = w[:4]
                    elif w[0] == "GNU_STACK":
                        w = w[:-1]
                    rows.append(w)
            return rows
        if segments(copy) != segments(path):
            fail("%s copy: program headers %s, original %s" % (name, segments(copy), segments(path)))
        # The symbol table written for the copy lists the same defined
        # symbols at the same addresses.
        def defined(f):
            out = run(["llvm-nm", "--defined-only", f]).stdout
            return sorted(tuple(l.split()) for l in out.splitlines() if len(l.split()) == 3)
        if defined(copy) != defined(path):
            mine, theirs = set(defined(copy)), set(defined(path))
            fail("%s copy: symbols differ: %s / %s" % (name, sorted(mine - theirs)[:5],
                                                     sorted(theirs - mine)[:5]))
        # Relocations of a relocatable input are written again against the
        # copy's own symbols.
        def relocs(f):
            rows = []
            for line in run(["llvm-readelf", "-r", f]).stdout.splitlines():
                w = line.split()
                if len(w) >= 3 and re.match(r"^[0-9a-f]{8}$", w[0]):
                    rows.append((w[0], w[2], w[-1]))
            return rows
        if relocs(copy) != relocs(path):
            fail("%s copy: relocations differ" % name)
        qemu = ARGS.emulator or shutil.which("qemu-i386")
        if runs == "link" and qemu:
            # A copied object links (its COMDAT group intact) into a program
            # that does what the original's does.
            progs = []
            for obj in (path, copy):
                prog = obj + ".prog"
                r = run(["gcc", "-m32", "-o", prog, obj])
                if r.returncode != 0:
                    fail("%s: linking %s failed: %s" % (name, obj, r.stderr.strip()[:300]))
                    return
                progs.append(prog)
            want, got = run([qemu, progs[0]]), run([qemu, progs[1]])
            if (got.returncode, got.stdout) != (want.returncode, want.stdout):
                fail("%s copy: linked program ran differently" % name)
        elif runs and qemu:
            os.chmod(copy, 0o755)
            want = run([qemu, path])
            got = run([qemu, copy])
            if (got.returncode, got.stdout) != (want.returncode, want.stdout):
                fail("%s copy: ran with %s %r, original %s %r" % (
                    name, got.returncode, got.stdout, want.returncode, want.stdout))
        print("copied executable %s: checked" % name)


# ---------------------------------------------------------------------------
# Writing: files with more sections than the 16-bit header fields hold, and
# the FreeBSD vector's OS/ABI mark.

def readelf_sections(path):
    """{index: (name, type)} of every section header llvm-readelf lists."""
    out = run(["llvm-readelf", "-S", "-W", path]).stdout
    table = {}
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*(\d+)\]\s(.*)$", line)
        if not m:
            continue
        parts = m.group(2).split()
        if parts and parts[0] == "NULL":
            table[int(m.group(1))] = ("", "NULL")
        elif len(parts) >= 2:
            table[int(m.group(1))] = (parts[0], parts[1])
    return table


def library_view(path):
    """(section names in order, {symbol: (section, value)}) as the library
    reads the file back."""
    secs, syms = [], {}
    for line in probe("sections", path).splitlines():
        if line.startswith("section "):
            secs.append(line.split()[1])
        else:
            # Section symbols have no name and are left out.
            m = re.match(r"symbol (\S+) value=(\S+) section=(\S*)$", line)
            if m:
                syms[m.group(1)] = (m.group(3), int(m.group(2), 16))
    return secs, syms


def check_many_sections(tmp, count=70000):
    path = os.path.join(tmp, "many.o")
    probe("mkmany", path, str(count), "i386")
    if not os.path.exists(path):
        return
    head = run(["llvm-readelf", "-h", path])
    m = re.search(r"Number of section headers:\s+(\d+) \((\d+)\)", head.stdout)
    if head.returncode != 0 or not m or m.group(1) != "0":
        fail("many sections: header count not in section 0: %s %s"
             % (head.stdout[-300:], head.stderr.strip()))
        return
    table = readelf_sections(path)
    if len(table) != int(m.group(2)):
        fail("many sections: %d headers listed, %s announced" % (len(table), m.group(2)))
    reserved = [i for i in range(0xff00, 0x10000) if table.get(i, ("", "NULL"))[1] != "NULL"]
    if reserved:
        fail("many sections: sections at reserved numbers %s" % reserved[:5])
    tables = {".shstrtab", ".symtab", ".symtab_shndx", ".strtab"}
    theirs = [table[i][0] for i in sorted(table) if table[i][1] != "NULL"
              and table[i][0] not in tables]
    names = {n for n, _ in table.values()}
    if not tables <= names:
        fail("many sections: missing %s" % sorted(tables - names))
    ours, our_syms = library_view(path)
    if ours != theirs or len(ours) != count:
        fail("many sections: library read %d sections, llvm-readelf %d" % (len(ours), len(theirs)))
    # Every symbol's section as llvm-readelf resolves its (extended) index.
    readelf_syms = {}
    for line in run(["llvm-readelf", "-s", "-W", path]).stdout.splitlines():
        f = line.split()
        if len(f) == 8 and f[0].endswith(":") and f[6].isdigit():
            readelf_syms[f[7]] = (table.get(int(f[6]), ("?", ""))[0], int(f[1], 16))
    nm_syms = {}
    for line in run(["llvm-nm", path]).stdout.splitlines():
        f = line.split()
        if len(f) == 3:
            nm_syms[f[2]] = int(f[0], 16)
    if len(our_syms) != count:
        fail("many sections: library read %d symbols" % len(our_syms))
    diffs = [n for n in our_syms if readelf_syms.get(n) != our_syms[n]
             or nm_syms.get(n) != our_syms[n][1]]
    for n in diffs[:5]:
        fail("many sections: %s library %s, llvm-readelf %s, llvm-nm %s"
             % (n, our_syms[n], readelf_syms.get(n), nm_syms.get(n)))
    if set(nm_syms) != set(our_syms):
        fail("many sections: llvm-nm lists %d symbols, library %d" % (len(nm_syms), len(our_syms)))


def check_osabi(tmp):
    for vector, want in (("freebsd", "UNIX - FreeBSD"), ("i386", "UNIX - System V")):
        path = os.path.join(tmp, vector + ".o")
        probe("mkmany", path, "3", vector)
        if not os.path.exists(path):
            continue
        m = re.search(r"OS/ABI:\s+(.*)", run(["llvm-readelf", "-h", path]).stdout)
        if not m or m.group(1).strip() != want:
            fail("%s vector: OS/ABI %s, wanted %s" % (vector, m and m.group(1), want))
        if library_view(path)[0] != [".s0", ".s1", ".s2"]:
            fail("%s vector: file not read back" % vector)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--probe", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--fixtures", required=True)
    ARGS = p.parse_args()
    for name in ("kox2_lines_dw2", "kox2_lines_dw2_O2", "kox2_lines_nopie"):
        check_lines(name)
    check_lines("kox2_lines_stabs", twin="kox2_lines_dw2")
    # Installed i386 libraries add version definitions and several needed
    # libraries.
    libs = [l for l in ("/usr/lib32/libm.so.6", "/usr/lib32/libncurses.so.6",
                        "/usr/lib32/libstdc++.so.6") if os.path.exists(l)]
    for name in ["kox2_lines_dw2", "kox2_lines_nopie", "kox2_crash"] + libs:
        check_private(name)
    check_eh_frame_hdr(["kox2_lines.o", "kox2_arch_a.o", "kox2_arch_member_with_long_name.o"])
    for name, runs in (("kox2_lines_dw2", True), ("kox2_lines_nopie", True),
                       ("kox2_lines_dw2_O2", True), ("kox2_crash", False),
                       ("kox2_arch_a.o", False), ("kox2_arch_member_with_long_name.o", False),
                       ("kox2_lines.o", "link")):
        check_copied_executable(name, runs)
    check_core()
    check_archives()
    check_dumps()
    with tempfile.TemporaryDirectory() as tmp:
        check_osabi(tmp)
        check_many_sections(tmp)
    if FAILURES:
        print("%d differences" % len(FAILURES))
        return 1
    print("all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
