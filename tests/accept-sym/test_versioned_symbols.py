"""A function the C library exports in two versions is, by its name, the
default version (NAME@@VERSION) that the program's own calls reach, as the
dynamic linker found it for the program (the fixture wrote where); the old
compatibility version keeps its address under NAME@VERSION."""

import os
import re

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


def record():
    with open(fixture("accsym_versioned.record")) as f:
        return {m.group(1): int(m.group(2), 16)
                for m in re.finditer(r"^(\w+) 0x([0-9a-f]+)$", f.read(), re.M)}


class VersionedSymbols(KivTestCase):
    def test_names_give_the_default_version(self):
        where = record()
        self.assertEqual(sorted(where), ["fclose", "fopen"])
        commands = "".join("print %s\ninfo symbol %s\noutput/x &%s\necho \\n\n" % (f, f, f)
                           for f in sorted(where))
        rc, out, err = self.batch(commands, args=[fixture("accsym_versioned"),
                                                 fixture("accsym_versioned.core")])
        self.assertEqual(rc, 0, err)
        for name, address in where.items():
            self.assertRegex(out, r"= \{<text variable, no debug info>\} 0x%x <%s>\n"
                             % (address, name))
            self.assertIn("\n%s in section .text\n0x%x\n" % (name, address), out)

    def test_the_compatibility_version_keeps_its_name(self):
        rc, out, err = self.batch("info symbol 'fopen@GLIBC_2.0'\nprint 'fopen@GLIBC_2.0' != fopen\n",
                                  args=[fixture("accsym_versioned"),
                                        fixture("accsym_versioned.core")])
        self.assertEqual(rc, 0, err)
        self.assertRegex(out, r"\nfopen@GLIBC_2.0 in section .text\n\$1 = 1\n$")


if __name__ == "__main__":
    kivtest.main()
