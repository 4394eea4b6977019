"""End-to-end: a program described by mdebug tables only.

mdebug_prog is fixtures/mdebug_prog.c built for i386; make_mdebug_prog.py
writes its mdebug tables (symbolic header, file descriptor, procedure
descriptors, local and external symbols, auxiliary type entries, packed
line numbers, strings) into an ".mdebug" section and the DWARF is
stripped.  Its functions, variables, types, scopes and lines are read
through partial symbol tables; addresses are checked against llvm-nm of
the same program and line addresses against the rows of the program's own
DWARF build (llvm-symbolizer); the program runs under qemu-i386's stub.
The damaged-input table loads variants with one fault each: every one
gives its error naming the file or its complaint, and kiv goes on.

Normalisation: the "__KIV_EFI_INFO__" symbol that holds each procedure's
frame description is listed by info scope with a value that is a host
address; that value is masked.
"""

import os
import re
import struct
import subprocess
import sys

import kivtest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "remote"))
import remote_session  # noqa: E402

FIXTURES = None
LINES = [24, 25, 26, 27, 30, 32, 33, 34, 37, 39, 40, 41, 42, 43, 46, 47, 48, 49]


def fixture(name):
    return os.path.join(FIXTURES, name)


def mask_efi(text):
    return re.sub(r"(__KIV_EFI_INFO__ is a constant with value )\d+ \(0x[0-9a-f]+\)",
                  r"\1N (0xN)", text)


class MdebugTest(kivtest.KivTestCase):
    def prelude(self, program):
        return "set width 0\nset complaints 100\ndirectory %s\nfile %s\n" % (
            FIXTURES, fixture(program))

    def kiv(self, program, commands):
        return self.batch(self.prelude(program) + commands)

    def session(self, program, commands):
        """COMMANDS typed to kiv, so that the session goes on after an
        error: the exit status and everything kiv wrote."""
        rc, out, err = self.run_kiv(["-nx", "-q"], stdin=self.prelude(program) + commands)
        return rc, out + err

    def test_symbols_and_types(self):
        rc, out, err = self.kiv("mdebug_prog-good",
                                "info functions\n"
                                "info variables\n"
                                "info types\n"
                                "ptype struct point\n"
                                "whatis origin\n"
                                "ptype where\n"
                                "whatis where\n"
                                "ptype greeting\n"
                                "ptype union number\n"
                                "ptype paint\n"
                                "whatis add\n"
                                "whatis twice\n"
                                "print origin\n"
                                "print greeting\n"
                                "print paint\n"
                                "print/x num\n"
                                "print BLUE\n"
                                "print sizeof(struct point)\n"
                                "info scope add\n"
                                "info scope twice\n")
        self.assertEqual(err, "")
        self.assertEqual(rc, 0)
        self.assertTranscript(mask_efi(out), EXPECTED_SYMBOLS)

    def test_addresses_match_the_program(self):
        addrs = {}
        with open(fixture("mdebug_prog.nm")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    addrs[parts[2]] = int(parts[0], 16)
        names = ["add", "twice", "main", "counter", "origin", "greeting", "paint", "num",
                 "where", "hidden"]
        rc, out, err = self.kiv("mdebug_prog-good",
                                "".join("info address %s\n" % n for n in names))
        self.assertEqual(err, "")
        for name in names:
            m = re.search(r'Symbol "%s" is [^\n]*?(0x[0-9a-f]+)' % name, out)
            self.assertIsNotNone(m, out)
            self.assertEqual(int(m.group(1), 16), addrs[name], name)

    def test_lines_match_the_program(self):
        # The oracle: the line of each row's address in the DWARF build of
        # the same program.
        commands = "".join("info line mdebug_prog.c:%d\n" % n for n in LINES)
        rc, out, err = self.kiv("mdebug_prog-good", commands)
        self.assertEqual(err, "")
        got = re.findall(r'Line (\d+) of "mdebug_prog.c" starts at address (0x[0-9a-f]+)', out)
        self.assertEqual([int(line) for line, _ in got], LINES, out)
        sym = subprocess.run(["llvm-symbolizer", "--obj=" + fixture("mdebug_prog-dwarf")] +
                             [at for _, at in got], capture_output=True, text=True,
                             check=True).stdout
        oracle = [int(m) for m in re.findall(r"mdebug_prog\.c:(\d+):\d+", sym)]
        self.assertEqual(oracle, [int(line) for line, _ in got], sym)

    def test_listing_and_breakpoints(self):
        rc, out, err = self.kiv("mdebug_prog-good",
                                "list add\nbreak add\nbreak twice\nbreak mdebug_prog.c:41\n"
                                "info source\n")
        self.assertEqual(err, "")
        self.assertTranscript(out, EXPECTED_LISTING)

    def test_live_frames_and_variables(self):
        stub = remote_session.QemuStub(self, fixture("mdebug_prog-good"))
        rc, out, err = self.kiv("mdebug_prog-good",
                                "target remote 127.0.0.1:%d\n" % stub.port +
                                "break twice\ncontinue\nnext\nnext\nbt\ninfo args\ninfo locals\n"
                                "print v * 3\nup\ninfo locals\nprint *where\nprint where->y\n"
                                "down\nfinish\nkill\n")
        self.assertRegex(out, r"Breakpoint 1, twice \(v=5\) at mdebug_prog.c:32\n"
                         r"32\t  doubled = v \* 2;")
        self.assertRegex(out, r"#0  twice \(v=5\) at mdebug_prog.c:34\n"
                         r"#1  0x[0-9a-f]+ in main \(\) at mdebug_prog.c:41\n")
        self.assertIn("v = 5\ndoubled = 10\n$1 = 15\n", out)
        self.assertIn("total = 5\n$2 = {x = 1, y = 2}\n$3 = 2\n", out)
        self.assertRegex(out, r"Value returned is \$4 = 10")

    def test_stabs_in_mdebug_match_stabs_in_elf(self):
        # The differential oracle: the program's stabs read from its
        # ".stab" section and read from the local symbols of its mdebug
        # tables give the same answers; only the mdebug file has the
        # procedures' frame-description symbols (dropped here).
        commands = ("info functions\ninfo variables\ninfo types\nptype struct point\n"
                    "whatis where\nptype paint\nptype union number\nprint origin\n"
                    "print num\ninfo scope add\ninfo scope twice\nlist twice\n"
                    "break twice\nbreak mdebug_prog.c:41\ninfo source\n" +
                    "".join("info line mdebug_prog.c:%d\n" % n for n in LINES))
        answers = {}
        for program in ("mdebug_prog-stabs-elf", "mdebug_prog-stabs"):
            rc, out, err = self.kiv(program, commands)
            self.assertEqual(rc, 0, err)
            answers[program] = (re.sub(r"(?m)^Symbol __KIV_EFI_INFO__ [^\n]*\n", "", out), err)
        self.assertEqual(answers["mdebug_prog-stabs"], answers["mdebug_prog-stabs-elf"])
        out = answers["mdebug_prog-stabs"][0]
        self.assertIn("int add(int, int);\nint main(void);\nstatic int twice(int);\n", out)
        self.assertIn("Compiled with stabs debugging format.", out)
        self.assertEqual(len(re.findall(r"Line \d+ of \"[^\"]*mdebug_prog.c\" starts at", out)),
                         len(LINES))

    def test_damaged_tables(self):
        # (variant, the error or complaint, a command whose answer must
        # still come, whether the mdebug symbols are still read).
        err = r"Error reading ECOFF debugging information: [^\n]*%s[^\n]* \[in module " \
              r"[^\n]*mdebug_prog-%s\]"
        bare = r"Error reading ECOFF debugging information: %s\n"
        cases = [
            # Tables the library cannot read: its message alone.
            ("short-header", bare % "File truncated", "info line add", False),
            ("bad-magic", bare % "Bad value", "info line add", False),
            ("table-outside", bare % "Bad value", "info line add", False),
            ("absurd-count", bare % "Bad value", "info line add", False),
            ("fdr-outside", err % ("file descriptor 0: local symbols 0..\\d+ lie outside",
                                   "fdr-outside"), "info line add", False),
            ("bad-proc-aux", r"bad aux index at symbol add", "info scope main", True),
            ("bad-string", r"bad string offset 1048575 for a symbol in [^\n]*mdebug_prog-"
             r"bad-string", "info scope add", True),
            ("bad-ext-ifd", r"bad ifd for external symbol: 99 \(max 1\)", "info line add",
             True),
            ("bad-rfd", r"bad rfd entry for point_t: file 0, index 999", "ptype where", True),
            ("bad-pdr-line", r"line numbers of a procedure of mdebug_prog.c outside its file",
             "info line twice", True),
            ("type-cycle", r"bad aux index at symbol point_t", "ptype where", True),
            ("absurd-rfd-count", r"bad file number 1\.", "info scope add", True),
            ("bad-pdr-isym", r"PDR at 0x[0-9a-f]+ names symbol 999, outside the symbols of "
             r"mdebug_prog.c", "info scope twice", True),
            ("label-external", r"\$1 = \(void \*\) 0x804b020\n", "print where", True),
            ("pdr-outside", err % ("file descriptor 0: procedure descriptors 0..199 lie "
                                   "outside the 4 of the tables", "pdr-outside"),
             "info line add", False),
        ]
        for variant, message, command, read in cases:
            with self.subTest(variant=variant):
                rc, out = self.session("mdebug_prog-%s" % variant,
                                       "info functions\n%s\necho still here\\n\n" % command)
                self.assertEqual(rc, 0, out)
                self.assertRegex(out, message)
                self.assertIn("still here", out)
                if read:
                    self.assertIn("static int twice(int);", out)
                else:
                    # The ELF symbol table still gives the functions.
                    self.assertRegex(out, r"0x[0-9a-f]+  twice\n")

    def test_section_larger_than_the_file(self):
        # The .mdebug section header claims nearly 4 GiB: the tables are not
        # read (and no buffer of that size is taken; kiv's memory is bounded)
        # while the ELF symbols stay.
        with open(fixture("mdebug_prog-good"), "rb") as f:
            data = bytearray(f.read())
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
        names_off, = struct.unpack_from("<I", data, shoff + shstrndx * shentsize + 16)
        for i in range(shnum):
            at = shoff + i * shentsize
            name_off, = struct.unpack_from("<I", data, at)
            if data[names_off + name_off:].startswith(b".mdebug\0"):
                struct.pack_into("<I", data, at + 20, 0xFFFFFFF0)
        path = os.path.join(self.work, "mdebug_prog-huge")
        with open(path, "wb") as f:
            f.write(data)
        cmds = self.write("cmds.kiv", "info functions\necho still here\\n\n")
        rc, out, err = self.run_kiv_bounded(["-batch", "-nx", "-x", cmds, path])
        self.assertNotIn("internal-error", out + err)
        self.assertEqual(err, "Error reading ECOFF debugging information: File truncated\n")
        self.assertRegex(out, r"0x[0-9a-f]+  twice\n")
        self.assertIn("still here", out)


EXPECTED_SYMBOLS = """\
All defined functions:

File mdebug_prog.c:
int _start();
int add(int, int);
int main();
static int twice(int);
All defined variables:

File mdebug_prog.c:
int counter;
char greeting[6];
union number num;
point_t origin;
enum color paint;
point_t *where;
static int hidden;

Non-debugging symbols:
0x0804b020  __bss_start
0x0804b020  _edata
0x0804b024  _end
All defined types:

File mdebug_prog.c:
enum color;
union number;
point_t;
typedef point_t;
type = struct point {
    int x;
    int y;
}
type = point_t
type = struct point {
    int x;
    int y;
} *
type = point_t *
type = char [6]
type = union number {
    int i;
    char c[4];
}
type = enum color {RED, GREEN = 5, BLUE}
type = int (int, int)
type = int (int)
$1 = {x = 1, y = 2}
$2 = "hello"
$3 = GREEN
$4 = {i = 0x41424344, c = {0x44, 0x43, 0x42, 0x41}}
$5 = BLUE
$6 = 8
Scope for add:
Symbol a is an argument at stack/frame offset 8, length 4.
Symbol b is an argument at stack/frame offset 12, length 4.
Symbol sum is a local variable at frame offset -4, length 4.
Symbol __KIV_EFI_INFO__ is a constant with value N (0xN), length 1.
Scope for twice:
Symbol v is an argument at stack/frame offset 8, length 4.
Symbol doubled is a local variable at frame offset -4, length 4.
Symbol __KIV_EFI_INFO__ is a constant with value N (0xN), length 1.
"""

EXPECTED_LISTING = """\
19	union number num = {0x41424344};
20	point_t *where;
21	static int hidden = 7;
22	
23	int add(int a, int b)
24	{
25	  int sum = a + b;
26	  return sum;
27	}
28	
Breakpoint 1 at 0x<<[0-9a-f]+>>: file mdebug_prog.c, line 25.
Breakpoint 2 at 0x<<[0-9a-f]+>>: file mdebug_prog.c, line 32.
Breakpoint 3 at 0x<<[0-9a-f]+>>: file mdebug_prog.c, line 41.
Current source file is mdebug_prog.c
Located in <<.*>>/mdebug_prog.c
Contains 49 lines.
Source language is c.
Compiled with ECOFF debugging format.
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
