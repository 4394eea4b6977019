"""The command table and set/show as a user meets them at the prompt:
help in all its forms, prefixes, aliases, abbreviations, ambiguous,
undefined and deprecated commands, and set/show of every variable type."""

import os
import re

import kivtest
from kivtest import KivTestCase

HELP_CLASSES = """\
List of classes of commands:

aliases -- Aliases of other commands
breakpoints -- Making program stop at certain points
data -- Examining data
files -- Specifying and examining files
internals -- Maintenance commands
obscure -- Obscure features
running -- Running the program
stack -- Examining the stack
status -- Status inquiries
support -- Support facilities
tracepoints -- Tracing of program execution without stopping the program
user-defined -- User-defined commands

Type "help" followed by a class name for a list of commands in that class.
Type "help" followed by command name for full documentation.
Command name abbreviations are allowed if unambiguous.
"""

HELP_INFO = """\
Generic command for showing things about the program being debugged.

List of info subcommands:

info address -- Describe where symbol SYM is stored
info all-registers -- List of all registers and their contents
info args -- Argument variables of current stack frame
info auxv -- Display the inferior's auxiliary vector
info breakpoints -- Status of user-settable breakpoints
info catch -- Exceptions that can be caught in the current stack frame
info classes -- All Objective-C classes
info common -- Print out the values contained in a Fortran COMMON block
info copying -- Conditions for redistributing copies of KIV
info dcache -- Print information on the dcache performance
info display -- Expressions to display when program stops
info extensions -- All filename extensions associated with a source language
info files -- Names of targets and files being debugged
info float -- Print the status of the floating point unit
info frame -- All about selected stack frame
info functions -- All function names
info handle -- What debugger does when program gets various signals
info line -- Core addresses of the code for a source line
info locals -- Local variables of current stack frame
info macro -- Show the definition of MACRO
info mem -- Memory region attributes
info proc -- Show /proc process information about any running process
info program -- Execution status of the program
info registers -- List of integer registers and their contents
info scope -- List the variables local to a scope
info selectors -- All Objective-C selectors
info set -- Show all KIV settings
info sharedlibrary -- Status of loaded shared object libraries
info signals -- What debugger does when program gets various signals
info source -- Information about the current source file
info sources -- Source files in the program
info stack -- Backtrace of the stack
info symbol -- Describe what symbol is at location ADDR
info target -- Names of targets and files being debugged
info terminal -- Print inferior's saved terminal status
info threads -- IDs of currently known threads
info tracepoints -- Status of tracepoints
info types -- All type names
info udot -- Print contents of kernel ``struct user'' for current child
info variables -- All global and static variable names
info vector -- Print the status of the vector unit
info warranty -- Various kinds of warranty you do not have
info watchpoints -- Synonym for ``info breakpoints''
info win -- List of all displayed windows

Type "help info" followed by info subcommand name for full documentation.
Command name abbreviations are allowed if unambiguous.
"""


class Session(KivTestCase):
    def session(self, lines, args=("-q", "-nx")):
        """Types LINES at the prompt (made empty first, so the transcript
        holds only what the commands print; lines are not wrapped)."""
        rc, out, err = self.run_kiv(list(args),
                                    stdin="set prompt\nset width 0\n"
                                    + lines)
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err


class Help(Session):
    def test_help_forms(self):
        cases = [
            ("help\n", HELP_CLASSES),
            ("help info\n", HELP_INFO),
            ("h info\n", HELP_INFO),
            ("help i\n", HELP_INFO),
            ("help pwd\n",
             "Print working directory.  This is used for your program as "
             "well.\n"),
            ("help PWD\n",
             "Print working directory.  This is used for your program as "
             "well.\n"),
            ("help show remotedebug\n",
             "Show debugging of remote protocol.\nWhen enabled, each packet "
             "sent or received with the remote target\nis displayed.\n"),
            ("help echo\n",
             "Print a constant string.  Give string as argument.\nC escape "
             "sequences may be used in the argument.\nNo newline is added "
             "at the end of the argument;\nuse \"\\n\" if you want a newline "
             "to be printed.\nSince leading and trailing whitespace are "
             "ignored in command arguments,\nif you want to print some you "
             "must use \"\\\" before leading whitespace\nto be printed or "
             "after trailing whitespace.\n"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                out, err = self.session(line)
                self.assertEqual((out, err), (expected, ""))

    def test_help_class_lists_its_commands_and_their_sub_commands(self):
        out, err = self.session("help files\n")
        self.assertEqual(err, "")
        self.assertTrue(out.startswith(
            "Specifying and examining files.\n\nList of commands:\n\n"
            "add-shared-symbol-files -- Load the symbols from shared objects "
            "in the dynamic linker's link map\n"
            "add-symbol-file -- Usage: add-symbol-file FILE ADDR [-s <SECT> "
            "<SECT_ADDR> -s <SECT> <SECT_ADDR> \n"
            "add-symbol-file-from-memory -- Load the symbols out of memory "
            "from a dynamically loaded object file\n"
            "cd -- Set working directory to DIR for debugger and program "
            "being debugged\n"), out)
        self.assertIn("pwd -- Print working directory\n", out)
        self.assertTrue(out.endswith(
            "\nType \"help\" followed by command name for full "
            "documentation.\nCommand name abbreviations are allowed if "
            "unambiguous.\n"), out)
        out, _ = self.session("help support\n")
        self.assertIn("set confirm -- Set whether to confirm potentially "
                      "dangerous operations\n", out)
        self.assertIn("show confirm -- Show whether to confirm potentially "
                      "dangerous operations\n", out)

    def test_help_all_and_apropos(self):
        out, err = self.session("help all\n")
        self.assertEqual(err, "")
        for line in ["show confirm -- Show whether to confirm potentially "
                     "dangerous operations\n",
                     "info set -- Show all KIV settings\n",
                     "quit -- Exit kiv\n"]:
            self.assertIn(line, out)
        # Aliases used as abbreviations stay out of the listings.
        self.assertNotIn("\nq -- ", out)
        out, err = self.session("apropos CONFIRM\n")
        self.assertEqual(
            (out, err),
            ("set confirm -- Set whether to confirm potentially dangerous "
             "operations\nshow confirm -- Show whether to confirm "
             "potentially dangerous operations\n", ""))
        out, err = self.session("apropos\napropos \\(\n")
        self.assertEqual(out, "")
        self.assertTranscript(err, "REGEXP string is empty\n"
                                   "Error in regular expression:<<.+>>\n")


class Lookup(Session):
    def test_lookup_errors(self):
        cases = [
            ("frobnicate 1 2\n",
             "Undefined command: \"frobnicate\".  Try \"help\".\n"),
            ("info frob\n",
             "Undefined info command: \"frob\".  Try \"help info\".\n"),
            ("show frob\n",
             "Undefined show command: \"frob\".  Try \"help show\".\n"),
            ("set history frob 1\n",
             "Undefined set history command: \"frob\".  Try \"help set "
             "history\".\n"),
            # "s" is the alias of "step"; "se" is ambiguous.
            ("s\n", "The program is not being run.\n"),
            ("se\n", "Ambiguous command \"se\": search, section, select-frame, "
                     "set.\n"),
            ("show re\n", "Ambiguous show command \"re\": remote, "
                          "remoteaddresssize, remotebaud, remotebreak, "
                          "remotecache, remotedebug, remotedevice...\n"),
            # A help class is a topic, not something to run.
            ("support\n", "Undefined command: \"support\".  Try \"help\".\n"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                out, err = self.session(line)
                self.assertEqual((out, err), ("", message))

    def test_abbreviations_aliases_and_case(self):
        expected = "Working directory %s.\n" % self.work
        for line in ["pwd\n", "pw\n", "PWD\n", "Pwd\n", "  pwd  \n"]:
            with self.subTest(line=line):
                self.assertEqual(self.session(line), (expected, ""))
        self.assertEqual(self.session("sho confirm\nSHOW CONF\n"),
                         ("Whether to confirm potentially dangerous "
                          "operations is on.\n" * 2, ""))

    def test_deprecated_command_warns_once(self):
        out, err = self.session("set remotedebug 1\nset remotedebug 0\n"
                                "show debug remote\nset debug remote 3\n"
                                "show remotedebug\nshow remotedebug\n")
        self.assertEqual(err, "")
        self.assertEqual(out, "Warning: command 'set remotedebug' is "
                              "deprecated.\nUse 'set debug remote'.\n\n"
                              "Debugging of remote protocol is 0.\n"
                              "Warning: command 'show remotedebug' is "
                              "deprecated.\nUse 'show debug remote'.\n\n"
                              "Debugging of remote protocol is 3.\n"
                              "Debugging of remote protocol is 3.\n")

    def test_prefix_without_sub_command(self):
        LIN_LWP = ("set debug lin-lwp -- Set debugging of GNU/Linux lwp module\n"
                   if kivtest.EMULATOR else "")
        out, err = self.session("info\nset history\nset debug\n")
        self.assertEqual(err, "")
        self.assertEqual(out, "\"info\" must be followed by the name of an "
                              "info command.\n" + HELP_INFO.split("\n\n", 1)[1]
                         + "\"set history\" must be followed by the name "
                         "of a history subcommand.\nList of set history "
                         "subcommands:\n\n"
                         "set history expansion -- Set history expansion on "
                         "command input\n"
                         "set history filename -- Set the filename in which "
                         "to record the command history\n"
                         "set history save -- Set saving of the history "
                         "record on exit\n"
                         "set history size -- Set the size of the command "
                         "history\n\n"
                         "Type \"help set history\" followed by set history "
                         "subcommand name for full documentation.\n"
                         "Command name abbreviations are allowed if "
                         "unambiguous.\n"
                         "\"set debug\" must be followed by the name of a "
                         "print subcommand.\nList of set debug subcommands:"
                         "\n\nset debug arch -- Set architecture debugging\n"
                         "set debug event -- Set event debugging\n"
                         "set debug expression -- Set expression debugging\n"
                         "set debug frame -- Set frame debugging\n"
                         "{lin_lwp}set debug observer -- Set observer debugging\n"
                         "set debug overload -- Set debugging of C++ "
                         "overloading\n"
                         "set debug remote -- Set debugging of remote "
                         "protocol\nset debug serial -- Set serial debugging\n"
                         "set debug target -- Set target debugging"
                         "\n\nType \"help set debug\" followed by "
                         "set debug subcommand name for full documentation."
                         "\nCommand name abbreviations are allowed if "
                         "unambiguous.\n".replace("{lin_lwp}", LIN_LWP))


# (set line, show line, expected show output or None, expected error).
SETTINGS = [
    # boolean
    ("set confirm off", "show confirm", "off", ""),
    ("set confirm", "show confirm", "on", ""),
    ("set confirm of", "show confirm", "off", ""),
    ("set confirm o", "show confirm", "on", ""),
    ("set confirm disable", "show confirm", "off", ""),
    ("set confirm YES", "show confirm", "on", "\"on\" or \"off\" expected.\n"),
    ("set confirm maybe", "show confirm", "on",
     "\"on\" or \"off\" expected.\n"),
    # uinteger: 0 means unlimited
    ("set width 0", "show width", "unlimited", ""),
    ("set width 0x46", "show width", "70", ""),
    ("set width", "show width", "80",
     "Argument required (integer to set it to.).\n"),
    ("set width abc", "show width", "80",
     "No symbol table is loaded.  Use the \"file\" command.\n"),
    # values that do not fit are refused, never wrapped
    ("set width 4294967296", "show width", "80",
     "integer 4294967296 out of range\n"),
    ("set width -1", "show width", "80", "integer -1 out of range\n"),
    ("set remotetimeout 4294967297", "show remotetimeout", "2",
     "integer 4294967297 out of range\n"),
    ("set annotate 4294967298", "show annotate", "0",
     "integer 4294967298 out of range\n"),
    # integer: 0 means unlimited, negative values are out of range
    ("set remotetimeout 0", "show remotetimeout", "unlimited", ""),
    ("set remotetimeout 5", "show remotetimeout", "5", ""),
    ("set remotetimeout -1", "show remotetimeout", "2",
     "integer 4294967295 out of range\n"),
    # zinteger: shown unsigned
    ("set remotebaud 0", "show remotebaud", "0", ""),
    ("set remotebaud -1", "show remotebaud", "4294967295", ""),
    # string with escapes, shown quoted
    ("set prompt \\101b ", "show prompt", "\"Ab \"", ""),
    ("set prompt a\"b", "show prompt", "\"a\\\"b\"", ""),
    # settings under a prefix reached through its abbreviation
    ("set p elements 0", "show print elements", "unlimited", ""),
    ("set pr pretty", "show print pretty", "on", ""),
    # filename: tilde-expanded
    ("set history filename ~/hist", "show history filename",
     "\"<<HOME>>/hist\"", ""),
    ("set solib-absolute-prefix ~/root", "show solib-absolute-prefix",
     "\"<<HOME>>/root\"", ""),
    ("set debug-file-directory /opt/debug", "show debug-file-directory",
     "\"/opt/debug\"", ""),
    # settings whose effects other transcripts show (the pager, writing
    # into files, reading read-only sections from the file)
    ("set height 7", "show height", "7", ""),
    ("set height 0", "show height", "unlimited", ""),
    ("set height -1", "show height", "unlimited", "integer -1 out of range\n"),
    ("set pagination off", "show pagination", "off", ""),
    ("set write on", "show write", "on", ""),
    ("set write maybe", "show write", "off", "\"on\" or \"off\" expected.\n"),
    ("set trust-readonly-sections on", "show trust-readonly-sections", "on", ""),
    ("set exec-done-display on", "show exec-done-display", "on", ""),
    ("set symbol-reloading on", "show symbol-reloading", "on", ""),
    ("set debugvarobj 3", "show debugvarobj", "3", ""),
    # enumerations
    ("set tui border-mode reverse", "show tui border-mode", "\"reverse\"", ""),
    ("set tui border-mode sideways", "show tui border-mode", "\"normal\"",
     "Undefined item: \"sideways\".\n"),
    ("set tui active-border-mode half", "show tui active-border-mode", "\"half\"", ""),
    ("set logging overwrite on", "show logging overwrite", "on", ""),
    ("maint set show-debug-regs on", "maint show show-debug-regs", "on", ""),
    ("set history filename", "show history filename", "\"\"",
     "Argument required (filename to set it to.).\n"),
]

SHOW_TEXT = {
    "show confirm": "Whether to confirm potentially dangerous operations is ",
    "show width": "Number of characters kiv thinks are in a line is ",
    "show remotetimeout": "Timeout limit to wait for target to respond is ",
    "show remotebaud": "Baud rate for remote serial I/O is ",
    "show annotate": "Annotation_level is ",
    "show prompt": "Kiv's prompt is ",
    "show print elements": "Limit on string chars or array elements to "
                           "print is ",
    "show print pretty": "Prettyprinting of structures is ",
    "show history filename": "The filename in which to record the command "
                             "history is ",
    "show solib-absolute-prefix": "Prefix for loading absolute shared library symbol files is ",
    "show debug-file-directory": "The directory where separate debug symbols are searched for is ",
    "show height": "Number of lines kiv thinks are in a page is ",
    "show pagination": "State of pagination is ",
    "show write": "Writing into executable and core files is ",
    "show trust-readonly-sections": "Mode for reading from readonly sections is ",
    "show exec-done-display": "Notification of completion for asynchronous execution "
                              "commands is ",
    "show symbol-reloading": "Dynamic symbol table reloading multiple times in one run is ",
    "show debugvarobj": "Varobj debugging is ",
    "show tui border-mode": "The attribute mode to use for the TUI window borders is ",
    "show tui active-border-mode": "The attribute mode to use for the active TUI window "
                                   "border is ",
    "show logging overwrite": "Whether logging overwrites or appends to the log file is ",
    "maint show show-debug-regs": "Whether to show variables that mirror the x86 debug "
                                  "registers is ",
}


class SetShow(KivTestCase):
    def test_every_variable_type(self):
        for set_line, show_line, value, error in SETTINGS:
            with self.subTest(set_line=set_line):
                # A command file stops at an error, so the show comes from
                # a second file.
                first = self.write("set.kiv", "set width 80\n" + set_line
                                   + "\n")
                second = self.write("show.kiv", show_line + "\n")
                rc, out, err = self.run_kiv(["-batch", "-nx", "-x", first,
                                             "-x", second])
                expected = (SHOW_TEXT[show_line]
                            + value.replace("<<HOME>>", self.home) + ".\n")
                self.assertEqual(re.sub(" ?\n    ", " ", out), expected)
                if error:
                    self.assertEqual(err, "%s:2: Error in sourced command "
                                          "file:\n%s" % (first, error))
                else:
                    self.assertEqual(err, "")

    def test_bare_show_lists_nested_prefixes(self):
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x",
                                     self.write("s.kiv", "show\n")])
        self.assertEqual((rc, err), (0, ""))
        for line in ["confirm:  Whether to confirm potentially dangerous "
                     "operations is on.\n",
                     "history save:  Saving of the history record on exit "
                     "is off.\n",
                     "debug remote:  Debugging of remote protocol is 0.\n",
                     "print pretty:  Prettyprinting of structures is off.\n",
                     "prompt:  Kiv's prompt is \"(kiv) \".\n"]:
            self.assertIn(line, out)
        rc2, out2, _ = self.run_kiv(["-batch", "-nx", "-x",
                                     self.write("i.kiv", "info set\n")])
        self.assertEqual(out2, out)

    def test_debug_switches_and_their_old_names(self):
        """The old names of the debugging switches warn that they are
        deprecated and set and show the same switch as the new ones; while
        the switch is on, its module reports on the log (standard error)."""
        prog = os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..", "fixtures",
                                             "symtab_nonpie"))
        cases = [
            # old name, new name, show text, a command that reports, report
            ("archdebug", "debug arch", "Architecture debugging is %d.\n",
             "set architecture i386", "find_arch_by_info: info.kox_arch_info i386\n"),
            ("eventdebug", "debug event", "Event debugging is %d.\n", "break main",
             "breakpoint_create_event\n"),
        ]
        for old, new, show, command, report in cases:
            with self.subTest(old=old):
                rc, out, err = self.batch(
                    "set %s 1\nshow %s\n%s\nset %s 0\nshow %s\n%s\n"
                    % (old, new, command, new, old, command), args=[prog])
                self.assertEqual(rc, 0)
                warning = "Warning: command '%s %s' is deprecated.\nUse '%s %s'.\n\n"
                self.assertTrue(out.startswith(warning % ("set", old, "set", new) + show % 1),
                                out)
                self.assertIn(warning % ("show", old, "show", new) + show % 0, out)
                # Reported for the first command only, while the switch was on.
                self.assertEqual(err.count(report), 1, err)
                self.assertTrue(err.startswith(report), err)
        # The variable-object switch reports each object made, on the MI
        # log stream.
        rc, out, err = self.run_kiv(
            ["-q", "-nx", "--interpreter=mi"],
            stdin="-kiv-set debugvarobj 1\n-var-create v1 @ 1+2\n-kiv-show debugvarobj\n"
                  "-kiv-set debugvarobj 0\n-var-create v2 @ 3\n-kiv-exit\n")
        self.assertEqual(err, "")
        self.assertEqual(re.findall(r'(?m)^&"(.*)"$', out),
                         ['Name=\\"v1\\", Frame=\\"@\\" (0x00000000), Expression=\\"1+2\\"\\n'])
        self.assertIn('^done,value="1"', out)
        # The expression switch dumps each expression parsed, in both
        # forms, while it is on.
        rc, out, err = self.batch("set debug expression 1\nprint 1 + 2\n"
                                  "set debug expression 0\nshow debug expression\nprint 3 + 4\n")
        self.assertEqual(rc, 0)
        log = out + err
        # The value that switches it off is an expression parsed while it
        # is still on.
        self.assertEqual(re.findall(r"Expression: `(.*)'\n", log), ["1 + 2", "0"], log)
        self.assertEqual(log.count("Dump of expression @ "), 4, log)
        self.assertTrue(out.endswith("$1 = 3\nExpression debugging is 0.\n$2 = 7\n"), out)

    def test_verbose_follows_its_value(self):
        # The help of "set verbose" and "show verbose" says what the value
        # now means.
        lines = ("show verbose\nhelp set verbose\nhelp show verbose\nset verbose on\n"
                 "show verbose\nhelp set verbose\nhelp show verbose\nset verbose off\n"
                 "show verbose\nhelp set verbose\n")
        rc, out, err = self.batch(lines)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "Verbosity is off.\nSet verbosity.\nShow verbosity.\n"
                              "Verbose printing of informational messages is on.\n"
                              "Set verbose printing of informational messages.\n"
                              "Show verbose printing of informational messages.\n"
                              "Verbosity is off.\nSet verbosity.\n")

    def test_prefixes_without_settings(self):
        # "show serial" lists its settings (there are none); "set tui" and
        # "show tui" alone do nothing, their sub-commands work.
        rc, out, err = self.batch("show serial\nshow tui\nset tui\nshow tui border-kind\n"
                                  "set tui border-kind ascii\nshow tui border-kind\nset serial\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, 'The kind of border for TUI windows is "acs".\n'
                              'The kind of border for TUI windows is "ascii".\n'
                              '"set serial" must be followed by the name of a command.\n'
                              "List of set serial subcommands:\n\n\n"
                              'Type "help set serial" followed by set serial subcommand name '
                              "for full \ndocumentation.\n"
                              "Command name abbreviations are allowed if unambiguous.\n")


class Builtins(Session):
    def test_echo_escapes(self):
        cases = [
            ("echo \\101\\n\n", "A\n"),
            ("echo tab\\there\\n\n", "tab\there\n"),
            ("echo x\\\\y\\n\n", "x\\y\n"),
            ("echo no newline\n", "no newline"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.session(line), (expected, ""))

    def test_cd_and_pwd(self):
        import os
        os.makedirs(os.path.join(self.work, "x", "y"))
        out, err = self.session("cd x/./y/..\npwd\ncd\ncd nowhere\n"
                                "pwd extra\n")
        self.assertEqual(out, "Working directory %s/x.\n"
                              "Working directory %s/x.\n"
                         % (self.work, self.work))
        self.assertEqual(err, "Argument required (new working directory).\n"
                              "nowhere: No such file or directory.\n"
                              "The \"pwd\" command does not take an "
                              "argument: extra\n")

    def test_shell_and_make(self):
        out, err = self.session("shell echo from-shell\nshell exit 3\n"
                                "echo after\\n\n",
                                args=("-q", "-nx"))
        self.assertEqual((out, err), ("from-shell\nafter\n", ""))
        rc, out, err = self.run_kiv(["-q", "-nx"], stdin="shell echo $0\n",
                                    env={"SHELL": None})
        self.assertEqual(out, "(kiv) sh\n(kiv) ")
        # In xdb mode "!" is the shell escape.
        out, err = self.session("! echo bang\n", args=("-q", "-nx", "-xdb"))
        self.assertEqual((out, err), ("bang\n", ""))

    def test_source_and_errors_inside_it(self):
        inner = self.write("inner.kiv", "echo inner\\n\nbogus\n")
        self.write("outer.kiv", "echo outer\\n\nsource %s\necho not\\n\n"
                   % inner)
        out, err = self.session("source outer.kiv\nsource\nsource nope\n")
        self.assertEqual(out, "outer\ninner\n")
        self.assertEqual(err, "outer.kiv:2: Error in sourced command file:\n"
                              "%s:2: Error in sourced command file:\n"
                              "Undefined command: \"bogus\".  Try \"help\".\n"
                              "source command requires pathname of file to "
                              "source.\n"
                              "nope: No such file or directory.\n" % inner)

    def test_prefix_of_an_outer_file_after_a_nested_one(self):
        # Once a nested file has ended, an error names only the files
        # still being read.
        inner = self.write("inner.kiv", "echo inner\\n\n")
        self.write("outer.kiv", "source %s\nbogus\n" % inner)
        out, err = self.session("source outer.kiv\nbogus2\n")
        self.assertEqual(out, "inner\n")
        self.assertEqual(err, "outer.kiv:2: Error in sourced command file:\n"
                              "Undefined command: \"bogus\".  Try \"help\".\n"
                              "Undefined command: \"bogus2\".  Try "
                              "\"help\".\n")

    def test_nesting_of_command_files_is_bounded(self):
        # A file that sources itself, directly or through another, ends
        # with an error naming the file once 64 files are open.
        self.write("self.kiv", "echo x\nsource self.kiv\n")
        self.write("ping.kiv", "echo p\nsource pong.kiv\n")
        self.write("pong.kiv", "echo q\nsource ping.kiv\n")
        for name, out_exp, prefixes in [
                ("self.kiv", "x" * 64, ["self.kiv:2"] * 64),
                ("ping.kiv", "pq" * 32, ["ping.kiv:2", "pong.kiv:2"] * 32)]:
            with self.subTest(name=name):
                out, err = self.session("source %s\necho \\nnext\\n\n"
                                        % name)
                self.assertEqual(out, out_exp + "\nnext\n")
                self.assertEqual(
                    err, "".join(p + ": Error in sourced command file:\n"
                                 for p in prefixes)
                    + "%s: command files nested more than 64 deep.\n"
                    % name)

    def test_source_of_a_directory(self):
        os.mkdir(os.path.join(self.work, "adir"))
        out, err = self.session("source adir\necho next\\n\n")
        self.assertEqual((out, err), ("next\n", "adir: Is a directory.\n"))


if __name__ == "__main__":
    kivtest.main()
