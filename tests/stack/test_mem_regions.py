"""Memory regions as a user meets them on a loaded program: defining,
listing, enabling, disabling and deleting regions, the messages for
invalid and overlapping ranges, and a write-only region refusing the
reads of print until it is disabled."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


class MemRegions(KivTestCase):
    def setUp(self):
        super().setUp()
        self.prog = fixture("target_prog")

    def run_batch(self, commands):
        return self.batch(commands, args=[self.prog])

    def test_define_list_and_refuse(self):
        rc, out, err = self.run_batch(
            "info mem\n"
            "mem &kox_global_data &kox_global_data+1 wo\n"
            "mem 0x1000 0x2000 ro 32 cache\n"
            "mem 0x10000000 0\n"
            "mem 0x800 0x1001\n"
            "mem 0xfffff000 0xfffff100\n"
            "mem 0x2000 0x1000\n"
            "info mem\n"
            "print kox_static_data\n"
            "print kox_global_data\n"
            "echo not reached\\n\n")
        self.assertEqual(rc, 1)
        self.assertTranscript(
            out,
            "There are no memory regions defined.\n"
            "overlapping memory region\n"
            "overlapping memory region\n"
            "invalid memory region: low >= high\n"
            "Num Enb Low Addr   High Addr  Attrs \n"
            "3   y  \t0x10000000 0x100000000 rw nocache \n"
            "2   y  \t0x00001000 0x00002000 ro 32 cache \n"
            "1   y  \t<<0x0804[0-9a-f]{4}>> <<0x0804[0-9a-f]{4}>> wo nocache \n"
            "$1 = 7\n")
        self.assertTranscript(
            err, "<<.*>>cmds.kiv:10: Error in sourced command file:\n"
            "Cannot access memory at address <<0x804[0-9a-f]{4}>>\n")

    def require_prefixes(self):
        """enable, disable and delete are the breakpoint commands' prefixes;
        the region commands are reached through them."""
        rc, out, err = self.run_batch("help delete\nhelp enable\n"
                                      "help disable\n")
        if rc != 0:
            self.skipTest("no enable/disable/delete prefix commands")

    def test_enable_disable_delete(self):
        self.require_prefixes()
        rc, out, err = self.run_batch(
            "mem &kox_global_data &kox_global_data+1 wo\n"
            "mem 0x1000 0x2000\n"
            "disable mem\n"
            "print kox_global_data\n"
            "enable mem 2\n"
            "info mem\n"
            "delete mem 9 2\n"
            "disable mem 1\n"
            "print kox_global_data\n"
            "delete mem\n"
            "info mem\n"
            "enable mem 1x\n")
        self.assertEqual(rc, 1)
        self.assertTranscript(
            out,
            "$1 = 42\n"
            "Num Enb Low Addr   High Addr  Attrs \n"
            "2   y  \t0x00001000 0x00002000 rw nocache \n"
            "1   n  \t<<0x0804[0-9a-f]{4}>> <<0x0804[0-9a-f]{4}>> wo nocache \n"
            "No memory region number 9.\n"
            "$2 = 42\n"
            "There are no memory regions defined.\n")
        self.assertTranscript(
            err, "<<.*>>cmds.kiv:12: Error in sourced command file:\n"
            "Arguments must be memory region numbers.\n")

    def test_argument_errors(self):
        cases = [
            ("mem", "Argument required (No mem)."),
            ("mem 0x1000", "no hi address"),
            ("mem 0x1001 0x2000 16", "region bounds not 16 bit aligned"),
            ("mem 0x1004 0x2000 64", "region bounds not 64 bit aligned"),
            ("mem 0x1000 0x2000 fast", "unknown attribute: fast"),
        ]
        for line, message in cases:
            rc, out, err = self.run_batch(line + "\ninfo mem\n")
            self.assertEqual(rc, 1, line)
            self.assertEqual(out, "", line)
            self.assertTranscript(
                err, "<<.*>>cmds.kiv:1: Error in sourced command file:\n"
                + message + "\n")

    def test_help(self):
        rc, out, err = self.run_batch("help mem\nhelp info mem\n")
        self.assertEqual(
            out,
            "Define attributes for memory region.\n"
            "Usage: mem <lo addr> <hi addr> [<mode> <width> <cache>], \n"
            "where <mode>  may be rw (read/write), ro (read-only) or wo "
            "(write-only), \n"
            "      <width> may be 8, 16, 32, or 64, and \n"
            "      <cache> may be cache or nocache\n"
            "Memory region attributes\n")

    def test_help_of_the_prefixed_commands(self):
        self.require_prefixes()
        rc, out, err = self.run_batch("help delete mem\n")
        self.assertEqual(
            out,
            "Delete memory region.\n"
            "Arguments are the code numbers of the memory regions to delete.\n"
            "Usage: delete mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers.\n")


if __name__ == "__main__":
    kivtest.main()
