#!/usr/bin/env python3
"""The segment layout and the symbol reader against llvm-readelf.

1. Executables copied unchanged through the library's copy-private
   operations have the program headers of the original (llvm-readelf -l),
   and run under qemu-i386 with the original's output.
2. A copy that moves .bss has one LOAD segment more, at the new address.
3. Every symbol of an object with more than 0xff00 sections names the
   section llvm-readelf -s gives it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURES = []

ROW = re.compile(r"^\s+(\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+"
                 r"(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(.{3})\s+(0x[0-9a-f]+)\s*$")
# Segments whose every field must match; the copy gives GNU_STACK the
# table's own alignment and builds GNU_RELRO from the sections it holds.
EXACT = {"PHDR", "INTERP", "LOAD", "DYNAMIC", "NOTE", "TLS", "GNU_EH_FRAME"}


def fail(msg):
    FAILURES.append(msg)
    print("FAIL: " + msg)


def phdrs(path):
    out = subprocess.run(["llvm-readelf", "-lW", path], capture_output=True, text=True,
                         check=True).stdout
    rows = []
    in_table = False
    for line in out.splitlines():
        if line.startswith("Program Headers:"):
            in_table = True
            continue
        if in_table and not line.strip():
            break
        m = ROW.match(line) if in_table else None
        if m:
            rows.append(m.groups())
    return rows


def probe(args, *rest):
    cmd = ([args.emulator] if args.emulator else []) + [args.probe] + list(rest)
    return subprocess.run(cmd, capture_output=True, text=True)


def run_i386(qemu, path, argv):
    os.chmod(path, 0o755)
    r = subprocess.run([qemu, path] + argv, capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout


def check_unchanged_copy(args, tmp, name, qemu):
    src = os.path.join(args.fixtures, name)
    dst = os.path.join(tmp, name + ".copy")
    r = probe(args, "copy", src, dst)
    if r.returncode != 0:
        fail("%s: copy failed: %s" % (name, r.stderr))
        return
    want, got = phdrs(src), phdrs(dst)
    if [w[0] for w in want] != [g[0] for g in got]:
        fail("%s: segment types %s, expected %s" % (name, [g[0] for g in got], [w[0] for w in want]))
        return
    for w, g in zip(want, got):
        if w[0] in EXACT and w != g:
            fail("%s: %s segment %s, expected %s" % (name, w[0], g, w))
    if qemu:
        if run_i386(qemu, src, ["x"]) != run_i386(qemu, dst, ["x"]):
            fail("%s: the copy runs differently" % name)
    print("copy %s: %d segments" % (name, len(got)))


def check_moved_bss(args, tmp, name, delta):
    src = os.path.join(args.fixtures, name)
    dst = os.path.join(tmp, name + ".moved")
    r = probe(args, "copy", src, dst, "--move", ".bss", hex(delta))
    if r.returncode != 0:
        fail("%s: moving copy failed: %s" % (name, r.stderr))
        return
    sections = subprocess.run(["llvm-readelf", "-SW", src], capture_output=True, text=True,
                              check=True).stdout
    m = re.search(r"\]\s+\.bss\s+NOBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", sections)
    bss_addr, bss_size = int(m.group(1), 16), int(m.group(2), 16)
    want = [p for p in phdrs(src) if p[0] == "LOAD"]
    got = [p for p in phdrs(dst) if p[0] == "LOAD"]
    if len(got) != len(want) + 1:
        fail("%s: %d LOAD segments after moving .bss, expected %d" % (name, len(got), len(want) + 1))
        return
    last = got[-1]
    if (int(last[2], 16), int(last[3], 16), int(last[4], 16), int(last[5], 16)) != \
            (bss_addr + delta, bss_addr + delta, 0, bss_size):
        fail("%s: moved .bss segment %s" % (name, last))
    print("move %s: .bss segment at %s" % (name, last[2]))


def check_extended_indices(args):
    path = os.path.join(args.fixtures, "layout_many.o")
    out = subprocess.run(["llvm-readelf", "-sW", path], capture_output=True, text=True,
                         check=True).stdout
    want = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 8 and f[0].endswith(":") and re.fullmatch(r"s\d+", f[7]):
            want[f[7]] = f[6]
    r = probe(args, "syms", path)
    if r.returncode != 0:
        fail("syms failed: %s" % r.stderr)
        return
    got = {}
    for line in r.stdout.splitlines():
        name, idx = line.split()
        if re.fullmatch(r"s\d+", name):
            got[name] = idx
    if not want or want != got:
        diff = [n for n in want if want[n] != got.get(n)][:5]
        fail("symbol sections differ from llvm-readelf (%d vs %d symbols), e.g. %s"
             % (len(got), len(want), [(n, got.get(n), want[n]) for n in diff]))
    reserved = sum(1 for v in want.values() if v.isdigit() and 0xff00 <= int(v) <= 0xffff)
    print("extended indices: %d symbols, %d in the reserved range" % (len(want), reserved))
    if reserved == 0:
        fail("the object has no symbol in the reserved section range")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fixtures", required=True)
    args = ap.parse_args()
    if shutil.which("llvm-readelf") is None:
        print("llvm-readelf not found")
        return 1
    qemu = shutil.which("qemu-i386")
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("layout_prog", "layout_prog_pie"):
            check_unchanged_copy(args, tmp, name, qemu)
        check_moved_bss(args, tmp, "layout_tiny", 0x10000)
    check_extended_indices(args)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
