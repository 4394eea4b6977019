"""The i386 back end's commands as a user types them: the register-group
listing, the struct-convention and disassembly-flavor settings, set osabi
going back to the executable's OS ABI, and the standard registers without
a program."""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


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


if __name__ == "__main__":
    kivtest.main()
