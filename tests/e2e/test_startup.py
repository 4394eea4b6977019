"""Start-up: the 44 options, the help and version texts, rejected options
and interpreters, positional arguments, the order of the start-up steps,
init files and command files, and the exit status of a batch run."""

import os
import kivtest
from kivtest import KivTestCase


def spellings(name, value):
    """Every way of writing an option: one or two dashes, and a value after
    "=" or as the next argument."""
    if value is None:
        return [["-" + name], ["--" + name]]
    return [["-" + name, value], ["--" + name, value],
            ["-" + name + "=" + value], ["--" + name + "=" + value]]


# Options that only set a flag nothing reads yet must still be accepted
# quietly: the run succeeds with no diagnostic.
ACCEPTED = [
    ("tui", None), ("xdb", None), ("readnow", None), ("r", None),
    ("epoch", None), ("tty", "/dev/null"), ("nw", None),
    ("nowindows", None), ("w", None), ("windows", None), ("write", None),
    ("ui", "console"), ("interpreter", "console"), ("i", "console"),
]

# (options, value, commands of the -x file, expected stdout, expected
# stderr, exit status).
EFFECTS = [
    (["fullname", "f"], None, "show annotate\n",
     "Annotation_level is 1.\n", "", 0),
    (["annotate"], "1", "show annotate\n",
     "Annotation_level is 1.\n", "", 0),
    (["cd"], "sub", "pwd\n", "Working directory <<.*>>/work/sub.\n", "", 0),
    # A directory that does not exist is added with a warning.
    (["directory", "d"], "/srcdir", "show directories\n",
     "Source directories searched: /srcdir:$cdir:$cwd\n",
     "Warning: /srcdir: No such file or directory.\n", 0),
    (["baud", "b"], "0x10", "show remotebaud\n",
     "Baud rate for remote serial I/O is 16.\n", "", 0),
    (["command", "x"], "other.kiv", "", "from other\n", "", 0),
    (["se", "symbols", "s", "exec", "e", "core", "c", "pid", "p"], "nofile",
     "", "", "nofile: No such file or directory.\n", 1),
]


class Options(KivTestCase):
    def probe(self, options, commands):
        path = self.write("probe.kiv", commands)
        return self.run_kiv(options + ["-batch", "-nx", "-x", path])

    def test_accepted_options(self):
        for name, value in ACCEPTED:
            for spelling in spellings(name, value):
                with self.subTest(spelling=spelling):
                    rc, out, err = self.probe(spelling, "echo ok\\n\n")
                    self.assertEqual((rc, out, err), (0, "ok\n", ""))

    def test_options_with_effects(self):
        os.mkdir(os.path.join(self.work, "sub"))
        self.write("other.kiv", "echo from other\\n\n")
        for names, value, commands, out_exp, err_exp, rc_exp in EFFECTS:
            for name in names:
                for spelling in spellings(name, value):
                    with self.subTest(spelling=spelling):
                        rc, out, err = self.probe(spelling, commands)
                        self.assertTranscript(out, out_exp)
                        self.assertTranscript(err, err_exp)
                        self.assertEqual(rc, rc_exp)

    def test_dbx_drops_the_status_class(self):
        for spelling in spellings("dbx", None):
            rc, out, _ = self.probe(spelling, "help\n")
            self.assertEqual(rc, 0)
            self.assertNotIn("status -- ", out)
        rc, out, _ = self.probe([], "help\n")
        self.assertIn("status -- Status inquiries\n", out)

    def test_quiet_options_suppress_the_banner(self):
        rc, out, _ = self.run_kiv(["-nx"], stdin="echo hi\\n\n")
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("Vel kiv "), out)
        for name in ["quiet", "q", "silent"]:
            for spelling in spellings(name, None):
                with self.subTest(spelling=spelling):
                    rc, out, err = self.run_kiv(spelling + ["-nx"],
                                                stdin="echo hi\\n\n")
                    self.assertEqual((rc, out, err), (0, "(kiv) hi\n(kiv) ",
                                                      ""))

    def test_nx_skips_both_init_files(self):
        self.write(".kivinit", "echo home init\\n\n", where=self.home)
        self.write(".kivinit", "echo local init\\n\n")
        for name in ["nx", "n"]:
            for spelling in spellings(name, None):
                with self.subTest(spelling=spelling):
                    rc, out, _ = self.run_kiv(spelling + ["-batch"])
                    self.assertEqual((rc, out), (0, ""))
        rc, out, _ = self.run_kiv(["-batch"])
        self.assertEqual((rc, out), (0, "home init\nlocal init\n"))

    def test_batch_does_not_read_standard_input(self):
        for spelling in spellings("batch", None):
            rc, out, err = self.run_kiv(spelling + ["-nx"],
                                        stdin="echo never\\n\n")
            self.assertEqual((rc, out, err), (0, "", ""))

    def test_statistics_before_the_first_prompt(self):
        for spelling in spellings("statistics", None):
            rc, out, _ = self.run_kiv(spelling + ["-q", "-nx"], stdin="")
            self.assertEqual(rc, 0)
            self.assertTranscript(
                out, "Startup time: <<\\d+\\.\\d{6}>>\n"
                     "Startup size: data size <<-?\\d+>>\n(kiv) ")

    def test_args_passes_the_rest_to_the_program(self):
        # Words after the program that look like options are not parsed.
        rc, out, err = self.run_kiv(["-batch", "-nx", "--args", "prog",
                                     "-bogus", "--version"])
        self.assertEqual(rc, 1)
        self.assertEqual(out, "")
        self.assertEqual(err, "prog: No such file or directory.\n")


class FixedTexts(KivTestCase):
    def test_help(self):
        for spelling in spellings("help", None):
            rc, out, err = self.run_kiv(spelling)
            self.assertEqual((rc, err), (0, ""))
            self.assertTrue(out.startswith(
                "This is the Vel debugger.  Usage:\n\n"
                "    kiv [options] [executable-file [core-file or "
                "process-id]]\n"), out)
            self.assertIn("  --nx               Do not read .kivinit file.\n",
                          out)
            self.assertIn("  --nw\t\t     Do not use a window interface.\n",
                          out)
            self.assertTrue(out.endswith(
                "KIV manual (available as on-line info or a printed "
                "manual).\nReport problems to the Quillhaven project's "
                "issue tracker.\n"), out)

    def test_version(self):
        for spelling in spellings("version", None):
            rc, out, err = self.run_kiv(spelling)
            self.assertEqual((rc, err), (0, ""))
            self.assertTranscript(
                out, "Vel kiv <<[0-9.]+>>\n<<.*>>"
                     "This KIV was configured as \"<<[-a-z0-9_=]+( "
                     "--target=[-a-z0-9_]+)?>>\".\n")

    def test_help_and_version_read_no_init_file(self):
        self.write(".kivinit", "echo home init\\n\n", where=self.home)
        for option in ["--help", "--version"]:
            rc, out, _ = self.run_kiv([option])
            self.assertEqual(rc, 0)
            self.assertNotIn("home init", out)

    def test_rejected_options(self):
        # --mapped and --async appear in the usage text but are not options.
        for args in [["--bogus"], ["-mapped"], ["--async"], ["--cd"],
                     ["-x"]]:
            with self.subTest(args=args):
                rc, out, err = self.run_kiv(args)
                self.assertEqual((rc, out), (1, ""))
                self.assertTranscript(
                    err, "<<.+>>\nUse `<<.*kiv>> --help' for a complete "
                         "list of options.\n")

    def test_unknown_interpreter(self):
        rc, out, err = self.run_kiv(["-q", "--interpreter=nope"])
        self.assertEqual((rc, out, err),
                         (1, "", "Interpreter `nope' unrecognized\n"))

    def test_args_without_program(self):
        rc, out, err = self.run_kiv(["--args"])
        self.assertEqual(rc, 1)
        self.assertTranscript(
            err, "<<.*kiv>>: `--args' specified but no program specified\n")

    def test_bad_baud_rate_warns_and_goes_on(self):
        rc, out, err = self.batch("show remotebaud\n", args=["-b", "zz"])
        self.assertEqual(rc, 0)
        self.assertEqual(err, "warning: could not set baud rate to `zz'.\n")
        self.assertEqual(out, "Baud rate for remote serial I/O is "
                              "4294967295.\n")

    def test_excess_arguments(self):
        cases = [
            (["a", "b", "c"], "Excess command line arguments ignored. (c)\n"),
            (["a", "b", "c", "d"],
             "Excess command line arguments ignored. (c ...)\n"),
        ]
        for words, message in cases:
            rc, _, err = self.run_kiv(["-batch", "-nx"] + words)
            self.assertEqual(rc, 1)
            self.assertTrue(err.startswith(message), err)

    def test_kivtui_starts_its_interpreter(self):
        rc, out, err = self.run_kiv(["-q", "-nx"], stdin="echo tui\\n\n",
                                    program=kivtest.KIVTUI)
        self.assertEqual((rc, out, err), (0, "(kiv) tui\n(kiv) ", ""))


class StartupSequence(KivTestCase):
    def test_steps_run_in_order(self):
        self.write(".kivinit", "echo home\\n\n", where=self.home)
        os.mkdir(os.path.join(self.work, "sub"))
        self.write(".kivinit", "echo local\\n\n",
                   where=os.path.join(self.work, "sub"))
        first = self.write("first.kiv", "echo first\\n\npwd\n")
        second = self.write("second.kiv", "echo second\\n\n")
        rc, out, err = self.run_kiv(["-batch", "-cd", "sub", "-x", first,
                                     "-x", second])
        self.assertEqual((rc, err), (0, ""))
        self.assertTranscript(out, "home\nlocal\nfirst\n"
                                   "Working directory <<.*>>/work/sub.\n"
                                   "second\n")

    def test_home_init_read_once_when_home_is_current(self):
        self.write(".kivinit", "echo once\\n\n", where=self.home)
        rc, out, _ = self.run_kiv(["-batch"], cwd=self.home)
        self.assertEqual((rc, out), (0, "once\n"))

    def test_untrusted_local_init_is_skipped_with_a_warning(self):
        path = self.write(".kivinit", "echo local\\n\n", mode=0o664)
        rc, out, err = self.run_kiv(["-batch"])
        self.assertEqual((rc, out), (0, ""))
        self.assertEqual(err, "warning: %s: not read: the file is not owned "
                              "by you or is writable by group or others.\n"
                         % path)
        os.chmod(path, 0o644)
        rc, out, err = self.run_kiv(["-batch"])
        self.assertEqual((rc, out, err), (0, "local\n", ""))

    def test_a_failing_step_does_not_stop_start_up(self):
        good = self.write("good.kiv", "echo good\\n\n")
        bad = self.write("bad.kiv", "echo bad\\n\nnosuchcommand\n"
                                    "echo not reached\\n\n")
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", bad, "-x", good])
        self.assertEqual(out, "bad\ngood\n")
        self.assertEqual(err, "%s:2: Error in sourced command file:\n"
                              "Undefined command: \"nosuchcommand\".  Try "
                              "\"help\".\n" % bad)
        # A batch run that had a failing step says so in its status.
        self.assertEqual(rc, 1)

    def test_batch_exit_status(self):
        cases = [
            ("echo fine\\n\n", 0),
            ("nosuchcommand\n", 1),
            ("source missing.kiv\n", 1),
            ("quit 7\n", 7),
            ("quit\n", 0),
        ]
        for commands, status in cases:
            with self.subTest(commands=commands):
                rc, _, _ = self.batch(commands)
                self.assertEqual(rc, status)

    def test_missing_command_file_is_reported(self):
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", "missing.kiv"])
        self.assertEqual((rc, out), (1, ""))
        self.assertEqual(err, "missing.kiv: No such file or directory.\n")

    def test_command_file_that_is_a_directory(self):
        os.mkdir(os.path.join(self.work, "adir"))
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", "adir"])
        self.assertEqual((rc, out, err), (1, "", "adir: Is a directory.\n"))

    def test_working_directory_longer_than_a_kilobyte(self):
        deep = self.work
        for i in range(12):
            deep = os.path.join(deep, "d%02d" % i + "x" * 100)
        os.makedirs(deep)
        self.assertGreater(len(deep), 1024)
        rc, out, err = self.batch("pwd\ncd ..\npwd\n", cwd=deep)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "Working directory %s.\nWorking directory %s.\n"
                         % (deep, os.path.dirname(deep)))

    def test_end_of_input_quits(self):
        rc, out, err = self.run_kiv(["-q", "-nx"], stdin="echo a\\n")
        self.assertEqual((rc, out, err), (0, "(kiv) a\n(kiv) ", ""))


if __name__ == "__main__":
    kivtest.main()
