"""A program on a pseudo-terminal of a fixed size, and a small screen model.

The screen model understands what the line editor sends to the terminals
the tests use (xterm and dumb): printable text with automatic margins and
the pending-wrap rule, CR, LF, BS, BEL, and the CSI sequences for cursor
up/down/left/right, erase in line and display, insert and delete
characters.  Anything else is recorded as unknown so a test can fail on it.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time


class Screen:
    def __init__(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.lines = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.pending_wrap = False
        self.unknown = []
        self.bells = 0
        self._esc = None
        self._utf8 = b""

    def text(self):
        return "\n".join("".join(l).rstrip() for l in self.lines).rstrip("\n")

    def line(self, n):
        return "".join(self.lines[n]).rstrip()

    def _scroll(self):
        self.lines.pop(0)
        self.lines.append([" "] * self.cols)

    def _newline(self):
        if self.row == self.rows - 1:
            self._scroll()
        else:
            self.row += 1

    def _put(self, ch, width=1):
        if self.pending_wrap:
            self.col = 0
            self._newline()
            self.pending_wrap = False
        if width == 2 and self.col == self.cols - 1:
            self.col = 0
            self._newline()
        self.lines[self.row][self.col] = ch
        if width == 2:
            self.lines[self.row][self.col + 1] = ""
        self.col += width
        if self.col >= self.cols:
            self.col = self.cols - 1
            self.pending_wrap = True

    def feed(self, data):
        for b in data:
            self._byte(b)

    def _byte(self, b):
        if self._esc is not None:
            self._esc_byte(b)
            return
        if self._utf8:
            self._utf8 += bytes([b])
            try:
                ch = self._utf8.decode("utf-8")
            except UnicodeDecodeError:
                if len(self._utf8) >= 4:
                    self._utf8 = b""
                return
            self._utf8 = b""
            import unicodedata
            wide = unicodedata.east_asian_width(ch) in ("W", "F")
            self._put(ch, 2 if wide else 1)
            return
        if b == 0x1B:
            self._esc = b""
        elif b == 0x0D:
            self.col = 0
            self.pending_wrap = False
        elif b == 0x0A:
            self.pending_wrap = False
            self._newline()
        elif b == 0x08:
            if self.pending_wrap:
                self.pending_wrap = False
            elif self.col > 0:
                self.col -= 1
        elif b == 0x07:
            self.bells += 1
        elif b >= 0xC0:
            self._utf8 = bytes([b])
        elif b >= 0x20:
            self._put(chr(b))
        else:
            self.unknown.append(bytes([b]))

    def _esc_byte(self, b):
        seq = self._esc + bytes([b])
        if seq == b"[" or (seq.startswith(b"[") and not (0x40 <= b <= 0x7E)):
            self._esc = seq
            return
        if seq in (b"=", b">", b"7", b"8") or (not seq.startswith(b"[") and len(seq) == 1 and seq not in (b"(", b")")):
            self._esc = None
            if seq not in (b"=", b">"):
                self.unknown.append(b"\x1b" + seq)
            return
        if seq.startswith((b"(", b")")) and len(seq) < 2:
            self._esc = seq
            return
        self._esc = None
        if not seq.startswith(b"["):
            return
        body, final = seq[1:-1], chr(seq[-1])
        private = body.startswith(b"?")
        args = [int(x) if x else 0 for x in body.lstrip(b"?").split(b";")] if body.lstrip(b"?") else []
        n = args[0] if args and args[0] else 1
        if private:
            return
        self.pending_wrap = False if final in "ABCDK@PJH" else self.pending_wrap
        if final == "A":
            self.row = max(0, self.row - n)
        elif final == "B":
            self.row = min(self.rows - 1, self.row + n)
        elif final == "C":
            self.col = min(self.cols - 1, self.col + n)
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "K":
            mode = args[0] if args else 0
            if mode == 0:
                for c in range(self.col, self.cols):
                    self.lines[self.row][c] = " "
            else:
                self.unknown.append(b"\x1b" + seq)
        elif final == "J":
            mode = args[0] if args else 0
            if mode == 2 or mode == 0:
                start = 0 if mode == 2 else self.row
                for r in range(start, self.rows):
                    self.lines[r] = [" "] * self.cols
        elif final == "H":
            r = (args[0] if args else 1) - 1
            c = (args[1] if len(args) > 1 else 1) - 1
            self.row, self.col = max(0, r), max(0, c)
        elif final == "@":
            line = self.lines[self.row]
            line[self.col:self.col] = [" "] * n
            del line[self.cols:]
        elif final == "P":
            line = self.lines[self.row]
            del line[self.col:self.col + n]
            line.extend([" "] * (self.cols - len(line)))
        elif final in "hlm":
            pass
        else:
            self.unknown.append(b"\x1b" + seq)


class PtyProgram:
    def __init__(self, argv, rows=24, cols=80, term="xterm", env=None, emulator=None):
        self.rows, self.cols = rows, cols
        self.master, slave = pty.openpty()
        self.set_size(rows, cols, fd=slave)
        # The settings before the program can touch them.
        self.initial_stty = termios.tcgetattr(self.master)
        full_env = dict(os.environ)
        full_env.update({"TERM": term, "LINES": "", "COLUMNS": ""})
        full_env.pop("LINES")
        full_env.pop("COLUMNS")
        if env:
            full_env.update(env)
        cmd = ([emulator] if emulator else []) + list(argv)
        self.proc = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave,
                                     env=full_env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = b""
        self.screen = Screen(rows, cols)
        self.mark = 0

    def set_size(self, rows, cols, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))

    def resize(self, rows, cols):
        self.set_size(rows, cols)
        self.rows, self.cols = rows, cols
        old = self.screen
        self.screen = Screen(rows, cols)
        for r in range(min(rows, old.rows)):
            for c in range(min(cols, old.cols)):
                self.screen.lines[r][c] = old.lines[r][c]
        self.screen.row = min(old.row, rows - 1)
        self.screen.col = min(old.col, cols - 1)
        os.killpg(self.proc.pid, signal.SIGWINCH)

    def read(self, timeout=0.3):
        """Reads until the program has been quiet for TIMEOUT seconds."""
        deadline = time.time() + 10
        while time.time() < deadline:
            r, _, _ = select.select([self.master], [], [], timeout)
            if not r:
                break
            try:
                data = os.read(self.master, 65536)
            except OSError:
                break
            if not data:
                break
            self.output += data
            self.screen.feed(data)
        return self.output

    def wait_for(self, text, timeout=10):
        deadline = time.time() + timeout
        want = text.encode() if isinstance(text, str) else text
        while want not in self.output[self.mark:] and time.time() < deadline:
            r, _, _ = select.select([self.master], [], [], 0.2)
            if r:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    break
                self.output += data
                self.screen.feed(data)
        return want in self.output[self.mark:]

    def send(self, data, settle=0.15):
        if isinstance(data, str):
            data = data.encode()
        self.mark = len(self.output)
        os.write(self.master, data)
        self.read(settle)
        return self.output[self.mark:]

    def paste(self, data, timeout=60):
        """Writes DATA as fast as the terminal takes it, reading the output
        meanwhile (so neither side blocks on a full buffer); returns the
        seconds it took for the program to take all of it."""
        if isinstance(data, str):
            data = data.encode()
        self.mark = len(self.output)
        start = time.time()
        deadline = start + timeout
        off = 0
        while off < len(data) and time.time() < deadline:
            r, w, _ = select.select([self.master], [self.master], [], 0.2)
            if r:
                try:
                    out = os.read(self.master, 65536)
                except OSError:
                    break
                self.output += out
                self.screen.feed(out)
            if w:
                off += os.write(self.master, data[off:off + 1024])
        return time.time() - start

    def since_mark(self):
        return self.output[self.mark:]

    def stty(self):
        return termios.tcgetattr(self.master)

    def close(self):
        if self.master is None:
            return
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)
        os.close(self.master)
        self.master = None
