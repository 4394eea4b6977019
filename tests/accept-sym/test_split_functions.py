"""Backtraces go on through a function split into a hot part and a cold
part on either side of the program's entry point: a crash in the cold
part shows its caller, also where the entry point has no symbol of its
own and the cold part is the code nearest below it."""

import os
import re

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


SPLIT = "#0  split () at <<.*>>accsym_split.cc:10\n"
MAIN = "#1  0x<<[0-9a-f]+>> in main (argc=1) at <<.*>>accsym_split_main.cc:10\n"


class SplitFunctions(KivTestCase):
    def run_on_core(self, commands):
        rc, out, err = self.batch("set width 0\n" + commands,
                                  args=[fixture("accsym_split"), fixture("accsym_split.core")])
        # The fixture cache may give the program an older time than its source.
        return rc, out, re.sub(r"\n?warning: Source file is more recent than executable.\n\n",
                               "", err)

    def test_backtrace_reaches_the_caller(self):
        rc, out, err = self.run_on_core("bt\necho --\\n\nup\necho --\\n\ninfo frame\n")
        self.assertEqual((rc, err), (0, ""))
        bt, up, info = out.split("--\n")
        self.assertTranscript(bt, "<<.*>>\n" + SPLIT + MAIN)
        self.assertTranscript(up, MAIN + "10\t  return split(argc + 100);\n")
        self.assertIn(" caller of frame at ", info)

    def test_the_outermost_frame_is_main(self):
        rc, out, err = self.run_on_core("frame 1\nup\n")
        self.assertTranscript(err, "<<.*>>cmds.kiv:3: Error in sourced command file:\n"
                              "Initial frame selected; you cannot go up.\n")
        self.assertTranscript(out, "<<.*>>" + MAIN + "10\t  return split(argc + 100);\n")


if __name__ == "__main__":
    kivtest.main()
