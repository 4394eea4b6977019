#!/usr/bin/env python3
"""Line lookup of the object-file library in programs linked with their
relocations kept (ld --emit-relocs): the link applied the relocations of
.debug_info, .debug_line and .stab already, so they are read as stored.
Every instruction of the programs' own functions is looked up with
kox-probe and compared with llvm-addr2line (file, function, line); the
stabs program has the same code as the DWARF one (checked), so the DWARF
program's answers are its reference too."""
import argparse
import os
import re
import subprocess
import sys

FUNCS = ("kox2_er_step", "kox2_er_compute", "main")
failures = []


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def symbols(path):
    out = run(["llvm-nm", "-S", "--defined-only", path])
    result = {}
    for line in out.splitlines():
        cols = line.split()
        if len(cols) == 4:
            result[cols[3]] = (int(cols[0], 16), int(cols[1], 16))
    return result


def instructions(path, syms):
    addrs = []
    for f in FUNCS:
        start, size = syms[f]
        out = run(["llvm-objdump", "-d", "--no-show-raw-insn", "--start-address=%#x" % start,
                   "--stop-address=%#x" % (start + size), path])
        addrs += [int(m.group(1), 16) for m in re.finditer(r"^\s*([0-9a-f]+):\s", out, re.M)]
    return addrs


def code_listing(path):
    out = run(["llvm-objdump", "-d", "--no-show-raw-insn", "-j", ".text", path])
    return out.split("\n", 3)[-1]


def addr2line(path, addrs):
    lines = run(["llvm-addr2line", "-f", "-e", path] + ["%#x" % a for a in addrs]).splitlines()
    result = []
    for i in range(len(addrs)):
        fname, _, num = lines[2 * i + 1].rpartition(":")
        num = num.split()[0]
        result.append((os.path.basename(fname), lines[2 * i], int(num) if num.isdigit() else 0))
    return result


def probe(args, path, addrs):
    cmd = ([args.emulator] if args.emulator else []) + [args.probe, "lines", path]
    result = []
    for line in run(cmd + ["%#x" % a for a in addrs]).splitlines():
        addr, fname, func, num = line.split(" ")
        result.append((os.path.basename(fname), func, int(num)))
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    fix = lambda n: os.path.join(args.fixtures, n)
    dwarf = fix("kox2_emitrel")
    if code_listing(dwarf) != code_listing(fix("kox2_emitrel_stabs")):
        failures.append("kox2_emitrel_stabs: its code differs from kox2_emitrel's")
    for name, reference in (("kox2_emitrel", dwarf), ("kox2_emitrel_pie", fix("kox2_emitrel_pie")),
                            ("kox2_emitrel_stabs", dwarf)):
        path = fix(name)
        addrs = instructions(path, symbols(path))
        if len(addrs) < 20:
            failures.append(f"{name}: only {len(addrs)} instructions found")
            continue
        want = addr2line(reference, addrs)
        got = probe(args, path, addrs)
        if any(w[2] == 0 for w in want):
            failures.append(f"{name}: llvm-addr2line has no line for some instruction")
        for a, w, g in zip(addrs, want, got):
            if w != g:
                failures.append(f"{name}: {a:#x}: library {g}, llvm-addr2line {w}")
    for f in failures:
        print("FAIL", f)
    print("%d differences" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
