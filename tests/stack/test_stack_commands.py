"""The stack commands on a program that is not running and has no core:
each one refuses with its own message, and the help texts."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


class WithoutAStack(KivTestCase):
    def test_each_command_refuses(self):
        cases = [
            ("bt", "No stack."), ("backtrace full 2", "No stack."),
            ("where", "No stack."), ("info stack", "No stack."),
            ("frame", "No stack."), ("frame 1", "No stack."),
            ("f 1", "No stack."), ("select-frame 0", "No stack."),
            ("up", "No stack."), ("down 2", "No stack."),
            ("up-silently", "No stack."), ("down-silently", "No stack."),
            ("info frame", "No stack."),
            ("info locals", "No frame selected."),
            ("info args", "No frame selected."),
            ("return", "No selected frame."),
            ("info catch", "You can't do that without a process to debug."),
        ]
        for command, message in cases:
            for args in ([], [fixture("crash-nested")]):
                rc, out, err = self.batch(command + "\necho not reached\\n\n",
                                          args=args)
                self.assertEqual((rc, out), (1, ""), command)
                self.assertTranscript(
                    err, "<<.*>>cmds.kiv:1: Error in sourced command file:\n"
                    + message + "\n", command)


HELP = {
    "backtrace": "Print backtrace of all stack frames, or innermost COUNT "
                 "frames.\nWith a negative argument, print outermost -COUNT "
                 "frames.\nUse of the 'full' qualifier also prints the values "
                 "of the local variables.\n\n",
    "frame": "Select and print a stack frame.\nWith no argument, print the "
             "selected stack frame.  (See also \"info frame\").\nAn argument "
             "specifies the frame to select.\nIt can be a stack frame number "
             "or the address of the frame.\nWith argument, nothing is printed "
             "if input is coming from\na command file or a user-defined "
             "command.\n",
    "up": "Select and print stack frame that called this one.\nAn argument "
          "says how many frames up to go.\n",
    "down-silently": "Same as the `down' command, but does not print "
                     "anything.\nThis is useful in command scripts.\n",
    "select-frame": "Select a stack frame without printing anything.\nAn "
                    "argument specifies the frame to select.\nIt can be a "
                    "stack frame number or the address of the frame.\n\n",
    "return": "Make selected stack frame return to its caller.\nControl "
              "remains in the debugger, but when you continue\nexecution will "
              "resume in the frame above the one now selected.\nIf an "
              "argument is given, it is an expression for the value to "
              "return.\n",
    "info frame": "All about selected stack frame, or frame at ADDR.\n",
    "info stack": "Backtrace of the stack, or innermost COUNT frames.\n",
    "info locals": "Local variables of current stack frame.\n",
    "info args": "Argument variables of current stack frame.\n",
}


class Help(KivTestCase):
    # The texts of backtrace and select-frame end with a newline of their
    # own, so help leaves a blank line after them.
    def test_help_texts_and_aliases(self):
        for command, text in HELP.items():
            rc, out, err = self.batch("help %s\n" % command)
            self.assertEqual((rc, out, err), (0, text, ""), command)
        # Aliases show their command's help.
        for alias, command in [("bt", "backtrace"), ("where", "backtrace"),
                               ("f", "frame"), ("info s", "info stack"),
                               ("info f", "info frame")]:
            rc, out, err = self.batch("help %s\n" % alias)
            self.assertEqual(out, HELP[command], alias)


if __name__ == "__main__":
    kivtest.main()
