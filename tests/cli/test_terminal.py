"""define, document, if and the redefinition question typed at a terminal:
the instructions before a definition, the nested prompts, and a refusal
that keeps the old definition."""

from consoletest import ConsoleCase, kivtest, main


class AtTheTerminal(ConsoleCase):
    def test_define_document_and_redefine(self):
        term = kivtest.Terminal(self, ["-q", "-nx"])
        term.expect("(kiv) ")
        term.send("define greet")
        term.expect('Type commands for definition of "greet".\n'
                    'End with a line saying just "end".\n>')
        term.send("if $arg0")
        term.expect(" >")
        term.send("echo hi $arg1\\n")
        term.expect(" >")
        term.send("end")
        term.expect(">")
        term.send("end")
        term.expect("(kiv) ")
        term.send("greet 1 you")
        self.assertIn("hi you\n", term.expect("(kiv) "))

        term.send("document greet")
        term.expect('Type documentation for "greet".\n'
                    'End with a line saying just "end".\n>')
        term.send("Says hi.")
        term.expect(">")
        term.send("end")
        term.expect("(kiv) ")
        term.send("help greet")
        self.assertIn("Says hi.\n", term.expect("(kiv) "))

        # Refusing the question keeps the old definition.
        term.send("define greet")
        term.expect('Redefine command "greet"? (y or n) ')
        term.send("n")
        self.assertIn('Command "greet" not redefined.\n',
                      term.expect("(kiv) "))
        term.send("greet 1 again")
        self.assertIn("hi again\n", term.expect("(kiv) "))

        # A built-in command gets the stronger question.
        term.send("define echo")
        term.expect('Really redefine built-in command "echo"? (y or n) ')
        term.send("n")
        term.expect("(kiv) ")
        term.send("quit")
        self.assertEqual(term.wait(), 0)


    def test_interrupting_an_endless_loop(self):
        import os
        import time
        term = kivtest.Terminal(self, ["-q", "-nx"])
        term.expect("(kiv) ")
        term.send("define spin")
        term.expect(">")
        term.send("while 1")
        term.expect(" >")
        term.send("end")
        term.expect(">")
        term.send("end")
        term.expect("(kiv) ")
        term.send("spin")
        term.expect("spin\n")
        time.sleep(0.3)
        term.write(b"\x03")
        self.assertIn("Quit\n", term.expect("(kiv) "))
        # The session is usable after the interrupt.
        term.send("echo alive\\n")
        self.assertIn("alive\n", term.expect("(kiv) "))
        term.send("quit")
        self.assertEqual(term.wait(), 0)


if __name__ == "__main__":
    main()
