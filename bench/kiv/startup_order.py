#!/usr/bin/env python3
"""Writes the linker script that gathers kiv's start-up code in one place.

usage: startup_order.py KIV MAP OUTPUT [--emulator QEMU] [-- KIV-ARGUMENTS...]

Start-up runs some 600 functions spread over the whole text of the
program; every 64 KiB window of text it enters costs a page fault, about
forty of them.  Compiled with one section per function, the functions
start-up runs can be placed side by side, so that start-up enters three or
four windows instead.

The script runs KIV (by default `-batch -nx`, input from /dev/null) under
the user-mode emulator QEMU (qemu-x86_64 for a native build, qemu-i386 for
the i386 one), which logs the address of every block of code it runs;
MAP is the link map of that same KIV (its link writes KIV.map).  Each
address is looked up in the map's input sections, and OUTPUT lists those
sections, in the order start-up first enters them, as an output section
placed before the rest of the text.  A function that start-up no longer
runs only costs its place in the cluster; a new one not listed stays where
the linker puts it.  Run it again after start-up changes:

  cmake --build build --target kiv
  python3 bench/kiv/startup_order.py build/bin/kiv build/bin/kiv.map \\
      debugger/front/startup-order.x86_64.ld --emulator qemu-x86_64
"""

import argparse
import bisect
import os
import re
import subprocess
import sys
import tempfile

TEXT_OUTPUTS = (".text", ".text.kiv_startup")


def input_sections(map_path):
    """(start, size, section name, file) of every input section the map places
    in the program's text, sorted by address."""
    sections = []
    in_text = False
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
                in_text = line.split()[0] in TEXT_OUTPUTS
                pending = None
                continue
            if not in_text:
                continue
            m = placed.match(line)
            if m and not m.group(1).startswith("*"):
                sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4)))
                pending = None
                continue
            m = name_only.match(line)
            if m and not m.group(1).startswith("*"):
                pending = m.group(1)
                continue
            m = continued.match(line)
            if m and pending is not None:
                sections.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3)))
            pending = None
    sections = [s for s in sections if s[1] > 0]
    sections.sort()
    return sections


def executed_addresses(kiv, emulator, args):
    """Addresses, relative to where the program was loaded, of the blocks of
    code KIV runs, in the order they first run."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "exec.log")
        with open(os.devnull, "rb") as devnull:
            subprocess.run([emulator, "-d", "exec,nochain,page", "-D", log, kiv] + args,
                           stdin=devnull, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        base = None
        seen = set()
        order = []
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
                    pc = int(m.group(1), 16) - base
                    if pc not in seen:
                        seen.add(pc)
                        order.append(pc)
    if base is None:
        sys.exit("startup_order: the emulator logged no memory layout")
    return order


def pattern(name, origin):
    """The linker-script input pattern of section NAME from ORIGIN."""
    m = re.match(r"^(.*/)?([^/()]+\.a)\(([^()]+)\)$", origin)
    if name.startswith(".text.") and name != ".text.unlikely":
        # One function's own section: its name says which.
        return "*(%s)" % name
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
    parser.add_argument("args", nargs="*", default=["-batch", "-nx"])
    options = parser.parse_args()

    sections = input_sections(options.map)
    if not sections:
        sys.exit("startup_order: no text sections in %s" % options.map)
    starts = [s[0] for s in sections]
    patterns = []
    chosen = set()
    outside = 0
    for pc in executed_addresses(options.kiv, options.emulator, options.args):
        i = bisect.bisect_right(starts, pc) - 1
        if i < 0 or pc >= sections[i][0] + sections[i][1]:
            outside += 1
            continue
        p = pattern(sections[i][2], sections[i][3])
        if p is not None and p not in chosen:
            chosen.add(p)
            patterns.append(p)
    size = sum(s[1] for s in sections if pattern(s[2], s[3]) in chosen)
    with open(options.output, "w") as out:
        out.write("/* The code kiv runs while it starts, side by side: written by\n"
                  "   bench/kiv/startup_order.py from a run of kiv %s. */\n"
                  % " ".join(options.args))
        out.write("SECTIONS\n{\n  .text.kiv_startup :\n  {\n")
        for p in patterns:
            out.write("    %s\n" % p)
        out.write("  }\n}\nINSERT BEFORE .text;\n")
    print("%d sections, %d bytes of code (%d blocks outside the text)"
          % (len(patterns), size, outside))


if __name__ == "__main__":
    main()
