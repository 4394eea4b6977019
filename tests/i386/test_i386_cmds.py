"""The i386 back end's commands as a user types them: the register-group
listing, the struct-convention and disassembly-flavor settings, set osabi
going back to the executable's OS ABI, and the standard registers without
a program."""

import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def section_offset(path, name):
    """The file offset of section NAME of the ELF32 little-endian file."""
    with open(path, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<I", data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
    def header(i):
        return struct.unpack_from("<10I", data, shoff + i * shentsize)
    strtab = header(shstrndx)[4]
    for i in range(shnum):
        h = header(i)
        end = data.index(b"\0", strtab + h[0])
        if data[strtab + h[0]:end].decode() == name:
            return h[4]
    raise KeyError(name)


def row(*cells):
    return "".join(" %-10s" % c for c in cells) + "\n"


I386_GROUPS = (row("Group", "Type") + row("sse", "user") + row("mmx", "user") +
               row("general", "user") + row("float", "user") +
               row("all", "user") + row("save", "internal") +
               row("restore", "internal") + row("vector", "user") +
               row("system", "user"))


class I386Commands(KivTestCase):
    def batch_ok(self, commands, args=()):
        rc, out, err = self.batch(commands, args)
        self.assertEqual((rc, err), (0, ""), out)
        return out

    def test_register_groups(self):
        self.assertEqual(self.batch_ok("maint print reggroups\n"), I386_GROUPS)
        # To a file.
        path = os.path.join(self.work, "groups.txt")
        self.assertEqual(self.batch_ok("maintenance print reggroups %s\n" % path), "")
        with open(path) as f:
            self.assertEqual(f.read(), I386_GROUPS)
        # A file that cannot be written.
        rc, out, err = self.batch("maint print reggroups %s/no/such/dir/x\n"
                                  % self.work)
        self.assertEqual(rc, 1)
        self.assertTrue(err.endswith("maintenance print reggroups: "
                                     "No such file or directory.\n"), err)
        self.assertEqual(self.batch_ok("help maint print reggroups\n"),
                         "Print the internal register group names.\n"
                         "Takes an optional file parameter.\n")

    def test_settings(self):
        out = self.batch_ok("show struct-convention\n"
                            "set struct-convention reg\nshow struct-convention\n"
                            "set struct-convention pcc\nshow struct-convention\n"
                            "show disassembly-flavor\n"
                            "set disassembly-flavor intel\nshow disassembly-flavor\n")
        self.assertEqual(out, (
            'The convention for returning small structs is "default".\n'
            'The convention for returning small structs is "reg".\n'
            'The convention for returning small structs is "pcc".\n'
            'The disassembly flavor is "att".\n'
            'The disassembly flavor is "intel".\n'))
        rc, out, err = self.batch("set struct-convention gcc\n")
        self.assertEqual(rc, 1)
        self.assertTrue(err.endswith('Undefined item: "gcc".\n'), err)
        rc, out, err = self.batch("set struct-convention\n")
        self.assertEqual(rc, 1)
        self.assertTrue(err.endswith("Requires an argument. Valid arguments are "
                                     "default, pcc, reg.\n"), err)

    def test_osabi_auto_goes_back_to_the_file(self):
        # A copy of a program marked as built for Solaris (ELF OS/ABI 6).
        prog = os.path.join(self.work, "solaris_prog")
        shutil.copy(fixture("i386_frames_O0"), prog)
        with open(prog, "r+b") as f:
            f.seek(7)
            f.write(b"\x06")
        rc, out, err = self.batch("show osabi\nset osabi none\nshow osabi\n"
                                  "set osabi auto\nshow osabi\n", [prog])
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, (
            'The current OS ABI is "auto" (currently "Solaris").\n'
            'The default OS ABI is "GNU/Linux".\n'
            'The current OS ABI is "none".\n'
            'The default OS ABI is "GNU/Linux".\n'
            'The current OS ABI is "auto" (currently "Solaris").\n'
            'The default OS ABI is "GNU/Linux".\n'))
        # No handler for Solaris: said once per selection, and loading
        # goes on with the i386 defaults.
        self.assertIn('A handler for the OS ABI "Solaris" is not built into '
                      'this configuration', err)
        # Without a file, auto is the default OS ABI.
        out = self.batch_ok("set osabi SVR4\nset osabi auto\nshow osabi\n")
        self.assertEqual(out, 'The current OS ABI is "auto" (currently "GNU/Linux").\n'
                              'The default OS ABI is "GNU/Linux".\n')

    def test_unknown_os_in_the_abi_tag(self):
        # The ABI-tag note names an operating system number no one knows:
        # a warning, and the default OS ABI.
        prog = os.path.join(self.work, "os7_prog")
        shutil.copy(fixture("i386_frames_O0"), prog)
        note = section_offset(prog, ".note.ABI-tag")
        with open(prog, "r+b") as f:
            f.seek(note + 16)  # namesz, descsz, type, "GNU\0", then the OS
            f.write(struct.pack("<I", 7))
        rc, out, err = self.batch("show osabi\n", [prog])
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, 'The current OS ABI is "auto" (currently "GNU/Linux").\n'
                              'The default OS ABI is "GNU/Linux".\n')
        self.assertIn("unknown OS number 7", err)
        self.assertNotIn("internal", err)

    def test_standard_registers_need_a_program(self):
        prog = fixture("i386_frames_O0")
        for name in ["$pc", "$sp", "$fp", "$ps", "$eip", "$mm0", "$orig_eax"]:
            with self.subTest(name=name):
                rc, out, err = self.batch("print %s\n" % name, [prog])
                self.assertEqual(rc, 1)
                self.assertEqual(out, "")
                self.assertTrue(err.endswith("No registers.\n"), err)
        # A name that is no register stays a convenience variable.
        self.assertEqual(self.batch_ok("print $pcx\n", [prog]), "$1 = void\n")


    def test_info_float_on_a_core(self):
        # A core whose FSAVE and FXSAVE notes hold 1.5, -3 and 0.25 in
        # st0..st2 (physical registers 5..7, TOP 5); the abridged tag of
        # the FXSAVE image marks physical registers 0..2 in use.
        rc, out, err = self.batch(
            "info float\ninfo registers st0 fstat ftag $fop mxcsr\n"
            "info registers float\n",
            [fixture("crash-abort"), fixture("crash-fpregs.core")])
        self.assertEqual(rc, 0, err)
        pad = " " * 25
        self.assertEqual(out, (
            "Core was generated by `./fpuser --divide 7'.\n"
            "Program terminated with signal 8, Arithmetic exception.\n"
            "#0  0x08048010 in ?? ()\n"
            "  R7: Empty   0x3ffd8000000000000000\n"
            "  R6: Empty   0xc000c000000000000000\n"
            "=>R5: Empty   0x3fffc000000000000000\n"
            "  R4: Empty   0x00000000000000000000\n"
            "  R3: Empty   0x00000000000000000000\n"
            "  R2: Zero    0x00000000000000000000 +0" + pad + "\n"
            "  R1: Zero    0x00000000000000000000 +0" + pad + "\n"
            "  R0: Zero    0x00000000000000000000 +0" + pad + "\n"
            "\n"
            "Status Word:         0x2800" + " " * 44 + "\n"
            "                       TOP: 5\n"
            "Control Word:        0x037f   IM DM ZM OM UM PM\n"
            "                       PC: Extended Precision (64-bits)\n"
            "                       RC: Round to nearest\n"
            "Tag Word:            0xffd5\n"
            "Instruction Pointer: 0x23:0x08048020\n"
            "Operand Pointer:     0x2b:0x08048090\n"
            "Opcode:              0x0000\n"
            "st0            1.5\t(raw 0x3fffc000000000000000)\n"
            "fstat          0x2800\t10240\n"
            "ftag           0xffd5\t65493\n"
            "fop            0x0\t0\n"
            "mxcsr          0x1f80\t8064\n"
            "st0            1.5\t(raw 0x3fffc000000000000000)\n"
            "st1            -3\t(raw 0xc000c000000000000000)\n"
            "st2            0.25\t(raw 0x3ffd8000000000000000)\n"
            "st3            0\t(raw 0x00000000000000000000)\n"
            "st4            0\t(raw 0x00000000000000000000)\n"
            "st5            0\t(raw 0x00000000000000000000)\n"
            "st6            0\t(raw 0x00000000000000000000)\n"
            "st7            0\t(raw 0x00000000000000000000)\n"
            "fctrl          0x37f\t895\n"
            "fstat          0x2800\t10240\n"
            "ftag           0xffd5\t65493\n"
            "fiseg          0x23\t35\n"
            "fioff          0x8048020\t134512672\n"
            "foseg          0x2b\t43\n"
            "fooff          0x8048090\t134512784\n"
            "fop            0x0\t0\n"))

    def test_info_registers(self):
        args = [fixture("crash-abort"), fixture("crash-abort.core")]
        rc, out, err = self.batch("info registers eflags $eip 0x9 010 pc\n"
                                  "info registers\n", args)
        self.assertEqual((rc, err), (0, ""), out)
        # After the two header lines and the core's innermost frame.
        lines = [ln for ln in out.splitlines()[2:] if not ln.startswith("#0 ")]
        self.assertRegex(lines[0], r"^eflags         0x[0-9a-f]+\t[0-9]+$")
        self.assertRegex(lines[1], r"^eip            0x[0-9a-f]+\t0x[0-9a-f]+ <[^>]+>$")
        self.assertEqual(lines[2], lines[0])  # register 9 is eflags
        self.assertEqual(lines[3], lines[1])  # octal 010 is eip
        self.assertEqual(lines[4], "pc " + lines[1][3:])
        # Without an argument: the general registers, eax to gs.
        names = [l.split()[0] for l in lines[5:]]
        self.assertEqual(names, ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi",
                                 "edi", "eip", "eflags", "cs", "ss", "ds", "es",
                                 "fs", "gs"])
        for line, message in [
                ("info registers $\n", "Missing register name\n"),
                ("info registers eax nosuch\n", "Invalid register `nosuch'\n")]:
            with self.subTest(line=line):
                rc, out, err = self.batch(line, args)
                self.assertEqual(rc, 1)
                self.assertTrue(err.endswith(message), err)
        # Without a program.
        for line in ["info registers\n", "info all-registers\n",
                     "info float\n", "info vector\n"]:
            with self.subTest(line=line):
                rc, out, err = self.batch(line, [fixture("crash-abort")])
                self.assertEqual(rc, 1)
                self.assertTrue(err.endswith("The program has no registers now.\n"),
                                err)


if __name__ == "__main__":
    kivtest.main()
