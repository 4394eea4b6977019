"""User-defined commands: define with its name rules and questions,
argument splitting and $argN substitution, the call-depth limit, document,
redefinition, show user, and hooks before and after a command."""

from consoletest import ConsoleCase, main


class Arguments(ConsoleCase):
    def test_substitution(self):
        show = "define sa\necho [$arg0][$arg1]\\n\nend\n"
        self.check_sessions([
            # Quotes group and stay; blanks inside them do not split.
            (show + 'sa 1 "two words"\n', '>>[1]["two words"]\n'),
            (show + "sa 'c d' e\n", ">>['c d'][e]\n"),
            # An escaped blank stays inside the argument (echo then prints
            # the escape as a blank); an escaped backslash does not.
            (show + "sa a\\ b c\n", ">>[a b][c]\n"),
            (show + "sa a\\\\ b\n", ">>[a\\][b]\n"),
            # Only one digit is read: $arg10 is argument 1, then "0".
            ("define ten\necho $arg10\\n\nend\nten x y\n", ">>y0\n"),
            # $arg without a digit, and $argc, are plain text.
            ("define raw\necho $arg $argc\\n\nend\nraw 1\n",
             ">>$arg $argc\n"),
            (show + "sa 1\n", ">>Missing argument 1 in user function.\n\n"),
            (show + "sa\n", ">>Missing argument 0 in user function.\n\n"),
            (show + "sa 1 2 3 4 5 6 7 8 9 10\n", ">>[1][2]\n"),
            (show + "sa 1 2 3 4 5 6 7 8 9 10 11\n",
             ">>user defined function may only have 10 arguments.\n\n"),
        ])

    def test_arguments_of_nested_calls(self):
        # Each call has its own arguments; the outer ones come back after
        # the inner call.
        self.check_sessions([
            ("define inner\necho in:$arg0\\n\nend\n"
             "define outer\ninner $arg1\necho out:$arg0\\n\nend\n"
             "outer a b\n",
             ">>>>>in:b\nout:a\n"),
        ])


class CallDepth(ConsoleCase):
    REC = "define rec\necho x\nrec\nend\n"

    def test_limit(self):
        self.check_sessions([
            # The fourth nested call is refused; the counter is back at
            # zero afterwards, so the next call gets as deep again.
            ("set max-user-call-depth 3\n" + self.REC + "rec\necho |\nrec\n",
             ">>>xxxMax user call depth exceeded -- command aborted\n\n"
             "|xxxMax user call depth exceeded -- command aborted\n\n"),
            # The default limit of 1024 nested calls.
            ("define deep\ndeep\nend\ndeep\necho after\\n\n",
             ">>Max user call depth exceeded -- command aborted\n\n"
             "after\n"),
        ])

    def test_no_limit_ends_before_the_stack_runs_out(self):
        # With no limit set, a command that calls itself for ever (directly,
        # or from inside if and while bodies, which take more of the stack
        # per call) still ends with the error; the session goes on and the
        # next call gets as deep again.  kiv runs with a 1 MB stack, so that
        # the calls end soon also under the emulator.
        direct = "define deep\ndeep\nend\n"
        nested = "define deeper\nif 1\nwhile 1\ndeeper\nend\nend\nend\n"
        error = "Max user call depth exceeded -- command aborted\n\n"
        for define, name in ((direct, "deep"), (nested, "deeper")):
            with self.subTest(name=name):
                out = self.session("set max-user-call-depth 0\n" + define + name +
                                   "\necho after\\n\n" + name + "\necho again\\n\n",
                                   stack=1 << 20)
                self.assertTrue(out.endswith(error + "after\n" + error + "again\n"), out)

    def test_default_depth_count(self):
        out = self.session(self.REC + "rec\n")
        calls, message = out.split("Max", 1)
        self.assertEqual(calls, ">>>" + "x" * 1024)
        self.assertEqual(message,
                         " user call depth exceeded -- command aborted\n\n")


class Define(ConsoleCase):
    def test_names(self):
        self.check_sessions([
            ("define\n", "Argument required (name of command to define).\n"),
            ("define a.b\n", 'Junk in argument list: ".b"\n'),
            ("define a b\n", 'Junk in argument list: " b"\n'),
            # The name is kept in lower case.
            ("define MiXed\necho m\\n\nend\nmixed\nshow user mixed\n",
             ">>m\nUser command mixed:\n  echo m\\n\n\n"),
            ("define with-dash_1\necho ok\\n\nend\nwith-dash_1\n", ">>ok\n"),
        ])

    def test_redefinition(self):
        first = "define greet\necho one\\n\nend\n"
        self.check_sessions([
            (first + "define greet\necho two\\n\nend\ngreet\n", ">>>>two\n"),
            # The documentation outlives a redefinition.
            (first + "document greet\nSays hello.\nend\n"
             "define greet\necho two\\n\nend\nhelp greet\n",
             ">>>>>>Says hello.\n"),
            # A body that cannot be read leaves the old definition; the
            # rest of the body, up to the define's own end, is read with
            # it and none of it runs.
            (first + "define greet\nwhile 1\nelse\nend\necho two\\n\nend\n"
             "greet\n",
             '>>> > >>>Command "greet" not redefined.\none\n'),
            # A new command whose body fails to read is installed empty.
            ("define broken\necho a\\n\nelse\necho b\\n\nend\nbroken\n"
             "show user broken\necho done\\n\n",
             ">>>>done\n"),
            # An else inside a while inside a definition.
            ("define w\necho a\\n\nwhile 1\necho b\\n\nelse\necho c\\n\n"
             "end\necho d\\n\nend\necho after\\n\nw\n",
             ">> > > > >>>after\n"),
            # Without an end the body runs to the end of the input.
            ("define open\nwhile 1\nelse\nend\necho never\\n\n", "> > >>>"),
            # A built-in command can be replaced by a definition.
            ("define pwd\necho mine\\n\nend\npwd\n", ">>mine\n"),
            # The aliases of a replaced command keep working without the
            # entry they were made from, and can be replaced themselves.
            ("define help\necho mine\\n\nend\nh pwd\nhelp\n"
             "define h\necho H\\n\nend\nh\nhelp\n",
             ">>Print working directory.  This is used for your program as "
             "well.\nmine\n>>H\nmine\n"),
        ])

    def test_document(self):
        self.check_sessions([
            ("define d1\nend\ndocument d1\nFirst line.\nSecond line.\nend\n"
             "help d1\nhelp user-defined\n",
             ">>>>First line.\nSecond line.\n"
             "User-defined commands.\nThe commands in this class are those "
             "defined by the user.\nUse the \"define\" command to define a "
             "command.\n\nList of commands:\n\nd1 -- First line\n\n"
             "Type \"help\" followed by command name for full documentation."
             "\nCommand name abbreviations are allowed if unambiguous.\n"),
            ("define d2\nend\nhelp d2\n", ">User-defined.\n"),
            ("document echo\n", 'Command "echo" is built-in.\n'),
            ("document nosuch\n", 'Undefined command: "nosuch".  Try "help".\n'),
        ])


class ShowUser(ConsoleCase):
    def test_listing(self):
        body = ("define pr\nif $arg0\necho yes\\n\nelse\nwhile 0\n"
                "loop_continue\nloop_break\nend\nend\n# comment\n\nend\n")
        self.check_sessions([
            (body + "show user pr\n",
             "> > > >  >  >  > >>>>User command pr:\n  if $arg0\n    echo yes\\n\n"
             "  else\n    while 0\n      loop_continue\n      loop_break\n"
             "    end\n  end\n\n"),
            (body + "define other\necho o\nend\nshow user\n",
             "> > > >  >  >  > >>>>>>User command other:\n  echo o\n\n"
             "User command pr:\n  if $arg0\n    echo yes\\n\n"
             "  else\n    while 0\n      loop_continue\n      loop_break\n"
             "    end\n  end\n\n"),
            ("show user echo\n", "Not a user command.\n"),
        ])


class Hooks(ConsoleCase):
    def test_pre_and_post(self):
        self.check_sessions([
            ("define hook-echo\necho [pre]\nend\n"
             "define hookpost-echo\necho [post]\\n\nend\necho body\n",
             ">>>>[pre]body[post]\n"),
            # A hook of a user command.
            ("define cmd\necho c\nend\ndefine hook-cmd\necho h\nend\ncmd\n"
             "echo \\n\n",
             ">>>>hc\n"),
        ])

    def test_hook_on_missing_command(self):
        # The question is answered yes when the input is not a terminal.
        self.check_sessions([
            ("define hook-nothere\necho h\nend\nshow user hook-nothere\n",
             "warning: Your new `hook-nothere' command does not hook any "
             "existing command.\n>>User command hook-nothere:\n  echo h\n\n"),
        ])

    def test_redefining_the_hooked_command(self):
        # The hook and the command are separate entries: replacing either
        # keeps the session working.
        self.check_sessions([
            ("define cmd\necho 1\nend\ndefine hook-cmd\necho h\nend\n"
             "define hook-cmd\necho H\nend\ncmd\necho \\n\n",
             ">>>>>>H1\n"),
            # Redefining the hooked command keeps its hooks.
            ("define cmd\necho 1\nend\ndefine hook-cmd\necho h\nend\n"
             "define hookpost-cmd\necho p\nend\n"
             "define cmd\necho 2\nend\ncmd\necho \\n\n",
             ">>>>>>>>h2p\n"),
            # A built-in command replaced by a definition keeps them too.
            ("define hook-pwd\necho h\nend\ndefine pwd\necho P\nend\n"
             "pwd\necho \\n\n",
             ">>>>hP\n"),
        ])


if __name__ == "__main__":
    main()
