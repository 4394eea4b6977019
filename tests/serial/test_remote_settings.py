"""The remote protocol settings, the serial settings and the data-cache
report as a user types them with a program loaded: every packet setting
under its title and its legacy alias, the Z-packet switch over the five
breakpoint packets, the remote log's file and base, and info dcache."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))

import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def program():
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", "lst_prog"))


def support(name, title, state, detect="auto"):
    if detect == "auto":
        return ("Support for remote protocol `%s' (%s) packet is "
                "auto-detected, currently %s.\n" % (name, title, state))
    return ("Support for remote protocol `%s' (%s) packet is currently "
            "%s.\n" % (name, title, state))


Z = [("Z0", "software-breakpoint"), ("Z1", "hardware-breakpoint"),
     ("Z2", "write-watchpoint"), ("Z3", "read-watchpoint"),
     ("Z4", "access-watchpoint")]
OTHERS = [("P", "set-register"), ("p", "fetch-register"),
          ("qSymbol", "symbol-lookup"), ("vCont", "verbose-resume"),
          ("X", "binary-download"), ("qPart_auxv", "read-aux-vector")]


class RemoteSettings(KivTestCase):
    def run_batch(self, commands):
        if not os.path.exists(program()):
            self.skipTest("fixture not built")
        return self.batch(commands, args=[program()])

    def test_show_remote_lists_every_packet(self):
        rc, out, err = self.run_batch("show remote\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "".join(support(n, t, "unknown")
                                      for n, t in Z + OTHERS))

    def test_packet_settings_and_aliases(self):
        # (commands, expected output): a setting by its title and by its
        # legacy name reach the same configuration.
        cases = [
            ("set remote X-packet off\nshow remote binary-download-packet\n",
             "Current use of remote protocol `X' (binary-download) packet "
             "is off.\n" + support("X", "binary-download", "disabled", "off")),
            ("set remote fetch-register-packet on\nshow remote p-packet\n",
             "Current use of remote protocol `p' (fetch-register) packet "
             "is on.\n" + support("p", "fetch-register", "enabled", "on")),
            ("set remote P-packet off\nset remote set-register-packet auto\n"
             "show remote P-packet\n",
             "Current use of remote protocol `P' (set-register) packet "
             "is auto.\n" + support("P", "set-register", "unknown")),
            ("set remote symbol-lookup-packet off\nshow remote symbol-lookup-packet\n",
             "Current use of remote protocol `qSymbol' (symbol-lookup) packet "
             "is off.\n" + support("qSymbol", "symbol-lookup", "disabled", "off")),
            ("set remote write-watchpoint-packet on\nshow remote write-watchpoint-packet\n",
             "Current use of remote protocol `Z2' (write-watchpoint) packet "
             "is on.\n" + support("Z2", "write-watchpoint", "enabled", "on")),
            ("set remote p-packet off\nshow remote fetch-register-packet\n",
             "Current use of remote protocol `p' (fetch-register) packet "
             "is off.\n" + support("p", "fetch-register", "disabled", "off")),
            ("set remote binary-download-packet on\nshow remote X-packet\n",
             "Current use of remote protocol `X' (binary-download) packet "
             "is on.\n" + support("X", "binary-download", "enabled", "on")),
            ("set remote set-register-packet off\nshow remote set-register-packet\n",
             "Current use of remote protocol `P' (set-register) packet "
             "is off.\n" + support("P", "set-register", "disabled", "off")),
            ("set remote verbose-resume-packet on\n"
             "show remote verbose-resume-packet\n",
             "Current use of remote protocol `vCont' (verbose-resume) packet "
             "is on.\n" + support("vCont", "verbose-resume", "enabled", "on")),
        ]
        for commands, expected in cases:
            rc, out, err = self.run_batch(commands)
            self.assertEqual((rc, out, err), (0, expected, ""), commands)

    def test_z_packet_sets_the_five_breakpoint_packets(self):
        rc, out, err = self.run_batch(
            "show remote Z-packet\nset remote Z-packet off\n"
            "show remote software-breakpoint-packet\n"
            "set remote Z-packet auto\nshow remote\n")
        self.assertEqual((rc, err), (0, ""))
        expected = ("Use of remote protocol `Z' packets  is on.\n" +
                    "".join(support(n, t, "unknown") for n, t in Z) +
                    "Current use of remote protocol `Z0' (software-breakpoint) "
                    "packet is off.\n" +
                    support("Z0", "software-breakpoint", "disabled", "off") +
                    "".join(support(n, t, "unknown") for n, t in Z + OTHERS))
        self.assertEqual(out, expected)

    def test_other_remote_settings(self):
        rc, out, err = self.run_batch(
            "show remotebreak\nset remotebreak on\nshow remotebreak\n"
            "show remoteaddresssize\nset remoteaddresssize 24\n"
            "show remoteaddresssize\n"
            "set remote hardware-breakpoint-limit 2\n"
            "show remote hardware-breakpoint-limit\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, (
            "Whether to send break if interrupted is off.\n"
            "Whether to send break if interrupted is on.\n"
            "The maximum size of the address (in bits) in a memory packet "
            "is 32.\n"
            "The maximum size of the address (in bits) in a memory packet "
            "is 24.\n"
            "The maximum number of target hardware breakpoints is 2.\n"))

    def test_serial_settings(self):
        rc, out, err = self.run_batch(
            "show remotelogbase\nset remotelogbase hex\nshow remotelogbase\n"
            "set remotelogfile remote.log\nshow remotelogfile\n"
            "show debug serial\nset debug serial 1\nshow debug serial\n"
            "set serial\nset remotelogbase decimal\necho not reached\n")
        self.assertEqual(rc, 1)
        self.assertEqual(out, (
            'Numerical base for remote session logging is "ascii".\n'
            'Numerical base for remote session logging is "hex".\n'
            'Filename for remote session recording is "remote.log".\n'
            "Serial debugging is 0.\n"
            "Serial debugging is 1.\n"
            '"set serial" must be followed by the name of a command.\n'
            "List of set serial subcommands:\n\n\n"
            'Type "help set serial" followed by set serial subcommand name '
            "for full \ndocumentation.\n"
            "Command name abbreviations are allowed if unambiguous.\n"))
        self.assertTranscript(err, "<<.*>>cmds.kiv:10: Error in sourced "
                              "command file:\nUndefined item: \"decimal\".\n")
        # Setting the file opens nothing until a connection is made.
        self.assertFalse(os.path.exists(os.path.join(self.work,
                                                     "remote.log")))

    def test_data_cache_report(self):
        rc, out, err = self.run_batch(
            "show remotecache\nset remotecache on\nshow remotecache\n"
            "info dcache\nhelp info dcache\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, (
            "Cache use for remote targets is off.\n"
            "Cache use for remote targets is on.\n"
            "Dcache line width 32, depth 64\n"
            "Cache state:\n"
            "Print information on the dcache performance.\n"))


if __name__ == "__main__":
    kivtest.main()
