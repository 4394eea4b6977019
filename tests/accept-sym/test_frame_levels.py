"""A frame number past the outermost frame is an error that leaves the
selection where it was, for frame, select-frame and info frame; a stack
address that is no frame's base still makes a stand-alone frame."""

import os
import re

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


MAIN = "#0  0x<<[0-9a-f]+>> in main () at <<.*>>accsym_crash_main.c:11\n"


class FrameLevels(KivTestCase):
    # The fixture cache may give the program an older time than its source.
    def run_kiv(self, *args, **kw):
        rc, out, err = super().run_kiv(*args, **kw)
        return rc, out, err.replace(
            "\nwarning: Source file is more recent than executable.\n\n", "")

    def on_core(self, commands):
        return self.batch("set width 0\n" + commands,
                          args=[fixture("accsym_crash_main"),
                                fixture("accsym_crash_main.core")])

    def test_levels_past_the_outermost_frame(self):
        for command, message in [("frame 7", "No frame at level 7."),
                                 ("frame 1", "No frame at level 1."),
                                 ("select-frame 2", "No frame at level 2."),
                                 ("info frame 3", "No frame at level 3.")]:
            rc, out, err = self.on_core("frame 0\n%s\n" % command)
            self.assertTranscript(err, "<<.*>>cmds.kiv:3: Error in sourced command file:\n"
                                  + message + "\n", command)
            # Typed at the prompt, the error leaves the selection on main.
            rc, out, err = self.run_kiv(
                ["-q", "-nx", fixture("accsym_crash_main"), fixture("accsym_crash_main.core")],
                stdin="set prompt\nset width 0\n%s\nframe\n" % command)
            self.assertEqual(err, message + "\n", command)
            self.assertTranscript(out, "<<.*>>(kiv) " + MAIN + "11\t  return *nowhere + seen;\n",
                                  command)

    def test_a_stack_address_still_makes_a_frame(self):
        # The stack pointer at the fault is no frame's base (the base is
        # above it): a stand-alone frame is made there.
        rc, out, err = self.on_core("output/x $sp\necho \\n\nselect-frame $sp\ninfo frame\n")
        self.assertEqual(err, "")
        m = re.search(r"\n(0x[0-9a-f]+)\nStack level 0, frame at (0x[0-9a-f]+):\n eip = 0x0;", out)
        self.assertIsNotNone(m, out)
        self.assertEqual(m.group(1), m.group(2))


if __name__ == "__main__":
    kivtest.main()
