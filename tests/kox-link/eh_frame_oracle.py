#!/usr/bin/env python3
"""Frames linked through the library's editor, read back by llvm-dwarfdump:
the edited .eh_frame must still parse, every FDE must name a CIE that is
there, the dropped functions' FDEs must be gone, and the .eh_frame_hdr
table must list exactly the FDE starts llvm-dwarfdump shows, in order,
each pointing at its FDE.  The exit status is 1 when anything differs."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ARGS = None
FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAIL:", what)


def probe(*args):
    cmd = ([ARGS.emulator] if ARGS.emulator else []) + [ARGS.probe] + list(args)
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        fail("probe %s: %s" % (" ".join(args), r.stderr.strip()))
        return None
    return dict(l.split(" ", 1) for l in r.stdout.splitlines())


def dwarfdump_frames(path):
    """CIE offsets and (FDE offset, CIE offset, pc) of the .eh_frame."""
    r = subprocess.run(["llvm-dwarfdump", "--eh-frame", path], capture_output=True, text=True)
    if r.returncode != 0 or "error" in r.stderr.lower() or "warning" in r.stderr.lower():
        fail("%s: llvm-dwarfdump: %s" % (path, r.stderr.strip()))
    cies = [int(m, 16) for m in re.findall(r"^([0-9a-f]{8}) [0-9a-f]{8} [0-9a-f]{8} CIE$",
                                           r.stdout, re.M)]
    fdes = [(int(o, 16), int(c, 16), int(pc, 16)) for o, c, pc in re.findall(
        r"^([0-9a-f]{8}) [0-9a-f]{8} [0-9a-f]{8} FDE cie=([0-9a-f]+) pc=([0-9a-f]+)\.\.",
        r.stdout, re.M)]
    return cies, fdes


def code_sections(path):
    """Names of an object's per-function code sections."""
    r = subprocess.run(["llvm-readelf", "-S", path], capture_output=True, text=True)
    return re.findall(r"\] (\.text\.\S+)", r.stdout)


def check(name, objects, discard, shared=False):
    objs = [os.path.join(ARGS.fixtures, o) for o in objects]
    code = [s for o in objs for s in code_sections(o)]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "linked")
        args = (["--shared"] if shared else []) + sum((["--discard", d] for d in discard), [])
        res = probe(*(args + [out] + objs))
        if res is None:
            return
        cies, fdes = dwarfdump_frames(out)
    hdr = bytes.fromhex(res["hdr"])
    hdr_vma = int(res["hdr_vma"], 16)
    eh_vma = int(res["eh_vma"], 16)
    kept = len([s for s in code if s not in discard])
    if len(fdes) != kept:
        fail("%s: %d FDEs, %d functions kept" % (name, len(fdes), kept))
    for off, cie, pc in fdes:
        if cie not in cies:
            fail("%s: FDE at %#x names %#x, not a CIE" % (name, off, cie))
    if hdr[0] != 1 or hdr[1] != 0x1b:
        fail("%s: header starts %s" % (name, hdr[:2].hex()))
    if (eh_vma - (hdr_vma + 4)) & 0xffffffff != int.from_bytes(hdr[4:8], "little"):
        fail("%s: header's .eh_frame pointer is wrong" % name)
    if hdr[2:4] != b"\x03\x3b":
        fail("%s: no search table (%s)" % (name, hdr[2:4].hex()))
        return
    count = int.from_bytes(hdr[8:12], "little")
    table = [((int.from_bytes(hdr[12 + 8 * i:16 + 8 * i], "little") + hdr_vma) & 0xffffffff,
              (int.from_bytes(hdr[16 + 8 * i:20 + 8 * i], "little") + hdr_vma) & 0xffffffff)
             for i in range(count)]
    want = sorted((pc, eh_vma + off) for off, _, pc in fdes)
    if table != want:
        fail("%s: table %s, llvm-dwarfdump %s" % (
            name, [(hex(a), hex(b)) for a, b in table], [(hex(a), hex(b)) for a, b in want]))
    print("%s: %d CIEs, %d FDEs, table agrees" % (name, len(cies), len(fdes)))


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--probe", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--fixtures", required=True)
    ARGS = p.parse_args()
    a, b, cxx = "koxlink_frames_a.o", "koxlink_frames_b.o", "koxlink_frames_cxx.o"
    check("two objects", [a, b], [])
    check("dropped functions", [a, b], [".text.frames_a_dropped", ".text.frames_b_dropped"])
    check("personality and LSDA", [cxx, a, b], [".text._Z18frames_cxx_droppedi"])
    check("every frame of a CIE dropped", [cxx, a],
          [".text._Z18frames_cxx_guardedi", ".text._Z18frames_cxx_droppedi"])
    check("shared link", [cxx, b], [".text.frames_b_dropped"], shared=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
