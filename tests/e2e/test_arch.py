"""The architecture settings as a user types them: show and set
architecture, endian and osabi, their bad values, the architecture
debugging trace and the maintenance dump of the current architecture."""

import re

import kivtest
from kivtest import KivTestCase

ADDR = "<<0x[0-9a-f]+>>"


class Architecture(KivTestCase):
    def batch_ok(self, commands):
        rc, out, err = self.batch(commands)
        self.assertEqual((rc, err), (0, ""), out)
        return out

    def batch_error(self, commands):
        rc, out, err = self.batch(commands)
        self.assertEqual(rc, 1, out)
        return out, err

    def test_show_at_start(self):
        out = self.batch_ok("show architecture\nshow endian\nshow osabi\n")
        self.assertEqual(out, (
            "The target architecture is set automatically (currently i386)\n"
            "The target endianness is set automatically (currently little "
            "endian)\n"
            "The current OS ABI is \"auto\" (currently \"GNU/Linux\").\n"
            "The default OS ABI is \"GNU/Linux\".\n"))

    def test_set_architecture(self):
        out = self.batch_ok("set architecture i386\nshow architecture\n"
                            "set architecture i8086\nshow architecture\n"
                            "set processor auto\nshow architecture\n")
        self.assertEqual(out, (
            "The target architecture is assumed to be i386\n"
            "The target architecture is assumed to be i386\n"
            "The target architecture is assumed to be i8086\n"
            "The target architecture is assumed to be i8086\n"
            # auto only hands the choice back: the record stays until a
            # file decides.
            "The target architecture is set automatically (currently i8086)\n"
            "The target architecture is set automatically (currently i8086)\n"))

    def test_set_endian(self):
        out = self.batch_ok("set endian big\nshow endian\nset endian little\n"
                            "set endian auto\nshow endian\n")
        self.assertEqual(out, (
            "The target is assumed to be big endian\n"
            "The target is assumed to be big endian\n"
            "The target is assumed to be little endian\n"
            "The target endianness is set automatically (currently little "
            "endian)\n"
            "The target endianness is set automatically (currently little "
            "endian)\n"))

    def test_set_osabi(self):
        out = self.batch_ok("set osabi none\nshow osabi\nset osabi SVR4\n"
                            "show osabi\nset osabi default\nshow osabi\n"
                            "set osabi auto\nshow osabi\n")
        self.assertEqual(out, (
            "The current OS ABI is \"none\".\n"
            "The default OS ABI is \"GNU/Linux\".\n"
            "The current OS ABI is \"SVR4\".\n"
            "The default OS ABI is \"GNU/Linux\".\n"
            "The current OS ABI is \"GNU/Linux\".\n"
            "The default OS ABI is \"GNU/Linux\".\n"
            "The current OS ABI is \"auto\" (currently \"GNU/Linux\").\n"
            "The default OS ABI is \"GNU/Linux\".\n"))

    def test_bad_values(self):
        cases = [
            ("set architecture foo\n", "Undefined item: \"foo\".\n"),
            ("set endian middle\n", "Undefined item: \"middle\".\n"),
            ("set osabi Plan9\n", "Undefined item: \"Plan9\".\n"),
            ("set osabi\n", "Requires an argument. Valid arguments are auto, "
             "default, none, SVR4, DJGPP, NetWare, GNU/Linux.\n"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                out, err = self.batch_error(line + "show architecture\n")
                self.assertEqual(out, "")
                self.assertTrue(err.endswith(message), err)
        # The architecture is unchanged after a refused value.
        bad = self.write("bad.kiv", "set architecture foo\n")
        show = self.write("show.kiv", "show architecture\n")
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", bad, "-x", show])
        self.assertEqual(out, "The target architecture is set automatically "
                         "(currently i386)\n")

    def test_debug_arch_traces_selection(self):
        rc, out, err = self.batch("set debug arch 1\nshow debug arch\n"
                                  "set endian big\nset endian big\n"
                                  "set debug arch 0\n")
        self.assertEqual(rc, 0)
        # The settings' answers go to the output, the trace to the log.
        self.assertEqual(out, "Architecture debugging is 1.\n"
                         "The target is assumed to be big endian\n"
                         "The target is assumed to be big endian\n")
        head, dump, tail = re.match(
            r"(.*?)(kivarch_dump: KIV_XM_FILE.*?\n)(kivarch_update_p.*)",
            err, re.S).groups()
        self.assertTranscript(head, (
            "find_arch_by_info: info.kox_arch_info i386\n"
            "find_arch_by_info: info.byte_order 0 (big)\n"
            "find_arch_by_info: info.osabi 5 (GNU/Linux)\n"
            "find_arch_by_info: info.akox 0x0\n"
            "find_arch_by_info: info.tdep_info 0x0\n"
            "find_arch_by_info: New architecture " + ADDR + " (i386) selected\n"))
        # The new record is dumped as it is made.
        self.assertIn("kivarch_dump: byte_order = 0\n", dump)
        self.assertIn("kivarch_dump: osabi = 5\n", dump)
        self.assertTranscript(tail, (
            "kivarch_update_p: New architecture " + ADDR + " (i386) selected\n"
            "find_arch_by_info: info.kox_arch_info i386\n"
            "find_arch_by_info: info.byte_order 0 (big)\n"
            "find_arch_by_info: info.osabi 5 (GNU/Linux)\n"
            "find_arch_by_info: info.akox 0x0\n"
            "find_arch_by_info: info.tdep_info 0x0\n"
            "find_arch_by_info: Previous architecture " + ADDR + " (i386) selected\n"
            "kivarch_update_p: Architecture " + ADDR + " (i386) unchanged\n"))

    def test_maint_print_architecture(self):
        out = self.batch_ok("maint print architecture\n")
        lines = out.splitlines()
        self.assertEqual(lines[:3], [
            "kivarch_dump: KIV_XM_FILE = <not-defined>",
            "kivarch_dump: KIV_NM_FILE = config/i386/nm-linux",
            "kivarch_dump: KIV_TM_FILE = config/i386/tm-linux"])
        for line in lines:
            self.assertTrue(line.startswith("kivarch_dump: "), line)
        for expected in [
                "kivarch_dump: TARGET_ARCHITECTURE # (kivarch_kox_arch_info "
                "(current_kivarch))",
                "kivarch_dump: kox_arch_info = i386",
                "kivarch_dump: byte_order = 1",
                "kivarch_dump: osabi = 5",
                "kivarch_dump: num_regs = 42",
                "kivarch_dump: num_pseudo_regs = 8",
                "kivarch_dump: sp_regnum = 4",
                "kivarch_dump: pc_regnum = 8",
                "kivarch_dump: long_double_bit = 96",
                "kivarch_dump: long_double_format = floatformat_i387_ext",
                "kivarch_dump: float_format = floatformat_ieee_single_little",
                "kivarch_dump: decr_pc_after_break = 0x1",
                "kivarch_dump: TARGET_READ_PC_P() # (kivarch_read_pc_p "
                "(current_kivarch))",
                "kivarch_dump: kivarch_read_pc_p() = 0",
                "kivarch_dump: read_pc = <0x0>"]:
            self.assertIn(expected, lines)
        routine = [l for l in lines if l.startswith("kivarch_dump: skip_prologue = ")]
        self.assertEqual(len(routine), 1)
        self.assertRegex(routine[0], r"^kivarch_dump: skip_prologue = <0x[0-9a-f]+>$")
        values = [l for l in lines[3:] if " # " not in l
                  and not l.startswith("kivarch_dump: kivarch_")]
        self.assertEqual(len(values), 108)


if __name__ == "__main__":
    kivtest.main()
