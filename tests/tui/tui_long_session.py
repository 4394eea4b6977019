#!/usr/bin/env python3
"""Long kivtui sessions made at random: layouts, focus changes, scrolling,
steps, breakpoints, frame selection, register groups, window heights,
window resizes (odd, tiny and large sizes) and redraws, on mi-state under qemu-i386's stub, in a
tmux pane as tui_screens.py drives it.  After every action kivtui must be
alive and give its prompt back, and whenever the screen is large enough to
show the windows:

  - every window's border is whole (corners, edges, sides on every row);
  - the status line names the function, line and pc of the selected frame,
    as llvm-symbolizer maps the pc kivtui itself prints with printf;
  - the source window's arrow is on that line when the line is shown, and
    nowhere else; the disassembly window's arrow on that pc;
  - breakpoint markers sit on exactly the lines and addresses of the
    breakpoints the session set ("+" enabled, "-" disabled), and
    "info breakpoints" lists those breakpoints; the marker's letter is "B"
    for a breakpoint the table counts hits of and "b" for one never hit;
  - the register window shows the values "info registers" gives;
  - a sideways scroll and its reverse leave the window as it was.

The program loops for 100000 rounds, so a session keeps it alive by
running ("continue", "until") only while an enabled breakpoint in the loop
will stop it.  Sessions of several seeds may run at once (--jobs).

    tui_long_session.py --kivtui K [--emulator E] --qemu Q --fixture-dir D
                        --symbolizer S [--seeds 1,2] [--actions N] [--jobs J]
"""

import argparse
import concurrent.futures
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "live"))
sys.path.insert(0, os.path.join(HERE, "..", "mi"))
import live_run  # noqa: E402
# The MI sessions' checks, on the same fixture program.
from mi_long_session import Mismatch, check, eq, source_line  # noqa: E402,F401
import tui_screens  # noqa: E402
from tui_screens import Tmux  # noqa: E402

SOURCE = os.path.realpath(os.path.join(HERE, "..", "fixtures", "mi-state.c"))
PROMPT = r"\(kiv\)\s*\Z"
PRINT_PC = 'printf "@@%x@@\\n", $pc'
# The pager stops output at the command window's height, which the text UI
# gives the pager whenever the windows are laid out.
PAGER_PROMPT = "---Type <return> to continue, or q <return> to quit---"
PAGER = re.escape(PAGER_PROMPT) + r"\s*\Z"
# Sizes that still show windows with their text, and sizes that do not.
ROOMY = [(80, 24), (100, 30), (133, 41), (61, 19), (97, 23), (200, 60), (71, 33)]
CRAMPED = [(10, 3), (20, 6), (37, 13), (100, 1), (43, 9), (150, 4)]
# The functions with their depth below main, so that frame levels stay
# inside the stack.
DEPTH = {"main": 1, "step_state": 2, "show": 2, "reported": 2, "bump": 3}


class Symbolizer:
    """Function and line of an address, from llvm-symbolizer."""

    def __init__(self, tool, program):
        self.tool = tool
        self.program = program
        self.cache = {}

    def __call__(self, addr):
        if addr not in self.cache:
            out = subprocess.run([self.tool, "--obj=" + self.program, "0x%x" % addr],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout.split("\n")
            m = re.match(r".*:(\d+):\d+$", out[1])
            line = int(m.group(1)) if m and out[1].startswith(SOURCE) else None
            self.cache[addr] = (out[0], line)
        return self.cache[addr]


class Box:
    """One bordered window found on the screen."""

    def __init__(self, top, bottom, left, right, title, rows):
        self.top, self.bottom, self.left, self.right = top, bottom, left, right
        self.title = title
        self.rows = rows  # the text between the sides, row by row
        self.kind = None
        self.marks = []

    def __repr__(self):
        return "Box(%s %d-%d, %d-%d)" % (self.kind, self.top, self.bottom, self.left, self.right)


def find_boxes(lines):
    """The windows drawn with ASCII borders above the status line, one
    under the other, each checked whole; raises Mismatch on a broken
    border.  A window right under another has no top edge of its own: the
    edge of the one above is drawn over it.  A code window's execution
    column (3 columns at the left, as high as the window) starts on that
    shared line too, so under the register window, which spans the whole
    width, the first 3 columns of the shared line are either the register
    window's corner and edge or the column's blank first line, whichever
    was drawn last, and column 3 the edge or the code window's corner;
    the code window's title may stand on that line."""
    boxes = []
    r = 0
    shared = False
    while r < len(lines) and "In: " not in lines[r]:
        if shared:
            m = re.match(r"^(.{0,3})\|.*\|\s*$", lines[r + 1])
            left, right = len(m.group(1)), len(lines[r + 1].rstrip()) - 1
            check(lines[r][left] in "+-" and lines[r][right] in "+-",
                  "a window's top under another's edge: %r" % lines[r])
        else:
            m = re.match(r"^( *)\+(.*)\+\s*$", lines[r])
            if not m:
                check(lines[r].strip() == "", "a row outside every window: %r" % lines[r])
                r += 1
                continue
            left = len(m.group(1))
            right = len(lines[r].rstrip()) - 1
            edge = lines[r][left:right + 1]
            check(re.fullmatch(r"\+--[^+]*\+", edge), "a broken top edge %r" % edge)
        top = r
        r += 1
        while True:
            check(r < len(lines), "a window without its bottom edge at row %d" % top)
            row = lines[r].ljust(right + 1)
            if row[left] == "+" and row[right] == "+":
                break
            if left == 0 and row[:3] == "   " and row[right] == "+" and \
                    re.match(r"^.{3}\|", lines[r + 1] if r + 1 < len(lines) else ""):
                break  # the shared line, begun by the lower window's column
            check(row[left] == "|" and row[right] == "|" and len(lines[r].rstrip()) == right + 1,
                  "a broken side in row %d: %r" % (r, lines[r]))
            r += 1
        bottom = r
        edge = lines[bottom][left:].rstrip()
        covered = left == 0 and re.match(r"^.{3}\|", lines[r + 1] if r + 1 < len(lines) else "")
        check(re.fullmatch(r"(\+--|   )[+-]--[^+]*\+" if covered else r"\+-*\+", edge),
              "a broken bottom edge %r" % edge)
        rows = [lines[i].ljust(right + 1)[left + 1:right] for i in range(top + 1, bottom)]
        title = "" if shared else lines[top][left + 1:right].strip("-")
        box = Box(top, bottom, left, right, title, rows)
        box.marks = [lines[i][:left] for i in range(top + 1, bottom)]
        boxes.append(box)
        below = lines[r + 1] if r + 1 < len(lines) else ""
        shared = re.match(r"^.{0,3}\|.*\|\s*$", below) is not None
        if not shared:
            r += 1
    return boxes


class Session:
    def __init__(self, args, workdir, seed, actions):
        self.args = args
        self.rng = random.Random(seed)
        self.seed = seed
        self.budget = actions
        self.workdir = workdir
        self.program = os.path.join(args.fixture_dir, "mi-state-static")
        self.symbolize = Symbolizer(args.symbolizer, self.program)
        self.stub = live_run.Stub(args.qemu, self.program, [], workdir)
        emulator = [args.emulator] if args.emulator else []
        env = {"TERM": "screen", "HOME": workdir, "LANG": "C",
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.size = (100, 30)
        self.tmux = Tmux(emulator + [args.kivtui, "-nx", "-q", self.program], workdir,
                         self.size[0], self.size[1], env)
        self.bkpts = {}     # number -> {"line", "addr", "enabled", "temporary"}
        self.level = 0
        self.func = None
        self.layout = "src"
        self.group = "general"
        self.actions = 0
        self.checked = 0
        self.log_count = 0
        self.known_pc = None
        self.scrolled = False  # a window scrolled since the last stop or update
        self.pages = 0
        self.tables = 0
        self.transcript = []

    def close(self):
        self.tmux.close()
        self.stub.stop()

    # -- typing -----------------------------------------------------------------

    def alive(self):
        check(not self.tmux.pane_dead(), "kivtui ended: %s" % self.tmux.screen())

    def command(self, text, expect=PROMPT):
        """Types TEXT and Enter; the screen once the prompt is back."""
        self.transcript.append("%s %r" % (self.size, text))
        if text != PRINT_PC:
            self.known_pc = None
        self.alive()
        self.tmux.type(text)
        self.tmux.wait_for(re.escape(text[-15:]) + r"\s*$")
        self.tmux.keys("Enter")
        while True:
            screen = self.tmux.wait_for("(?:%s)|(?:%s)" % (expect, PAGER))
            if re.search(expect, screen, re.M):
                break
            # Page on; the next page is a screen that differs from this one.
            self.pages += 1
            self.tmux.keys("Enter")
            deadline = time.time() + self.args.timeout
            while self.tmux.screen() == screen:
                check(time.time() < deadline, "the pager did not go on:\n%s" % screen)
                time.sleep(0.05)
        # The output goes on after a pager's prompt, on its line.
        screen = self.tmux.settle(quiet=0.15).replace(PAGER_PROMPT, "")
        if self.args.trace:
            with open("%s.%d" % (self.args.trace, self.seed), "a") as f:
                f.write("=== %s %r\n%s\n" % (self.size, text, screen))
        self.alive()
        return screen

    def roomy(self):
        return self.size in ROOMY

    # -- what kivtui says of the program -------------------------------------------

    def ask(self, text, pattern):
        """The groups of PATTERN in the output of command TEXT."""
        screen = self.command(text)
        found = re.findall(pattern, screen, re.M)
        check(found, "no answer to %r on the screen:\n%s" % (text, screen))
        return found[-1]

    def pc(self):
        """The pc of the selected frame, as kivtui prints it; asked again
        only after a command other than this one."""
        if self.known_pc is None:
            self.known_pc = int(self.ask(PRINT_PC, r"^@@([0-9a-f]+)@@"), 16)
        return self.known_pc

    def logged(self, text):
        """The output of command TEXT, logged to the session's log file
        (logging appends: the output is what the file gained)."""
        path = os.path.join(self.workdir, "log")
        if self.log_count == 0:
            self.command("set logging file " + path)
            self.command("set logging redirect on")
        self.log_count += 1
        start = os.path.getsize(path) if os.path.exists(path) else 0
        self.command("set logging on")
        self.command(text)
        self.command("set logging off")
        with open(path) as f:
            f.seek(start)
            return f.read()

    # -- checks of the screen ------------------------------------------------------

    def windows(self, screen):
        """The windows of the current layout on SCREEN, with their kinds."""
        boxes = sorted(find_boxes(screen.split("\n")), key=lambda b: b.top)
        expected = {"src": ["src"], "asm": ["asm"], "split": ["src", "asm"],
                    "regs-src": ["regs", "src"], "regs-asm": ["regs", "asm"]}[self.layout]
        eq(len(boxes), len(expected), "windows of layout %s in\n%s" % (self.layout, screen))
        for box, kind in zip(boxes, expected):
            box.kind = kind
        return boxes

    def check_screen(self):
        screen = self.tmux.settle(quiet=0.15)
        lines = screen.split("\n")
        boxes = self.windows(screen)
        status = [l for l in lines if re.search(r"In: ", l)]
        check(status, "no status line:\n%s" % screen)
        m = re.search(r"In: (\S+) +Line: (\S+) +PC: (\S+)", status[0])
        check(m, "a status line without its fields: %r" % status[0])
        func, line, pc = m.group(1), m.group(2), m.group(3)
        real_pc = self.pc()
        where = self.symbolize(real_pc - (1 if self.level > 0 else 0))
        eq(int(pc, 16), real_pc, "the status line's pc")
        eq(func, where[0], "the status line's function")
        if where[1] is not None:
            eq(line, str(where[1]), "the status line's line")
        for box in boxes:
            if box.kind == "src":
                self.check_source(box, where[1])
            elif box.kind == "asm":
                self.check_disassembly(box, real_pc)
            else:
                self.check_registers(box)
        self.checked += 1

    def marked(self, box, pattern):
        """(number or address, marker text) of each row of a code window."""
        rows = []
        for mark, row in zip(box.marks, box.rows):
            m = re.match(pattern, row)
            if m:
                rows.append((m.group(1), mark[-3:]))
        return rows

    def check_source(self, box, line):
        rows = self.marked(box, r"(\d+) ")
        if not rows and self.scrolled and any("[ No Source Available ]" in r for r in box.rows):
            # A layout taken after the disassembly was scrolled past the
            # code with lines shows the source of the disassembly's first
            # instruction: none.
            return
        check(rows or box.bottom - box.top <= 1, "a source window without lines: %r" % box.rows)
        for number, mark in rows:
            n = int(number)
            arrow = mark[2] == ">"
            eq(arrow, n == line, "the arrow at line %d (the program is at %s)" % (n, line))
            lines_bkpts = [x for x in self.bkpts.values() if x["line"] == n]
            if lines_bkpts:
                enabled = any(x["enabled"] for x in lines_bkpts)
                check(mark[:2] in (("B+", "b+") if enabled else ("B-", "b-")), "marker %r of line %d" % (mark, n))
            else:
                eq(mark[0], " ", "no breakpoint at line %d" % n)

    def check_disassembly(self, box, pc):
        rows = self.marked(box, r"(0x[0-9a-f]+) ")
        # "+" when any breakpoint at the address is enabled, "-" when all
        # of them are disabled.
        enabled = {}
        for b in self.bkpts.values():
            enabled[b["addr"]] = enabled.get(b["addr"], False) or b["enabled"]
        for addr, mark in rows:
            a = int(addr, 16)
            eq(mark[2] == ">", a == pc, "the arrow at 0x%x (the pc is 0x%x)" % (a, pc))
            if a in enabled:
                check(mark[:2] in (("B+", "b+") if enabled[a] else ("B-", "b-")),
                      "marker %r of 0x%x" % (mark, a))
            else:
                eq(mark[0], " ", "no breakpoint at 0x%x" % a)

    def check_registers(self, box):
        check(("Register group: %s" % self.group) in box.title or box.title == "",
              "the register window's title %r (group %s)" % (box.title, self.group))
        if self.group != "general":
            return
        shown = {}
        for row in box.rows:
            for name, value in re.findall(r"\b([a-z]{2,6}) +(0x[0-9a-f]+)\b", row):
                shown[name] = int(value, 16)
        text = self.logged("info registers")
        real = {name: int(value, 16) for name, value in
                re.findall(r"^\s*([a-z]{2,6}) +(0x[0-9a-f]+)", text, re.M)}
        check(real, "no registers logged: %r" % text)
        for name, value in shown.items():
            check(name in real, "register %s shown but not in info registers" % name)
            eq(value, real[name], "register %s in the window" % name)

    def check_breakpoint_table(self):
        """"info breakpoints" lists the breakpoints of the model.  The text
        UI's output object cannot be redirected, so the table is read on
        the screen, with the pager off for it (the text UI gives the pager
        the command window's height, which is put back after)."""
        height = self.ask("show height", r"lines .* in a page is (\w+)\.")
        self.command("set height 0")
        screen = self.command("info breakpoints")
        self.command("set height %s" % ("0" if height == "unlimited" else height))
        tail = screen.split("(kiv) info breakpoints\n")[-1]
        if "No breakpoints or watchpoints." in tail:
            eq(self.bkpts, {}, "breakpoints")
            return
        if "Num" not in tail:
            return  # the table began above the command window
        # (Narrow screens wrap the location: the rows are read by their
        # first fields.)
        rows = re.findall(r"^(\d+) +breakpoint +(keep|del) +([yn]) +0x([0-9a-f]+) ", tail, re.M)
        eq(sorted((int(n), d, e, int(a, 16)) for n, d, e, a in rows),
           sorted((n, "del" if b["temporary"] else "keep", "y" if b["enabled"] else "n",
                   b["addr"]) for n, b in self.bkpts.items()),
           "info breakpoints")
        self.tables += 1
        # A breakpoint the table counts hits of is marked "B" in the code
        # windows, one never hit "b"; a line or address with several
        # breakpoints is "B" when any of them was hit.
        hit = {}
        for record in re.split(r"^(?=\d+ +breakpoint )", tail, flags=re.M)[1:]:
            m = re.search(r"already hit (\d+) time", record)
            hit[int(record.split()[0])] = m is not None and int(m.group(1)) > 0
        for box in self.windows(screen):
            if box.kind == "regs":
                continue
            key = "line" if box.kind == "src" else "addr"
            for where, mark in self.marked(box, r"(\d+) " if key == "line" else r"(0x[0-9a-f]+) "):
                at = [n for n, b in self.bkpts.items() if b[key] == int(where, 0)]
                if at:
                    eq(mark[0], "B" if any(hit[n] for n in at) else "b",
                       "the hit mark of %s %s (breakpoints %s)" % (key, where, at))

    # -- actions ---------------------------------------------------------------------

    def where(self):
        return self.symbolize(self.pc())[0]

    def after_stop(self, screen):
        self.level = 0
        self.scrolled = False
        self.func = self.where()
        # A temporary breakpoint goes at its stop.
        pc = self.pc()
        for n in [n for n, b in self.bkpts.items() if b["temporary"] and b["addr"] == pc and
                  b["enabled"]]:
            del self.bkpts[n]

    def execute(self):
        kinds = ["next", "step", "continue", "finish", "until", "stepi", "nexti"]
        kind = self.rng.choices(kinds, [4, 3, 4, 1, 1, 2, 1])[0]
        if kind == "finish" and self.level >= DEPTH.get(self.func, 1) - 1:
            kind = "next"  # main is the selected frame: nothing to finish
        if kind in ("step", "stepi") and self.func == "show":
            kind = "next"  # not into the C library
        if kind in ("continue", "until") and not any(b["enabled"] for b in self.bkpts.values()):
            # Without a breakpoint in the loop both run the program's
            # rounds out to its end.
            kind = "next"
        screen = self.command(kind)
        check("The program is not being run" not in screen and
              "Program exited" not in screen, "the program ended:\n%s" % screen)
        self.after_stop(screen)

    def breakpoint_action(self):
        what = self.rng.choice(["break", "tbreak", "delete", "disable", "enable"])
        if what in ("break", "tbreak") and len(self.bkpts) < 5:
            text = self.rng.choice(["acc += by;", "st.cursor = to;", "level -= 1;",
                                    "st.where.x += 1;", "level += tick & 1;", "flags ^="])
            line = source_line(text)
            if self.cmd_height() < 6:
                # Room for the message, which a narrow window wraps.
                self.command("winheight cmd 7")
            screen = self.command("%s mi-state.c:%d" % (what, line))
            # A narrow command window wraps the message.
            joined = "".join(l.rstrip() for l in screen.split("\n"))
            m = re.findall(r"reakpoint (\d+) at 0x([0-9a-f]+): file.*?,\s*line\s*(\d+)\.", joined)
            check(m, "no breakpoint made:\n%s" % screen)
            n, addr, got = m[-1]
            eq(int(got), line, "the breakpoint's line")
            self.bkpts[int(n)] = {"line": line, "addr": int(addr, 16), "enabled": True,
                                  "temporary": what == "tbreak"}
        elif self.bkpts and what != "break" and what != "tbreak":
            n = self.rng.choice(sorted(self.bkpts))
            self.command("%s %d" % (what, n))
            if what == "delete":
                del self.bkpts[n]
            else:
                self.bkpts[n]["enabled"] = what == "enable"

    def layout_action(self):
        choice = self.rng.choice(["src", "asm", "split", "regs", "next", "prev"])
        # The layouts in their order: next and prev go round it.
        order = ["src", "asm", "split", "regs-src", "regs-asm"]
        cur = self.layout
        if choice == "regs":
            new = "regs-src" if cur in ("src", "regs-src") else "regs-asm"
        elif choice in ("next", "prev"):
            new = order[(order.index(cur) + (1 if choice == "next" else -1)) % len(order)]
        else:
            new = choice
        screen = self.command("layout " + choice)
        check("Invalid layout" not in screen, screen)
        self.layout = new

    def focus_action(self):
        names = {"src": ["src"], "asm": ["asm"], "split": ["src", "asm"],
                 "regs-src": ["regs", "src"], "regs-asm": ["regs", "asm"]}[self.layout]
        name = self.rng.choice(names + ["cmd", "next", "prev"])
        screen = self.command("focus " + name)
        check("Focus set to" in screen or "Invalid window" in screen, "focus: %s" % screen)

    def scroll_action(self):
        how = self.rng.choice(["+", "-", "<", ">"])
        names = {"src": ["src"], "asm": ["asm"], "split": ["src", "asm"],
                 "regs-src": ["regs", "src"], "regs-asm": ["regs", "asm"]}[self.layout]
        n = self.rng.randrange(1, 30)
        name = self.rng.choice(names)
        if how in "<>":
            # Sideways the line numbers go too.  "<" moves the text left
            # and ">" back, not past its start: the windows start at their
            # first column here (every sideways scroll is undone), so ">"
            # first changes nothing, and "<" with ">" after it shows the
            # lines as they were; the borders hold meanwhile.
            before = self.window_rows(name)
            if how == ">":
                self.command("> %d %s" % (n, name))
                eq(self.window_rows(name), before, "the %s window after > %d from its start" %
                   (name, n))
            self.command("< %d %s" % (n, name))
            find_boxes(self.tmux.settle(quiet=0.15).split("\n"))
            self.command("> %d %s" % (n, name))
            eq(self.window_rows(name), before, "the %s window after < %d and > %d" % (name, n, n))
        else:
            self.command("%s %d %s" % (how, n, name))
        self.scrolled = True
        if self.rng.random() < 0.3:
            # Show the execution point again: "update" selects frame 0.
            self.command("update")
            self.level = 0
            self.scrolled = False

    def frame_action(self):
        depth = DEPTH.get(self.func)
        if depth is None:
            return
        level = self.rng.randrange(depth)
        self.command(self.rng.choice(["frame %d" % level, "up %d" % level if level else "down 9999"]))
        self.level = level if (level or "down" not in self.transcript[-1]) else 0

    def window_rows(self, kind):
        """The rows of the window KIND with their marks, as on the screen."""
        box = [b for b in self.windows(self.tmux.settle(quiet=0.15)) if b.kind == kind][0]
        return list(zip(box.marks, box.rows))

    def cmd_height(self):
        """The command window's height: the rows below the status line."""
        lines = self.tmux.settle(quiet=0.15).rstrip("\n").split("\n")
        status = [i for i, l in enumerate(lines) if re.search(r"In: ", l)]
        check(status, "no status line:\n%s" % "\n".join(lines))
        return self.size[1] - status[0] - 1

    def height_action(self):
        """winheight: the command window to a height, or a window of the
        layout taller or lower.  Refused or done, the borders must hold;
        a command window left under 3 lines (a code window taller takes its
        lines) is given 5 again, so that answers stay on the screen."""
        names = {"src": ["src"], "asm": ["asm"], "split": ["src", "asm"],
                 "regs-src": ["regs", "src"], "regs-asm": ["regs", "asm"]}[self.layout]
        if self.rng.random() < 0.4:
            text = "winheight cmd %d" % self.rng.randrange(3, 13)
        else:
            text = "winheight %s %s%d" % (self.rng.choice(names), self.rng.choice("+-"),
                                          self.rng.randrange(1, 8))
        self.command(text)
        if self.cmd_height() < 3:
            self.command("winheight cmd 5")
            check(self.cmd_height() >= 3, "winheight cmd 5 refused")

    def registers_action(self):
        group = self.rng.choice(["general", "float", "all", "general", "system"])
        if self.layout not in ("regs-src", "regs-asm"):
            return
        self.command("tui reg " + group)
        self.group = group

    def resize_action(self):
        if self.rng.random() < 0.4:
            size = self.rng.choice(CRAMPED)
            self.tmux.resize(*size)
            self.size = size
            self.transcript.append("resized to %s" % (size,))
            self.tmux.settle(quiet=0.15)
            self.alive()
        size = self.rng.choice(ROOMY)
        self.tmux.resize(*size)
        self.size = size
        self.transcript.append("resized to %s" % (size,))
        self.tmux.settle(quiet=0.15)
        self.alive()
        # The prompt comes back at once.
        self.command("echo @@resized@@\\n", r"@@resized@@")

    def redraw_action(self):
        if self.rng.random() < 0.5:
            self.tmux.keys("C-l")
            self.tmux.settle(quiet=0.15)
        else:
            self.command("refresh")

    # -- the session -----------------------------------------------------------------

    def run(self):
        self.tmux.wait_for(r"\(kiv\)")
        self.command("set tui border-kind ascii")
        self.command("set height 0")
        self.command("tui disable")
        self.command("tui enable")
        self.command("target remote 127.0.0.1:%d" % self.stub.port)
        screen = self.command("break reported")
        # A long path wraps the message at the window's edge.
        joined = "".join(l.rstrip() for l in screen.split("\n"))
        m = re.search(r"Breakpoint 1 at 0x([0-9a-f]+): file .*?, line (\d+)\.", joined)
        self.bkpts[1] = {"line": int(m.group(2)), "addr": int(m.group(1), 16), "enabled": True,
                         "temporary": False}
        self.after_stop(self.command("continue"))
        self.check_screen()
        actions = [(self.execute, 5), (self.breakpoint_action, 2), (self.layout_action, 2),
                   (self.focus_action, 1), (self.scroll_action, 2), (self.frame_action, 1),
                   (self.registers_action, 1), (self.resize_action, 2), (self.redraw_action, 1),
                   (self.height_action, 1)]
        funcs, weights = zip(*actions)
        while self.actions < self.budget:
            self.actions += 1
            act = self.rng.choices(funcs, weights)[0]
            act()
            if act in (self.scroll_action,):
                continue  # a scrolled window need not show the execution point
            if self.roomy():
                self.check_screen()
                if self.rng.random() < 0.2:
                    self.check_breakpoint_table()
        self.tmux.type("kill")
        self.tmux.keys("Enter")
        self.tmux.wait_for(r"\(y or n\)")
        self.command("y")
        self.tmux.type("quit")
        self.tmux.keys("Enter")
        deadline = time.time() + self.args.timeout
        while time.time() < deadline and not self.tmux.pane_dead():
            time.sleep(0.05)
        check(self.tmux.pane_dead(), "kivtui did not quit")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kivtui", required=True)
    p.add_argument("--emulator", default="")
    p.add_argument("--qemu", default="qemu-i386")
    p.add_argument("--fixture-dir", required=True)
    p.add_argument("--symbolizer", default="llvm-symbolizer")
    p.add_argument("--timeout", type=float, default=60)
    p.add_argument("--seeds", default="1")
    p.add_argument("--actions", type=int, default=60)
    p.add_argument("--history", type=int, default=30)
    p.add_argument("--jobs", type=int, default=1, help="sessions run at once")
    p.add_argument("--trace", default="", help="files (TRACE.SEED) for every command's screen")
    args = p.parse_args()
    args.kivtui = os.path.abspath(args.kivtui)
    args.fixture_dir = os.path.abspath(args.fixture_dir)
    tui_screens.ARGS = args
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 1
    seeds = [int(x) for x in args.seeds.split(",")]
    # The sessions mostly wait for their screens: several run at once.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda seed: run_session(args, seed), seeds))
    for passed, report in results:
        sys.stdout.write(report)
    failed = sum(1 for passed, _ in results if not passed)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


def run_session(args, seed):
    """(passed, report) of the session of SEED."""
    out = io.StringIO()
    with tempfile.TemporaryDirectory(prefix="kiv-tui-long-") as tmp:
        s = None
        try:
            s = Session(args, os.path.realpath(tmp), seed, args.actions)
            s.run()
            out.write("session %d: %d actions, %d screens and %d breakpoint tables checked, "
                      "%d pages: passed\n" % (seed, s.actions, s.checked, s.tables, s.pages))
            return True, out.getvalue()
        except Exception:
            out.write("session %d: FAILED\n" % seed)
            out.write(traceback.format_exc())
            if s is not None:
                out.write("--- breakpoints of the model: %r\n" % s.bkpts)
                out.write("--- actions (last %d) ---\n" % args.history)
                out.write("\n".join(s.transcript[-args.history:]) + "\n")
                out.write("--- the screen ---\n")
                out.write(s.tmux.screen() + "\n")
            return False, out.getvalue()
        finally:
            if s is not None:
                s.close()

if __name__ == "__main__":
    sys.exit(main())
