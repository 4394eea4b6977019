#!/usr/bin/env python3
"""Executables linked by the library's ELF linker, run and read back.

The freestanding objects (gcc -m32 -c -fno-pic, no C library) are linked by
elflink-probe into i386 executables, which run under qemu-i386 (output and
exit status checked) and are read back by llvm-readelf: its symbol table
must hold what the link says, --gc-sections must leave out exactly the
unreachable functions and data, a COMDAT function must appear once, and
inputs this linker cannot link yet (shared objects, thread-local storage)
must be refused with a message instead of giving a broken program.

Dynamically linked executables call functions of a shared object built
with the tests and of the system's C library through PLT entries; they
run under qemu-i386 with the interpreter the link names (/lib/ld-linux.so.2),
and llvm-readelf must find the libraries needed, the jump-slot relocations
and the interpreter; without a named interpreter the default one is kept.
"""
import argparse
import os
import re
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


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def symbols(path):
    """name -> (value, type, bind, ndx) from llvm-readelf -s."""
    res = run(["llvm-readelf", "-s", path])
    out = {}
    for line in res.stdout.splitlines():
        m = re.match(r"\s*\d+:\s+([0-9a-f]+)\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\S+)\s+(\S+)$", line)
        if m:
            out[m.group(5)] = (int(m.group(1), 16), m.group(2), m.group(3), m.group(4))
    return out, res.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    args.work = workdir.private(args.work, "elf_link_oracle")
    fx = lambda name: os.path.join(args.fixtures, name)  # noqa: E731

    def link(out, *inputs, gc=False, interp=None, shared=None, frames=None):
        cmd = ([args.emulator] if args.emulator else []) + [args.probe]
        if gc:
            cmd.append("--gc-sections")
        if frames:
            cmd.append(frames)
        if shared is not None:
            cmd.append("--shared")
            if shared:
                cmd += ["-soname", shared]
        if interp:
            cmd += ["-I", interp]
        return run(cmd + [os.path.join(args.work, out)] +
                   [i if os.path.isabs(i) else fx(i) for i in inputs])

    def run_program(out, libdir=None):
        env = dict(os.environ)
        if libdir:
            env["LD_LIBRARY_PATH"] = libdir
        return subprocess.run([args.qemu, os.path.join(args.work, out)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=env)

    # A plain link: code, data, bss, a common, a weak definition.
    res = link("plain", "aout_start.o", "aout_greet.o", "aout_util.o")
    check(res.returncode == 0 and res.stdout == "", "plain link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("plain")
        check(prog.stdout == "hello from a.out\n", "plain program output %r" % prog.stdout)
        check(prog.returncode == 105, "plain program exit status %d" % prog.returncode)
        syms, err = symbols(os.path.join(args.work, "plain"))
        check(err == "", "llvm-readelf reads the executable without complaint: %s" % err)
        check(syms.get("main", (0, ""))[1:3] == ("FUNC", "GLOBAL"), "main is a global function")
        check(syms.get("tally", (0, "", ""))[2] == "WEAK", "tally stays weak")
        check(syms.get("counter", (0, ""))[1] == "OBJECT", "counter is an object")
        hdr = run(["llvm-readelf", "-h", os.path.join(args.work, "plain")]).stdout
        entry = int(re.search(r"Entry point address:\s+0x([0-9a-f]+)", hdr).group(1), 16)
        check(entry == syms.get("_start", (None,))[0], "the entry point is _start")

    # Garbage collection keeps what main reaches.
    inputs = ("aout_start.o", "koxlink_gc_prog.o", "koxlink_gc_a.o", "koxlink_gc_b.o")
    res = link("gc", *inputs, gc=True)
    check(res.returncode == 0 and res.stdout == "", "gc link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("gc")
        check(prog.returncode == 10, "gc program exit status %d" % prog.returncode)
        syms, _ = symbols(os.path.join(args.work, "gc"))
        for name in ("main_entry", "used_fn", "used_data", "other_file_fn"):
            check(name in syms, "%s survives collection" % name)
        for name in ("unused_fn", "unused_data", "dead_in_b"):
            check(name not in syms, "%s is collected" % name)
    res = link("nogc", *inputs)
    if res.returncode == 0:
        syms, _ = symbols(os.path.join(args.work, "nogc"))
        check("dead_in_b" in syms and run_program("nogc").returncode == 10,
              "without collection everything stays and still runs")

    # One copy of a COMDAT function.
    res = link("comdat", "aout_start.o", "koxlink_comdat_main.o", "koxlink_comdat_1.o",
               "koxlink_comdat_2.o")
    check(res.returncode == 0 and res.stdout == "", "comdat link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        check(run_program("comdat").returncode == 13, "comdat program exit status")
        listing = run(["llvm-readelf", "-s", os.path.join(args.work, "comdat")]).stdout
        check(listing.count("_Z13shared_inlinei") == 1, "the inline function is linked once")

    # Undefined symbols are reported.
    res = link("undef", "aout_start.o", "aout_greet.o")
    check("undefined add_all" in res.stdout, "undefined add_all reported: %r" % res.stdout)

    # Dynamic links: calls through the PLT into a test library and into the
    # C library.
    libdir = os.path.join(args.work, "libs")
    os.makedirs(libdir, exist_ok=True)
    with open(fx("koxlink_dyn_a.so"), "rb") as f, open(os.path.join(libdir, "libdyn_a.so"), "wb") as g:
        g.write(f.read())
    res = link("dyn", "aout_start.o", "koxlink_dyn_main.o", "koxlink_dyn_a.so",
               interp="/lib/ld-linux.so.2")
    check(res.returncode == 0 and res.stdout == "", "dynamic link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("dyn", libdir)
        check(prog.returncode == 3, "dynamic program exit status %d %s" % (prog.returncode, prog.stderr))
        path = os.path.join(args.work, "dyn")
        dyn = run(["llvm-readelf", "-d", path]).stdout
        check("Shared library: [libdyn_a.so]" in dyn, "DT_NEEDED names the library")
        for tag in ("(HASH)", "(STRTAB)", "(SYMTAB)", "(PLTGOT)", "(JMPREL)"):
            check(tag in dyn, "the dynamic section has %s" % tag)
        rel = run(["llvm-readelf", "-r", path]).stdout
        for name in ("shared_fn", "weak_fn"):
            check(re.search(r"R_386_JUMP_SLOT\s+0+\s+%s" % name, rel) is not None,
                  "a jump slot for %s" % name)
        dsyms = run(["llvm-readelf", "--dyn-syms", path]).stdout
        check("shared_fn" in dsyms and "weak_fn" in dsyms, "the called functions are dynamic symbols")
        check("(VERSYM)" not in dyn and ".gnu.version" not in run(["llvm-readelf", "-S", path]).stdout,
              "a library without versions gives no version sections")
        phdrs = run(["llvm-readelf", "-l", path]).stdout
        check("[Requesting program interpreter: /lib/ld-linux.so.2]" in phdrs,
              "the interpreter the link named")
    res = link("libc", "aout_start.o", "koxlink_libc_main.o", "/usr/lib32/libc.so.6",
               interp="/lib/ld-linux.so.2")
    check(res.returncode == 0 and res.stdout == "" and res.stderr == "",
          "link against the C library: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("libc")
        check(prog.stdout == "hello through the PLT\n" and prog.returncode == 7,
              "the C library program: %r %d" % (prog.stdout, prog.returncode))
        # Each imported function names the version the C library gives it
        # as its default, and the program needs those versions of libc.so.6.
        path = os.path.join(args.work, "libc")
        lib = run(["llvm-readelf", "--dyn-syms", "/usr/lib32/libc.so.6"]).stdout
        defaults = dict(re.findall(r"\s(\S+)@@(\S+)$", lib, re.M))
        imported = re.findall(r"\s(GLOBAL|WEAK)\s+DEFAULT\s+UND\s+(\S+?)(?:@(\S+))?$",
                              run(["llvm-readelf", "--dyn-syms", path]).stdout, re.M)
        check(imported and all(v and defaults.get(n) == v for _, n, v in imported),
              "imports carry the library's default versions: %s" % imported)
        check(all(b == "GLOBAL" for b, _, _ in imported),
              "imports are bound as the program refers to them: %s" % imported)
        info = run(["llvm-readelf", "-V", path])
        wanted = sorted({v for _, _, v in imported})
        m = re.search(r"File: libc\.so\.6\s+Cnt: (\d+)", info.stdout)
        names = re.findall(r"Name: (\S+)\s+Flags: none\s+Version: \d+", info.stdout)
        check(info.stderr == "" and m is not None and int(m.group(1)) == len(wanted) and
              sorted(names) == wanted, "the version needs: %s %s" % (info.stdout, info.stderr))
        dyn = run(["llvm-readelf", "-d", path]).stdout
        check("(VERNEEDNUM) 1" in " ".join(dyn.split()), "one library's versions are needed")
    res = link("defaultinterp", "aout_start.o", "koxlink_dyn_main.o", "koxlink_dyn_a.so")
    if res.returncode == 0:
        phdrs = run(["llvm-readelf", "-l", os.path.join(args.work, "defaultinterp")]).stdout
        check("[Requesting program interpreter: /usr/lib/libc.so.1]" in phdrs,
              "without a named interpreter the default one stays")
    else:
        check(False, "link with the default interpreter: %s" % res.stderr)

    # Data of a shared object read by the executable: copy relocations.
    res = link("copy", "aout_start.o", "koxlink_copy_main.o", "koxlink_dyn_a.so",
               interp="/lib/ld-linux.so.2")
    check(res.returncode == 0 and res.stdout == "", "copy link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("copy", libdir)
        # shared_data 1 * 10 + plain_data 3 + shared_fn() 1
        check(prog.returncode == 14, "copy program exit status %d %s" % (prog.returncode, prog.stderr))
        rel = run(["llvm-readelf", "-r", os.path.join(args.work, "copy")]).stdout
        for name in ("shared_data", "plain_data"):
            check(re.search(r"R_386_COPY\s+[0-9a-f]+\s+%s" % name, rel) is not None,
                  "a copy relocation for %s" % name)

    # Thread-local storage of the executable (set up by the dynamic linker):
    # local-exec accesses, and initial-exec ones rewritten into local-exec.
    res = link("tls", "aout_start.o", "koxlink_tls_use.o", "koxlink_tls_le.o",
               "koxlink_dyn_a.so", interp="/lib/ld-linux.so.2")
    check(res.returncode == 0 and res.stdout == "", "TLS link: %s %s" % (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("tls", libdir)
        # 5 * 10 + 3 + (5 + 3)
        check(prog.returncode == 61, "TLS program exit status %d %s" % (prog.returncode, prog.stderr))
        phdrs = run(["llvm-readelf", "-l", os.path.join(args.work, "tls")]).stdout
        check(re.search(r"^\s*TLS\s", phdrs, re.M) is not None, "the executable has a TLS segment")
    # An initial-exec access the link cannot rewrite fails the link (the
    # bytes stay as they were: tls_transition_test).
    res = link("tlsbad", "aout_start.o", "koxlink_tls_bad.o", "koxlink_tls_le.o",
               "koxlink_dyn_a.so", interp="/lib/ld-linux.so.2")
    check(res.returncode != 0 and "TLS transition from R_386_TLS_IE to R_386_TLS_LE" in res.stderr,
          "a failed TLS transition stops the link: %r" % res.stderr)

    # Position-independent code in executables: GOT-relative data, GOT
    # slots the link fills (static and dynamic) or leaves to the dynamic
    # linker (GLOB_DAT), calls through the PLT.
    pic_cases = [
        # (output, inputs, interpreter, exit status)
        ("pic_static", ("aout_start.o", "koxlink_pic_main.o", "koxlink_pic_lib.o"), None, 15),
        ("pic_dyn", ("aout_start.o", "koxlink_pic_dyn.o", "koxlink_pic_lib.o", "koxlink_dyn_a.so"),
         "/lib/ld-linux.so.2", 19),
    ]
    for out, inputs, interp, status in pic_cases:
        res = link(out, *inputs, interp=interp)
        check(res.returncode == 0 and res.stdout == "",
              "%s link: %s %s" % (out, res.stdout, res.stderr))
        if res.returncode != 0:
            continue
        prog = run_program(out, libdir)
        check(prog.returncode == status,
              "%s exit status %d %s" % (out, prog.returncode, prog.stderr))
        path = os.path.join(args.work, out)
        secs = run(["llvm-readelf", "-S", path]).stdout
        check(re.search(r"\.got\s+PROGBITS", secs) is not None, "%s has a .got" % out)
        syms, _ = symbols(path)
        got_plt = re.search(r"\.got\.plt\s+PROGBITS\s+([0-9a-f]+)", secs)
        check(got_plt is not None and
              syms.get("_GLOBAL_OFFSET_TABLE_", (None,))[0] == int(got_plt.group(1), 16),
              "%s: _GLOBAL_OFFSET_TABLE_ is the start of .got.plt" % out)
        rel = run(["llvm-readelf", "-r", path]).stdout
        if interp is None:
            check("R_386_" not in rel, "%s: a static link needs no dynamic relocations" % out)
            continue
        check(re.search(r"R_386_GLOB_DAT\s+0+\s+shared_data", rel) is not None,
              "%s: the shared object's data is reached through a GLOB_DAT slot" % out)
        check(re.search(r"R_386_JUMP_SLOT\s+0+\s+shared_fn", rel) is not None,
              "%s: the shared function is called through the PLT" % out)
        check("lib_value" not in rel, "%s: the executable's own data needs no relocation" % out)
        dyn = run(["llvm-readelf", "-d", path]).stdout
        relsz = re.search(r"\(RELSZ\)\s+(\d+)", dyn)
        check(relsz is not None and int(relsz.group(1)) == 8, "%s: DT_RELSZ covers the GOT slot" % out)

    # GOT-relative accesses the link cannot resolve are refused.
    bad_cases = [
        (("aout_start.o", "koxlink_pic_bad.o", "koxlink_dyn_a.so"),
         "relocation R_386_GOTOFF against `shared_data'"),
        (("aout_start.o", "koxlink_pic_bad.o"), "relocation R_386_GOT32 against `hidden_value'"),
    ]
    for inputs, message in bad_cases:
        res = link("pic_bad", *inputs, interp="/lib/ld-linux.so.2")
        check(res.returncode != 0 and message in res.stderr,
              "refused: %s: %r" % (message, res.stderr))

    # General- and local-dynamic accesses of position-independent code,
    # turned into local-exec ones in an executable (the variables are its
    # own); a form the link cannot rewrite stops it.
    res = link("tls_dyn", "aout_start.o", "koxlink_tls_gd_main.o", "koxlink_tls_gd.o",
               "koxlink_tls_ld.o", "koxlink_tls_le.o", "koxlink_dyn_a.so",
               interp="/lib/ld-linux.so.2")
    check(res.returncode == 0 and res.stdout == "", "dynamic-model TLS link: %s %s" %
          (res.stdout, res.stderr))
    if res.returncode == 0:
        prog = run_program("tls_dyn", libdir)
        check(prog.returncode == 108, "dynamic-model TLS exit status %d %s" %
              (prog.returncode, prog.stderr))
        path = os.path.join(args.work, "tls_dyn")
        check("___tls_get_addr" not in run(["llvm-readelf", "-r", "--dyn-syms", path]).stdout,
              "no call to __tls_get_addr is left")
    tls_refusals = [
        (("aout_start.o", "koxlink_tls_gd_bad.o", "koxlink_dyn_a.so"),
         "TLS transition from R_386_TLS_GD to R_386_TLS_LE_32 against `bad_v'"),
        # A variable that is not the executable's own would need a GOT entry.
        (("aout_start.o", "koxlink_tls_gd_main.o", "koxlink_tls_gd.o", "koxlink_tls_ld.o",
          "koxlink_dyn_a.so"), "relocation R_386_TLS_GD against `tls_counter'"),
    ]
    for inputs, message in tls_refusals:
        res = link("tls_refused", *inputs, interp="/lib/ld-linux.so.2")
        check(res.returncode != 0 and message in res.stderr, "refused: %s: %r" %
              (message, res.stderr))

    # Shared objects linked by the library, loaded by a program it links too.
    res = link("libs/libpicso.so", "koxlink_pic_so.o", shared="libpicso.so")
    check(res.returncode == 0 and res.stdout == "" and res.stderr == "",
          "shared object link: %s %s" % (res.stdout, res.stderr))
    so = os.path.join(libdir, "libpicso.so")
    if res.returncode == 0:
        hdr = run(["llvm-readelf", "-h", "-l", so])
        check(hdr.stderr == "" and "DYN (Shared object file)" in hdr.stdout,
              "the output is a shared object: %s" % hdr.stderr)
        check(re.search(r"^\s*DYNAMIC\s", hdr.stdout, re.M) is not None and
              "INTERP" not in hdr.stdout, "a dynamic segment and no interpreter")
        dyn = run(["llvm-readelf", "-d", so]).stdout
        check("Library soname: [libpicso.so]" in dyn, "DT_SONAME names the object")
        check("(TEXTREL)" not in dyn and "(DEBUG)" not in dyn,
              "position-independent code needs no text relocations")
        rel = run(["llvm-readelf", "-r", so]).stdout
        expected = [
            ("R_386_JUMP_SLOT", "so_helper"),  # its own exported function, through its PLT
            ("R_386_GLOB_DAT", "so_data"),  # exported data through a GOT slot
            ("R_386_32", "so_data"),  # a pointer to exported data
            ("R_386_RELATIVE", ""),  # a pointer to file-local data
        ]
        for rtype, name in expected:
            check(re.search(r"^[0-9a-f]+\s+[0-9a-f]+\s+%s\s+[0-9a-f]*\s*%s\s*$" % (rtype, name),
                            rel, re.M) is not None, "%s %s in the shared object" % (rtype, name))
        dsyms = run(["llvm-readelf", "--dyn-syms", so]).stdout
        for name in ("so_fn", "so_helper", "so_data", "so_ptr"):
            check(re.search(r"GLOBAL\s+DEFAULT\s+\d+\s+%s$" % re.escape(name), dsyms, re.M),
                  "%s is exported" % name)
        for name in ("hidden_fn", "__x86.get_pc_thunk", "_GLOBAL_OFFSET_TABLE_"):
            check(name not in dsyms, "%s stays out of the dynamic symbols" % name)
        # The PLT in position-independent form: through %ebx, the slot of
        # the first entry at offset 12 of .got.plt.
        secs = run(["llvm-readelf", "-S", so]).stdout
        m = re.search(r"\.plt\s+PROGBITS\s+[0-9a-f]+\s+([0-9a-f]+)\s+([0-9a-f]+)", secs)
        check(m is not None and int(m.group(2), 16) == 32, "two PLT entries' room")
        if m:
            with open(so, "rb") as f:
                f.seek(int(m.group(1), 16))
                plt = f.read(32)
            check(plt[:12] == bytes([0xff, 0xb3, 4, 0, 0, 0, 0xff, 0xa3, 8, 0, 0, 0]),
                  "the first PLT entry pushes and jumps through %%ebx: %s" % plt[:16].hex())
            check(plt[16:18] == bytes([0xff, 0xa3]) and plt[18:22] == bytes([12, 0, 0, 0]),
                  "the PLT entry jumps through its slot off %%ebx: %s" % plt[16:].hex())
        res = link("so_main", "aout_start.o", "koxlink_so_main.o", so, interp="/lib/ld-linux.so.2")
        check(res.returncode == 0 and res.stdout == "", "program on the shared object: %s %s" %
              (res.stdout, res.stderr))
        if res.returncode == 0:
            prog = run_program("so_main", libdir)
            check(prog.returncode == 42, "shared object program exit status %d %s" %
                  (prog.returncode, prog.stderr))
            dyn = run(["llvm-readelf", "-d", os.path.join(args.work, "so_main")]).stdout
            check("Shared library: [libpicso.so]" in dyn, "the program needs the object by its soname")
    # Exception frames in the final link: one CIE for all inputs, no frame
    # for collected code, and a sorted search table in .eh_frame_hdr.
    frame_inputs = ("aout_start.o", "koxlink_frames_main.o", "koxlink_frames_a.o",
                    "koxlink_frames_b.o")
    for gc, frames in ((False, "--eh-frame-hdr"), (True, "--eh-frame-hdr"), (True, "--eh-frame")):
        what = "frames%s%s" % (" with collection" if gc else "", " and header" if "hdr" in frames else "")
        res = link("frames", *frame_inputs, gc=gc, frames=frames)
        check(res.returncode == 0 and res.stdout == "", "%s link: %s %s" % (what, res.stdout, res.stderr))
        if res.returncode != 0:
            continue
        path = os.path.join(args.work, "frames")
        check(run_program("frames").returncode == 95, "%s: program exit status" % what)
        dump = run(["llvm-dwarfdump", "--eh-frame", path])
        check(dump.returncode == 0 and "error" not in dump.stderr + dump.stdout,
              "%s: llvm-dwarfdump reads the frames: %s" % (what, dump.stderr))
        fdes = [(int(a, 16), int(b, 16), int(off, 16)) for off, a, b in
                re.findall(r"^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.\.([0-9a-f]+)",
                           dump.stdout, re.M)]
        check(len(re.findall(r" CIE\b", dump.stdout)) == 1, "%s: one CIE for every input" % what)
        syms, _ = symbols(path)
        funcs = {v[0]: n for n, v in syms.items() if v[1] == "FUNC"}
        check(fdes and all(a in funcs for a, _, _ in fdes),
              "%s: every frame covers a linked function: %s" % (what, fdes))
        covered = {funcs.get(a) for a, _, _ in fdes}
        check({"main", "frames_a_kept_last", "frames_b_only"} <= covered,
              "%s: the called functions keep their frames: %s" % (what, covered))
        if gc:
            check("frames_a_dropped" not in syms and "frames_b_dropped" not in syms,
                  "%s: unreached functions are collected" % what)
        secs = run(["llvm-readelf", "-S", "-l", path]).stdout
        hdr = re.search(r"\.eh_frame_hdr\s+PROGBITS\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", secs)
        if "hdr" not in frames:
            check(hdr is None and "GNU_EH_FRAME" not in secs, "%s: no header unless asked" % what)
            continue
        check(hdr is not None and "GNU_EH_FRAME" in secs, "%s: a header and its segment" % what)
        if hdr is None:
            continue
        eh = re.search(r"\.eh_frame\s+PROGBITS\s+([0-9a-f]+)", secs)
        vma, off, size = (int(x, 16) for x in hdr.groups())
        with open(path, "rb") as f:
            f.seek(off)
            raw = f.read(size)
        le = lambda at: int.from_bytes(raw[at:at + 4], "little", signed=True)  # noqa: E731
        check(raw[:4] == bytes([1, 0x1b, 0x03, 0x3b]), "%s: header encodings %s" % (what, raw[:4].hex()))
        check(eh is not None and vma + 4 + le(4) == int(eh.group(1), 16),
              "%s: the header points at .eh_frame" % what)
        count = le(8)
        table = [(vma + le(12 + 8 * i), vma + le(16 + 8 * i)) for i in range(count)]
        check(count == len(fdes), "%s: one table entry per frame (%d, %d)" % (what, count, len(fdes)))
        check([p for p, _ in table] == sorted(a for a, _, _ in fdes),
              "%s: the table is sorted by address" % what)
        by_addr = {int(eh.group(1), 16) + o: a for a, _, o in fdes} if eh else {}
        check(all(by_addr.get(fde) == pc for pc, fde in table),
              "%s: each entry leads to its frame" % what)

    # Frames the editor cannot read (a CIE length past the section) are
    # linked as they are and switch the search table off; nothing breaks.
    src = fx("koxlink_frames_b.o")
    m = re.search(r"\.eh_frame\s+PROGBITS\s+[0-9a-f]+\s+([0-9a-f]+)",
                  run(["llvm-readelf", "-S", src]).stdout)
    check(m is not None, "the frames fixture has .eh_frame")
    if m:
        with open(src, "rb") as f:
            raw = bytearray(f.read())
        at = int(m.group(1), 16)
        raw[at:at + 4] = (0xfffffff0).to_bytes(4, "little")
        bad = os.path.join(args.work, "bad_frames.o")
        with open(bad, "wb") as f:
            f.write(raw)
        res = link("frames_bad", "aout_start.o", "koxlink_frames_main.o", "koxlink_frames_a.o", bad,
                   frames="--eh-frame-hdr")
        check(res.returncode == 0 and run_program("frames_bad").returncode == 95,
              "damaged frames: the link still works: %s" % res.stderr)
        hdr = run(["llvm-readelf", "-x", ".eh_frame_hdr", os.path.join(args.work, "frames_bad")]).stdout
        check("011bffff" in hdr.replace(" ", ""), "damaged frames: the header has no table: %s" % hdr)

    # Thread-local variables of a shared object keep the dynamic models: GOT
    # pairs of module and offset for the dynamic linker, one pair for the
    # object's own block; the object calls __tls_get_addr of the dynamic
    # linker, which it needs (with the C library the dynamic linker uses).
    res = link("libs/libtlsso.so", "koxlink_tls_so.o", "koxlink_tls_ld.o", "/usr/lib32/libc.so.6",
               "/lib/ld-linux.so.2", shared="libtlsso.so")
    check(res.returncode == 0 and res.stdout == "", "TLS shared object link: %s %s" %
          (res.stdout, res.stderr))
    tlsso = os.path.join(libdir, "libtlsso.so")
    if res.returncode == 0:
        rel = run(["llvm-readelf", "-r", tlsso]).stdout
        for rtype, name, count in (("R_386_TLS_DTPMOD32", "", 2), ("R_386_TLS_DTPMOD32", "so_tls", 1),
                                   ("R_386_TLS_DTPOFF32", "so_tls", 1),
                                   ("R_386_TLS_DTPMOD32", "gd_y", 1),
                                   ("R_386_JUMP_SLOT", "___tls_get_addr", 1)):
            found = len(re.findall(r"^[0-9a-f]+\s+[0-9a-f]+\s+%s\s+[0-9a-f]*\s*%s(@\S+)?\s*$" %
                                   (rtype, re.escape(name)), rel, re.M))
            check(found == count, "%d %s %s in the TLS shared object (%d)" %
                  (count, rtype, name or "without a symbol", found))
        phdrs = run(["llvm-readelf", "-l", tlsso]).stdout
        tls = re.search(r"^\s*TLS\s+\S+\s+\S+\s+\S+\s+\S+\s+(0x[0-9a-f]+)", phdrs, re.M)
        dsyms = run(["llvm-readelf", "--dyn-syms", tlsso]).stdout
        m = re.search(r"([0-9a-f]+)\s+4\s+TLS\s+GLOBAL\s+DEFAULT\s+\d+\s+so_tls$", dsyms, re.M)
        check(tls is not None and m is not None and int(m.group(1), 16) < int(tls.group(1), 16),
              "so_tls's dynamic value is its offset in the block: %s" % dsyms)
        res = link("tls_so_main", "aout_start.o", "koxlink_tls_so_main.o", tlsso,
                   interp="/lib/ld-linux.so.2")
        check(res.returncode == 0, "program on the TLS shared object: %s" % res.stderr)
        if res.returncode == 0:
            prog = run_program("tls_so_main", libdir)
            check(prog.returncode == 101, "TLS shared object program exit status %d %s" %
                  (prog.returncode, prog.stderr))
        # Position-independent code of the program reading the object's
        # variable: initial-exec through a GOT word the dynamic linker fills.
        res = link("tls_ie_main", "aout_start.o", "koxlink_tls_ie_main.o", tlsso,
                   interp="/lib/ld-linux.so.2")
        check(res.returncode == 0, "general dynamic to initial exec link: %s" % res.stderr)
        if res.returncode == 0:
            path = os.path.join(args.work, "tls_ie_main")
            prog = run_program("tls_ie_main", libdir)
            check(prog.returncode == 13, "initial-exec program exit status %d %s" %
                  (prog.returncode, prog.stderr))
            rel = run(["llvm-readelf", "-r", path]).stdout
            check(re.search(r"R_386_TLS_TPOFF32\s+0+\s+so_tls", rel) is not None and
                  "___tls_get_addr" not in rel, "one TPOFF32 GOT word and no call left: %r" % rel)
        # Initial-exec code that is not position-independent reads the
        # word at its absolute address; the word holds the negated form.
        res = link("tls_ie_nopic", "aout_start.o", "koxlink_tls_ie_nopic.o", tlsso,
                   interp="/lib/ld-linux.so.2")
        check(res.returncode == 0, "initial-exec link against the object: %s" % res.stderr)
        if res.returncode == 0:
            prog = run_program("tls_ie_nopic", libdir)
            check(prog.returncode == 14, "initial-exec (absolute) program exit status %d %s" %
                  (prog.returncode, prog.stderr))
            rel = run(["llvm-readelf", "-r", os.path.join(args.work, "tls_ie_nopic")]).stdout
            check(re.search(r"R_386_TLS_TPOFF\s+0+\s+so_tls", rel) is not None,
                  "one TPOFF GOT word: %r" % rel)

    # Code that is not position-independent in a shared object: its
    # relocations land in the code, which the dynamic section then says.
    res = link("textrel.so", "koxlink_copy_main.o", shared="")
    check(res.returncode == 0, "text-relocation link: %s" % res.stderr)
    if res.returncode == 0:
        path = os.path.join(args.work, "textrel.so")
        check("(TEXTREL)" in run(["llvm-readelf", "-d", path]).stdout, "DT_TEXTREL is set")
        rel = run(["llvm-readelf", "-r", path]).stdout
        check(re.search(r"R_386_PC32\s+0+\s+shared_fn", rel) is not None and
              re.search(r"R_386_32\s+0+\s+shared_data", rel) is not None,
              "the code's references are left to the dynamic linker: %s" % rel)
        check("Library soname" not in run(["llvm-readelf", "-d", path]).stdout,
              "no DT_SONAME unless one is named")
    # Thread-pointer offsets are unknown in a shared object: refused.
    res = link("tls.so", "koxlink_tls_le.o", shared="libtls.so")
    check(res.returncode != 0 and "relocation R_386_TLS_LE" in res.stderr and
          "is not supported in this link" in res.stderr, "local-exec TLS in a shared object: %r" %
          res.stderr)

    # Version definitions of a shared object: llvm-readelf -V lists them
    # and the symbols' versions; a program linked against the object by
    # gcc needs those versions, runs under qemu-i386, and the dynamic
    # linker refuses the same program with the unversioned object.
    vdir = os.path.join(args.work, "ver")
    os.makedirs(os.path.join(vdir, "nov"), exist_ok=True)
    cmd = ([args.emulator] if args.emulator else []) + [args.probe, "--shared", "-soname",
                                                        "libver.so"]
    versions = ["--version", "KOXVER_1=ver_fn", "--version", "KOXVER_2=ver_new*:KOXVER_1"]
    lib = os.path.join(vdir, "libver.so")
    res = run(cmd + versions + [lib, fx("koxlink_ver_lib.o")])
    check(res.returncode == 0 and res.stdout == "", "versioned link: %s %s" % (res.stdout,
                                                                               res.stderr))
    res_nov = run(cmd + [os.path.join(vdir, "nov", "libver.so"), fx("koxlink_ver_lib.o")])
    check(res_nov.returncode == 0, "unversioned link: %s" % res_nov.stderr)
    if res.returncode == 0 and res_nov.returncode == 0:
        listing = run(["llvm-readelf", "-V", "-d", lib])
        check(listing.stderr == "", "llvm-readelf reads the versions cleanly: %s" % listing.stderr)
        defs = re.findall(r"Rev: 1\s+Flags: (\w+)\s+Index: (\d+)\s+Cnt: (\d+)\s+Name: (\S+)",
                          listing.stdout)
        check(defs == [("BASE", "1", "1", "libver.so"), ("none", "2", "1", "KOXVER_1"),
                       ("none", "3", "2", "KOXVER_2")], "version definitions %s" % defs)
        check(re.search(r"Parent 1: KOXVER_1", listing.stdout) is not None,
              "KOXVER_2 depends on KOXVER_1")
        check(re.search(r"\(VERDEFNUM\)\s+3", listing.stdout) is not None, "DT_VERDEFNUM 3")
        dyn = run(["llvm-readelf", "--dyn-syms", lib]).stdout
        want = {"ver_fn": "@@KOXVER_1", "ver_newer": "@@KOXVER_2", "ver_plain": ""}
        for name, ver in want.items():
            check(re.search(r"\s%s%s$" % (name, re.escape(ver)), dyn, re.M) is not None,
                  "%s has version %r: %s" % (name, ver, dyn))
        prog = os.path.join(vdir, "ver_main")
        res = run(["gcc", "-m32", "-no-pie", "-o", prog, fx("koxlink_ver_main.o"), "-L" + vdir,
                   "-lver"])
        check(res.returncode == 0 and res.stderr == "", "gcc links against it: %s" % res.stderr)
        needs = run(["llvm-readelf", "-V", prog]).stdout
        check(re.search(r"Name: KOXVER_1", needs) is not None and
              re.search(r"Name: KOXVER_2", needs) is not None, "the program needs both versions")
        env = dict(os.environ, LD_LIBRARY_PATH=vdir)
        out = subprocess.run([args.qemu, prog], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env)
        check((out.returncode, out.stdout) == (0, "5 15 4\n"),
              "versioned program runs: %r %r" % (out.stdout, out.stderr))
        env["LD_LIBRARY_PATH"] = os.path.join(vdir, "nov")
        out = subprocess.run([args.qemu, prog], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env)
        check(out.returncode != 0 and "version information" in out.stderr,
              "without the versions the dynamic linker refuses: %r" % out.stderr)

    # Version scripts: global and local patterns, and two versions of one
    # function defined with .symver in the object (the older one hidden).
    def dyn_symbols(path):
        """name -> (value, type, bind, ndx) from llvm-readelf --dyn-syms."""
        out = {}
        for line in run(["llvm-readelf", "--dyn-syms", path]).stdout.splitlines():
            m = re.match(r"\s*\d+:\s+([0-9a-f]+)\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\S+)\s+(\S+)$",
                         line)
            if m:
                out[m.group(5)] = (int(m.group(1), 16), m.group(2), m.group(3), m.group(4))
        return out

    def link_script(out, text, *inputs, soname=None):
        script = os.path.join(vdir, out + ".map")
        with open(script, "w") as f:
            f.write(text)
        cmd = ([args.emulator] if args.emulator else []) + [args.probe, "--shared"]
        if soname:
            cmd += ["-soname", soname]
        return run(cmd + ["--version-script", script, os.path.join(vdir, out)] + [fx(i) for i in inputs])

    sym_script = ("# sym_value's old and new versions\n"
                  "KOXSYM_1 {\n  global: sym_public; sym_value;\n  local: *;\n};\n"
                  "KOXSYM_2 {\n  global: sym_value;\n} KOXSYM_1;\n")
    res = link_script("libsym.so", sym_script, "koxlink_ver_sym.o", soname="libsym.so")
    check(res.returncode == 0 and res.stdout + res.stderr == "",
          "version script link: %s %s" % (res.stdout, res.stderr))
    symlib = os.path.join(vdir, "libsym.so")
    if res.returncode == 0:
        dsyms = dyn_symbols(symlib)
        check(set(dsyms) == {"sym_public@@KOXSYM_1", "sym_value@@KOXSYM_2", "sym_value@KOXSYM_1",
                             "KOXSYM_1@@KOXSYM_1", "KOXSYM_2@@KOXSYM_2"},
              "only the script's globals and the versions are dynamic: %s" % sorted(dsyms))
        for ver in ("KOXSYM_1", "KOXSYM_2"):
            check(dsyms.get("%s@@%s" % (ver, ver)) == (0, "OBJECT", "GLOBAL", "ABS"),
                  "%s has its absolute symbol: %s" % (ver, dsyms.get("%s@@%s" % (ver, ver))))
        syms, _ = symbols(symlib)
        check(dsyms.get("sym_value@KOXSYM_1", (None,))[0] == syms.get("sym_value_1", (-1,))[0] and
              dsyms.get("sym_value@@KOXSYM_2", (None,))[0] == syms.get("sym_value_2", (-1,))[0],
              "each version is the function .symver named: %s" % dsyms)
        for name in ("internal_helper", "internal_data", "sym_value_1", "sym_value_2"):
            check(syms.get(name, ("", "", ""))[2] == "LOCAL",
                  "%s matched local: * and is local: %s" % (name, syms.get(name)))
        # The hidden helper is called directly, its data read through a
        # GOT word that only moves with the load address.
        rel = run(["llvm-readelf", "-r", symlib]).stdout
        kinds = re.findall(r"^[0-9a-f]+\s+[0-9a-f]+\s+(R_386_\w+)", rel, re.M)
        check(kinds == ["R_386_RELATIVE"], "no symbol is left to the dynamic linker: %s" % rel)
        check(re.search(r"\s\.plt\s", run(["llvm-readelf", "-S", symlib]).stdout) is None,
              "no PLT for local calls")
        listing = run(["llvm-readelf", "-V", symlib])
        defs = re.findall(r"Rev: 1\s+Flags: (\w+)\s+Index: (\d+)\s+Cnt: (\d+)\s+Name: (\S+)",
                          listing.stdout)
        check(listing.stderr == "" and
              defs == [("BASE", "1", "1", "libsym.so"), ("none", "2", "1", "KOXSYM_1"),
                       ("none", "3", "2", "KOXSYM_2")], "version definitions %s %s" %
              (defs, listing.stderr))
        versym = re.findall(r"\s(\d+)(h?)\s*\((\w+)\)", listing.stdout.split("Version definition")[0])
        check(sorted(versym) == [("2", "", "KOXSYM_1"), ("2", "", "KOXSYM_1"), ("2", "h", "KOXSYM_1"),
                                 ("3", "", "KOXSYM_2"), ("3", "", "KOXSYM_2")],
              "version indices, the old sym_value hidden: %s" % versym)
        # gcc links a program that calls both versions; so does this linker.
        prog = os.path.join(vdir, "sym_main")
        res = run(["gcc", "-m32", "-no-pie", "-o", prog, fx("koxlink_ver_sym_main.o"), "-L" + vdir,
                   "-lsym"])
        check(res.returncode == 0, "gcc links against the versioned object: %s" % res.stderr)
        env = dict(os.environ, LD_LIBRARY_PATH=vdir)
        out = subprocess.run([args.qemu, prog], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env)
        check((out.returncode, out.stdout) == (0, "12 11 23\n"),
              "both versions called: %r %r" % (out.stdout, out.stderr))
        res = link("ver/sym_start", "aout_start.o", "koxlink_ver_sym_start.o", symlib,
                   interp="/lib/ld-linux.so.2")
        check(res.returncode == 0 and res.stdout == "", "program on the versioned object: %s %s" %
              (res.stdout, res.stderr))
        if res.returncode == 0:
            start = os.path.join(vdir, "sym_start")
            out = subprocess.run([args.qemu, start], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, env=env)
            check(out.returncode == 57, "program on the versioned object: status %d %s" %
                  (out.returncode, out.stderr))
            needs = run(["llvm-readelf", "-V", start]).stdout
            check(sorted(re.findall(r"Name: (KOXSYM_\d)", needs)) == ["KOXSYM_1", "KOXSYM_2"] and
                  "File: libsym.so" in needs, "the program needs both versions: %s" % needs)
            imported = dyn_symbols(start)
            check({"sym_value@KOXSYM_1", "sym_value@KOXSYM_2", "sym_public@KOXSYM_1"} <= set(imported),
                  "each import names its version: %s" % sorted(imported))

    # The same calls linked statically with the versioned object: the plain
    # name reaches the default version even though the reference comes
    # first, the versioned reference the hidden one.
    res = link("ver/sym_static", "aout_start.o", "koxlink_ver_sym_start.o", "koxlink_ver_sym.o")
    check(res.returncode == 0 and res.stdout + res.stderr == "", "static link of .symver objects: %s %s" %
          (res.stdout, res.stderr))
    if res.returncode == 0:
        check(run_program("ver/sym_static").returncode == 57, "static .symver program status")
        syms, _ = symbols(os.path.join(vdir, "sym_static"))
        check(syms.get("sym_value@@KOXSYM_2", (None,))[0] == syms.get("sym_value_2", (-1,))[0] and
              "sym_value" not in syms, "the plain name is no symbol of its own: %s" %
              sorted(n for n in syms if n.startswith("sym_")))

    # Which node a symbol takes: the first global match, else a local one;
    # a local pattern other than "*" beats a later node's global pattern.
    node_cases = [
        # (script, dynamic symbols other than the versions', version of each)
        ("{ global: ver_fn; local: *; };", {"ver_fn": ""}),
        ("V1 { global: ver_plain; local: *; };\nV2 { global: ver_newer; };",
         {"ver_plain": "@@V1", "ver_newer": "@@V2"}),
        ("V1 { local: ver_fn; };\nV2 { global: ver_*; };", {"ver_newer": "@@V2", "ver_plain": "@@V2"}),
        ("V1 { global: ver_fn; };\nV2 { global: ver_*; local: *; };",
         {"ver_fn": "@@V1", "ver_newer": "@@V2", "ver_plain": "@@V2"}),
    ]
    for i, (text, want) in enumerate(node_cases):
        res = link_script("libnode%d.so" % i, text, "koxlink_ver_lib.o")
        check(res.returncode == 0 and res.stderr == "", "%r: %s" % (text, res.stderr))
        if res.returncode != 0:
            continue
        path = os.path.join(vdir, "libnode%d.so" % i)
        got = {}
        for n in dyn_symbols(path):
            m = re.match(r"([^@]+)(@@?\S+)?$", n)
            if m.group(1) != (m.group(2) or "").lstrip("@"):  # not a version's own symbol
                got[m.group(1)] = m.group(2) or ""
        check(got == want, "%r: dynamic symbols %s" % (text, got))
        d = run(["llvm-readelf", "-d", path]).stdout
        check(("(VERDEF)" in d) == any(want.values()), "%r: version definitions only for named nodes" % text)

    # A call in code that is not position-independent needs a relocation
    # in the code while its target may be bound elsewhere, none once the
    # script keeps the target local.
    for text, kinds, textrel in (("{ global: nopic_*; };", ["R_386_PC32"], True),
                                 ("{ global: nopic_entry; local: *; };", [], False)):
        res = link_script("libnopic.so", text, "koxlink_ver_nopic.o")
        check(res.returncode == 0, "%r: %s" % (text, res.stderr))
        if res.returncode != 0:
            continue
        path = os.path.join(vdir, "libnopic.so")
        rel = run(["llvm-readelf", "-r", path]).stdout
        check(re.findall(r"^[0-9a-f]+\s+[0-9a-f]+\s+(R_386_\w+)", rel, re.M) == kinds,
              "%r: relocations %s" % (text, rel))
        check(("(TEXTREL)" in run(["llvm-readelf", "-d", path]).stdout) == textrel,
              "%r: DT_TEXTREL %s" % (text, textrel))

    # Scripts the link refuses.
    bad_scripts = [
        ("KOXSYM_1 { global: sym_public; sym_value; local: *; };", "koxlink_ver_sym.o",
         "undefined versioned symbol name sym_value@@KOXSYM_2"),
        ("V1 { global: ver_fn; no_such_fn; };", "koxlink_ver_lib.o", "no_such_fn: undefined version: V1"),
    ]
    for text, obj, message in bad_scripts:
        res = link_script("libbad.so", text, obj)
        check(res.returncode != 0 and message in res.stderr, "refused %r: %r" % (text, res.stderr))

    # Relocations kept in a final link: each input relocation is in the
    # output at its place there, against the same symbol (a section's own
    # symbol against the output section it went into); the program runs.
    def relocations_text(text):
        """(offset, type, symbol or section name) of each relocation listed."""
        out = []
        for line in text.splitlines():
            m = re.match(r"([0-9a-f]{8})\s+[0-9a-f]{8}\s+(R_386_\w+)\s*(?:[0-9a-f]+\s+(\S+))?\s*$", line)
            if m:
                out.append((int(m.group(1), 16), m.group(2), m.group(3) or ""))
        return out

    def relocations(path):
        return relocations_text(run(["llvm-readelf", "-r", path]).stdout)

    def placed(name):
        for prefix in (".text", ".rodata", ".data", ".bss"):
            if name.startswith(prefix):
                return prefix
        return name

    emit_inputs = ("aout_start.o", "aout_greet.o", "aout_util.o")
    cmd = ([args.emulator] if args.emulator else []) + [args.probe, "--emit-relocs"]
    res = run(cmd + [os.path.join(args.work, "emit")] + [fx(i) for i in emit_inputs])
    check(res.returncode == 0 and res.stdout + res.stderr == "", "emit-relocs link: %s %s" %
          (res.stdout, res.stderr))
    if res.returncode == 0:
        path = os.path.join(args.work, "emit")
        prog = run_program("emit")
        check((prog.stdout, prog.returncode) == ("hello from a.out\n", 105),
              "the program with its relocations runs: %r %d" % (prog.stdout, prog.returncode))
        out_syms, _ = symbols(path)
        expected = []
        for obj in emit_inputs:
            in_syms = {}
            secs = dict(re.findall(r"\[\s*(\d+)\]\s+(\S+)", run(["llvm-readelf", "-S", fx(obj)]).stdout))
            for line in run(["llvm-readelf", "-s", fx(obj)]).stdout.splitlines():
                m = re.match(r"\s*\d+:\s+([0-9a-f]+)\s+\d+\s+(FUNC|OBJECT)\s+\w+\s+\w+\s+(\d+)\s+(\S+)$",
                             line)
                if m:
                    in_syms.setdefault(secs[m.group(3)], (int(m.group(1), 16), m.group(4)))
            text = run(["llvm-readelf", "-r", fx(obj)]).stdout
            for block in re.split(r"Relocation section '", text)[1:]:
                target = block.split("'")[0][len(".rel"):]
                value, name = in_syms[target]
                delta = out_syms[name][0] - value
                for off, rtype, sym in relocations_text(block):
                    expected.append((off + delta, rtype, placed(sym)))
        got = relocations(path)
        check(sorted(got) == sorted(expected), "the kept relocations:\n%s\nwanted\n%s" %
              (sorted(got), sorted(expected)))
        secs = run(["llvm-readelf", "-S", path]).stdout
        for name in (".text", ".data"):
            m = re.search(r"\[\s*(\d+)\]\s+%s\s" % re.escape(name), secs)
            rel = re.search(r"\.rel%s\s+REL\s+0+\s+[0-9a-f]+\s+[0-9a-f]+\s+08\s+(?:[A-Z]+\s+)?\d+\s+(\d+)" %
                            re.escape(name), secs)
            check(m is not None and rel is not None and rel.group(1) == m.group(1),
                  ".rel%s applies to %s: %s" % (name, name, secs))
    # Edited frames: the relocations of the frames that stay point at their
    # start addresses; those of a dropped frame (the repeated COMDAT
    # function's) become relocations of no kind inside .eh_frame.
    res = run(cmd + ["--eh-frame-hdr", os.path.join(args.work, "emit_frames")] +
              [fx(i) for i in frame_inputs + ("koxlink_comdat_1.o", "koxlink_comdat_2.o")])
    check(res.returncode == 0, "emit-relocs link with frames: %s" % res.stderr)
    if res.returncode == 0:
        path = os.path.join(args.work, "emit_frames")
        check(run_program("emit_frames").returncode == 95, "the program with frames runs")
        fdes = [int(o, 16) for o in
                re.findall(r"^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ FDE ", run(["llvm-dwarfdump", "--eh-frame",
                                                                           path]).stdout, re.M)]
        m = re.search(r"\.eh_frame\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                      run(["llvm-readelf", "-S", path]).stdout)
        text = run(["llvm-readelf", "-r", path]).stdout
        block = text.split("'.rel.eh_frame'")[1].split("Relocation section")[0] if "'.rel.eh_frame'" in text else ""
        frame_relocs = relocations_text(block)
        if m and fdes:
            eh, size = int(m.group(1), 16), int(m.group(2), 16)
            kept = sorted(off - eh for off, t, _ in frame_relocs if t != "R_386_NONE")
            dropped = [off - eh for off, t, _ in frame_relocs if t == "R_386_NONE"]
            check(kept == sorted(f + 8 for f in fdes), "one relocation per frame's start: %s %s" %
                  (kept, fdes))
            check(len(dropped) == 1 and all(0 <= d < size for d in dropped),
                  "the dropped frame's relocation stays inside .eh_frame: %s" % dropped)
            # ... at the place of the one before it, in its input's part.
            places = [off for off, _, _ in frame_relocs]
            check(places == sorted(places), "the frames' relocations keep their order: %s" %
                  [hex(p) for p in places])
        else:
            check(False, "frames and .eh_frame in the output: %s" % text)

    # A dynamic program keeps its calls into the shared object, against the
    # functions' undefined symbols.
    res = run(cmd + ["-I", "/lib/ld-linux.so.2", os.path.join(args.work, "emit_dyn"),
                     fx("aout_start.o"), fx("koxlink_dyn_main.o"), fx("koxlink_dyn_a.so")])
    check(res.returncode == 0, "emit-relocs dynamic link: %s" % res.stderr)
    if res.returncode == 0:
        check(run_program("emit_dyn", libdir).returncode == 3, "the dynamic program still runs")
        kept = [(t, s) for _, t, s in relocations(os.path.join(args.work, "emit_dyn"))]
        check(("R_386_PC32", "shared_fn") in kept and ("R_386_PC32", "weak_fn") in kept,
              "calls into the shared object kept: %s" % kept)
        syms, _ = symbols(os.path.join(args.work, "emit_dyn"))
        check(syms.get("shared_fn", (0, "", "", ""))[3] == "UND", "shared_fn is undefined in .symtab")

    print("%d passed, %d failed" % (passed[0], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
