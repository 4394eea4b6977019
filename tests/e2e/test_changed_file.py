"""The program file changed on disk while kiv holds it.  Written over in
place (truncated and rewritten, as cp does), the parts kiv has not read yet
are gone: the commands that need them re-read the file or say why they
cannot, and kiv never dies.  Rebuilt as a new file renamed over the old
name, kiv keeps answering from the file it opened, as before.
"""

import os
import shutil

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..", "fixtures", name))


# Commands that read what the first command left unread: the second unit's
# functions, types, lines and code.
TOUCHING = [
    "info functions changed_",
    "list changed_sum",
    "disassemble changed_sum",
    "info types changed_",
    "x/20i changed_util",
    "break changed_sum",
    "info scope changed_util",
]


class ChangedFileTest(KivTestCase):
    def session(self, replace):
        """Loads a private copy of the program, answers one question, runs
        REPLACE (a shell command writing over it) and then every command of
        TOUCHING, each in a command file of its own so that an error ends
        only that file.  Returns (status, stdout, stderr, output after the
        replacement)."""
        prog = os.path.join(self.work, "prog")
        shutil.copy(fixture("changed_prog"), prog)
        shutil.copy(fixture("changed_small"), os.path.join(self.work, "small"))
        files = [self.write("first.kiv", "info line main\n"),
                 self.write("replace.kiv", "echo ==replaced==\\n\nshell %s\n" % replace)]
        for i, cmd in enumerate(TOUCHING):
            files.append(self.write("touch%d.kiv" % i, cmd + "\n"))
        files.append(self.write("last.kiv", "echo ==end==\\n\n"))
        args = ["-batch", "-nx"]
        for f in files:
            args += ["-x", f]
        status, out, err = self.run_kiv(args + [prog])
        # Killed by a signal, kiv's status is negative (or 128 + the signal
        # through the emulator); a finished batch run ends with 0 or 1.
        self.assertIn(status, (0, 1), "status %d\n%s\n%s" % (status, out, err))
        self.assertIn("==end==", out, err)
        self.assertIn('Line ', out.split("==replaced==")[0])
        return out, err, out.split("==replaced==", 1)[1] + err

    def test_written_over_in_place(self):
        out, err, after = self.session("cp small prog")
        self.assertRegex(after, r"`[^']*/prog' has changed; re-reading symbols\.")
        # The new program has none of the old one's debugging information.
        self.assertIn("(no debugging symbols found)", after)
        self.assertNotIn("changed_util.c", after)
        self.assertNotIn("struct changed_record", after)

    def test_renamed_over(self):
        out, err, after = self.session("cp small prog.new && mv prog.new prog")
        self.assertNotIn("has changed", out + err)
        # The file kiv opened answers still: its unread unit is read now.
        self.assertIn("static int changed_sum(const struct changed_record *);", after)
        self.assertIn("struct changed_record;", after)
        self.assertIn("17\t      s += (int)r->values[i];", after)


if __name__ == "__main__":
    kivtest.main()
