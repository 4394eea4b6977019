"""A core without register notes opened after another core shows no
registers of its own instead of the first core's: registers that the
current target did not supply are unavailable."""

import os
import re
import struct

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


NT_PRSTATUS = 1


def without_register_notes(core, out):
    """Copies the i386 core CORE to OUT with every NT_PRSTATUS note given
    an unknown type, so that the copy has no register sections."""
    data = bytearray(open(core, "rb").read())
    phoff, = struct.unpack_from("<I", data, 28)
    phentsize, phnum = struct.unpack_from("<HH", data, 42)
    renamed = 0
    for i in range(phnum):
        p_type, p_offset, _, _, p_filesz = struct.unpack_from("<IIIII", data, phoff + i * phentsize)
        if p_type != 4:  # PT_NOTE
            continue
        pos, end = p_offset, p_offset + p_filesz
        while pos + 12 <= end:
            namesz, descsz, ntype = struct.unpack_from("<III", data, pos)
            if ntype == NT_PRSTATUS:
                struct.pack_into("<I", data, pos + 8, 0x7f01)
                renamed += 1
            pos += 12 + ((namesz + 3) & ~3) + ((descsz + 3) & ~3)
    assert renamed > 0
    open(out, "wb").write(data)


class SecondCore(KivTestCase):
    def test_registers_of_the_first_core_do_not_stay(self):
        first = fixture("accsym_crash_main.core")
        second = os.path.join(self.work, "noregs.core")
        without_register_notes(first, second)
        rc, out, err = self.run_kiv(
            ["-q", "-nx", fixture("accsym_crash_main")],
            stdin="set prompt\nset width 0\ncore-file %s\ninfo registers eip\ndetach\n"
                  "echo --\\n\ncore-file %s\necho --\\n\ninfo registers eip eax\n"
                  "print $eip\nprint $eax\ninfo registers\nbt\n" % (first, second))
        before, opening, after = out.split("--\n")
        eip = re.search(r"eip            (0x[0-9a-f]+)\t0x[0-9a-f]+ <main\+\d+>\n", before)
        self.assertIsNotNone(eip, before)
        self.assertTrue(after.startswith("eip            *value not available*\n"
                                         "eax            *value not available*\n"), after)
        # No register of the first core shows through: not in info
        # registers, not as the frames' pc.
        self.assertNotIn(eip.group(1)[2:], after, out)
        self.assertNotIn(eip.group(1)[2:], opening, out)
        self.assertEqual(re.findall(r"^\w+ +(.*)$", after.split("#0")[0], re.M),
                         ["*value not available*"] * 18, after)
        self.assertIn("Couldn't find general-purpose registers in core file.", err)
        self.assertIn("Value of register eip not available.\n"
                      "Value of register eax not available.\n", err)


if __name__ == "__main__":
    kivtest.main()
