#!/usr/bin/env python3
"""The a.out vector against files written independently of the library.

1. Reading: every layout mkaout.py writes (OMAGIC, NMAGIC, ZMAGIC with and
   without the header in the text, QMAGIC) is read by the probe; sections,
   symbols, relocations and contents must be the ones the generator wrote.
2. Writing: each file copied through the library's writer reads back the
   same, and comes back byte for byte where the vector's own layout rules
   produce that layout (all but a ZMAGIC whose header lies in its text).
3. Linking: the freestanding objects (converted to OMAGIC) are linked by the
   library's a.out linker into a QMAGIC program, directly and through a
   relocatable link first; the program is wrapped in an ELF image (program
   headers over the a.out bytes, which stay unchanged) and run under
   qemu-i386: output and exit status are checked, and the linked symbols
   must match the addresses the program's code uses.
"""
import argparse
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkaout  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import workdir  # noqa: E402

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def probe(args, *rest):
    cmd = ([args.emulator] if args.emulator else []) + [args.probe] + list(rest)
    return run(cmd)


def parse_dump(text):
    out = {"sections": {}, "symbols": [], "relocs": [], "contents": {}}
    for line in text.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "header":
            out["header"] = dict(kv.split("=") for kv in rest.split())
        elif kind == "section":
            name, *kvs = rest.split()
            out["sections"][name] = {k: int(v, 0) for k, v in (kv.split("=") for kv in kvs)}
        elif kind == "symbol":
            name, *kvs = rest.split()
            d = dict(kv.split("=") for kv in kvs)
            out["symbols"].append((name, int(d["type"], 0), int(d["value"], 0)))
        elif kind == "reloc":
            sec, *kvs = rest.split()
            d = dict(kv.split("=") for kv in kvs)
            out["relocs"].append((sec, int(d["addr"], 0), d["howto"], d["sym"]))
        elif kind == "contents":
            name, hexdata = rest.split()
            out["contents"][name] = bytes.fromhex(hexdata)
    return out


HOWTO = {(2, 0): "32", (2, 1): "DISP32", (1, 0): "16", (1, 1): "DISP16", (0, 0): "8",
         (0, 1): "DISP8"}
SECTION_OF = {4: ".text", 6: ".data", 8: ".bss", 2: "*ABS*"}


def expected_relocs(desc):
    out = []
    for group, sec in (("text", ".text"), ("data", ".data")):
        for r in desc["relocs"][group]:
            sym = desc["symbols"][r["index"]]["name"] if r["extern"] else SECTION_OF[r["index"]]
            out.append((sec, r["address"], HOWTO[(r["length"], r["pcrel"])], sym))
    return out


def check_read(args, path, desc, image, label):
    res = probe(args, "dump", path)
    check(res.returncode == 0, "%s: dump fails: %s" % (label, res.stderr))
    if res.returncode != 0:
        return None
    got = parse_dump(res.stdout)
    secs = got["sections"]
    check(secs[".text"]["vma"] == desc["text_vma"], "%s: text address" % label)
    check(secs[".data"]["vma"] == desc["data_vma"], "%s: data address" % label)
    check(secs[".bss"]["vma"] == desc["bss_vma"], "%s: bss address" % label)
    check(secs[".text"]["size"] == desc["sizes"]["text"], "%s: text size" % label)
    check(secs[".data"]["size"] == desc["sizes"]["data"], "%s: data size" % label)
    want_syms = [(s["name"], s["type"], s["value"]) for s in desc["symbols"]]
    # Undefined and debugging symbols carry their raw value; the others the
    # address of their section plus the value read.
    check(got["symbols"] == want_syms, "%s: symbols\n got  %s\n want %s" %
          (label, got["symbols"], want_syms))
    check(got["relocs"] == expected_relocs(desc),
          "%s: relocations\n got  %s\n want %s" % (label, got["relocs"], expected_relocs(desc)))
    tfile = secs[".text"]["filepos"]
    check(got["contents"][".text"] == image[tfile:tfile + desc["sizes"]["text"]],
          "%s: text contents" % label)
    dfile = secs[".data"]["filepos"]
    check(got["contents"][".data"] == image[dfile:dfile + desc["sizes"]["data"]],
          "%s: data contents" % label)
    return got


def elf_wrapper(aout):
    """An ELF executable whose two segments map the QMAGIC file's pages."""
    info, a_text, a_data, a_bss, a_syms, a_entry = struct.unpack_from("<6I", aout)
    assert info & 0xFFFF == mkaout.QMAGIC
    base = 0x1000  # where the file's bytes start in the ELF image
    data_vma = 0x1000 + a_text
    phdrs = [
        # type, offset, vaddr, paddr, filesz, memsz, flags, align
        (1, base, 0x1000, 0x1000, a_text, a_text, 5, 0x1000),
        (1, base + a_text, data_vma, data_vma, a_data, a_data + a_bss + 0x1000, 6, 0x1000),
    ]
    ehdr = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)
    ehdr += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, a_entry, 52, 0, 0, 52, 32, len(phdrs), 40, 0, 0)
    body = ehdr + b"".join(struct.pack("<8I", *p) for p in phdrs)
    return body + bytes(base - len(body)) + aout


def run_program(args, aout_path, label):
    with open(aout_path, "rb") as f:
        image = f.read()
    elf = aout_path + ".elf"
    with open(elf, "wb") as f:
        f.write(elf_wrapper(image))
    os.chmod(elf, 0o755)
    res = run([args.qemu, elf])
    check(res.stdout == "hello from a.out\n", "%s: output %r" % (label, res.stdout))
    # counter 1 + tally(26) = 1 + (26*4 - 4) = 101, plus shared_common 4.
    check(res.returncode == 105, "%s: exit status %d" % (label, res.returncode))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    args.work = workdir.private(args.work, "aout_oracle")
    objs = {}
    for name in ("start", "greet", "util"):
        with open(os.path.join(args.fixtures, "aout_%s.o" % name), "rb") as f:
            objs[name] = f.read()

    # 1 and 2: reading and writing every layout.
    for name in ("greet", "util"):
        for magic in ("omagic", "nmagic", "zmagic", "zmagic-h", "qmagic"):
            label = "%s %s" % (name, magic)
            image, desc = mkaout.build(magic, objs[name])
            path = os.path.join(args.work, "%s_%s.out" % (name, magic))
            with open(path, "wb") as f:
                f.write(image)
            got = check_read(args, path, desc, image, label)
            copy = path + ".copy"
            res = probe(args, "copy", path, copy)
            check(res.returncode == 0, "%s: copy fails: %s" % (label, res.stderr))
            if res.returncode != 0 or got is None:
                continue
            with open(copy, "rb") as f:
                written = f.read()
            if magic != "zmagic-h":
                check(written == image, "%s: the copy differs from the original" % label)
            else:
                # The vector writes ZMAGIC text after the 1024-byte block;
                # what the file says must survive all the same.
                again = parse_dump(probe(args, "dump", copy).stdout)
                check(again["symbols"] == got["symbols"], "%s: symbols of the copy" % label)
                check(again["relocs"] == got["relocs"], "%s: relocations of the copy" % label)

    # 3: linking.
    inputs = []
    for name in ("start", "greet", "util"):
        image, _ = mkaout.build("omagic", objs[name])
        path = os.path.join(args.work, "link_%s.o" % name)
        with open(path, "wb") as f:
            f.write(image)
        inputs.append(path)
    prog = os.path.join(args.work, "prog")
    res = probe(args, "link", "-e", "_start", prog, *inputs)
    check(res.returncode == 0 and res.stdout == "", "direct link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        run_program(args, prog, "direct link")
        linked = parse_dump(probe(args, "dump", prog).stdout)
        check(int(linked["header"]["info"], 0) & 0xFFFF == mkaout.QMAGIC, "linked file is QMAGIC")
        names = {n: (t, v) for n, t, v in linked["symbols"]}
        check(int(linked["header"]["entry"], 0) == names["_start"][1], "entry is _start")
        check(names["tally"][0] == mkaout.N_WEAKT, "weak text definition keeps its weak type")
        check(names["shared_common"][0] == mkaout.N_BSS | mkaout.N_EXT,
              "the common symbol is allocated in .bss")
        check(not linked["relocs"], "an executable keeps no relocations")

    partial = os.path.join(args.work, "partial.o")
    res = probe(args, "link", "-r", partial, inputs[1], inputs[2])
    check(res.returncode == 0, "relocatable link: %s" % res.stderr)
    if res.returncode == 0:
        part = parse_dump(probe(args, "dump", partial).stdout)
        check(int(part["header"]["info"], 0) & 0xFFFF == mkaout.OMAGIC, "relocatable output is OMAGIC")
        ext = [r for r in part["relocs"] if r[3] == "sys_write"]
        check(len(ext) == 2, "calls to the undefined sys_write stay symbol relocations")
        prog2 = os.path.join(args.work, "prog2")
        res = probe(args, "link", "-e", "_start", prog2, inputs[0], partial)
        check(res.returncode == 0 and res.stdout == "", "link of the relocatable output: %s %s" %
              (res.stdout, res.stderr))
        if res.returncode == 0:
            run_program(args, prog2, "link through a relocatable link")

    # An undefined symbol is reported by the link.
    res = probe(args, "link", "-e", "_start", os.path.join(args.work, "prog3"), inputs[0], inputs[1])
    check("undefined add_all" in res.stdout and "undefined counter" in res.stdout,
          "undefined symbols are reported: %r" % res.stdout)

    print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
