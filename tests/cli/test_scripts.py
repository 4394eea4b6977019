"""Control structures: if/else, while with loop_break and loop_continue,
how lines are classified while a list is read (prefix tests, comments,
blank lines), the errors of malformed structures, the nesting limit, and
scripts that define and run commands from files."""

import os

from consoletest import ConsoleCase, main


class Interactive(ConsoleCase):
    def test_if_and_while_at_the_prompt(self):
        self.check_sessions([
            # The body's prompt is indented one level.
            ("if 1\necho yes\\n\nelse\necho no\\n\nend\n", " > > > >yes\n"),
            ("if 0\necho yes\\n\nelse\necho no\\n\nend\n", " > > > >no\n"),
            # An empty else part runs nothing.
            ("if 0\necho yes\\n\nelse\nend\necho after\\n\n",
             " > > >after\n"),
            ("if 0\necho yes\\n\nend\necho after\\n\n", " > >after\n"),
            ("while 1\necho once\\n\nloop_break\nend\n", " > > >once\n"),
            ("while 0\necho never\\n\nend\necho after\\n\n", " > >after\n"),
            # Nested structures prompt one level deeper.
            ("if 1\nif 0\necho a\nelse\necho b\\n\nend\nend\n",
             " >  >  >  >  > >b\n"),
        ])

    def test_malformed_structures(self):
        self.check_sessions([
            ("if\n", "if/while commands require arguments.\n\n"),
            ("while\n", "if/while commands require arguments.\n\n"),
            # An else inside a while, or a second else, drops the whole
            # structure: the lines up to its end are still read as part
            # of it, and none of them runs.
            ("while 1\necho x\\n\nelse\necho inside\\n\nend\n"
             "echo after\\n\n",
             " > > > >warning: error reading in control structure\n\n"
             "after\n"),
            ("if 1\necho a\\n\nelse\necho b\\n\nelse\necho c\\n\nend\n"
             "echo after\\n\n",
             " > > > > > >warning: error reading in control structure\n\n"
             "after\n"),
            # Structures inside the dropped part end with their own ends.
            ("while 1\nelse\nif 1\necho in\\n\nend\necho in\\n\nend\n"
             "echo after\\n\n",
             " > >  >  > > >warning: error reading in control structure\n\n"
             "after\n"),
            # A condition that is not a number is an error when it is
            # evaluated.
            ("if x1\nend\n",
             ' >No symbol table is loaded.  Use the "file" command.\n'),
        ])


class InDefinitions(ConsoleCase):
    def test_control_results(self):
        self.check_sessions([
            # loop_break and loop_continue inside an if act on the
            # enclosing while.
            ("define w\nwhile 1\nif $arg0\nloop_break\nend\necho spin\\n\n"
             "loop_break\nend\necho done\\n\nend\nw 1\nw 0\n",
             "> >  >  > > > >>>done\nspin\ndone\n"),
            ("define c\nwhile 1\nif $arg0\necho first\\n\nloop_break\nend\n"
             "loop_continue\necho unreached\\n\nend\nend\nc 1\n",
             "> >  >  >  > > > >>first\n"),
            # At the top of a definition loop_break is ignored and
            # loop_continue stops the command.
            ("define lb\necho a\nloop_break\necho b\\n\nend\nlb\n",
             ">>>>ab\n"),
            ("define lc\necho a\nloop_continue\necho b\\n\nend\nlc\n"
             "echo next\\n\n",
             ">>>>awarning: Error in control structure.\n\nnext\n"),
        ])

    def test_line_classification(self):
        # A plain prefix test: "iffy" is an if with the condition "fy",
        # "whilex" a while with the condition "x"; "if" alone is a simple
        # command.  Comments and blank lines are dropped.
        self.check_sessions([
            ("define k\niffy\nend\nwhilex\nend\nif\n  # note\n\n"
             "  echo  spaced  \nend\nshow user k\n",
             "> >> >>>>>>User command k:\n  if fy\n  end\n  while x\n"
             "  end\n  if\n  echo  spaced\n\n"),
            ("define k\nif\nend\nk\n",
             ">>if/while commands require arguments.\n\n"),
            ("define k\niffy\nend\nend\nk\n",
             "> >>No symbol table is loaded.  Use the \"file\" command.\n"),
        ])

    def test_nesting_limit(self):
        depth = 254
        text = ("define deep\n" + "if 1\n" * depth + "end\n" * depth
                + "end\necho after\\n\n")
        self.write("deep.kiv", text)
        out = self.session("source deep.kiv\nshow user deep\n")
        self.assertEqual(
            out,
            "deep.kiv:255: Error in sourced command file:\n"
            "Control nesting too deep!\n\n"
            'Undefined command: "deep".  Try "help".\n')
        # Typed at the prompt, the rest of the definition is read and
        # dropped before the error, so none of it runs as commands.
        out = self.session(text + "show user deep\n")
        self.assertTrue(out.endswith(
            "Control nesting too deep!\n\nafter\n"
            'Undefined command: "deep".  Try "help".\n'), out[-200:])
        self.assertNotIn("Undefined command: \"end\"", out)
        # One level less is accepted.
        depth = 253
        self.write("deep.kiv", "define deep\n" + "if 1\n" * depth
                   + "echo bottom\\n\n" + "end\n" * depth + "end\n")
        out = self.session("source deep.kiv\ndeep\n")
        self.assertEqual(out, "bottom\n")


class Files(ConsoleCase):
    def test_definitions_from_a_file(self):
        # No prompts when the definition comes from a file; the commands
        # of a user command run with the arguments of its call.
        self.write("defs.kiv",
                   "# helpers\n"
                   "define greet\n"
                   "  if $arg0\n"
                   "    echo hello $arg1\\n\n"
                   "  else\n"
                   "    echo quiet\\n\n"
                   "  end\n"
                   "end\n"
                   "document greet\n"
                   "Greets ARG1 when ARG0 is non-zero.\n"
                   "end\n")
        out = self.session("source defs.kiv\ngreet 1 you\ngreet 0 x\n"
                           "help greet\n")
        self.assertEqual(out, "hello you\nquiet\n"
                         "Greets ARG1 when ARG0 is non-zero.\n")

    def test_error_inside_a_user_command_in_a_file(self):
        # The error names the file and line of the call, and ends the
        # file; the session goes on.
        self.write("run.kiv", "define bad\necho a\\n\nnosuch\necho b\\n\n"
                   "end\nbad\necho unreached\\n\n")
        out = self.session("source run.kiv\necho next\\n\n")
        self.assertEqual(out, "a\nrun.kiv:6: Error in sourced command file:\n"
                         'Undefined command: "nosuch".  Try "help".\n'
                         "next\n")

    def test_broken_definition_in_a_file(self):
        # A body that fails to read takes the file's lines up to its end
        # (here the end of the file) with it; none of them runs.
        self.write("broken.kiv", "define b\nwhile 1\necho one\\n\nelse\n"
                   "end\necho two\\n\n")
        out = self.session("source broken.kiv\necho next\\n\n")
        self.assertEqual(out, "next\n")

    def test_batch_command_file(self):
        path = self.write("cmds.kiv", "define twice\n$arg0 $arg1\n$arg0 $arg1\nend\n"
                          "twice echo x\n")
        rc, out, err = self.run_kiv(["-batch", "-nx", "-x", path])
        self.assertEqual((rc, out, err), (0, "xx", ""))
        self.assertTrue(os.path.exists(path))


if __name__ == "__main__":
    main()
