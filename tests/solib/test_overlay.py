"""The overlay commands on a program with two overlays, .ov1 and .ov2, that
run at one address from distinct load addresses, and the overlay table of
the simple overlay manager (.ov1 marked mapped in the file).  Section
addresses come from llvm-readelf: run-time addresses from the section
headers, load addresses from the program headers that hold them."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))

import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


def readelf(*args):
    tool = shutil.which("llvm-readelf") or shutil.which("llvm-readelf-14")
    return subprocess.run([tool] + list(args), capture_output=True,
                          text=True, check=True).stdout


def overlay_sections(path):
    """{name: (vma, lma, size)} of the .ovN sections of PATH."""
    segs = []
    for m in re.finditer(r"^\s+LOAD\s+0x([0-9a-f]+) 0x([0-9a-f]+) "
                         r"0x([0-9a-f]+) 0x([0-9a-f]+)",
                         readelf("-l", "--wide", path), re.M):
        off, vaddr, paddr, filesz = (int(g, 16) for g in m.groups())
        segs.append((off, vaddr, paddr, filesz))
    result = {}
    for m in re.finditer(r"\] (\.ov\d)\s+PROGBITS\s+([0-9a-f]+) ([0-9a-f]+) "
                         r"([0-9a-f]+)", readelf("-S", "--wide", path)):
        name = m.group(1)
        vma, off, size = (int(m.group(i), 16) for i in (2, 3, 4))
        lma = [p + off - o for o, v, p, fs in segs if o <= off < o + fs][0]
        result[name] = (vma, lma, size)
    return result


class OverlayCommands(KivTestCase):
    def setUp(self):
        super().setUp()
        self.prog = fixture("ovly-prog")
        self.sect = overlay_sections(self.prog)
        self.assertEqual(sorted(self.sect), [".ov1", ".ov2"])

    def kiv(self, commands, prog=None):
        rc, out, err = self.run_kiv(
            ["-q", "-nx", prog or self.prog],
            stdin="set prompt\nset width 0\n" + "".join(
                c + "\n" for c in commands))
        return rc, out.replace("(kiv) ", ""), err

    def listing(self, *names):
        text = ""
        for n in names:
            vma, lma, size = self.sect[n]
            text += ("Section %s, loaded at 0x%x - 0x%x, mapped at "
                     "0x%x - 0x%x\n" % (n, lma, lma + size, vma, vma + size))
        return text

    def test_overlay_alone_lists_its_subcommands(self):
        rc, out, err = self.kiv(["overlay"])
        self.assertEqual(
            out,
            "\"overlay\" must be followed by the name of an overlay command.\n"
            "List of overlay subcommands:\n\n"
            "overlay auto -- Enable automatic overlay debugging\n"
            "overlay list-overlays -- List mappings of overlay sections\n"
            "overlay load-target -- Read the overlay mapping state from the "
            "target\n"
            "overlay manual -- Enable overlay debugging\n"
            "overlay map-overlay -- Assert that an overlay section is mapped\n"
            "overlay off -- Disable overlay debugging\n"
            "overlay unmap-overlay -- Assert that an overlay section is "
            "unmapped\n\n"
            "Type \"help overlay\" followed by overlay subcommand name for "
            "full documentation.\n"
            "Command name abbreviations are allowed if unambiguous.\n")

    def test_manual_mapping(self):
        rc, out, err = self.kiv([
            "overlay list-overlays", "overlay map-overlay .ov1",
            "ovly manual", "ov map-overlay .ov1", "overlay list-overlays",
            "set verbose on", "overlay map-overlay .ov2",
            "overlay list-overlays", "overlay unmap-overlay .ov1",
            "overlay unmap-overlay .ov2", "overlay list-overlays",
            "overlay map-overlay", "overlay map-overlay .data",
            "overlay off", "overlay list-overlays"])
        self.assertEqual(rc, 0, err)
        self.assertEqual(
            out,
            "No sections are mapped.\n" + self.listing(".ov1") +
            "Note: section .ov1 unmapped by overlap\n" +
            self.listing(".ov2") + "No sections are mapped.\n"
            "Overlay debugging disabled.\nNo sections are mapped.\n")
        self.assertEqual(
            err,
            "Overlay debugging not enabled.  Use either the 'overlay auto' "
            "or\nthe 'overlay manual' command.\n"
            "Section .ov1 is not mapped\n"
            "Argument required: name of an overlay section\n"
            "No overlay section called .data\n")

    def test_automatic_mode_reads_the_overlay_table(self):
        rc, out, err = self.kiv([
            "set verbose on", "overlay auto", "overlay load-target",
            "overlay list-overlays", "overlay manual",
            "overlay map-overlay .ov2", "overlay list-overlays",
            "overlay load-target", "overlay list-overlays"])
        self.assertEqual(rc, 0, err)
        self.assertEqual(
            out,
            "Automatic overlay debugging enabled.\n" + self.listing(".ov1") +
            "Overlay debugging enabled.\n"
            "Note: section .ov1 unmapped by overlap\n" +
            self.listing(".ov2") + self.listing(".ov1"))
        self.assertEqual(err, "")

    def test_symbols_follow_the_mapping(self):
        """A function in an overlay that is not mapped is reached at its
        load address, named in <*...*>; once mapped, at its run-time
        address, which the overlays share: the name is the one of the
        overlay mapped there."""
        (vma1, lma1, _), (vma2, lma2, _) = self.sect[".ov1"], self.sect[".ov2"]
        rc, out, err = self.kiv([
            "overlay manual", "print ov_two", "print &ov_one",
            "overlay map-overlay .ov2", "print ov_two", "print ov_one",
            "print/a 0x%x" % vma2, "overlay off", "print &ov_one"])
        self.assertEqual(rc, 0, err)
        self.assertEqual(
            out,
            "$1 = {int (int)} 0x%x <*ov_two*>\n" % lma2 +
            "$2 = (int (*)(int)) 0x%x <*ov_one*>\n" % lma1 +
            "$3 = {int (int)} 0x%x <ov_two>\n" % vma2 +
            "$4 = {int (int)} 0x%x <*ov_one*>\n" % lma1 +
            "$5 = 0x%x <ov_two>\n" % vma2 +
            "$6 = (int (*)(int)) 0x%x <ov_one>\n" % vma1)

    def test_program_without_an_overlay_table(self):
        rc, out, err = self.kiv(["overlay auto", "overlay load-target",
                                 "overlay list-overlays"],
                                prog=fixture("solib-main"))
        self.assertEqual(
            err,
            "Error reading inferior's overlay table: couldn't find `_novlys' "
            "variable\nin inferior.  Use `overlay manual' mode.\n")
        self.assertEqual(out, "No sections are mapped.\n")


if __name__ == "__main__":
    kivtest.main()
