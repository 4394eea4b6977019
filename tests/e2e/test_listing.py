"""Source listing of a program of two units sharing a header: every form
of list against the fixture files themselves, info line against the line
table as llvm-dwarfdump and llvm-addr2line read it, the error texts, and
completion of source-file names on a terminal.
"""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase, Terminal

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")


def program():
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", "lst_prog"))


def source(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        text = f.read().decode("latin-1")
    return text.split("\n")[:-1]


def shown(text):
    """TEXT as a listing shows it: control characters other than tab and
    carriage return as ^X, DEL as ^?."""
    out = ""
    for c in text:
        if c == "\x7f":
            out += "^?"
        elif ord(c) < 32 and c not in "\t\r":
            out += "^" + chr(ord(c) + 64)
        else:
            out += c
    return out


def listing(name, first, last):
    """The lines FIRST..LAST of fixture NAME as list prints them (cut at
    the end of the file)."""
    lines = source(name)
    return "".join("%d\t%s\n" % (n, shown(lines[n - 1]))
                   for n in range(first, min(last, len(lines)) + 1))


def line_of(name, pattern):
    lines = source(name)
    for n, text in enumerate(lines, 1):
        if re.search(pattern, text):
            return n
    raise AssertionError("%s not in %s" % (pattern, name))


def tool(name):
    path = shutil.which(name)
    if path is None:
        for v in range(20, 10, -1):
            path = shutil.which("%s-%d" % (name, v))
            if path:
                break
    return path


def symbol_address(name):
    out = subprocess.run([tool("llvm-nm"), program()], capture_output=True,
                         text=True, check=True).stdout
    for row in out.splitlines():
        f = row.split()
        if len(f) == 3 and f[2] == name:
            return int(f[0], 16)
    raise AssertionError(name)


def addr2line(addrs):
    """(base file name, line) of each address."""
    out = subprocess.run([tool("llvm-addr2line"), "-e", program()]
                         + ["0x%x" % a for a in addrs],
                         capture_output=True, text=True, check=True).stdout
    result = []
    for row in out.splitlines():
        path, _, line = row.rpartition(":")
        result.append((os.path.basename(path), int(line.split()[0])))
    return result


def line_rows():
    """The rows of the line table: (address, line, end of sequence)."""
    out = subprocess.run([tool("llvm-dwarfdump"), "--debug-line", program()],
                         capture_output=True, text=True, check=True).stdout
    rows = []
    for row in out.splitlines():
        m = re.match(r"0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+\d+", row)
        if m:
            rows.append((int(m.group(1), 16), int(m.group(2)),
                         "end_sequence" in row))
    return rows


MAIN = "lst_main.c"
UTIL = "lst_util.c"
HEADER = "lst_shared.h"
FILE_RE = r"<<\S*>>"


class Listing(KivTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(program()):
            self.skipTest("fixture not built")

    def run_batch(self, commands, args=None):
        # No wrapping: each message on one line.
        rc, out, err = self.batch("set width 0\n" + commands,
                                  [program()] if args is None else args)
        return rc, out, err

    def test_list_forms(self):
        # A function is listed around the line of its first instruction.
        (_, main), (_, acc), (_, helper) = addr2line(
            [symbol_address(f) for f in ("main", "accumulate", "lst_helper")])
        n_util = len(source(UTIL))
        cases = [
            # (commands, expected listing as (file, first, last) ranges)
            ("list main", [(MAIN, main - 5, main + 4)]),
            ("list lst_main.c:12", [(MAIN, 7, 16)]),
            # Centred near the start of the file: from line 1.
            ("list lst_main.c:2", [(MAIN, 1, 10)]),
            # Near its end: cut at the last line.
            ("list lst_util.c:%d" % n_util, [(UTIL, n_util - 5, n_util)]),
            ("list lst_helper", [(UTIL, helper - 5, helper + 4)]),
            ("list lst_util.c:lst_helper", [(UTIL, helper - 5, helper + 4)]),
            ("list lst_shared.h:6", [(HEADER, 1, 10)]),
            ("list lst_util.c:3,6", [(UTIL, 3, 6)]),
            ("list lst_util.c:3 , 6", [(UTIL, 3, 6)]),
            # The end takes the start's file as its default.
            ("list lst_main.c:24,26", [(MAIN, 24, 26)]),
            ("list accumulate,", [(MAIN, acc, acc + 9)]),
            ("list ,lst_main.c:14", [(MAIN, 5, 14)]),
            ("list ,lst_main.c:3", [(MAIN, 1, 3)]),
            # Plain list continues where the last one stopped.
            ("list lst_main.c:12\nlist\nlist",
             [(MAIN, 7, 16), (MAIN, 17, 26), (MAIN, 27, 36)]),
            ("list lst_main.c:12\nlist +", [(MAIN, 7, 16), (MAIN, 17, 26)]),
            # list - goes back before the first line listed, never below 1.
            ("list lst_main.c:20\nlist -\nlist -\nlist -",
             [(MAIN, 15, 24), (MAIN, 5, 14), (MAIN, 1, 4)]),
            ("set listsize 4\nlist lst_main.c:12\nlist\nlist lst_helper,",
             [(MAIN, 10, 13), (MAIN, 14, 17), (UTIL, helper, helper + 3)]),
            # Control characters are shown as ^X.
            ("list lst_main.c:18,19", [(MAIN, 18, 19)]),
        ]
        for commands, ranges in cases:
            with self.subTest(commands=commands):
                rc, out, err = self.run_batch(commands + "\n")
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(out, "".join(
                    listing(f, max(a, 1), b) for f, a, b in ranges))

    def test_changed_source_is_read_again(self):
        # A program built here from a source in the case's directory: the
        # listing after the file changed shows the new text, and one of
        # the unchanged file the same text as before.
        src = os.path.join(self.work, "edited.c")
        with open(src, "w") as f:
            f.write("int edited(int v)\n{\n  return v + 1;\n}\n"
                    "int main(void)\n{\n  return edited(1);\n}\n")
        prog = os.path.join(self.work, "edited")
        subprocess.run(["gcc", "-m32", "-g", "-gdwarf-2", "-gstrict-dwarf", "-O0", "-o", prog,
                        src], check=True, cwd=self.work)
        rc, out, err = self.run_batch(
            "list edited.c:2,3\nlist edited.c:2,3\n"
            "shell sed -i '3s/$/ \\/* changed *\\//' %s\nlist edited.c:2,3\n" % src,
            [prog])
        self.assertEqual((rc, err), (0, ""))
        before = "2\t{\n3\t  return v + 1;\n"
        after = "2\t{\n3\t  return v + 1; /* changed */\n"
        self.assertEqual(out, before + before + after)

    def test_list_star_address(self):
        addr = symbol_address("lst_helper")
        (name, line), = addr2line([addr])
        self.assertEqual(name, UTIL)
        rc, out, err = self.run_batch("list *0x%x\n" % addr)
        self.assertEqual((rc, err), (0, ""))
        self.assertTranscript(out, "0x%x is in lst_helper (%s%s:%d).\n%s" % (
            addr, FILE_RE, UTIL, line,
            listing(UTIL, max(line - 5, 1), line + 4)))

    def test_errors(self):
        n_main = len(source(MAIN))
        cases = [
            # (commands, arguments (None: the program), standard error)
            ("list lst_main.c:500", None,
             "Line number 495 out of range; %s%s has %d lines.\n"
             % (FILE_RE, MAIN, n_main)),
            ("list lst_main.c:3,lst_util.c:5", None,
             "Specified start and end are in different files.\n"),
            ("list ,", None,
             "Two empty args do not say what lines to list.\n"),
            ("list lst_main.c:3 junk", None,
             "Junk at end of line specification.\n"),
            ("list no_such_function", None,
             "Function \"no_such_function\" not defined.\n"),
            ("list *0", None, "No source file for address 0x0.\n"),
            ("list main", [],
             "No symbol table is loaded.  Use the \"file\" command.\n"),
            ("list", [],
             "No symbol table is loaded.  Use the \"file\" command.\n"),
            # A line number with no file to choose as the default.
            ("list 10", [],
             "No symbol table is loaded.  Use the \"file\" command.\n"),
            ("info line 17", [],
             "No symbol table is loaded.  Use the \"file\" command.\n"),
            ("info line lst_main.c:3 junk", None,
             "Junk at end of line specification: junk\n"),
        ]
        for commands, args, expected in cases:
            with self.subTest(commands=commands):
                rc, out, err = self.run_batch(commands + "\n", args)
                self.assertEqual(out, "")
                self.assertTranscript(
                    err, "<<\\S+>>:2: Error in sourced command file:\n"
                    + expected)

    def test_info_line_round_trips_the_line_table(self):
        rows = [r for r in line_rows() if not r[2]]
        self.assertTrue(rows)
        addrs = sorted({a for a, _, _ in rows})
        where = addr2line(addrs)
        rc, out, err = self.run_batch(
            "".join("info line *0x%x\n" % a for a in addrs))
        self.assertEqual((rc, err), (0, ""))
        got = out.splitlines()
        self.assertEqual(len(got), len(addrs), out)
        pattern = re.compile(
            r'Line (\d+) of "(\S+)" starts at address 0x([0-9a-f]+) <[^>]+>'
            r' and ends at 0x([0-9a-f]+)(?: <[^>]+>)?\.$')
        for addr, (name, line), text in zip(addrs, where, got):
            with self.subTest(addr=hex(addr)):
                m = pattern.match(text)
                self.assertIsNotNone(m, text)
                self.assertEqual(int(m.group(1)), line)
                self.assertEqual(os.path.basename(m.group(2)), name)
                start, end = int(m.group(3), 16), int(m.group(4), 16)
                self.assertLessEqual(start, addr)
                self.assertLess(addr, end)
                # The whole range is the same line.
                self.assertEqual(addr2line([start, end - 1]),
                                 [(name, line), (name, line)])

    def test_info_line_forms(self):
        main = symbol_address("main")
        (_, main_line), = addr2line([main])
        rows = line_rows()
        # The first row of main's line gives its start; a blank line has
        # no code and names the next line that has some.
        blank = line_of(MAIN, r"^$")
        next_code = min((l, a) for a, l, e in rows if l > blank and not e
                        and addr2line([a])[0][0] == MAIN)
        rc, out, err = self.run_batch(
            "info line main\np $_\ninfo line lst_main.c:%d\n"
            "info line lst_main.c:900\n"
            # Without an argument: the last line listed, then the next.
            "list lst_main.c:12,12\ninfo line\ninfo line\n" % blank)
        self.assertEqual((rc, err), (0, ""))
        self.assertTranscript(out, (
            'Line %d of "%s%s" starts at address 0x%x <main> and ends at'
            ' 0x<<[0-9a-f]+>> <main+<<\\d+>>>.\n'
            "$1 = (void *) 0x%x<<( <main>)?>>\n"
            'Line %d of "%s%s" is at address 0x%x <<<[^>]+>>>'
            " but contains no code.\n"
            'Line number 900 is out of range for "%s%s".\n'
            "%s"
            'Line 12 of "%s%s" starts at address <<[^\\n]+>>.\n'
            'Line 13 of "%s%s" starts at address <<[^\\n]+>>.\n') % (
                main_line, FILE_RE, MAIN, main, main,
                blank, FILE_RE, MAIN, next_code[1], FILE_RE, MAIN,
                listing(MAIN, 12, 12), FILE_RE, MAIN, FILE_RE, MAIN))
    def test_lines_past_sixteen_bits(self):
        # The generated program's code stands after line 70 000: the line
        # table, info line and the listing keep the full numbers.
        prog = os.path.join(os.path.dirname(program()), "lst_long")
        out = subprocess.run([tool("llvm-nm"), prog], capture_output=True,
                             text=True, check=True).stdout
        tail = next(int(r.split()[0], 16) for r in out.splitlines()
                    if r.endswith(" long_tail"))
        row = subprocess.run([tool("llvm-addr2line"), "-e", prog, "0x%x" % tail],
                             capture_output=True, text=True, check=True).stdout
        src, _, line = row.strip().rpartition(":")
        line = int(line.split()[0])
        self.assertGreater(line, 65535)
        with open(src) as f:
            text = f.read().split("\n")
        ret = text.index("  return y + 1;") + 1
        rc, out, err = self.run_batch(
            "info line long_tail\nlist long_tail\ninfo line lst_long.c:%d\n" % ret,
            [prog])
        self.assertEqual((rc, err), (0, ""))
        listed = "".join("%d\t%s\n" % (n, text[n - 1])
                         for n in range(line - 5, line + 5))
        self.assertTranscript(out, (
            'Line %d of "%s" starts at address 0x%x <long_tail> and ends at'
            ' 0x<<[0-9a-f]+>> <long_tail+<<\\d+>>>.\n'
            "%s"
            'Line %d of "%s" starts at address 0x<<[0-9a-f]+>> <long_tail+<<\\d+>>>'
            " and ends at 0x<<[0-9a-f]+>> <long_tail+<<\\d+>>>.\n") % (
                line, src, tail, listed, ret, src))

    def test_location_completion(self):
        cases = [
            # (text after "complete ", candidates)
            # Symbols and source files (by their last component) together.
            ("list lst_", ["lst_helper", "lst_main.c", "lst_shared.h",
                           "lst_total", "lst_twice", "lst_util.c"]),
            ("list lst_m", ["lst_main.c"]),
            ("info line lst_u", ["lst_util.c"]),
            # After a file name and colon, symbols only.
            ("list lst_util.c:lst_h", ["lst_util.c:lst_helper"]),
            ("list lst_main.c:mai", ["lst_main.c:main"]),
            ("list nothing_like_this", []),
        ]
        rc, out, err = self.run_batch(
            "".join("complete %s\n" % text for text, _ in cases))
        self.assertEqual((rc, err), (0, ""))
        expected = ""
        for text, names in cases:
            command = text.rsplit(" ", 1)[0]
            expected += "".join("%s %s\n" % (command, n) for n in names)
        self.assertEqual(out, expected)

    def test_file_name_completes_at_the_terminal(self):
        t = Terminal(self, ["-q", "-nx", program()])
        t.expect("(kiv) ")
        t.write(b"list lst_ut\t")
        t.expect("list lst_util.c ")
        # A fresh line, drawn whole whatever the editor's redraws.
        t.write(b"\x03")
        t.expect("(kiv) ")
        t.write(b"list lst_util.c:lst_he\t")
        t.expect("list lst_util.c:lst_helper ")
        t.write(b"\r")
        (_, helper), = addr2line([symbol_address("lst_helper")])
        seen = t.expect("(kiv) ")
        self.assertIn(listing(UTIL, helper - 5, helper + 4), seen)
        # An empty line repeats list without its argument: it continues.
        t.send("list lst_main.c:12")
        self.assertIn(listing(MAIN, 7, 16), t.expect("(kiv) "))
        t.send("")
        self.assertEqual(t.expect("(kiv) "), "\n" + listing(MAIN, 17, 26)
                         + "(kiv) ")
        t.send("quit")
        self.assertEqual(t.wait(), 0)

    def test_searches_set_the_line_variable(self):
        total = line_of(MAIN, r"lst_total \+=")
        first = line_of(MAIN, r"lst_total")
        rc, out, err = self.run_batch(
            "list lst_main.c:1,1\nforward-search lst_total\np $_\n"
            "forward-search lst_total +=\np $_\n"
            "reverse-search lst_total\np $_\n")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, listing(MAIN, 1, 1)
                         + listing(MAIN, first, first) + "$1 = %d\n" % first
                         + listing(MAIN, total, total) + "$2 = %d\n" % total
                         + listing(MAIN, total - 1, total - 1)
                         + "$3 = %d\n" % (total - 1))

    def test_plain_line_number_first(self):
        # As the session's first location a line number is read in the
        # default source file, main's, chosen first as "list" alone
        # chooses it: its current line is main's first line less
        # listsize - 1.  The program is position-independent, and its
        # other unit comes first.
        prog = os.path.join(os.path.dirname(program()), "lst_first")
        first = "lst_first_main.c"
        body = line_of(first, r"^  bump\(1\);")
        default = max(body - 9, 1)
        brace = line_of(first, r"^int main") + 1
        # The first line with code at or after default + 1: helper's brace.
        after = line_of(first, r"^int helper") + 1
        self.assertLessEqual(default + 1, after)
        brk = ("Breakpoint 1 at 0x<<[0-9a-f]+>>: file %s%s, line %d.\n"
               % (FILE_RE, first, after))
        cases = [
            ("list 10", listing(first, 5, 14)),
            ("list 8,10", listing(first, 8, 10)),
            ("list 8,", listing(first, 8, 17)),
            ('info line %d' % brace,
             'Line %d of "%s%s" starts at address 0x<<[0-9a-f]+>> <main>'
             " and ends at 0x<<[0-9a-f]+>> <main+<<\\d+>>>.\n" % (brace, FILE_RE, first)),
            ("tbreak +1", brk),
            # The same place named in full.
            ("tbreak %s:%d" % (first, default + 1), brk),
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                rc, out, err = self.run_batch(command + "\n", [prog])
                self.assertEqual((rc, err), (0, ""))
                self.assertTranscript(out, expected)


if __name__ == "__main__":
    kivtest.main()
