"""Every address label names a function as x/i, print/a and info line do:
disassemble's line labels, its address operands and the machine
interface's func-name of a static C++ function (linkage name _ZL4loopi)
say loop, the name its debugging information gives."""

import os
import re

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


class DisassemblyLabels(KivTestCase):
    def test_listing_names_agree_with_examine(self):
        rc, out, err = self.batch("disassemble loop\nx/2i loop+3\nprint/a loop+8\n"
                                  "info line *(loop+6)\ndisassemble twice\nx/i twice+3\n",
                                  args=[fixture("accsym_labels")])
        self.assertEqual((rc, err), (0, ""))
        labels = re.findall(r"^0x[0-9a-f]{8} <([^>+]*)\+(\d+)>:\t", out, re.M)
        # loop's lines, then twice's, each named as x/i names it.
        twice = re.search(r"\n0x[0-9a-f]+ <([^>+]*)\+3>:\tpushl", out).group(1)
        names = [name for name, _ in labels]
        self.assertEqual(names, ["loop"] * 15 + [twice] * 8, out)
        self.assertRegex(out, r"\n0x[0-9a-f]+ <loop\+3>:\tsub    \$0x10,%esp\n")
        self.assertRegex(out, r"\$1 = 0x[0-9a-f]+ <loop\+8>\n")
        self.assertRegex(out, r"starts at address 0x[0-9a-f]+ <loop\+6>")
        # The call operand in twice is named as the line labels are.
        self.assertRegex(out, r"call   0x[0-9a-f]+ <loop>\n")

    def test_machine_interface_func_name(self):
        rc, out, err = self.run_kiv(["-q", "-nx", "--interpreter=mi", fixture("accsym_labels")],
                                    stdin="-data-disassemble -s loop -e loop+4 -- 0\n")
        self.assertEqual(rc, 0, err)
        self.assertRegex(out, r'\{address="0x[0-9a-f]+",func-name="loop",offset="0",inst="push')
        self.assertNotIn("_ZL4loopi", out)


if __name__ == "__main__":
    kivtest.main()
