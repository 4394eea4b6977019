"""One driver for the tests that run a program on a pseudo-terminal.

PtyProcess starts a program on the slave side of a new pty of a given
size, in a session of its own with the pty as its controlling terminal
(so that ^C, ^Z and window-size changes typed or made there reach it as
signals), and gives the tests:

- write() and send(): bytes to the program (send also waits until the
  program has been quiet for a moment, and returns what it wrote);
- expect(): read until a text or regular expression appears, with a
  timeout, consuming the output up to the match (.before holds the text
  before it);
- wait_for() and read(): read until a text appears, or until the program
  has been quiet, without consuming;
- the whole output as bytes (.output), and a small screen model (.screen)
  fed with every byte read;
- the pty's terminal settings (stty(), .initial_stty), resize(), the exit
  status (wait(), exitstatus), and close(), which kills what is left of
  the program's process group and closes the pty.

Screen understands what the line editor and kiv send to the terminals the
tests use (xterm and dumb): printable text with automatic margins and the
pending-wrap rule, CR, LF, BS, BEL, and the CSI sequences for cursor
up/down/left/right/position, erase in line and display, insert and delete
characters.  Anything else is recorded in .unknown so a test can fail on
it.
"""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import time
import unicodedata

# How long expect() waits for what a test says must come: long enough for
# an emulated program on a host whose every core is busy.  It is only ever
# reached when the text does not come.
EXPECT_TIMEOUT = 120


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


class PtyError(AssertionError):
    """The expected text did not come: a timeout or the end of output."""


def _take_terminal():
    # In the child, before exec: a session of its own whose controlling
    # terminal is the pty on its standard input.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class PtyProcess:
    """ARGV on a new pty of ROWS x COLS.

    ENV is the program's whole environment (the test's own when None);
    TERM, when given, replaces its TERM.  EMULATOR, when given, runs the
    program (qemu-i386 in the i386 build).  With CRLF true the text that
    expect() sees has each CR LF turned into LF.
    """

    def __init__(self, argv, rows=24, cols=80, term=None, env=None, cwd=None,
                 emulator=None, crlf=False):
        self.rows, self.cols = rows, cols
        self.crlf = crlf
        self.master, slave = os.openpty()
        self.set_size(rows, cols, fd=slave)
        # The settings before the program can touch them.
        self.initial_stty = termios.tcgetattr(self.master)
        full_env = dict(os.environ if env is None else env)
        if term is not None:
            full_env["TERM"] = term
        cmd = ([emulator] if emulator else []) + list(argv)
        try:
            self.proc = subprocess.Popen(cmd, stdin=slave, stdout=slave,
                                         stderr=slave, env=full_env, cwd=cwd,
                                         close_fds=True,
                                         preexec_fn=_take_terminal)
        except BaseException:
            os.close(slave)
            os.close(self.master)
            raise
        os.close(slave)
        self.output = b""
        self.screen = Screen(rows, cols)
        self.mark = 0
        self.pending = ""
        self.before = ""
        self.eof = False
        self.closed = False

    # -- reading --------------------------------------------------------

    def _read_once(self, timeout):
        """Reads what is there within TIMEOUT seconds; False at the end of
        output or when nothing came."""
        if self.eof or self.master is None:
            return False
        r, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not r:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            self.eof = True
            return False
        self.output += data
        self.screen.feed(data)
        self.pending += data.decode("latin-1")
        if self.crlf:
            # Over the whole pending text, so that a CR and LF split
            # between two reads are still joined.
            self.pending = self.pending.replace("\r\n", "\n")
        return True

    def read(self, quiet=0.3, limit=10):
        """Reads until the program has been quiet for QUIET seconds (at most
        LIMIT seconds in all); returns the whole output so far."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline and self._read_once(quiet):
            pass
        return self.output

    def wait_for(self, text, timeout=10):
        """Reads until TEXT (bytes, or text in UTF-8) appears in the output
        since the last send(); whether it did."""
        want = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while want not in self.output[self.mark:]:
            left = deadline - time.monotonic()
            if left <= 0 or self.eof:
                break
            self._read_once(min(left, 0.2))
        return want in self.output[self.mark:]

    def expect(self, pattern, timeout=EXPECT_TIMEOUT, what=None):
        """Reads until PATTERN (a text, or a compiled regular expression)
        appears in the output not yet consumed, read as Latin-1 (one
        character a byte).  Consumes the output through
        the match and returns it; .before is the part before the match.
        Raises PtyError, with the output so far, on a timeout or when the
        program's output ends first."""
        deadline = time.monotonic() + timeout
        while True:
            if isinstance(pattern, str):
                at = self.pending.find(pattern)
                span = (at, at + len(pattern)) if at >= 0 else None
            else:
                m = pattern.search(self.pending)
                span = m.span() if m else None
            if span is not None:
                seen = self.pending[:span[1]]
                self.before = self.pending[:span[0]]
                self.pending = self.pending[span[1]:]
                return seen
            what = what or repr(pattern if isinstance(pattern, str) else pattern.pattern)
            left = deadline - time.monotonic()
            if left <= 0:
                raise PtyError("timed out waiting for %s; output so far:\n%r"
                               % (what, self.pending))
            if self.eof:
                raise PtyError("the program ended while waiting for %s; "
                               "output:\n%r" % (what, self.pending))
            self._read_once(left)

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
        """The output since the last send()."""
        return self.output[self.mark:]

    # -- writing --------------------------------------------------------

    def write(self, data):
        """Writes DATA (bytes, or text in UTF-8) to the terminal."""
        if isinstance(data, str):
            data = data.encode()
        os.write(self.master, data)

    def send(self, data, settle=0.15):
        """Writes DATA, then reads until the program has been quiet for
        SETTLE seconds; returns what it wrote meanwhile."""
        self.mark = len(self.output)
        self.write(data)
        self.read(settle)
        return self.output[self.mark:]

    # -- the terminal ---------------------------------------------------

    def set_size(self, rows, cols, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))

    def resize(self, rows, cols):
        """A new window size, announced to the program's process group with
        SIGWINCH; the screen model keeps what fits."""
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

    def hang_up(self):
        """Closes the master side: the program's terminal hangs up.  The
        program can still be waited for."""
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def stty(self):
        """The pty's terminal settings now (termios.tcgetattr)."""
        return termios.tcgetattr(self.master)

    # -- the process ----------------------------------------------------

    def wait(self, timeout=20):
        """Waits for the program to end; its exit status (negative: the
        signal that ended it)."""
        return self.proc.wait(timeout=timeout)

    @property
    def exitstatus(self):
        """The exit status, or None while the program runs."""
        return self.proc.poll()

    def close(self):
        """Kills what is left of the program's process group, reaps the
        program and closes the pty.  Safe to call more than once."""
        if self.closed:
            return
        self.closed = True
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.hang_up()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]")


def screen_lines(text):
    """The lines of TEXT with the terminal's control sequences and carriage
    returns taken out."""
    return ESCAPE.sub("", text).replace("\r", "").split("\n")


def environment(extra=None, drop=("LINES", "COLUMNS")):
    """The test's environment without DROP (by default the size variables,
    so that the program asks the pty for its size), with EXTRA added."""
    env = {k: v for k, v in os.environ.items() if k not in drop}
    if extra:
        env.update(extra)
    return env
