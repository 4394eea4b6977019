#!/usr/bin/env python3
"""Relocatable ELF links by the library, checked against the system linker.

elflink-probe -r merges i386 objects (C with statics, a common, a weak
default, a jump table and a table of function pointers; C++ with COMDAT
copies of an inline function, its static variable and a template) into one
relocatable object, sometimes in two rounds.  Each result is read back with
llvm-readelf: it is an ET_REL file, it keeps every relocation of the
sections that stay (those of repeated COMDAT copies go), every global keeps
its kind (defined, undefined, common, weak) and the named statics stay.  It
is then linked by gcc -m32 with the rest of the program, and the program
must print under qemu-i386 what the same program linked by gcc from the
original objects prints; with debug information, llvm-addr2line must give
each function the same source line in both programs.  Damaged inputs and a
shared object must be refused with a message.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import workdir  # noqa: E402

failures = []
passed = [0]


def check(cond, what):
    if cond:
        passed[0] += 1
    else:
        failures.append(what)
        print("FAIL:", what)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def reloc_counts(path):
    """Section name -> number of relocations applying to it."""
    out = {}
    for m in re.finditer(r"Relocation section '\.rel(\S+)' at offset \S+ contains (\d+) entr",
                         run(["llvm-readelf", "-r", path]).stdout):
        out[m.group(1)] = out.get(m.group(1), 0) + int(m.group(2))
    return out


def groups(path):
    """[(signature, [member section names])] in file order."""
    res, cur = [], None
    for line in run(["llvm-readelf", "-g", path]).stdout.splitlines():
        m = re.match(r"COMDAT group section \[\s*\d+\] `[^']*' \[(\S+)\]", line)
        if m:
            cur = (m.group(1), [])
            res.append(cur)
            continue
        m = re.match(r"\s+\[\s*\d+\]\s+(\S+)$", line)
        if m and cur is not None:
            cur[1].append(m.group(1))
    return res


def symbols(path):
    """name -> (type, bind, ndx) of the non-section symbols."""
    out = {}
    for line in run(["llvm-readelf", "-s", path]).stdout.splitlines():
        m = re.match(r"\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\S+)\s+(\S+)$", line)
        if m and m.group(1) not in ("SECTION", "FILE"):
            out.setdefault(m.group(4), (m.group(1), m.group(2), m.group(3)))
    return out


def expected_relocs(inputs):
    """Relocations a relocatable link of INPUTS keeps: all but those of
    COMDAT groups whose signature an earlier input already brought."""
    seen, total = set(), 0
    for path in inputs:
        counts = reloc_counts(path)
        dropped = set()
        for sig, members in groups(path):
            if sig in seen:
                dropped.update(members)
            seen.add(sig)
        total += sum(n for name, n in counts.items() if name not in dropped)
    return total


def expected_globals(inputs):
    """name -> kind ('def', 'weak', 'com' or 'und') over INPUTS."""
    kinds = {}
    for path in inputs:
        for name, (_, bind, ndx) in symbols(path).items():
            if bind not in ("GLOBAL", "WEAK", "UNIQUE"):
                continue
            kind = "und" if ndx == "UND" else "com" if ndx == "COM" else \
                "weak" if bind == "WEAK" else "def"
            old = kinds.get(name)
            if old is None or old == "und" or (old == "com" and kind in ("def", "weak")):
                kinds[name] = kind
    return kinds


def output_kind(entry):
    _, bind, ndx = entry
    return "und" if ndx == "UND" else "com" if ndx == "COM" else \
        "weak" if bind == "WEAK" else "def"


def section_header(path, name):
    """(file offset, size, entry size) of section NAME of a 32-bit ELF file."""
    data = open(path, "rb").read()
    shoff, = struct.unpack_from("<I", data, 0x20)
    shnum, shstrndx = struct.unpack_from("<HH", data, 0x30)
    hdr = lambda i: struct.unpack_from("<10I", data, shoff + 40 * i)  # noqa: E731
    strtab = hdr(shstrndx)[4]
    for i in range(shnum):
        h = hdr(i)
        end = data.index(b"\0", strtab + h[0])
        if data[strtab + h[0]:end].decode() == name:
            return h[4], h[5], h[9]
    raise KeyError(name)


def function_lines(prog):
    """function name -> 'file:line' by llvm-addr2line, for the program's
    named functions."""
    names = {}
    for line in run(["llvm-nm", prog]).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("t", "T", "W") and parts[2].startswith(("rel_", "_Z", "bump",
                                                                          "twice")):
            names[parts[2]] = parts[0]
    res = run(["llvm-addr2line", "-e", prog] + ["0x" + a for a in names.values()])
    return dict(zip(names, [os.path.basename(x) for x in res.stdout.split()]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    args.work = workdir.private(args.work, "elf_reloc_oracle")
    work = lambda name: os.path.join(args.work, name)  # noqa: E731

    def fx(variant, name):
        return os.path.join(args.fixtures, "koxrel_%s_%s.o" % (variant, name))

    def relink(out, inputs):
        cmd = ([args.emulator] if args.emulator else []) + [args.probe, "-r", out]
        return run(cmd + inputs)

    def program(out, objects):
        res = run(["gcc", "-m32", "-no-pie", "-o", work(out)] + objects)
        if res.returncode != 0:
            return res, None
        return res, run([args.qemu, work(out)])

    # name, variant, rounds of relocatable links (output, inputs: fixture
    # names or earlier outputs), objects the program adds.
    cases = [
        ("two C objects", "plain", [("c2.o", ["a", "b"])], ["main", "cxx1", "cxx2"]),
        ("C and C++ with a later COMDAT copy", "plain", [("mix.o", ["a", "b", "cxx1"])],
         ["main", "cxx2"]),
        ("COMDAT copies merged, then merged again", "plain",
         [("cxx.o", ["cxx1", "cxx2"]), ("all.o", ["@cxx.o", "b", "a"])], ["main", "strong"]),
        ("function sections with debug information", "sections",
         [("s2.o", ["a", "b", "cxx1", "cxx2"])], ["main"]),
        ("function sections merged twice", "sections",
         [("sc.o", ["cxx2", "cxx1"]), ("sall.o", ["a", "@sc.o", "b"])], ["main", "strong"]),
    ]
    for name, variant, rounds, rest in cases:
        resolve = lambda i: work(i[1:]) if i.startswith("@") else fx(variant, i)  # noqa: E731
        ok, out_path = True, None
        for out, inputs in rounds:
            paths = [resolve(i if not i.startswith("@") else "@" + variant + "-" + i[1:])
                     for i in inputs]
            out_path = work(variant + "-" + out)
            res = relink(out_path, paths)
            check(res.returncode == 0 and res.stdout == "",
                  "%s: -r %s: %s %s" % (name, out, res.stdout, res.stderr))
            if res.returncode != 0:
                ok = False
                break
            hdr = run(["llvm-readelf", "-h", out_path])
            check(re.search(r"Type:\s+REL ", hdr.stdout) is not None and hdr.stderr == "",
                  "%s: %s is a relocatable file" % (name, out))
            got = sum(reloc_counts(out_path).values())
            want = expected_relocs(paths)
            check(got == want, "%s: %s keeps %d relocations, inputs give %d" %
                  (name, out, got, want))
            syms = symbols(out_path)
            for sym, kind in expected_globals(paths).items():
                check(sym in syms and output_kind(syms[sym]) == kind,
                      "%s: %s: %s stays %s (%s)" % (name, out, sym, kind, syms.get(sym)))
            if "a" in inputs:
                for local in ("counter", "bump", "ops"):
                    check(syms.get(local, ("", ""))[1] == "LOCAL",
                          "%s: %s: static %s kept: %s" % (name, out, local, syms.get(local)))
            # The output's groups must read back cleanly.
            check(run(["llvm-readelf", "-g", out_path]).stderr == "",
                  "%s: %s: groups read back cleanly" % (name, out))
        if not ok:
            continue
        objects = [fx(variant, r) for r in rest]
        res, prog = program(variant + "-" + rounds[-1][0] + ".prog", objects + [out_path])
        check(prog is not None, "%s: gcc links the result: %s" % (name, res.stderr))
        originals = []
        for _, inputs in rounds:
            originals += [fx(variant, i) for i in inputs if not i.startswith("@")]
        ref_res, ref = program(variant + "-" + rounds[-1][0] + ".ref", objects + originals)
        check(ref is not None, "%s: reference link: %s" % (name, ref_res.stderr))
        if prog is None or ref is None:
            continue
        check(prog.returncode == 0 and prog.stdout == ref.stdout and prog.stdout != "",
              "%s: program prints %r, reference %r" % (name, prog.stdout, ref.stdout))
        if variant == "sections":
            got = function_lines(work(variant + "-" + rounds[-1][0] + ".prog"))
            want = function_lines(work(variant + "-" + rounds[-1][0] + ".ref"))
            check(len(want) >= 8 and got == want,
                  "%s: source lines of the functions %s, reference %s" % (name, got, want))

    # Refused inputs: each gives a message and a failure, never a crash.
    damaged = work("bad-symbol.o")
    shutil.copy(fx("plain", "a"), damaged)
    off, size, ent = section_header(damaged, ".rel.text")
    with open(damaged, "r+b") as f:
        f.seek(off + 4)
        f.write(struct.pack("<I", (0xfffff << 8) | 1))
    truncated = work("truncated.o")
    with open(fx("plain", "b"), "rb") as f:
        data = f.read()
    off, size, ent = section_header(fx("plain", "b"), ".rel.text")
    with open(truncated, "wb") as f:
        f.write(data[:off + size // 2])
    refused = [
        ("relocation naming a symbol past the table", [damaged, fx("plain", "b")],
         "bad reloc symbol index"),
        ("object cut inside its relocations", [fx("plain", "a"), truncated], truncated),
        ("shared object", [fx("plain", "a"), os.path.join(args.fixtures, "koxlink_dyn_a.so")],
         "Invalid operation"),
    ]
    for name, inputs, message in refused:
        res = relink(work("refused.o"), inputs)
        check(res.returncode == 1 and message in res.stderr,
              "%s refused with %r: status %d, %r" % (name, message, res.returncode, res.stderr))

    print("%d passed, %d failed" % (passed[0], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
