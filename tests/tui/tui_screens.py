#!/usr/bin/env python3
"""Screens of kivtui against a live program.

kivtui runs in a tmux pane (TERM=screen, the terminal tmux emulates;
"set tui border-kind ascii" keeps the boxes to plain characters) against
live-calls under qemu-i386's stub.  tmux send-keys types, capture-pane
reads the screen (with -e the attributes too).  Screens are compared with
the goldens under golden/ line by line: <<regex>> in a golden line
matches what varies (addresses, process numbers); trailing blanks do not
count.  --update writes the goldens of the screens afresh.

    tui_screens.py --kivtui KIVTUI --qemu QEMU --fixture-dir DIR [TEST...]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "live"))
import live_run  # noqa: E402  (the stub)


def wrapped(text):
    """A pattern of TEXT as the command window shows it: broken anywhere
    at the window's edge, where a deep checkout's paths reach it."""
    return r"\n?".join(re.escape(c) for c in text)

ARGS = None
# The standout attribute as tmux reports it (the "screen" terminal's
# standout is italics; others use reverse video).
STANDOUT = r"\x1b\[(?:[0-9;]*;)?(?:3|7)m"


class Tmux:
    """One detached tmux server with one pane running COMMAND."""

    def __init__(self, command, workdir, cols=80, rows=24, env=None):
        self.sock = os.path.join(workdir, "tmux.sock")
        self.env = dict(env or {})
        full = ["env"] + ["%s=%s" % kv for kv in sorted(self.env.items())] + command
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", str(cols), "-y",
                  str(rows), " ".join(shell_quote(a) for a in full))
        self.tmux("set-option", "-t", "t", "remain-on-exit", "on")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock] + list(args), check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              errors="replace").stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", "--", text)

    def line(self, text):
        self.type(text)
        self.keys("Enter")

    def screen(self, attrs=False):
        args = ["capture-pane", "-p", "-t", "t"]
        if attrs:
            args.append("-e")
        return self.tmux(*args)

    def wait_for(self, pattern, timeout=None, attrs=False):
        """The screen once PATTERN (a regex) is on it."""
        timeout = timeout or ARGS.timeout
        deadline = time.time() + timeout
        screen = ""
        while time.time() < deadline:
            screen = self.screen(attrs)
            if re.search(pattern, screen, re.M):
                return screen
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %r; the screen:\n%s" % (pattern, screen))

    def wait_gone(self, pattern, timeout=None):
        """The screen once PATTERN (a regex) is no longer on it."""
        deadline = time.time() + (timeout or ARGS.timeout)
        screen = ""
        while time.time() < deadline:
            screen = self.screen()
            if not re.search(pattern, screen, re.M):
                return screen
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %r to go; the screen:\n%s" % (pattern, screen))

    def settle(self, quiet=0.3, timeout=None):
        """The screen once it has not changed for QUIET seconds."""
        deadline = time.time() + (timeout or ARGS.timeout)
        last = self.screen()
        stable_since = time.time()
        while time.time() < deadline:
            time.sleep(0.05)
            now = self.screen()
            if now != last:
                last, stable_since = now, time.time()
            elif time.time() - stable_since >= quiet:
                return now
        return last

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(cols), "-y", str(rows))

    def pane_dead(self):
        return self.tmux("display-message", "-p", "-t", "t", "#{pane_dead}").strip() == "1"

    def close(self):
        try:
            self.tmux("kill-server")
        except subprocess.CalledProcessError:
            pass


def shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def mask(screen, port):
    screen = screen.replace("127.0.0.1:%d" % port, "127.0.0.1:PORT")
    screen = screen.replace(live_run.SOURCE_DIR, "SRC")
    screen = re.sub(r"\b(Thread|process) \d+", r"\1 PID", screen)
    screen = re.sub(r"0x[0-9a-f]{5,}", "0xADDR", screen)
    return "\n".join(l.rstrip() for l in screen.split("\n")).rstrip("\n") + "\n"


def screen_matches(actual, golden):
    a = actual.rstrip("\n").split("\n")
    g = golden.rstrip("\n").split("\n")
    if len(a) != len(g):
        return False
    for al, gl in zip(a, g):
        parts = re.split(r"<<(.*?)>>", gl)
        regex = "".join(re.escape(p) if i % 2 == 0 else "(?:%s)" % p
                        for i, p in enumerate(parts))
        if not re.fullmatch(regex, al):
            return False
    return True


class KivtuiSession(unittest.TestCase):
    """A kivtui session on live-calls-static, connected to the stub."""

    cols, rows = 80, 24
    term = "screen"

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiv-tui-")
        self.workdir = os.path.realpath(self.tmp)
        self.program = os.path.join(ARGS.fixture_dir, "live-calls-static")
        self.stub = None
        self.tmux = None

    def tearDown(self):
        if self.tmux is not None:
            self.tmux.close()
        if self.stub is not None:
            self.stub.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, connect=True, cols=None, rows=None, term=None, extra=()):
        self.stub = live_run.Stub(ARGS.qemu, self.program, [], self.workdir)
        emulator = [ARGS.emulator] if ARGS.emulator else []
        env = {"TERM": term or self.term, "HOME": self.workdir, "LANG": "C",
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.tmux = Tmux(emulator + [ARGS.kivtui, "-nx", "-q"] + list(extra) + [self.program],
                         self.workdir, cols or self.cols, rows or self.rows, env)
        self.tmux.wait_for(r"\(kiv\)")
        if connect:
            # A border setting shows from the next switch-on.
            self.command("set tui border-kind ascii")
            self.command("tui disable")
            self.command("tui enable")
            self.command("target remote 127.0.0.1:%d" % self.stub.port)

    def command(self, text, expect=r"\(kiv\)\s*\Z"):
        """Types TEXT and Enter; the screen once the prompt is back."""
        self.tmux.type(text)
        self.tmux.wait_for(re.escape(text[-20:]) + r"\s*$")
        self.tmux.keys("Enter")
        return self.settle(expect)

    def settle(self, expect=r"\(kiv\)\s*\Z"):
        self.tmux.wait_for(expect)
        return self.tmux.settle()

    def check_screen(self, name, screen=None):
        """The windows down to the status line against golden/NAME.screen
        (the command window's text is checked by the tests themselves)."""
        screen = mask(screen if screen is not None else self.tmux.settle(), self.stub.port)
        lines = screen.split("\n")
        for i, l in enumerate(lines):
            if re.search(r"(PC: |No process)", l):
                screen = "\n".join(lines[:i + 1]) + "\n"
                break
        path = os.path.join(HERE, "golden", name + ".screen")
        if ARGS.update:
            with open(path, "w") as f:
                f.write(screen)
            return
        with open(path) as f:
            golden = f.read()
        if not screen_matches(screen, golden):
            self.fail("screen %s differs from golden/%s.screen:\n--- actual ---\n%s--- golden ---\n%s"
                      % (name, name, screen, golden))


class SourceWindow(KivtuiSession):
    def test_source_follows_execution_point(self):
        self.start()
        self.command("break main")
        self.command("break add")
        # A listing goes to the source window; the stop at a line outside
        # it shows the line in the middle.
        screen = self.command("list 20,21")
        self.assertRegex(screen, r"\|20 ")
        screen = self.command("continue")
        self.assertRegex(screen, r"B\+>\|72 ")
        self.check_screen("src-at-main", screen)
        screen = self.command("next")
        self.assertRegex(screen, r"  >\|73 ")
        self.assertRegex(screen, r"B\+ \|72 ")
        self.assertRegex(screen, r"In: main +Line: 73 +PC: 0x[0-9a-f]+")
        # A breakpoint in another function: the window moves there.
        screen = self.command("continue")
        self.assertRegex(screen, r"B\+>\|32 ")
        self.assertRegex(screen, r"In: add +Line: 32")
        # Frame selection moves the mark without running.
        screen = self.command("up")
        self.assertRegex(screen, r"  >\|74 ")
        self.assertRegex(screen, r"In: main +Line: 74")
        # "update" shows frame 0 again; a disabled breakpoint that was hit
        # shows "B-".
        self.command("disable 2")
        screen = self.command("update")
        self.assertRegex(screen, r"B->\|32 ")

    def test_layouts_and_window_commands(self):
        self.start()
        self.command("break main")
        self.command("continue")
        screen = self.command("layout split")
        self.check_screen("layout-split", screen)
        screen = self.command("info win")
        self.assertRegex(screen, r"SRC\s+\(8 lines\)  <has focus>\s*\n.*ASM\s+\(8 lines\)")
        screen = self.command("focus asm")
        self.assertIn("Focus set to ASM window.", screen)
        screen = self.command("focus prev")
        self.assertIn("Focus set to SRC window.", screen)
        screen = self.command("focus next")
        self.assertIn("Focus set to ASM window.", screen)
        screen = self.command("layout asm")
        self.assertRegex(screen, r"B\+>\|0x[0-9a-f]+ <main>")
        screen = self.command("layout regs")
        self.assertRegex(screen, r"Register group: general")
        self.assertRegex(screen, r"eax +0x")
        # Every group, pseudo registers (the MMX ones) included.
        for group in ("all", "float", "system", "next", "general"):
            screen = self.command("tui reg " + group)
            self.assertNotIn("internal-error", screen, group)
        self.assertRegex(screen, r"Register group: general")
        screen = self.command("layout next")
        self.assertRegex(screen, r"\|72 ")
        self.assertNotIn("Register group", screen)
        screen = self.command("layout prev")
        self.assertIn("Register group: general", screen)
        self.command("layout src")
        screen = self.command("winheight cmd +2")
        screen = self.command("info win")
        self.assertRegex(screen, r"SRC\s+\(13 lines\)")
        self.assertRegex(screen, r"CMD\s+\(10 lines\)")
        # Scrolling the source window by lines.
        screen = self.command("+ 5 src")
        first = re.search(r"\|(\d+) ", screen)
        self.assertIsNotNone(first)
        screen = self.command("- 2")
        second = re.search(r"\|(\d+) ", screen)
        self.assertEqual(int(second.group(1)), int(first.group(1)) - 2)
        self.command("tabset 4")
        screen = self.command("refresh")
        self.assertRegex(screen, r"In: main")

    def test_split_layout_follows_stepi(self):
        # Round a loop by instructions: after every stop both windows mark
        # the place the status line names, whether the listing was kept
        # and only its mark moved, or listed afresh.
        self.start()
        self.command("break write_watched")
        self.command("continue")
        self.command("layout split")
        for _ in range(14):
            screen = self.command("stepi")
            status = re.search(r"Line: (\d+) +PC: 0x([0-9a-f]+)", screen)
            self.assertIsNotNone(status, screen)
            marked = re.findall(r"^[ B+-]{2}>\|0x([0-9a-f]+) <", screen, re.M)
            self.assertEqual([int(a, 16) for a in marked], [int(status.group(2), 16)], screen)
            lines = re.findall(r"^[ B+-]{2}>\|(\d+) ", screen, re.M)
            self.assertEqual(lines, [status.group(1)], screen)

    def test_disassembly_relisted_after_a_setting_changed(self):
        # In the split layout every stepi here lists the instructions
        # afresh; a listing after a setting changed shows the text the
        # setting gives, not the text kept from an earlier stop.
        self.start()
        self.command("break write_watched")
        self.command("continue")
        self.command("layout split")
        # Round the loop once, so that its instructions were all listed.
        for _ in range(8):
            self.command("stepi")
        self.command("set disassembly-flavor intel")
        screen = self.command("stepi")
        listed = re.findall(r"^[ B+-]{2}[ >]\|0x([0-9a-f]+) <[^>]*> +(.*?) *\|$", screen, re.M)
        self.assertGreaterEqual(len(listed), 4, screen)
        for addr, text in listed:
            self.assertNotIn("%", text, screen)

    def test_marks_go_with_a_deleted_breakpoint(self):
        # Both code windows drop the marks of a breakpoint once it is
        # deleted (its deletion is announced while it is still listed).
        self.start()
        self.command("break main")
        self.command("continue")
        screen = self.command("layout split")
        self.assertRegex(screen, r"B\+>\|72 ")
        self.assertRegex(screen, r"B\+>\|0x[0-9a-f]+ <main>")
        screen = self.command("delete 1")
        self.assertRegex(screen, r"  >\|72 ")
        self.assertRegex(screen, r"  >\|0x[0-9a-f]+ <main>")
        self.assertNotIn("B+", screen)

    def test_table_columns_while_logging(self):
        # With the output logged (and redirected, which the windows'
        # output cannot be), a table keeps the spaces between its columns
        # on the screen, and none of them lands in the log.
        self.start()
        self.command("break main")
        log = os.path.join(self.workdir, "kiv.log")
        self.command("set logging file " + log)
        self.command("set logging redirect on")
        self.command("set logging on")
        screen = self.command("info breakpoints")
        self.command("set logging off")
        self.assertRegex(screen, r"Num +Type +Disp +Enb +Address +What")
        self.assertRegex(screen, r"1 +breakpoint +keep +y +0x[0-9a-f]+ in main at ")
        with open(log) as f:
            self.assertNotIn("  ", f.read())

    def test_bad_window_commands(self):
        self.start()
        cases = [
            ("layout nosuch", "Invalid layout specified."),
            ("layout s", "Ambiguous command input."),
            ("focus nosuch", "Invalid window specified."),
            ("focus", "Incorrect Number of Arguments."),
            ("winheight src 2", "Invalid window height specified."),
            ("winheight src 99999", "Invalid window height specified."),
            ("winheight nosuch 5", "Invalid window specified."),
            ("winheight src", "Usage: winheight <win_name> [+ | -] <#lines>"),
            ("tabset 0", "Tab widths greater than 0 must be specified."),
            ("+ regs", "Invalid window specified."),
        ]
        for text, message in cases:
            screen = self.command(text)
            self.assertIn(message, screen, text)
        # The prefix lists its subcommands; a page would pause it.
        self.command("set height 0")
        screen = self.command("tui")
        self.assertIn("tui reg -- TUI commands to control the register window", screen)
        screen = self.command("info win")
        self.assertRegex(screen, r"SRC\s+\(15 lines\)")

    def test_status_line_names_cxx_functions_as_the_console_does(self):
        # A C++ function is named in the status line as the frame line
        # names it: demangled, without its parameters; with demangling
        # off, by its linkage name in both.
        self.program = os.path.join(ARGS.fixture_dir, "acc_call_cxx-static")
        self.start()
        self.command("break Counter::get")
        screen = self.command("continue")
        self.assertRegex(screen, r"Counter::get \(this=0x[0-9a-f]+\)\s+at ")
        self.assertRegex(screen, r"In: Counter::get +Line: 38 +PC: 0x[0-9a-f]+")
        self.command("set print demangle off")
        screen = self.command("frame")
        self.assertRegex(screen, r"_ZNK7Counter3getEv \(this=0x[0-9a-f]+\)\s+at ")
        self.assertRegex(screen, r"In: _ZNK7Counter3getEv +Line: 38 ")

    def test_register_changes_are_highlighted(self):
        self.start()
        self.command("break add")
        self.command("continue")
        self.command("layout regs")
        self.command("stepi")
        screen = self.tmux.screen(attrs=True)
        # The first instruction of the body loads edx: it is drawn in
        # standout, an unchanged register is not.
        edx = [l for l in screen.split("\n") if "edx " in l]
        self.assertTrue(edx, screen)
        self.assertRegex(edx[0], STANDOUT + r"edx +0x2 ")
        ebx = [l for l in screen.split("\n") if "ebx " in l]
        self.assertTrue(ebx)
        self.assertNotRegex(ebx[0], STANDOUT + r"ebx")
        # At the next stop without a change the highlight goes.
        self.command("stepi")
        screen = self.tmux.screen(attrs=True)
        edx = [l for l in screen.split("\n") if "edx " in l]
        self.assertNotRegex(edx[0], STANDOUT + r"edx")


class Keys(KivtuiSession):
    def test_singlekey_and_ctrl_x(self):
        self.start()
        self.command("break fact")
        self.command("continue")
        self.tmux.keys("C-x", "s")
        screen = self.tmux.wait_for(r"\(SingleKey\)")
        self.tmux.type("n")
        screen = self.tmux.wait_for(r"In: fact +Line: 27")
        self.assertIn("(SingleKey)", screen)
        # A key outside the table starts one ordinary command.
        self.tmux.type("x")
        self.tmux.wait_for(r"\(kiv\) x\s*$")
        self.tmux.keys("BSpace")
        self.tmux.type("print n")
        self.tmux.keys("Enter")
        self.tmux.wait_for(r"\$1 = 5")
        # Back in SingleKey mode once the command is done: the status line
        # says so from the next line's start, which may come after the
        # command's output.
        self.tmux.wait_for(r"\(SingleKey\)")
        self.tmux.type("q")
        self.tmux.wait_gone(r"\(SingleKey\)")
        screen = self.tmux.wait_for(r"\(kiv\)\s*\Z")
        self.assertNotIn("(SingleKey)", self.tmux.settle())
        # Ctrl-X 2 cycles the two-window layouts, Ctrl-X 1 goes back.
        self.tmux.keys("C-x", "2")
        self.tmux.wait_for(r"<fact\+\d+>")
        self.tmux.keys("C-x", "2")
        self.tmux.wait_for(r"Register group")
        # From the disassembly layout with registers, one window is the
        # disassembly window.
        self.tmux.keys("C-x", "1")
        self.tmux.wait_gone(r"Register group")
        screen = self.tmux.wait_for(r"<fact\+\d+>")
        self.assertNotIn("Register group", self.tmux.settle())
        self.command("layout src")
        # Ctrl-X a leaves the windows with the history kept, and comes back.
        self.tmux.keys("C-x", "a")
        self.tmux.wait_for(r"^\(kiv\)\s*\Z")
        self.tmux.keys("Up")
        self.tmux.wait_for(r"^\(kiv\) layout src\s*$")
        self.tmux.keys("C-u")
        self.tmux.keys("C-x", "a")
        screen = self.tmux.wait_for(r"In: fact")
        # With the focus on the source window the arrows scroll it.
        self.command("focus src")
        before = re.search(r"\|(\d+) ", self.tmux.settle()).group(1)
        self.tmux.keys("Down")
        # The first line shown changes once the key is taken.
        self.tmux.wait_gone(r"\|%s " % before)
        after = re.search(r"\|(\d+) ", self.tmux.settle()).group(1)
        self.assertEqual(int(after), int(before) + 1)

    def test_prompt_after_output_without_a_newline(self):
        """Text that ends without a newline stays; the prompt and the line
        typed after it follow on the same line, and an empty line's blink
        leaves the text as well."""
        self.start()
        for command, text in (("output 42", "42"), ("echo abc", "abc")):
            screen = self.command(command)
            self.assertRegex(screen, r"(?m)^%s\(kiv\)\s*\Z" % text)
            self.tmux.type("print 7")
            self.tmux.wait_for(r"(?m)^%s\(kiv\) print 7\s*$" % text)
            self.tmux.keys("C-u")
            self.tmux.wait_for(r"(?m)^%s\(kiv\)\s*\Z" % text)
        # An empty line repeats the command in the prompt's place, after the
        # text before it.
        self.tmux.keys("Enter")
        self.settle(r"(?m)^abcabc\(kiv\)\s*\Z")
        # A line that wraps past the right edge starts after the text too.
        self.command("output 42")
        long = "print " + "1+" * 40 + "1"
        self.tmux.type(long)
        self.tmux.wait_for(re.escape(long[-10:]) + r"\s*$")
        self.tmux.keys("Enter")
        screen = self.settle(r"\$\d+ = 41\s*\n\(kiv\)\s*\Z")
        first = "42(kiv) " + long[:80 - len("42(kiv) ")]
        self.assertRegex(screen, r"(?m)^%s\n%s\s*\n\$\d+ = 41$"
                         % (re.escape(first), re.escape(long[80 - len("42(kiv) "):])))

    def test_lines_arriving_at_once_echo_as_typed(self):
        """Lines that come in one read with their Enters (a paste) are
        shown in the command window as typed ones are, each after its
        prompt, and so is what they print, also when they run the
        program or an empty line among them repeats a command; the code
        window above keeps its own text and follows the stops."""
        self.start()
        self.command("break main")
        self.command("break use_library")
        self.command("continue")
        at = r"0x[0-9a-f]+"
        # (how the keys come, what is sent, the command window's last lines
        # as regular expressions, the source window's execution mark).
        # Each case goes on from where the one before left the program.
        cases = [
            ("typed", "print 6*7", [r"\(kiv\) print 6\*7", r"\$\d+ = 42"], r"B\+>\|72 "),
            ("pasted", "print 6*7\r", [r"\(kiv\) print 6\*7", r"\$\d+ = 42"], r"B\+>\|72 "),
            ("two pasted", "print 1\rprint 2\r",
             [r"\(kiv\) print 1", r"\$\d+ = 1", r"\(kiv\) print 2", r"\$\d+ = 2"], r"B\+>\|72 "),
            ("pasted echo", "echo pasted\\n\r", [r"\(kiv\) echo pasted\\n", "pasted"],
             r"B\+>\|72 "),
            # An empty line after a pasted one repeats it: its prompt
            # blinks in place and the output follows the first one's.
            ("pasted, then an empty line", "print 3\r\r",
             [r"\(kiv\) print 3", r"\$\d+ = 3", r"\$\d+ = 3"], r"B\+>\|72 "),
            ("two pasted, the last an empty line", "print 4\rprint 5\r\r",
             [r"\(kiv\) print 4", r"\$\d+ = 4", r"\(kiv\) print 5", r"\$\d+ = 5",
              r"\$\d+ = 5"], r"B\+>\|72 "),
            # Lines that run the program: the source window follows each
            # stop, the command window has the stops' reports.
            ("a step, then an empty line", "next\r\r", [r"\(kiv\) next"], r"  >\|74 "),
            ("run to a breakpoint, then a line", "continue\rprint 8\r",
             [r"\(kiv\) continue", "Continuing[.]", "",
              r'Breakpoint 2, use_library \(text=%s "live fixture"\)\s+at [\s\S]*?%s' %
              (at, wrapped("live-calls.c:67")),
              r"\(kiv\) print 8", r"\$\d+ = 8"], r"B\+>\|67 "),
            # Text killed with Ctrl-U before its Enter leaves an empty
            # line, which repeats the last command, typed or pasted alike.
            ("typed", "print 9\x15", [r"\(kiv\) print 8", r"\$\d+ = 8", r"\$\d+ = 8"],
             r"B\+>\|67 "),
            ("text killed, then its Enter", "print 9\x15\r",
             [r"\(kiv\) print 8", r"\$\d+ = 8", r"\$\d+ = 8", r"\$\d+ = 8"], r"B\+>\|67 "),
            ("finish, then an empty line", "finish\r\r",
             [r"\(kiv\) finish",
              r'Run till exit from #0  use_library \(text=%s "live fixture"\)\s+at [\s\S]*?%s' %
              (at, wrapped(":67")),
              r"%s in main \(\)\s+at [\s\S]*?%s" % (at, wrapped("live-calls.c:83")),
              r"Value returned is \$\d+ = 12",
              r'"finish" not meaningful in the outermost frame[.]'], r"  >\|83 "),
        ]
        for how, keys, lines, mark in cases:
            if how == "typed":
                line = ""
                for key in keys:
                    if key == "\x15":
                        self.tmux.keys("C-u")
                        line = ""
                    else:
                        self.tmux.type(key)
                        line += key
                    self.tmux.wait_for(r"\(kiv\) ?%s\s*\Z" % re.escape(line.rstrip()))
                self.tmux.keys("Enter")
            else:
                self.tmux.type(keys)
            # The prompt comes back after the last of them, with the mark
            # where the last stop put it; the screen is looked at once it
            # is quiet.
            # The first of more than three lines may have scrolled out of
            # the command window, where a deep checkout's paths take more
            # of its rows: the window must end with a tail of them.
            head = ""
            for earlier in lines[:-3]:
                head = r"(?:%s^%s\n)?" % (head, earlier)
            tail = r"%s^%s\s*\Z" % (head, r"\n".join(lines[-3:] + [r"\(kiv\)"]))
            self.tmux.wait_for(r"(?m)%s[\s\S]*%s" % (mark, tail))
            screen = self.tmux.settle()
            rows = screen.rstrip("\n").split("\n")
            status = [i for i, l in enumerate(rows) if re.search(r"In: \S+ .*PC: ", l)]
            self.assertTrue(status, "%s: no status line:\n%s" % (how, screen))
            windows = "\n".join(rows[:status[0]])
            command = "\n".join(l.rstrip() for l in rows[status[0] + 1:])
            self.assertRegex(command, "(?m)" + tail, how)
            self.assertRegex(windows, mark, how)
            self.assertNotRegex(windows, r"\(kiv\)|print [0-9]|\$\d+ = |pasted|Continuing|"
                                r"Breakpoint \d|Run till|Value returned|not meaningful", how)

    def test_resize_and_continue(self):
        self.start()
        self.command("break main")
        self.command("continue")
        self.tmux.resize(100, 30)
        screen = self.tmux.wait_for(r"In: main.*PC: 0x[0-9a-f]+ *$")
        lines = screen.rstrip("\n").split("\n")
        self.assertGreaterEqual(len(lines), 20)
        screen = self.command("info win")
        self.assertRegex(screen, r"SRC\s+\(19 lines\)")
        self.tmux.resize(60, 16)
        screen = self.command("info win")
        self.assertRegex(screen, r"SRC\s+\(\d+ lines\)")
        # Stopped and continued, kivtui paints the whole screen again: text
        # written to the terminal behind its back goes.
        tty = self.tmux.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
        pid = int(self.tmux.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").strip())
        with open(tty, "w") as f:
            f.write("\x1b[3;10HSCRIBBLE")
        self.tmux.wait_for("SCRIBBLE")
        os.kill(pid, signal.SIGSTOP)
        time.sleep(0.2)
        os.kill(pid, signal.SIGCONT)
        deadline = time.time() + ARGS.timeout
        while "SCRIBBLE" in self.tmux.screen() and time.time() < deadline:
            time.sleep(0.05)
        self.assertNotIn("SCRIBBLE", self.tmux.screen())
        self.assertIn("In: main", self.tmux.screen())
        # Completion lists matches in the command window.
        self.tmux.type("info wi")
        self.tmux.keys("Tab")
        self.tmux.wait_for(r"\(kiv\) info win\s*$")
        self.tmux.keys("C-u")
        # Output while the windows redraw and bursts of keys.
        self.tmux.type("print 1\rprint 2\rprint 3\r")
        screen = self.tmux.wait_for(r"\$3 = 3")
        self.assertIn("In: main", self.tmux.settle())


PAGER_PROMPT = r"---Type <return> to continue, or q <return> to quit---\s*\Z"
PROMPT = r"\(kiv\)\s*\Z"


class Pager(KivtuiSession):
    """The pager's prompt in the windows: the window keys and resizes wait
    for the interrupted command, which prints all it has."""

    cols, rows = 80, 10
    # (print, not output: the prompt starts at the start of the line that
    # output leaves open.)
    listing = "print/x *(int(*)[200])main"

    def start_listing(self):
        self.tmux.type(self.listing)
        self.tmux.wait_for(re.escape(self.listing[-20:]) + r"\s*$")
        self.tmux.keys("Enter")

    def test_window_keys_and_resizes_at_the_pager(self):
        self.start(connect=False)
        self.start_listing()
        actions = [("C-x", "o"), ("C-x", "a"), ("C-x", "A"), ("C-x", "C-a"), ("C-x", "2"),
                   ("C-x", "1"), ("C-x", "s"), (70, 12), (60, 11)]
        pages = 0
        while True:
            screen = self.tmux.wait_for(PAGER_PROMPT + "|" + PROMPT)
            if re.search(PROMPT, screen):
                break
            pages += 1
            if actions:
                action = actions.pop(0)
                if isinstance(action[0], int):
                    self.tmux.resize(*action)
                else:
                    self.tmux.keys(*action)
                self.tmux.settle()
                self.assertFalse(self.tmux.pane_dead(), action)
                # Still the pager's prompt: the key did not answer it.
                self.assertRegex(self.tmux.screen(), PAGER_PROMPT, action)
            before = self.tmux.screen()
            self.tmux.keys("Enter")
            deadline = time.time() + ARGS.timeout
            while self.tmux.screen() == before and time.time() < deadline:
                time.sleep(0.05)
        self.assertGreater(pages, 12)
        self.assertFalse(actions)
        # The windows are as they were (a key at the pager changed
        # nothing); the last size is taken once the listing is done.
        screen = self.command("info win")
        self.assertRegex(screen, r"SRC\s+\(\d+ lines\)  <has focus>")
        self.assertNotIn("ASM", screen)
        self.assertIn("No process", screen)
        self.assertNotIn("(SingleKey)", screen)
        self.assertIn("characters kiv thinks are in a line is 60.",
                      self.command("show width"))
        # The listing went on to its end, page by page: as many pages as
        # it has at this size without a key or a resize in between.
        self.tmux.resize(self.cols, self.rows)
        self.tmux.settle()
        self.start_listing()
        unpaged = 0
        while re.search(PAGER_PROMPT, self.tmux.wait_for(PAGER_PROMPT + "|" + PROMPT)):
            unpaged += 1
            before = self.tmux.screen()
            self.tmux.keys("Enter")
            deadline = time.time() + ARGS.timeout
            while self.tmux.screen() == before and time.time() < deadline:
                time.sleep(0.05)
        self.assertEqual(pages, unpaged)

    def test_singlekey_mode_answers_the_pager_with_letters(self):
        self.start(connect=False)
        self.tmux.keys("C-x", "s")
        self.tmux.wait_for(r"\(SingleKey\)")
        self.start_listing()
        self.tmux.wait_for(PAGER_PROMPT)
        # "q" typed at the pager is its answer, not the key that leaves
        # the mode; the mode is back for the next line.
        self.tmux.type("q")
        self.tmux.wait_for(r"---q\s*\Z")
        self.tmux.keys("Enter")
        self.tmux.wait_for(r"Quit")
        self.tmux.wait_for(r"\(SingleKey\)")


class Terminals(KivtuiSession):
    def test_too_small_terminal(self):
        self.start(connect=False, cols=20, rows=6)
        screen = self.tmux.settle()
        self.assertIn("too small", screen)
        screen = self.command("echo ok\\n")
        self.assertIn("ok", screen)
        screen = self.command("layout src", expect=r"\(kiv\)\s*\Z")
        self.assertIn("too small", screen)

    def test_shrunk_to_a_few_lines_and_back(self):
        # Each resize makes every window again; reading the next key must
        # use the new command window (the freed one crashed kivtui).  Back
        # at its size, the command window has its old height again: not
        # the share of the screen it had at three lines, nor a share
        # rounded down at every size it went through.
        self.start(connect=False)
        before = re.search(r"CMD\s+\((\d+) lines\)", self.command("info win")).group(1)
        for sizes in (((10, 3),), ((100, 1),), ((37, 13), (61, 19), (37, 13), (61, 19)),
                      ((50, 10), (90, 31), (50, 10))):
            for cols, rows in sizes + ((self.cols, self.rows),):
                self.tmux.resize(cols, rows)
                self.tmux.settle()
            screen = self.command("info win")
            self.assertFalse(self.tmux.pane_dead())
            self.assertRegex(screen, r"CMD\s+\(%s lines\)" % before, sizes)

    def test_resize_keeps_the_command_window_text(self):
        # A resize while a command runs loses neither what it printed
        # before nor what it prints after; at the prompt the line being
        # typed stays and goes on.
        self.start(connect=False)
        script = os.path.join(self.workdir, "slow.kiv")
        with open(script, "w") as f:
            f.write("print 4\nshell sleep 1\nprint 5\n")
        self.command("print 1")
        self.tmux.line("source " + script)
        self.tmux.wait_for(r"\$2 = 4")
        self.tmux.resize(90, 30)
        screen = self.settle(r"\$3 = 5\s*\n\(kiv\)\s*\Z")
        self.assertRegex(screen, r"\$1 = 1\n\(kiv\) source .*\n\$2 = 4\n")
        self.tmux.type("print 9")
        self.tmux.wait_for(r"\(kiv\) print 9\s*\Z")
        for cols, rows in ((40, 12), (80, 24)):
            self.tmux.resize(cols, rows)
            screen = self.tmux.wait_for(r"\$3 = 5\s*\n\(kiv\) print 9\s*\Z")
        self.tmux.keys("Enter")
        screen = self.settle(r"\$3 = 5\s*\n\(kiv\) print 9\s*\n\$4 = 9\s*\n\(kiv\)\s*\Z")

    def test_resize_keeps_three_command_lines(self):
        # The command window's share of a lower terminal is not less than
        # the 3 lines winheight allows it, whose output would go unseen.
        self.start(connect=False, cols=100, rows=30)
        self.command("winheight cmd 3")
        for cols, rows in ((80, 24), (61, 19), (100, 30)):
            self.tmux.resize(cols, rows)
            self.tmux.settle()
            screen = self.command("info win")
            self.assertRegex(screen, r"CMD\s+\(3 lines\)", (cols, rows))

    def test_title_longer_than_its_window(self):
        # A source file name longer than the window's top edge is cut
        # before the corner: the border stays whole and the first line
        # keeps its text.
        self.start()
        self.command("break main")
        self.command("continue")
        title = os.path.join(live_run.SOURCE_DIR, "live-calls.c")
        for cols in (len(title) + 3, len(title) - 10):
            self.tmux.resize(cols, 20)
            self.tmux.settle()
            screen = self.command("echo\\n")
            lines = screen.split("\n")
            right = cols - 1
            self.assertRegex(lines[0], r"^   \+--.{%d}\+$" % (cols - 7), screen)
            self.assertTrue(title.startswith(lines[0][6:right].rstrip("-")), screen)
            self.assertRegex(lines[1], r"^ {3}\|\d+ .*\|$", screen)
            self.assertEqual(len(lines[1]), cols, screen)

    def test_code_windows_shrunk_below_their_borders(self):
        # Windows too low for a line inside their border show none, in
        # every layout, with a program stopped and its code shown.
        self.start()
        self.command("break main")
        self.command("continue")
        for layout in ("src", "asm", "split", "regs"):
            self.command("layout " + layout)
            for cols, rows in ((10, 3), (120, 2), (100, 1), (self.cols, self.rows)):
                self.tmux.resize(cols, rows)
                self.tmux.settle()
            screen = self.command("info win")
            self.assertRegex(screen, r"CMD\s+\(\d+ lines\)")
        self.assertFalse(self.tmux.pane_dead())

    def test_unknown_terminal(self):
        self.start(connect=False, term="nosuchterminal")
        screen = self.tmux.settle()
        self.assertIn('terminal type "nosuchterminal" is unknown', screen)
        screen = self.command("echo line mode\\n")
        self.assertIn("line mode", screen)

    def test_kiv_starts_without_windows(self):
        self.start(connect=False, extra=["-i", "console"])
        screen = self.tmux.settle()
        self.assertNotIn("No Source", screen)
        self.tmux.keys("C-x", "a")
        # The status line may be drawn before the source window's text:
        # wait for the whole screen, not its first part.
        self.tmux.wait_for(r"No process")
        self.tmux.wait_for(r"\[ No Source Available \]")

    def test_quit_restores_the_terminal(self):
        self.start()
        self.tmux.line("kill")
        self.tmux.wait_for(r"\(y or n\)")
        self.tmux.line("y")
        self.settle()
        self.tmux.line("quit")
        deadline = time.time() + ARGS.timeout
        while time.time() < deadline and not self.tmux.pane_dead():
            time.sleep(0.05)
        self.assertTrue(self.tmux.pane_dead())
        # The screen is the terminal's own again (curses left it).
        screen = self.tmux.screen()
        self.assertNotIn("[ No Source Available ]", screen)


class Termination(KivtuiSession):
    def test_terminated_by_a_signal_restores_the_terminal(self):
        self.start(connect=False)
        self.tmux.wait_for(r"No process")
        pid = int(self.tmux.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").strip())
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + ARGS.timeout
        while time.time() < deadline and not self.tmux.pane_dead():
            time.sleep(0.05)
        self.assertTrue(self.tmux.pane_dead())
        # The windows were taken down: the terminal shows its own screen.
        self.assertNotIn("No process", self.tmux.screen())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--kivtui", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--qemu", default="qemu-i386")
    parser.add_argument("--fixture-dir", required=True)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--update", action="store_true")
    ARGS, rest = parser.parse_known_args()
    ARGS.kivtui = os.path.abspath(ARGS.kivtui)
    ARGS.fixture_dir = os.path.abspath(ARGS.fixture_dir)
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 1
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    sys.exit(main())
