"""The edit command on real programs, with EDITOR a script that records the
arguments it gets: the line and file of a function, of FILE:LINE, of an
address and of the default position; a source file whose name holds a
quote and spaces still reaches the editor as one argument and runs
nothing; and the errors of a bad location."""

import os
import subprocess

import kivtest
from kivtest import KivTestCase

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def line_of(text, path):
    with open(path) as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    raise AssertionError(text)


class Edit(KivTestCase):
    def setUp(self):
        super().setUp()
        self.record = os.path.join(self.dir, "record")
        self.editor = self.write(
            "editor", "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done >> '%s'\n"
            % self.record, mode=0o755, where=self.dir)

    def edit(self, commands, prog, editor=None):
        env = {"EDITOR": editor or self.editor, "SHELL": "/bin/sh"}
        rc, out, err = self.batch(commands, [prog], env=env)
        record = []
        if os.path.exists(self.record):
            with open(self.record) as f:
                record = f.read().splitlines()
            os.unlink(self.record)
        return rc, out, err, record

    def test_locations(self):
        prog = fixture("scope_O0")
        src = os.path.join(ROOT, "tests", "fixtures", "scope_prog.c")
        nm = subprocess.run(["llvm-nm", prog], check=True, capture_output=True,
                            text=True).stdout
        combine = int(next(l.split()[0] for l in nm.splitlines()
                           if l.endswith(" combine")), 16)
        brace = line_of("combine (int a", src) + 1
        cases = [
            # A function edits at its first line; FILE:LINE at that line.
            ("edit combine\n", "", ["+%d" % brace, src]),
            ("edit scope_prog.c:20\n", "", ["+20", src]),
            # An address says where it is first.
            ("edit *%d\n" % combine,
             "0x%x is in combine (%s:%d).\n" % (combine, src, brace),
             ["+%d" % brace, src]),
        ]
        for command, out_expected, record_expected in cases:
            with self.subTest(command):
                rc, out, err, record = self.edit(command, prog)
                self.assertEqual((rc, err), (0, ""), out)
                self.assertEqual(out, out_expected)
                self.assertEqual(record, record_expected)

    def test_default_position(self):
        # Without a location: the default listing position (around main)
        # plus half a listing.
        prog = fixture("scope_O0")
        rc, out, err, record = self.edit("list main\nedit\n", prog)
        self.assertEqual((rc, err), (0, ""), out)
        listed = [int(l.split("\t")[0]) for l in out.splitlines()]
        self.assertEqual(len(record), 2)
        self.assertEqual(record[0], "+%d" % (listed[-1] + 1 + 5))

    def test_quoted_source_name(self):
        # A source file named with a quote, spaces and a command substitution,
        # compiled from its directory so that the name is relative.
        name = "it's a `touch marker` $(touch marker).c"
        with open(os.path.join(ROOT, "tests", "fixtures", "scope_prog.c")) as f:
            self.write(name, f.read())
        prog = os.path.join(self.work, "quoted")
        subprocess.run(["gcc", "-m32", "-g", "-gdwarf-2", "-O0", "-o", prog, name],
                       cwd=self.work, check=True)
        for editor in (self.editor, self.editor + " -n"):
            with self.subTest(editor):
                rc, out, err, record = self.edit("edit tick\n", prog, editor)
                self.assertEqual((rc, err), (0, ""), out)
                options = ["-n"] if editor.endswith(" -n") else []
                self.assertEqual(record[len(options) + 1:],
                                 [os.path.join(self.work, name)])
                self.assertEqual(record[:len(options)], options)
                self.assertFalse(os.path.exists(os.path.join(self.work, "marker")))

    def test_errors(self):
        prog = fixture("scope_O0")
        cases = [
            ("edit nosuch\n", 'Function "nosuch" not defined.'),
            ("edit *0x10\n", "No source file for address 0x10."),
            ("edit scope_prog.c:3 4\n", "Junk at end of line specification."),
        ]
        for command, message in cases:
            with self.subTest(command):
                rc, out, err, record = self.edit(command, prog)
                self.assertEqual((out, record), ("", []))
                self.assertTrue(err.endswith(message + "\n"), err)

    def test_without_symbols(self):
        rc, out, err, record = self.edit("edit main\n", "/dev/null")
        self.assertEqual(record, [])
        self.assertIn("No symbol table is loaded.", err)


if __name__ == "__main__":
    kivtest.main()
