"""The maintenance commands, the demangle-style setting and the licence
commands as a user types them: each maintenance prefix alone, the mt alias,
demangling, timing and space statistics, internal problems on request,
deprecation, address translation, profiling and the watchdog."""

import os
import re
import resource
import signal
import subprocess

import kivtest
from kivtest import KivTestCase

MAINTENANCE_ALONE = """\
"maintenance" must be followed by the name of a maintenance command.
List of maintenance subcommands:

maintenance agent -- Translate an expression into remote agent bytecode
maintenance check-symtabs -- Check consistency of psymtabs and symtabs
maintenance cplus -- C++ maintenance commands
maintenance demangle -- Demangle a C++/ObjC mangled name
maintenance deprecate -- Deprecate a command
maintenance dump-me -- Get fatal error; make debugger dump its core
maintenance info -- Commands for showing internal info about the program being debugged
maintenance internal-error -- Give KIV an internal error
maintenance internal-warning -- Give KIV an internal warning
maintenance packet -- Send an arbitrary packet to a remote target
maintenance print -- Maintenance command for printing KIV internal state
maintenance set -- Set KIV internal variables used by the KIV maintainer
maintenance show -- Show KIV internal variables used by the KIV maintainer
maintenance space -- Set the display of space usage
maintenance time -- Set the display of time usage
maintenance translate-address -- Translate a section name and address to a symbol
maintenance undeprecate -- Undeprecate a command

Type "help maintenance" followed by maintenance subcommand name for full 
documentation.
Command name abbreviations are allowed if unambiguous.
"""

INFO_ALONE = """\
"maintenance info" must be followed by the name of an info command.
List of maintenance info subcommands:

maintenance info breakpoints -- Status of all breakpoints
maintenance info psymtabs -- List the partial symbol tables for all object files
maintenance info sections -- List the KOX sections of the exec and core files
maintenance info symtabs -- List the full symbol tables for all object files

Type "help maintenance info" followed by maintenance info subcommand name for 
full documentation.
Command name abbreviations are allowed if unambiguous.
"""

PRINT_ALONE = """\
"maintenance print" must be followed by the name of a print command.
List of maintenance print subcommands:

maintenance print architecture -- Print the internal architecture configuration
maintenance print cooked-registers -- Print the internal register configuration including cooked values
maintenance print dummy-frames -- Print the contents of the internal dummy-frame stack
maintenance print msymbols -- Print dump of current minimal symbol definitions
maintenance print objfiles -- Print dump of current object file definitions
maintenance print psymbols -- Print dump of current partial symbol definitions
maintenance print raw-registers -- Print the internal register configuration including raw values
maintenance print reggroups -- Print the internal register group names
maintenance print register-groups -- Print the internal register configuration including each register's group
maintenance print registers -- Print the internal register configuration
maintenance print statistics -- Print statistics about internal kiv state
maintenance print symbols -- Print dump of current symbol definitions
maintenance print type -- Print a type chain for a given symbol

Type "help maintenance print" followed by maintenance print subcommand name 
for full documentation.
Command name abbreviations are allowed if unambiguous.
"""

SET_ALONE = """\
"maintenance set" must be followed by the name of a set command.
List of maintenance set subcommands:

maintenance set dwarf2 -- Set DWARF 2 specific variables
maintenance set profile -- Set internal profiling
maintenance set show-debug-regs -- Set whether to show variables that mirror the x86 debug registers

Type "help maintenance set" followed by maintenance set subcommand name for 
full documentation.
Command name abbreviations are allowed if unambiguous.
"""

STYLES = ("none, auto, vel, lucid, arm, hp, edg, vel-v3, java, vosk")

PROBLEM = ("<<.*>>maint.cc:<<[0-9]+>>: internal-%s: %s\n"
           "A problem internal to KIV has been detected,\n"
           "further debugging may prove unreliable.\n")


def no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Maintenance(KivTestCase):
    def session(self, lines):
        """Types LINES at kiv's standard input (not a terminal, so an error
        does not end the run); returns (stdout, stderr) after the empty
        prompts."""
        rc, out, err = self.run_kiv(["-q", "-nx"],
                                    stdin="set prompt\n" + lines)
        self.assertEqual(rc, 0, err)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def batch_ok(self, commands):
        rc, out, err = self.batch(commands)
        self.assertEqual((rc, err), (0, ""), out)
        return out

    def test_prefixes_alone(self):
        cases = [
            ("maintenance\n", MAINTENANCE_ALONE),
            ("mt\n", MAINTENANCE_ALONE),
            ("maint\n", MAINTENANCE_ALONE),
            ("maintenance info\n", INFO_ALONE),
            ("mt i\n", INFO_ALONE),
            ("maintenance print\n", PRINT_ALONE),
            ("maintenance set\n", SET_ALONE),
            ("maintenance show\n",
             "dwarf2 max-cache-age:  The upper bound on the age of cached dwarf2 compilation "
             "units is 5.\n"
             "profile:  Internal profiling is off.\n"
             "show-debug-regs:  Whether to show variables that mirror the x86 debug registers is"
             " off.\n"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.batch_ok(line), expected)

    def test_help_of_the_prefix(self):
        out = self.batch_ok("help maintenance\n")
        self.assertTrue(out.startswith(
            "Commands for use by KIV maintainers.\nIncludes commands to dump "
            "specific internal KIV structures in\na human readable form, to "
            "cause KIV to deliberately dump core,\nto test internal functions "
            "such as the C++/ObjC demangler, etc.\n\nList of maintenance "
            "subcommands:\n"), out)
        out = self.batch_ok("help internals\n")
        self.assertIn("maintenance -- Commands for use by KIV maintainers\n",
                      out)

    def test_demangle(self):
        # The current language is C, which has no demangler, so even a
        # well-formed C++ name stays as it is.
        out = self.batch_ok("maintenance demangle _ZN3foo3barEv\n"
                            "maintenance demangle\n"
                            "mt demangle main\n")
        self.assertEqual(out, "Can't demangle \"_ZN3foo3barEv\"\n"
                              "\"maintenance demangle\" takes an argument "
                              "to demangle.\n"
                              "Can't demangle \"main\"\n")

    def test_time_and_space(self):
        out = self.batch_ok("maintenance time\nmaintenance space\n"
                            "echo plain\\n\n")
        self.assertEqual(out, "\"maintenance time\" takes a numeric "
                              "argument.\n\"maintenance space\" takes a "
                              "numeric argument.\nplain\n")
        # From the command that switches it on until the one that switches
        # it off, each command is followed by its statistics line.
        out = self.batch_ok("maintenance time 1\necho timed\\n\n"
                            "maintenance time 0\necho untimed\\n\n"
                            "maintenance space 1\necho sized\\n\n"
                            "maintenance space 0\necho unsized\\n\n")
        self.assertTranscript(out,
                              "Command execution time: <<[0-9.]+>>\n"
                              "timed\n"
                              "Command execution time: <<[0-9.]+>>\n"
                              "untimed\n"
                              "Space used: <<[0-9]+>> (+<<[0-9]+>> for this "
                              "command)\n"
                              "sized\n"
                              "Space used: <<[0-9]+>> (+<<[0-9]+>> for this "
                              "command)\n"
                              "unsized\n")

    def run_no_core(self, commands):
        path = self.write("cmds.kiv", commands)
        proc = subprocess.run(kivtest.EMULATOR + [kivtest.KIV, "-batch",
                                                  "-nx", "-x", path],
                              capture_output=True, text=True, cwd=self.work,
                              env=self.env(), timeout=60,
                              preexec_fn=no_core_files)
        # No core file, not even the emulator's.
        self.assertEqual([f for f in os.listdir(self.work)
                          if "core" in f], [])
        err = proc.stderr
        if kivtest.EMULATOR:
            # The emulator reports the signal that ended its program.
            err = re.sub(r"qemu: uncaught target signal .*\n", "", err)
        return proc.returncode, proc.stdout, err

    def test_internal_error_in_batch_mode_aborts(self):
        # Nobody can answer the questions of a batch run; they default to
        # yes: quit, and dump core (kept off here).
        for kind in ("error", "warning"):
            with self.subTest(kind=kind):
                rc, out, err = self.run_no_core(
                    "echo before\\n\nmaintenance internal-%s boom here\n"
                    "echo after\\n\n" % kind)
                self.assertEqual(rc, -signal.SIGABRT)
                self.assertEqual(out, "before\n")
                self.assertTranscript(err, PROBLEM % (kind, "boom here"))

    def test_internal_warning_at_a_terminal_asks(self):
        term = kivtest.Terminal(self, ["-q", "-nx"])
        term.expect("(kiv) ")
        term.send("maintenance internal-warning take care")
        seen = term.expect("Quit this debugging session? (y or n) ")
        self.assertIn("internal-warning: take care\nA problem internal to "
                      "KIV has been detected,\nfurther debugging may prove "
                      "unreliable.\n", seen)
        term.send("n")
        term.expect("Create a core file of KIV? (y or n) ")
        term.send("n")
        term.expect("(kiv) ")
        term.send("echo still here\\n")
        term.expect("still here\n")
        term.send("quit")
        self.assertEqual(term.wait(), 0)

    def test_dump_me(self):
        # In a batch run the question is answered yes: KIV ends on SIGQUIT.
        rc, out, err = self.run_no_core("maintenance dump-me\n"
                                        "echo after\\n\n")
        self.assertEqual(rc, -signal.SIGQUIT)
        self.assertEqual(out, "")

    def test_dump_me_declined(self):
        term = kivtest.Terminal(self, ["-q", "-nx"])
        term.expect("(kiv) ")
        term.send("maintenance dump-me")
        term.expect("Should KIV dump core? (y or n) ")
        term.send("n")
        term.expect("(kiv) ")
        term.send("echo alive\\n")
        term.expect("alive\n")
        term.send("quit")
        self.assertEqual(term.wait(), 0)

    def test_deprecate_round_trip(self):
        out = self.batch_ok("maintenance deprecate pwd \"show version\"\n"
                            "pwd\npwd\n"
                            "maintenance undeprecate pwd\npwd\n"
                            "maintenance deprecate pwd\npwd\n"
                            "maintenance deprecate nosuch\n"
                            "maintenance deprecate\n"
                            "maintenance undeprecate\n")
        cwd = "Working directory %s.\n" % self.work
        self.assertEqual(
            out,
            "Warning: command 'pwd' is deprecated.\nUse 'show version'.\n\n"
            + cwd + cwd + cwd
            + "Warning: command 'pwd' is deprecated.\nNo alternative "
            "known.\n\n" + cwd
            + "Can't find command 'nosuch' to deprecate.\n"
            "\"maintenance deprecate\" takes an argument, \nthe command you "
            "want to deprecate, and optionally the replacement command \n"
            "enclosed in quotes.\n"
            "\"maintenance undeprecate\" takes an argument, \nthe command you "
            "want to undeprecate.\n")

    def test_deprecated_alias(self):
        # The alias met on the way to the command is the one marked, so
        # only the lines that use it warn.
        out = self.batch_ok("maintenance deprecate mt i sections\n"
                            "maintenance info sections\n"
                            "mt i sections\n"
                            "mt i sections\n")
        self.assertEqual(out, "Warning: 'i', an alias for the command "
                              "'maintenance info sections' is deprecated.\n"
                              "No alternative known.\n\n")

    def test_demangle_style(self):
        out, err = self.session("show demangle-style\n"
                                "set demangle-style vel-v3\n"
                                "show demangle-style\n"
                                "set demangle-style\n"
                                "set demangle-style bogus\n"
                                "set demangle-style ar\n"
                                "show demangle-style\n"
                                "help set demangle-style\n")
        self.assertEqual(out, "The current C++ demangling style is "
                              "\"auto\".\n"
                              "The current C++ demangling style is "
                              "\"vel-v3\".\n"
                              "The current C++ demangling style is "
                              "\"arm\".\n"
                              "Set the current C++ demangling style.\n"
                              "Use `set demangle-style' without arguments "
                              "for a list of demangling styles.\n")
        self.assertEqual(err, "Requires an argument. Valid arguments are %s."
                              "\nUndefined item: \"bogus\".\n" % STYLES)

    def test_licence_commands(self):
        copying = self.batch_ok("show copying\n")
        warranty = self.batch_ok("show warranty\n")
        self.assertEqual(self.batch_ok("info copying\n"), copying)
        self.assertEqual(self.batch_ok("info warranty\n"), warranty)
        self.assertIn("All rights reserved.", copying)
        self.assertIn("NO WARRANTY", warranty)
        self.assertNotEqual(copying, warranty)
        self.assertIn("show copying -- Conditions for redistributing copies "
                      "of KIV\n", self.batch_ok("help show\n"))

    def test_show_version_is_the_banner(self):
        # The banner kiv prints when it starts (no -q) is what show version
        # prints; it names the build's configuration and the licence
        # commands.
        rc, out, err = self.run_kiv(["-nx"], stdin="show version\n")
        self.assertEqual((rc, err), (0, ""))
        banner, rest = out.split("(kiv) ", 1)
        self.assertEqual(rest, banner + "(kiv) ")
        self.assertIn('type "show copying" to see them.', banner)
        # A cross build names host and target, a native one the one name.
        self.assertRegex(banner, r'\nThis KIV was configured as '
                                 r'"(?:--host=\S+ --target=)?i686-pc-linux-gnu"\.\n$')
        self.assertEqual(self.batch_ok("show version\n"), banner)

    def test_watchdog(self):
        out = self.batch_ok("show watchdog\nset watchdog 7\nshow watchdog\n"
                            "help set watchdog\n")
        self.assertEqual(out, "Watchdog timer is 0.\nWatchdog timer is 7.\n"
                              "Set watchdog timer.\nWhen non-zero, this "
                              "timeout is used instead of waiting forever "
                              "for a target\nto finish a low-level step or "
                              "continue operation.  If the specified "
                              "amount\nof time passes without a response "
                              "from the target, an error occurs.\n")

    def test_profile(self):
        gmon = os.path.join(self.work, "gmon.out")
        out = self.batch_ok("maintenance show profile\n"
                            "maintenance set profile on\n"
                            "maintenance set profile on\n"
                            "maintenance show profile\n"
                            "maintenance set profile off\n"
                            "maintenance show profile\n")
        self.assertEqual(out, "Internal profiling is off.\n"
                              "Internal profiling is on.\n"
                              "Internal profiling is off.\n")
        self.assertTrue(os.path.getsize(gmon) > 0)
        # Left on, the profile is written when KIV exits.
        os.unlink(gmon)
        self.batch_ok("maintenance set profile on\n")
        self.assertTrue(os.path.getsize(gmon) > 0)
        # Never switched on, nothing is written.
        os.unlink(gmon)
        self.batch_ok("maintenance set profile off\n")
        self.assertFalse(os.path.exists(gmon))

    def test_translate_address(self):
        out, err = self.session("maintenance translate-address\n"
                                "maintenance translate-address .text\n"
                                "maintenance translate-address .text 0x1234\n"
                                "maintenance translate-address 0x1234\n"
                                "maintenance translate-address 4096\n"
                                "maintenance translate-address 12x\n")
        self.assertEqual(out, "no symbol at 0x00001234\n"
                              "no symbol at 0x00001000\n")
        self.assertEqual(err, "requires argument (address or section + "
                              "address)\n"
                              "Need to specify <section-name> and <address>\n"
                              "Unknown section .text.\n"
                              "Invalid number \"12x\".\n")

    def test_dumps_without_object_files(self):
        out, err = self.session("maintenance info sections\n"
                                "maintenance info sections ALLOBJ\n"
                                "maintenance print statistics\n"
                                "maintenance print objfiles\n"
                                "maintenance info symtabs\n"
                                "maintenance check-symtabs\n"
                                "maintenance print msymbols syms.txt\n"
                                "maintenance print symbols\n"
                                "maintenance print architecture arch.txt\n")
        self.assertEqual(out, "")
        self.assertEqual(err, "Arguments missing: an output file name and "
                              "an optional symbol file name\n")
        # No object file: only the two closing newlines of the dump.
        with open(os.path.join(self.work, "syms.txt")) as f:
            self.assertEqual(f.read(), "\n\n")
        with open(os.path.join(self.work, "arch.txt")) as f:
            self.assertIn("kivarch_dump: addr_bit = 32\n", f.read())


if __name__ == "__main__":
    kivtest.main()
