"""End-to-end: a program described by DWARF version 1.

dwarf1_prog is fixtures/dwarf1_prog.c in hand-written assembly with its
".debug" entries and ".line" fragment written by make_dwarf1_prog.py.  Its
functions, variables, types, scopes and lines are read through partial
symbol tables; the lines are checked against the addresses of the
program's line labels in llvm-nm's listing.  The damaged-input table loads
variants with one fault each: every one gives its complaint or error
naming the entry or the file, and kiv goes on.
"""

import os
import re
import sys

import kivtest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
import remote_session  # noqa: E402

FIXTURES = None
LINES = [18, 19, 20, 23, 24, 26, 27, 29, 30, 33, 34, 35]


def fixture(name):
    return os.path.join(FIXTURES, name)


class Dwarf1Test(kivtest.KivTestCase):
    def prelude(self, program):
        # Complaints are shown from the start, the sources are found beside
        # the programs.
        return "set width 0\nset complaints 100\ndirectory %s\nfile %s\n" % (
            FIXTURES, fixture(program))

    def kiv(self, program, commands):
        return self.batch(self.prelude(program) + commands)

    def session(self, program, commands):
        """COMMANDS typed to kiv on PROGRAM, so that the session goes on
        after an error: the exit status and everything kiv wrote."""
        rc, out, err = self.run_kiv(["-nx", "-q"], stdin=self.prelude(program) + commands)
        return rc, out + err

    def test_symbols_and_types(self):
        rc, out, err = self.kiv("dwarf1_prog-good",
                                "info functions\n"
                                "info variables\n"
                                "info types\n"
                                "ptype struct pair\n"
                                "ptype pair_t\n"
                                "whatis counts\n"
                                "ptype greeting\n"
                                "ptype current\n"
                                "whatis sum\n"
                                "whatis twice\n"
                                "print global_pair\n"
                                "print counts\n"
                                "print current\n"
                                "print greeting\n"
                                "print/d high\n"
                                "info scope sum\n"
                                "info scope dwarf1_prog.c:27\n")
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        self.assertTranscript(out, EXPECTED_SYMBOLS)

    def test_lines_match_the_program(self):
        addrs = {}
        with open(fixture("dwarf1_prog.nm")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    addrs[parts[2]] = int(parts[0], 16)
        commands = "".join("info line dwarf1_prog.c:%d\n" % n for n in LINES)
        rc, out, err = self.kiv("dwarf1_prog-good", commands)
        self.assertEqual(err, "")
        got = re.findall(r'Line (\d+) of "dwarf1_prog.c" starts at address (0x[0-9a-f]+)', out)
        self.assertEqual([int(line) for line, _ in got], LINES, out)
        for line, at in got:
            self.assertEqual(int(at, 16), addrs[".Ll%s" % line], "line %s" % line)
        rc, out, err = self.kiv("dwarf1_prog-good", "info address sum\ninfo address twice\n"
                                "info address global_pair\n")
        for name in ("sum", "twice", "global_pair"):
            m = re.search(r'Symbol "%s" is [^\n]*?(0x[0-9a-f]+)' % name, out)
            self.assertIsNotNone(m, out)
            self.assertEqual(int(m.group(1), 16), addrs[name], name)

    def test_listing(self):
        rc, out, err = self.kiv("dwarf1_prog-good", "list sum\ninfo source\n")
        self.assertEqual(err, "")
        self.assertTranscript(out, EXPECTED_LISTING)

    def test_live_frames_and_variables(self):
        # Under qemu-i386's stub: arguments and locals at base-register
        # locations, the lexical block's local, the call chain.
        stub = remote_session.QemuStub(self, fixture("dwarf1_prog-good"))
        rc, out, err = self.kiv("dwarf1_prog-good",
                                "target remote 127.0.0.1:%d\n" % stub.port +
                                "break twice\ncontinue\nbt\ninfo args\nprint x * 2\n"
                                "up\ninfo locals\nprint total\nprint a + b\n"
                                "print global_pair\nkill\n")
        self.assertRegex(out, r"Breakpoint 1 at 0x[0-9a-f]+: file dwarf1_prog.c, line 19\.")
        self.assertRegex(out, r"Breakpoint 1, twice \(x=21\) at dwarf1_prog.c:19\n19\t  return x \* 2;")
        self.assertRegex(out, r"#0  twice \(x=21\) at dwarf1_prog.c:19\n"
                         r"#1  0x[0-9a-f]+ in sum \(a=1, b=20\) at dwarf1_prog.c:26\n"
                         r"#2  0x[0-9a-f]+ in main \(\) at dwarf1_prog.c:34\n")
        self.assertIn("x = 21\n$1 = 42\n", out)
        self.assertRegex(out, r"inner = -?\d+\ntotal = 21\n\$2 = 21\n\$3 = 21\n")
        self.assertIn("$4 = {first = 1, second = 2, flags = 5}", out)

    def test_damaged_entries(self):
        # (variant, the complaint or error, a command whose answer must
        # still come).
        cases = [
            ("bad-length", r'DIE @ 0x[0-9a-f]+ "", malformed DIE, bad length \(2 bytes\)',
             "info line sum"),
            ("length-past-end", r"malformed DIE, bad length \(4096 bytes\)", "info line sum"),
            ("deep-location", r'DIE @ 0x[0-9a-f]+ "x", location description deeper than 64 '
             r"values", "info scope twice"),
            ("short-add", r'DIE @ 0x[0-9a-f]+ "x", OP_ADD with fewer than two values',
             "info scope twice"),
            ("outside-ref", r'DIE @ 0x[0-9a-f]+ "counts", reference to DIE \(0x7ffff0\) '
             r"outside compilation unit", "ptype counts"),
            ("unknown-form", r'DIE @ 0x[0-9a-f]+ "", unknown attribute form \(0x0\)',
             "info line sum"),
            ("bad-fund-type", r'DIE @ 0x[0-9a-f]+ "twice", unexpected fundamental type 0x42',
             "whatis twice"),
            ("deep-nesting", r'DWARF 1 entries of "[^"]*dwarf1_prog-deep-nesting" nested deeper '
             r"than 256 levels", "info scope sum"),
            ("line-past-end", r"can't read DWARF line numbers", "info functions sum"),
            ("bad-subscript", r'DIE @ 0x[0-9a-f]+ "", unknown array subscript format 42',
             "ptype counts"),
        ]
        for variant, message, command in cases:
            with self.subTest(variant=variant):
                rc, out = self.session("dwarf1_prog-%s" % variant,
                                       "info functions\n%s\necho still here\\n\n" % command)
                self.assertEqual(rc, 0, out)
                self.assertRegex(out, message)
                self.assertIn("still here", out)
                if variant != "line-past-end":
                    self.assertIn("int main(void);", out)


EXPECTED_SYMBOLS = """\
All defined functions:

File dwarf1_prog.c:
int main(void);
int sum(int, int);
static int twice(int);
All defined variables:

File dwarf1_prog.c:
int counts[3];
enum level current;
struct pair global_pair;
char *greeting;

Non-debugging symbols:
0x0804a01f  __bss_start
0x0804a01f  _edata
0x0804a020  _end
All defined types:

File dwarf1_prog.c:
enum level;
struct pair;
typedef struct pair pair_t;
type = struct pair {
    int first;
    short second;
    unsigned int flags : 3;
}
type = struct pair {
    int first;
    short second;
    unsigned int flags : 3;
}
type = int [3]
type = char *
type = enum level {low, mid = 5, high}
type = int (int, int)
type = int (int)
$1 = {first = 1, second = 2, flags = 5}
$2 = {10, 20, 30}
$3 = mid
$4 = 0x804a01c "hi"
$5 = 6
Scope for sum:
Symbol a is an argument at offset 8 from register $ebp, length 4.
Symbol b is an argument at offset 12 from register $ebp, length 4.
Symbol total is a variable at offset -4 from register $ebp, length 4.
Scope for dwarf1_prog.c:27:
Symbol inner is a variable at offset -8 from register $ebp, length 4.
Symbol a is an argument at offset 8 from register $ebp, length 4.
Symbol b is an argument at offset 12 from register $ebp, length 4.
Symbol total is a variable at offset -4 from register $ebp, length 4.
"""

EXPECTED_LISTING = """\
18	{
19	  return x * 2;
20	}
21	
22	int sum(int a, int b)
23	{
24	  int total = a + b;
25	  {
26	    int inner = twice(total);
27	    total = inner;
Current source file is dwarf1_prog.c
Compilation directory is /src
Located in <<.*>>/dwarf1_prog.c
Contains 35 lines.
Source language is c.
Compiled with DWARF 1 debugging format.
Does not include preprocessor macro info.
"""


if __name__ == "__main__":
    args = sys.argv[1:]
    i = args.index("--fixtures")
    FIXTURES = args[i + 1]
    del args[i:i + 2]
    i = args.index("--qemu")
    remote_session.QEMU = args[i + 1]
    del args[i:i + 2]
    sys.argv = [sys.argv[0]] + args
    kivtest.main()
