"""The stack commands on the cores the crash fixtures leave: backtraces
(all, innermost N, outermost N, with locals), selecting frames by level,
moving up and down, info frame, info locals, info args and info
registers.  Every expectation comes from the record the fixture printed
about itself before it crashed: its frames' functions and pcs, its
registers at the fault and the value of a local."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import kivtest  # noqa: E402
from kivtest import KivTestCase  # noqa: E402


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


class Record:
    """What a crash fixture printed about itself: frames (level, function,
    pc), the level of a signal trampoline, registers and locals."""

    def __init__(self, name):
        self.frames = {}
        self.sigtramp = None
        self.registers = {}
        self.locals = {}
        self.repeated = None  # (first, last, function, pc)
        with open(fixture("crash-%s.record" % name)) as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                if words[0] == "frame":
                    self.frames[int(words[1])] = (words[2], int(words[3], 16))
                elif words[0] == "frames":
                    first, last = (int(x) for x in words[1].split("-"))
                    self.repeated = (first, last, words[2], int(words[3], 16))
                elif words[0] == "sigtramp":
                    self.sigtramp = int(words[1])
                elif words[0] == "register":
                    self.registers[words[1]] = int(words[2], 16)
                elif words[0] == "local":
                    self.locals[words[1]] = " ".join(words[2:])

    def depth(self):
        levels = list(self.frames) + ([self.sigtramp] if self.sigtramp is not None else [])
        if self.repeated:
            levels.append(self.repeated[1])
        return max(levels) + 1

    def frame(self, level):
        if level in self.frames:
            return self.frames[level]
        first, last, func, pc = self.repeated
        assert first <= level <= last
        return func, pc


def re_escape(text):
    return re.escape(text)


# Where a fixture crashes (and where the signal fixture executes ud2) a
# global label marks the instruction.  A minimal symbol above the start of
# the function's block names the frame instead of the function, and then
# no arguments are shown: these frames print as the label with "()".
LABELS = {
    ("nested", 0): "crash_nested_fault",
    ("omitfp", 0): "crash_omitfp_fault",
    ("signal", 0): "crash_signal_fault",
    ("signal", 3): "crash_signal_ud2",
    ("recurse", 0): "crash_recurse_fault",
}


class StackOnCores(KivTestCase):
    def kiv(self, name, commands):
        """Runs COMMANDS on the program and core of fixture NAME; returns
        what they printed, without what loading the core printed."""
        # No line wrapping: the source paths vary in length.
        rc, out, err = self.batch(
            "set width 0\ncore-file %s\necho <commands>\\n\n%s"
            % (fixture("crash-%s.core" % name), commands),
            args=[fixture("crash-" + name)])
        marker = "<commands>\n"
        self.assertIn(marker, out, err)
        return rc, out.split(marker, 1)[1], err

    def frame_line(self, rec, level, args, source, name=None):
        """The backtrace line of LEVEL as a regular expression: the pc
        (shown unless the frame resumes where its source line starts: only
        the frame interrupted by the signal does), the function (or the
        label at the pc), ARGS (a regex for what stands between the
        parentheses) and the source file."""
        if level == rec.sigtramp:
            return r"#%-2d <signal handler called>\n" % level
        func, pc = rec.frame(level)
        label = LABELS.get((name, level))
        if label is not None:
            func, args = label, ""
        interrupted = rec.sigtramp is not None and level == rec.sigtramp + 1
        where = "" if interrupted else "0x%08x in " % pc
        return (r"#%-2d %s%s \(%s\) at [^\n]*%s:\d+\n"
                % (level, where, re_escape(func), args, re_escape(source)))

    def assertLines(self, text, patterns, msg=None):
        pattern = "".join(patterns)
        if not re.fullmatch(pattern, text, flags=re.S):
            self.assertEqual(text, pattern, msg)

    # -- backtraces ----------------------------------------------------

    def test_backtrace_of_nested_calls(self):
        rec = Record("nested")
        depth = int(rec.locals["depth"])
        # level3 (depth=3) <- level2 (depth=2) <- level1 (depth=1) <- main
        args = {0: "depth=%d" % depth, 1: "depth=%d" % (depth - 1),
                2: "depth=%d" % (depth - 2), 3: ""}
        lines = [self.frame_line(rec, n, args[n], "crash-nested.c", name="nested")
                 for n in range(rec.depth())]
        cases = [
            ("bt", lines),
            ("backtrace 2", lines[:2]),
            ("bt -2", lines[2:]),
            ("bt 0", []),
            ("where 100", lines),
            ("info stack 1", lines[:1]),
        ]
        for command, expected in cases:
            rc, out, err = self.kiv("nested", command + "\n")
            self.assertEqual((rc, err), (0, ""), command)
            self.assertLines(out, expected, command)

    def test_backtrace_full_prints_locals_with_a_tab(self):
        rec = Record("nested")
        rc, out, err = self.kiv("nested", "bt full 1\nbt FULL 1\nbt 1 f\n")
        self.assertEqual((rc, err), (0, ""))
        one = self.frame_line(rec, 0, "", "crash-nested.c", name="nested")
        # level3 keeps its stack and frame pointers in locals, which the
        # record printed as the registers at the fault.
        locals_ = (r"\tesp = %d\n\tebp = %d\n(\t[^\n]*\n)*"
                   % (rec.registers["esp"], rec.registers["ebp"]))
        self.assertLines(out, [one, locals_] * 3)

    def test_backtrace_count_keeps_the_case_of_its_expression(self):
        rc, out, err = self.kiv("nested", "set $Depth = 2\nbt full $Depth\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(len(re.findall(r"^#\d", out, flags=re.M)), 2, out)

    # The -O2 fixture's callers are found only through its call-frame
    # information, and its arguments through location lists written with
    # absolute addresses.
    def test_backtrace_through_cfi_only_frames(self):
        rec = Record("omitfp")
        # main calls outer(7); outer's x is found through its frame base.
        args = {1: "x=7", 2: ""}
        lines = [self.frame_line(rec, n, args.get(n, r"[^\n]*"), "crash-omitfp.c", name="omitfp")
                 for n in range(rec.depth())]
        rc, out, err = self.kiv("omitfp", "bt\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertLines(out, lines)

    def test_backtrace_through_a_signal_handler(self):
        rec = Record("signal")
        sig = rec.locals["sig"]
        args = {0: "sig=" + sig, 1: "sig=" + sig, 3: "", 4: ""}
        lines = [self.frame_line(rec, n, args.get(n, ""), "crash-signal.c", name="signal")
                 for n in range(rec.depth())]
        rc, out, err = self.kiv("signal", "bt\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertLines(out, lines)

    def test_deep_recursion_ends_of_the_chain(self):
        rec = Record("recurse")
        n = int(rec.locals["n"])
        total = rec.depth()
        inner = [self.frame_line(rec, k, "n=%d" % (n - k), "crash-recurse.c", name="recurse")
                 for k in range(3)]
        outer = [self.frame_line(rec, total - 2, "n=%d" % (n - (total - 2)), "crash-recurse.c",
                                 name="recurse"),
                 self.frame_line(rec, total - 1, "", "crash-recurse.c", name="recurse")]
        rc, out, err = self.kiv("recurse", "bt 3\nbt -2\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertLines(out, inner + outer)

    # -- selecting frames ----------------------------------------------

    def test_frame_up_down(self):
        rec = Record("nested")
        depth = int(rec.locals["depth"])
        src = r"\d+\t[^\n]*\n"  # the source line under the location line
        f = [self.frame_line(rec, k, "depth=%d" % (depth - k) if k < 3 else "",
                             "crash-nested.c", name="nested") + src for k in range(4)]
        rc, out, err = self.kiv(
            "nested",
            "frame 1\nup\ndown\ndown\nup 100\nup-silently 0\ndown 9999\n"
            "frame\nselect-frame 2\nframe\nf 0\ndown-silently 0\nup\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertLines(out, [f[1], f[2], f[1], f[0], f[3], f[0], f[0], f[2],
                               f[0], f[1]])

    def test_moving_past_the_ends_is_an_error(self):
        for commands, message in [
                ("down\n", "Bottom (i.e., innermost) frame selected; you cannot go down."),
                ("up 3\nup\n", "Initial frame selected; you cannot go up."),
                ("frame 1 2\n", "Too many args in frame specification"),
                ("frame 1 2 3 4 5\n", "Too many args in frame specification")]:
            rc, out, err = self.kiv("nested", commands)
            self.assertEqual(rc, 1, commands)
            self.assertTranscript(err, "<<.*>>cmds.kiv:<<\\d+>>: Error in sourced "
                                  "command file:\n" + message + "\n")

    # -- frame contents ------------------------------------------------

    def test_info_locals_and_args(self):
        rec = Record("nested")
        depth = int(rec.locals["depth"])
        rc, out, err = self.kiv("nested", "info args\ninfo locals\nup\ninfo locals\n"
                                "info args\nframe 3\ninfo args\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertLines(out, [
            "depth = %d\n" % depth,
            r"esp = %d\nebp = %d\n([^\n]*\n)*?" % (rec.registers["esp"], rec.registers["ebp"]),
            self.frame_line(rec, 1, "depth=%d" % (depth - 1), "crash-nested.c", name="nested"),
            r"\d+\t[^\n]*\n", "No locals.\n", "depth = %d\n" % (depth - 1),
            self.frame_line(rec, 3, "", "crash-nested.c", name="nested"), r"\d+\t[^\n]*\n",
            "No arguments.\n"])

    def test_info_frame(self):
        rec = Record("nested")
        func0, pc0 = rec.frame(0)
        func1, pc1 = rec.frame(1)
        ebp = rec.registers["ebp"]
        rc, out, err = self.kiv("nested", "info frame\nup 3\ninfo frame\n")
        self.assertEqual((rc, err), (0, ""))
        first, _, rest = out.partition("#3")
        # At -O0 the frame is at ebp + 8, its arguments and locals at ebp,
        # the caller's ebp saved at ebp and the return address above it.
        self.assertRegex(
            first,
            r"\AStack level 0, frame at 0x%x:\n"
            r" eip = 0x%x in %s \([^\n]*crash-nested.c:\d+\); saved eip 0x%x\n"
            r" called by frame at 0x[0-9a-f]+\n"
            r" source language c.\n"
            r" Arglist at 0x%x, args: depth=%s\n"
            r" Locals at 0x%x, Previous frame's sp is 0x%x\n"
            r" Saved registers:\n  ([a-z]+ at 0x[0-9a-f]+, )*ebp at 0x%x, "
            r"([a-z]+ at 0x[0-9a-f]+, )*eip at 0x%x\n\Z"
            % (ebp + 8, pc0, func0, pc1, ebp, rec.locals["depth"], ebp, ebp + 8,
               ebp, ebp + 4))
        self.assertNotIn("caller of frame", first)
        self.assertRegex(rest, r"\nStack level 3, frame at 0x[0-9a-f]+:\n eip = 0x%x in main "
                         % rec.frame(3)[1])
        self.assertIn(" caller of frame at ", rest)
        self.assertNotIn("called by frame", rest)

    def test_registers_of_the_frames(self):
        rec = Record("nested")
        # The registers of outer frames are unwound: frame 1's eip is its
        # return address.
        # Frame 1's stack pointer is frame 0's frame address (ebp + 8 at
        # -O0), and its $pc the same as its eip.
        rc, out, err = self.kiv("nested", "p/x $eip\np/x $esp\np/x $ebx\nup\np/x $eip\n"
                                "p/x $pc\np/x $sp\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertLines(out, ["\\$1 = 0x%x\n\\$2 = 0x%x\n\\$3 = 0x%x\n"
                               % (rec.registers["eip"], rec.registers["esp"],
                                  rec.registers["ebx"]),
                               self.frame_line(rec, 1, "depth=2", "crash-nested.c",
                                               name="nested"),
                               r"\d+\t[^\n]*\n",
                               "\\$4 = 0x%x\n\\$5 = 0x%x\n\\$6 = 0x%x\n"
                               % (rec.frame(1)[1], rec.frame(1)[1], rec.registers["ebp"] + 8)])

    def test_info_registers_at_the_fault(self):
        rc, out, err = self.batch("help info registers\n")
        if rc != 0:
            self.skipTest("no info registers command")
        rec = Record("nested")
        rc, out, err = self.kiv("nested", "info registers\n")
        self.assertEqual((rc, err), (0, ""))
        for name, value in rec.registers.items():
            self.assertRegex(out, r"(?m)^%s +0x%x\b" % (name, value), name)

if __name__ == "__main__":
    kivtest.main()
