"""The language settings: set/show language with its listing, automatic
and manual modes and unknown names; set/show check type/range and
case-sensitive with their mismatch warnings and "auto"; the announcement
of a language change after a command.
"""

import os

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


class Language(KivTestCase):
    def session(self, lines, args=()):
        rc, out, err = self.run_kiv(["-q", "-nx"] + list(args),
                                    stdin="set prompt\n" + lines)
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def test_set_and_show_language(self):
        out, err = self.session(
            "show language\n"
            "set language\n"
            "show language\n"
            "set language c\n"
            "show language\n"
            "set language C\n"
            "show language\n"
            "set language auto\n"
            "show language\n"
            "set language local\n"
            "show language\n"
            "set language c\n"
            "show language\n",
            [fixture("symtab_nonpie")])
        self.assertEqual(out, (
            'The current source language is "auto; currently c".\n'
            # The listing leaves the setting as it was.
            "The currently understood settings are:\n\n"
            "local or auto    Automatic setting based on source file\n"
            "ada              Use the Ada language\n"
            "c                Use the C language\n"
            "c++              Use the C++ language\n"
            "asm              Use the Asm language\n"
            "minimal          Use the Minimal language\n"
            "fortran          Use the Fortran language\n"
            "objective-c      Use the Objective-c language\n"
            "java             Use the Java language\n"
            "modula-2         Use the Modula-2 language\n"
            "pascal           Use the Pascal language\n"
            "scheme           Use the Scheme language\n"
            'The current source language is "auto; currently c".\n'
            'The current source language is "c".\n'
            # An unknown name keeps the language and its text.
            'The current source language is "c".\n'
            # Without a frame the typed word stays until the next change.
            'The current source language is "auto".\n'
            'The current source language is "local".\n'
            'The current source language is "c".\n'))
        self.assertEqual(err, "Unknown language `C'.\n")

    def test_main_symbol_file_chooses_the_language(self):
        # The file holding main gives the language (and rebuilds the
        # setting's text); a program without source information leaves the
        # language as it was.
        out, err = self.session(
            "set language local\nshow language\n"
            "symbol-file %s\nshow language\n"
            "set language c\nsymbol-file %s\nshow language\n"
            % (fixture("dwarf_types"), fixture("symtab_stripped")))
        self.assertEqual(err, "")
        self.assertEqual(out, (
            'The current source language is "local".\n'
            "Reading symbols from %s...done.\n"
            'The current source language is "auto; currently c".\n'
            "Reading symbols from %s...done.\n"
            'The current source language is "c".\n')
            % (fixture("dwarf_types"), fixture("symtab_stripped")))

    def test_the_unit_holding_main_gives_the_language(self):
        # In a program of C and C++ units the language is that of main's
        # unit, whichever unit comes first; in one of C++ units alone (main
        # in the second) it is C++; twice in a session, the second file
        # chooses again.
        cases = [("lang_mix_c", "c"), ("lang_mix_cxx", "c++"),
                 ("dwarf_overlap", "c++"), ("lang_mix_c", "c")]
        out, err = self.session("".join(
            "symbol-file %s\nshow language\n" % fixture(name)
            for name, _ in cases))
        self.assertEqual(err, "")
        self.assertEqual(out, "".join(
            "Reading symbols from %s...done.\n"
            'The current source language is "auto; currently %s".\n'
            % (fixture(name), lang) for name, lang in cases))

    def test_checks_and_case_sensitivity(self):
        warn_type = ("Warning: the current type check setting does not "
                     "match the language.\n")
        warn_range = ("Warning: the current range check setting does not "
                      "match the language.\n")
        warn_case = ("Warning: the current case sensitivity setting does "
                     "not match the language.\n")
        cases = [
            # (commands, standard output, standard error)
            ("show check type\n",
             'Type checking is "auto; currently off".\n', ""),
            # C wants type checking off: "warn" warns at once and on show.
            ("set check type warn\nshow check type\n",
             warn_type + 'Type checking is "warn".\n' + warn_type, ""),
            # "auto" silently goes back to the language's setting.
            ("set check type on\nset check type auto\nshow check type\n",
             warn_type + 'Type checking is "auto; currently off".\n', ""),
            # Values are case-sensitive; the text is restored.
            ("set check range ON\nshow check range\n",
             'Range checking is "auto; currently off".\n',
             'warning: Unrecognized range check setting: "ON"\n'),
            ("set check range warn\nshow check range\n",
             warn_range + 'Range checking is "warn".\n' + warn_range, ""),
            ("set check type bogus\n", "",
             'warning: Unrecognized type check setting: "bogus"\n'),
            ("set case-sensitive off\nshow case-sensitive\n",
             warn_case + 'Case sensitivity in name search is "off".\n'
             + warn_case, ""),
            ("set case-sensitive on\nshow case-sensitive\n",
             'Case sensitivity in name search is "on".\n', ""),
            ("set case-sensitive maybe\nshow case-sensitive\n",
             'Case sensitivity in name search is "auto; currently on".\n',
             'warning: Unrecognized case-sensitive setting: "maybe"\n'),
            ("show check\n",
             'range:  Range checking is "auto; currently off".\n'
             'type:  Type checking is "auto; currently off".\n', ""),
            ("set ch ty warn\nshow c type\n",
             warn_type + 'Type checking is "warn".\n' + warn_type, ""),
        ]
        for commands, out, err in cases:
            with self.subTest(commands=commands):
                self.assertEqual(self.session(commands), (out, err))

    def test_set_check_alone_lists_its_sub_commands(self):
        out, err = self.session("set check\n")
        self.assertEqual(err, "")
        self.assertTrue(out.startswith(
            '"set check" must be followed by the name of a check '
            "subcommand.\nList of set check subcommands:\n\n"
            "set check range -- Set range checking\n"
            "set check type -- Set type checking\n"), out)

    def test_help_texts(self):
        out, err = self.session("help set case-sensitive\nhelp set language\n"
                                "help show check\n")
        self.assertEqual(err, "")
        self.assertTrue(out.startswith(
            "Set case sensitivity in name search.  (on/off/auto)\n"
            "For Fortran the default is off; for other languages the "
            "default is on.\n"
            "Set the current source language.\n"
            "Show the status of the type/range checker.\n"), out)

    def test_exponentiation_through_the_math_library(self):
        # The power function comes from the math library, loaded at the
        # first exponentiation; a library that cannot be loaded is an
        # error of that expression, and the session goes on.
        lines = "set language ada\nprint 2 ** 10\nprint 2.5 ** 2\nprint 7 + 1\n"
        out, err = self.session(lines)
        self.assertEqual(err, "")
        self.assertEqual(out, "$1 = 1024\n$2 = 6.25\n$3 = 8\n")

        broken = os.path.join(self.work, "lib")
        os.mkdir(broken)
        self.write("libm.so.6", "not a library\n", where=broken)
        # Under an emulator the setting must reach the emulated program,
        # not the emulator itself.
        extra = ({"QEMU_SET_ENV": "LD_LIBRARY_PATH=" + broken} if kivtest.EMULATOR
                 else {"LD_LIBRARY_PATH": broken})
        rc, out, err = self.run_kiv(["-q", "-nx"], stdin="set prompt\n" + lines, env=extra)
        self.assertEqual(rc, 0)
        self.assertEqual(err.count("Cannot perform exponentiation: the math library "
                                   "libm.so.6 cannot be loaded\n"), 2, err)
        self.assertIn("$1 = 8\n", out)


if __name__ == "__main__":
    kivtest.main()
