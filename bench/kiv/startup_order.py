#!/usr/bin/env python3
"""Writes the linker script that gathers what kiv's start-up touches.

usage: startup_order.py KIV MAP OUTPUT [--emulator QEMU] [--no-data]
                        [-- KIV-ARGUMENTS...]

Start-up runs some 600 functions spread over the whole text of the
program; every 64 KiB window of text it enters costs a page fault, about
forty of them.  Its variables lie likewise over 30 pages of data and zeroed
data, each first write a fault of its own.  Compiled with one section per
function and per variable, what start-up touches can be placed side by
side: three or four windows of text and a few pages of data.

The script runs KIV (by default `-batch -nx`, input from /dev/null) under
the user-mode emulator QEMU (qemu-x86_64 for a native build, qemu-i386 for
the i386 one), which logs the address of every block of code it runs, and,
unless --no-data, under valgrind's lackey tool, which logs every data
access; MAP is the link map of that same KIV (its link writes KIV.map).
Each address is looked up in the map's input sections, and OUTPUT lists
those sections, in the order start-up first reaches them, as output
sections placed before the rest of the text, the data and the zeroed data.
A function or variable that start-up no longer touches only costs its place
in the cluster; a new one not listed stays where the linker puts it.  Run
it again after start-up has changed:

  cmake --build build --target kiv_startup_order
"""

import argparse
import bisect
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# The output sections whose input sections are placed, and what the
# clusters are called.  Relocated read-only data is left alone: the loader
# writes every page of it that holds an address anyway.
CLUSTERS = ((".text", ".text.kiv_startup", ""),
            (".data", ".data.kiv_startup", ""),
            (".bss", ".bss.kiv_startup", " (NOLOAD)"))
# Input section names that name no single function or variable.
GENERIC = {".text", ".text.unlikely", ".text.hot", ".text.startup", ".text.exit",
           ".data", ".data.rel", ".data.rel.local", ".bss"}


def input_sections(map_path, outputs):
    """(start, size, section name, file, output section) of every input
    section the map places in one of OUTPUTS, sorted by address."""
    sections = []
    current = None
    pending = None
    placed = re.compile(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    name_only = re.compile(r"^ (\S+)$")
    continued = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    with open(map_path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line[0].isspace():
                # An output section (a long name stands on a line of its
                # own) or another part of the map.
                name = line.split()[0]
                current = outputs.get(name)
                pending = None
                continue
            if current is None:
                continue
            m = placed.match(line)
            if m and not m.group(1).startswith("*"):
                sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1),
                                 m.group(4), current))
                pending = None
                continue
            m = name_only.match(line)
            if m and not m.group(1).startswith("*"):
                pending = m.group(1)
                continue
            m = continued.match(line)
            if m and pending is not None:
                sections.append((int(m.group(1), 16), int(m.group(2), 16), pending,
                                 m.group(3), current))
            pending = None
    sections = [s for s in sections if s[1] > 0]
    sections.sort()
    return sections


def unique_in_order(values):
    """VALUES without repeats, each where it first comes."""
    seen = set()
    order = []
    for v in values:
        if v not in seen:
            seen.add(v)
            order.append(v)
    return order


def code_addresses(kiv, emulator, args):
    """Addresses, relative to where the program was loaded, of the blocks of
    code KIV runs, in the order they first run."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "exec.log")
        with open(os.devnull, "rb") as devnull:
            subprocess.run([emulator, "-d", "exec,nochain,page", "-D", log, kiv] + args,
                           stdin=devnull, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        base = None
        pcs = []
        layout = re.compile(r"^([0-9a-f]+)-([0-9a-f]+)\s")
        trace = re.compile(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/")
        with open(log, errors="replace") as f:
            for line in f:
                if base is None:
                    # The first block of the first memory layout is the
                    # program itself, mapped before its loader.
                    m = layout.match(line)
                    if m:
                        base = int(m.group(1), 16)
                    continue
                m = trace.match(line)
                if m:
                    pcs.append(int(m.group(1), 16) - base)
    if base is None:
        sys.exit("startup_order: the emulator logged no memory layout")
    return unique_in_order(pcs)


def entry_and_program_headers(path):
    """The entry point and the program header table's offset of the ELF file
    at PATH."""
    with open(path, "rb") as f:
        ident = f.read(64)
    if ident[:4] != b"\x7fELF":
        sys.exit("startup_order: %s is not an ELF file" % path)
    if ident[4] == 2:
        return struct.unpack_from("<QQ", ident, 24)
    return struct.unpack_from("<II", ident, 24)


def data_addresses(kiv, args):
    """Addresses, relative to where the program was loaded, of the data KIV
    reads or writes, in the order they are first reached; None where
    valgrind cannot run KIV."""
    valgrind = shutil.which("valgrind")
    if valgrind is None:
        return None
    entry, phoff = entry_and_program_headers(kiv)
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "lackey.log")
        # The loader shows the program's auxiliary vector, which says where
        # the program was placed (valgrind's own start-up shows its own).
        env = dict(os.environ, LD_SHOW_AUXV="1")
        with open(os.devnull, "rb") as devnull:
            run = subprocess.run([valgrind, "--tool=lackey", "--trace-mem=yes",
                                  "--log-file=" + log, kiv] + args,
                                 stdin=devnull, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, env=env, check=False)
        base = None
        phdr = None
        for line in run.stdout.decode(errors="replace").splitlines():
            m = re.match(r"^AT_(PHDR|ENTRY):\s+0x([0-9a-f]+)", line)
            if not m:
                continue
            if m.group(1) == "PHDR":
                phdr = int(m.group(2), 16)
            elif phdr is not None and int(m.group(2), 16) - phdr == entry - phoff:
                base = phdr - phoff
        if base is None:
            return None
        access = re.compile(r"^ [SLM] ([0-9a-f]+),")
        with open(log, errors="replace") as f:
            found = [int(m.group(1), 16) - base for m in map(access.match, f) if m]
    return unique_in_order(found)


def pattern(name, origin):
    """The linker-script input pattern of section NAME from ORIGIN, or None
    where the section holds more than start-up needs."""
    if name not in GENERIC:
        # One function's or variable's own section: its name says which.
        return "*(%s)" % name
    m = re.match(r"^(.*/)?([^/()]+\.a)\(([^()]+)\)$", origin)
    if m:
        # An archive compiled without a section per function: the member.
        return "*%s:%s(%s)" % (m.group(2), m.group(3), name)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kiv")
    parser.add_argument("map")
    parser.add_argument("output")
    parser.add_argument("--emulator", default="qemu-x86_64")
    parser.add_argument("--no-data", action="store_true",
                        help="leave the data where the linker puts it")
    parser.add_argument("args", nargs="*", default=["-batch", "-nx"])
    options = parser.parse_args()

    outputs = {}
    for output, cluster, _ in CLUSTERS:
        outputs[output] = output
        outputs[cluster] = output
    sections = input_sections(options.map, outputs)
    if not any(s[4] == ".text" for s in sections):
        sys.exit("startup_order: no text sections in %s" % options.map)
    starts = [s[0] for s in sections]

    addresses = code_addresses(options.kiv, options.emulator, options.args)
    data = None if options.no_data else data_addresses(options.kiv, options.args)
    if data is None and not options.no_data:
        print("startup_order: valgrind cannot run %s: the data stay unordered"
              % options.kiv)
    chosen = {output: [] for output, _, _ in CLUSTERS}
    taken = set()
    sizes = {output: 0 for output, _, _ in CLUSTERS}
    for kind, found in ((".text", addresses), ("data", data or [])):
        for a in found:
            i = bisect.bisect_right(starts, a) - 1
            if i < 0 or a >= sections[i][0] + sections[i][1]:
                continue
            start, size, name, origin, output = sections[i]
            if (output == ".text") != (kind == ".text"):
                continue
            p = pattern(name, origin)
            if p is None or (output, p) in taken:
                continue
            taken.add((output, p))
            chosen[output].append(p)
            sizes[output] += size

    with open(options.output, "w") as out:
        out.write("/* What kiv touches while it starts, side by side: written by\n"
                  "   bench/kiv/startup_order.py from a run of kiv %s. */\n"
                  % " ".join(options.args))
        for output, cluster, kind in CLUSTERS:
            if not chosen[output]:
                continue
            out.write("SECTIONS\n{\n  %s%s :\n  {\n" % (cluster, kind))
            for p in chosen[output]:
                out.write("    %s\n" % p)
            out.write("  }\n}\nINSERT BEFORE %s;\n" % output)
    print(", ".join("%s: %d sections, %d bytes" % (output, len(chosen[output]), sizes[output])
                    for output, _, _ in CLUSTERS))


if __name__ == "__main__":
    main()
