"""The console with piped input: interpreter-exec, the annotated prompt
around "set annotate", the signals that only mark work for the event
loop, and "set editing" at a terminal."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase, Terminal  # noqa: E402


class Console(KivTestCase):
    def session(self, lines):
        return self.run_kiv(["-q", "-nx"], stdin=lines)

    def test_interpreter_exec(self):
        rc, out, err = self.session(
            'interpreter-exec console "echo one\\\\n" "echo two\\\\n"\n'
            'interpreter-exec console "nosuch" "echo never\\\\n"\n'
            "interpreter-exec console\n"
            "interpreter-exec nosuch \"echo x\"\n"
            'interpreter-exec console "interpreter-exec console \\"echo '
            'nested\\\\\\\\n\\""\n'
            "echo back\\n\n")
        self.assertEqual(rc, 0)
        # No switch is announced and the console's prompt comes back.
        self.assertEqual(out, "(kiv) one\ntwo\n(kiv) (kiv) (kiv) (kiv) "
                              "nested\n(kiv) back\n(kiv) ")
        self.assertEqual(err,
                         "Undefined command: \"nosuch\".  Try \"help\".\n"
                         "error in command: \"nosuch\".\n"
                         "usage: interpreter-exec <interpreter> [ <command> "
                         "... ]\n"
                         "Could not find interpreter \"nosuch\".\n")

    def test_complete_command(self):
        for name in ["alpha.c", "alpha.c~", "alps.h", "beta"]:
            self.write(name, "")
        os.mkdir(os.path.join(self.work, "sub"))
        self.write("inner", "", where=os.path.join(self.work, "sub"))
        cases = [
            ("complete set print a", "set print address\nset print array\n"
                                     "set print asm-demangle\n"),
            ("complete show print pre", "show print pretty\n"),
            # The interpreter names after interpreter-exec.
            ("complete interpreter-exec con", "interpreter-exec console\n"),
            # File names of a file-name setting and command, without
            # backup files; after "/" only the last component is new.
            ("complete set history filename al",
             "set history filename alpha.c\nset history filename alps.h\n"),
            ("complete source sub/", "source sub/inner\n"),
            ("complete source >>b", "source >>beta\n"),
            # Nothing: an unknown command, text after an ambiguous word.
            ("complete nosuch ", ""),
            ("complete interpreter-exec zz", ""),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                rc, out, err = self.session(line + "\n")
                self.assertEqual((rc, out, err),
                                 (0, "(kiv) " + expected + "(kiv) ", ""))

    def test_annotated_prompt_comes_and_goes(self):
        rc, out, err = self.session("set annotate 2\nset prompt (x) \n"
                                    "set annotate 0\necho done\\n\n")
        self.assertEqual((rc, err), (0, ""))
        # Level 2 wraps the prompt; a prompt set meanwhile stays after
        # going back to level 0.
        self.assertEqual(out,
                         "(kiv) "
                         "\n\x1a\x1apre-prompt\n(kiv) \n\x1a\x1aprompt\n"
                         "\n\x1a\x1apost-prompt\n"
                         "\n\x1a\x1apre-prompt\n(x) \n\x1a\x1aprompt\n"
                         "\n\x1a\x1apost-prompt\n"
                         "(x) done\n(x) ")

    def signalled(self, sig):
        """kiv waiting at its prompt gets SIG, then one more line."""
        proc = subprocess.Popen(kivtest.EMULATOR + [kivtest.KIV, "-q", "-nx"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.work,
                                env=self.env())
        self.addCleanup(proc.kill)
        os.set_blocking(proc.stdout.fileno(), False)
        seen = b""
        deadline = time.monotonic() + 30
        while b"(kiv) " not in seen and time.monotonic() < deadline:
            seen += proc.stdout.read() or b""
            time.sleep(0.05)
        os.set_blocking(proc.stdout.fileno(), True)
        proc.send_signal(sig)
        time.sleep(0.5)
        out, err = proc.communicate(b"echo alive\\n\n", timeout=30)
        return proc.returncode, (seen + out).decode(), err.decode()

    def test_signals_marked_for_the_loop(self):
        cases = [
            # A floating-point fault is reported as an error of its own.
            (signal.SIGFPE, "(kiv) (kiv) alive\n(kiv) ",
             "Erroneous arithmetic operation.\n"),
            # SIGQUIT is ignored.
            (signal.SIGQUIT, "(kiv) alive\n(kiv) ", ""),
        ]
        for sig, out, err in cases:
            with self.subTest(sig=sig):
                self.assertEqual(self.signalled(sig), (0, out, err))

    def test_editing_off_reads_whole_lines(self):
        t = Terminal(self, ["-q", "-nx"])
        t.expect("(kiv) ")
        t.send("set editing off")
        t.expect("(kiv) ")
        t.send("show editing")
        self.assertIn("off", t.expect("(kiv) "))
        # Whole lines now: control-A is no key binding but a character of
        # the line.
        t.write(b"cho raw\x01e\r")
        self.assertIn("Undefined command: \"cho\"", t.expect("(kiv) "))
        t.send("set editing on")
        t.expect("(kiv) ")
        t.write(b"cho again\\n\x01e\r")
        t.expect("\nagain\n(kiv) ")


if __name__ == "__main__":
    kivtest.main()
