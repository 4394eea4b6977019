"""set logging: copying and redirecting output (errors included) into the
log file, appending and overwriting, changing the file while logging, the
state shown by show logging, and a file that cannot be opened."""

import os

from consoletest import ConsoleCase, main

USAGE = ('"set logging" lets you log output to a file.\n'
         "Usage: set logging on [FILENAME]\n"
         "       set logging off\n"
         "       set logging file FILENAME\n"
         "       set logging overwrite [on|off]\n"
         "       set logging redirect [on|off]\n")


class Logging(ConsoleCase):
    def read(self, name):
        with open(os.path.join(self.work, name)) as f:
            return f.read()

    def test_copy_and_redirect(self):
        cases = [
            # Copy: both the terminal and the file get the output, errors
            # too; the start and end messages stay on the terminal.
            ("set logging on\necho one\\n\nnosuch\nset logging off\n"
             "echo two\\n\n",
             "Copying output to kiv.txt.\none\n"
             'Undefined command: "nosuch".  Try "help".\n'
             "Done logging to kiv.txt.\ntwo\n",
             "kiv.txt",
             'one\nUndefined command: "nosuch".  Try "help".\n'),
            # Redirect: nothing reaches the terminal until logging stops.
            ("set logging redirect on\nset logging on out.log\n"
             "echo hidden\\n\nshow logging\nset logging off\necho shown\\n\n",
             "Redirecting output to out.log.\nDone logging to out.log.\n"
             "shown\n",
             "out.log",
             'hidden\nCurrently logging to "out.log".\n'
             "Logs will be appended to the log file.\n"
             "Output will be sent only to the log file.\n"),
        ]
        for lines, screen, name, logged in cases:
            with self.subTest(lines=lines):
                for old in ("kiv.txt", "out.log"):
                    if os.path.exists(os.path.join(self.work, old)):
                        os.unlink(os.path.join(self.work, old))
                self.assertEqual(self.session(lines), screen)
                self.assertEqual(self.read(name), logged)

    def test_append_and_overwrite(self):
        two_periods = ("set logging on\necho first\\n\nset logging off\n"
                       "set logging on\necho second\\n\nset logging off\n")
        for setting, logged in [("off", "old\nfirst\nsecond\n"),
                                ("on", "second\n")]:
            with self.subTest(overwrite=setting):
                self.write("kiv.txt", "old\n")
                self.session("set logging overwrite %s\n" % setting
                             + two_periods)
                self.assertEqual(self.read("kiv.txt"), logged)

    def test_state_messages(self):
        self.check_sessions([
            ("set logging\n", USAGE),
            ("show logging\n",
             "Future logs will be written to kiv.txt.\n"
             "Logs will be appended to the log file.\n"
             "Output will be logged and displayed.\n"),
            ("set logging overwrite\nset logging redirect\n"
             "show logging\n",
             "Future logs will be written to kiv.txt.\n"
             "Logs will overwrite the log file.\n"
             "Output will be sent only to the log file.\n"),
            # A second "on" keeps the first file; "off" when not logging
            # is silent.
            ("set logging off\nset logging on a.log\nset logging on b.log\n"
             "set logging file c.log\nshow logging\nset logging off\n"
             "show logging file\n",
             "Copying output to a.log.\nAlready logging to a.log.\n"
             'Currently logging to "a.log".\n'
             "Future logs will be written to c.log.\n"
             "Logs will be appended to the log file.\n"
             "Output will be logged and displayed.\n"
             "Done logging to a.log.\n"
             'The current logfile is "c.log".\n'),
        ])
        self.assertFalse(os.path.exists(os.path.join(self.work, "b.log")))

    def test_unopenable_file(self):
        self.check_sessions([
            ("set logging on nodir/x.log\necho still here\\n\n"
             "show logging\n",
             "set logging: No such file or directory.\nstill here\n"
             "Future logs will be written to nodir/x.log.\n"
             "Logs will be appended to the log file.\n"
             "Output will be logged and displayed.\n"),
        ])


if __name__ == "__main__":
    main()
