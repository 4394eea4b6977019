"""The register cache and frame settings as a user reaches them: the
maintenance register tables (layout, raw and cooked values) printed to the
terminal and to a file, flushregs, and the backtrace and frame-debugging
settings, on a compiled i386 program without a running process.
"""

import os
import re

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


ROW = re.compile(r"^ (\S*)\s+(\d+)\s+(\d+)\s+(\d+)(\*\d+|  )\s+(\d+) (\S+)\s*(.*)$")


def register_rows(text):
    """The rows of a register table after its header line."""
    lines = text.splitlines()
    rows = []
    for line in lines[1:]:
        m = ROW.match(line)
        if m is None:
            break
        rows.append({"name": m.group(1), "nr": int(m.group(2)),
                     "rel": int(m.group(3)), "offset": int(m.group(4)),
                     "mark": m.group(5), "size": int(m.group(6)),
                     "type": m.group(7), "value": m.group(8)})
    return rows


class Registers(KivTestCase):
    def setUp(self):
        super().setUp()
        self.prog = fixture("lst_prog")

    def session(self, lines):
        rc, out, err = self.run_kiv(["-q", "-nx", self.prog],
                                    stdin="set prompt\nset width 0\n" + lines)
        self.assertEqual(rc, 0, err)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def test_layout_table_is_consistent_and_goes_to_a_file(self):
        out, err = self.session("maint print raw-registers\n"
                                "maint print registers regs.txt\n"
                                "maint print registers\n")
        self.assertEqual(err, "")
        raw_text, plain = out.split(" Name", 2)[1:]
        raw_text, plain = " Name" + raw_text, " Name" + plain
        self.assertTrue(raw_text.startswith(
            " Name         Nr  Rel Offset    Size  Type            Raw value\n"),
            raw_text)
        self.assertTrue(plain.startswith(
            " Name         Nr  Rel Offset    Size  Type           \n"), plain)
        with open(os.path.join(self.work, "regs.txt")) as f:
            self.assertEqual(f.read(), plain)

        rows = register_rows(raw_text)
        names = [r["name"] for r in rows]
        for reg in ("eax", "esp", "ebp", "eip", "eflags"):
            self.assertIn(reg, names)
        self.assertEqual([r["nr"] for r in rows], list(range(len(rows))))
        offset = 0
        pseudo = False
        for r in rows:
            # Offsets follow the sizes without gaps: no footnote marker.
            self.assertEqual(r["offset"], offset, r)
            self.assertEqual(r["mark"], "  ", r)
            offset += r["size"]
            # Raw registers are not fetched before the program runs; the
            # pseudo ones, numbered again from 0, are computed.
            if r["rel"] != r["nr"]:
                pseudo = True
            self.assertEqual(r["value"], "<cooked>" if pseudo else "<invalid>", r)
        self.assertNotIn("Inconsistent register offsets", out)
        # A type without a name (the pointer registers') is marked with a
        # footnote, explained once after the table.
        unnamed = [r for r in rows if r["type"].startswith("*")]
        if unnamed:
            self.assertEqual({r["type"] for r in unnamed}, {"*1"})
            self.assertTrue(raw_text.endswith(
                "*1: Register type's name NULL.\n"), raw_text[-200:])
        else:
            self.assertNotIn("Register type's name NULL", out)
        self.assertEqual(len(register_rows(plain)), len(rows))

    def test_register_groups(self):
        out, err = self.session("maint print register-groups\n")
        self.assertEqual(err, "")
        self.assertTrue(out.startswith(
            " Name         Nr  Rel Offset    Size  Type            Groups\n"), out)
        rows = register_rows(out)
        self.assertTrue(rows)
        for r in rows:
            groups = r["value"].split(",")
            self.assertIn("all", groups, r)
            # Raw registers are saved and restored around calls; pseudo
            # registers, made from raw ones, are not.
            raw = r["rel"] == r["nr"]
            self.assertEqual("save" in groups, raw, r)
            self.assertEqual("restore" in groups, raw, r)
        by_name = {r["name"]: r["value"].split(",") for r in rows}
        self.assertIn("general", by_name["eax"])
        self.assertIn("float", by_name["st0"])

    def test_values_and_errors_without_a_process(self):
        out, err = self.session("flushregs\n"
                                "maint print cooked-registers\n"
                                "maint print registers /nonexistent/dir/regs\n"
                                "echo end\\n\n")
        self.assertEqual(out, "Register cache flushed.\n"
                              " Name         Nr  Rel Offset    Size  Type"
                              "            Cooked value\n"
                              "end\n")
        self.assertEqual(err, "No registers.\n"
                              "maintenance print registers: No such file or "
                              "directory.\n")

    def test_backtrace_and_frame_debugging_settings(self):
        out, err = self.session(
            "show backtrace\n"
            "set backtrace limit 3\n"
            "show backtrace limit\n"
            "set backtrace limit 0\n"
            "show backtrace limit\n"
            "set backtrace past-main on\n"
            "show backtrace past-main\n"
            "set backtrace past-main off\n"
            "show backtrace past-main\n"
            "show debug frame\n"
            "set debug frame 2\n"
            "show debug frame\n"
            "set backtrace\n")
        self.assertEqual(err, "")
        self.assertEqual(
            out,
            "limit:  The upper bound on the number of backtrace levels is "
            "unlimited.\n"
            "past-main:  Whether backtraces should continue past \"main\" is "
            "off.\n"
            "The upper bound on the number of backtrace levels is 3.\n"
            "The upper bound on the number of backtrace levels is unlimited.\n"
            "Whether backtraces should continue past \"main\" is on.\n"
            "Whether backtraces should continue past \"main\" is off.\n"
            "Frame debugging is 0.\n"
            "Frame debugging is 2.\n"
            "List of set backtrace subcommands:\n\n"
            "set backtrace limit -- Set an upper bound on the number of "
            "backtrace levels\n"
            "set backtrace past-main -- Set whether backtraces should "
            "continue past \"main\"\n\n"
            "Type \"help set backtrace\" followed by set backtrace subcommand "
            "name for full documentation.\n"
            "Command name abbreviations are allowed if unambiguous.\n")

    def test_backtrace_setting_errors(self):
        out, err = self.session("set backtrace limit -1\n"
                                "set backtrace limit x\n"
                                "set backtrace past-main maybe\n"
                                "show backtrace limit\n")
        self.assertEqual(out, "The upper bound on the number of backtrace "
                              "levels is unlimited.\n")
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        self.assertEqual(lines[0], "integer -1 out of range")
        self.assertIn('"x"', lines[1])
        self.assertEqual(lines[2], '"on" or "off" expected.')


if __name__ == "__main__":
    kivtest.main()
