"""The print and examine commands on a compiled i386 program with no
process: x in every format and size with its carried defaults, $_ and
$__, print and output with /FMT, printf against Python's % formatting and
its refused formats, auto-display bookkeeping, info symbol and info
address against llvm-nm, and dump files checked byte for byte (S-records
through srec_cat).
"""

import os
import re
import shutil
import struct
import subprocess

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(
        os.path.dirname(kivtest.KIV), "..", "fixtures", name))


PROG = None


def nm_symbols(path):
    """Name -> (address, kind letter) from llvm-nm."""
    nm = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
    out = subprocess.run([nm, path], capture_output=True, text=True,
                         check=True).stdout
    syms = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = (int(parts[0], 16), parts[1])
    return syms


def section_bytes(path, name):
    """(address, bytes) of section NAME from llvm-objdump -s."""
    objdump = shutil.which("llvm-objdump") or shutil.which("llvm-objdump-14")
    out = subprocess.run([objdump, "-s", "-j", name, path],
                         capture_output=True, text=True, check=True).stdout
    start, data = None, bytearray()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        try:
            addr = int(fields[0], 16)
        except ValueError:
            continue
        if start is None:
            start = addr
        for word in fields[1:5]:
            if all(c in "0123456789abcdef" for c in word):
                data += bytes.fromhex(word)
    return start, bytes(data)


class PrintCmd(KivTestCase):
    @classmethod
    def setUpClass(cls):
        cls.prog = fixture("pc_prog")
        cls.syms = nm_symbols(cls.prog)
        start, data = section_bytes(cls.prog, ".data")
        cls.data_start, cls.data = start, data

    def addr(self, name):
        return self.syms[name][0]

    def mem(self, name, length):
        off = self.addr(name) - self.data_start
        return self.data[off:off + length]

    def session(self, lines):
        rc, out, err = self.run_kiv(["-q", "-nx", self.prog],
                                    stdin="set prompt\n" + lines)
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def sym(self, name, off=0):
        a = self.addr(name) + off
        return "0x%x <%s%s>" % (a, name, "+%d" % off if off else "")

    def test_examine_formats_and_sizes(self):
        b = self.mem("pc_bytes", 16)
        w = self.mem("pc_words", 16)
        cases = [
            # (command, expected lines)
            ("x/4xb &pc_bytes",
             ["%s:\t%s" % (self.sym("pc_bytes"),
                           "\t".join("0x%02x" % c for c in b[:4]))]),
            # Defaults carried over: format x, size b, the next address.
            ("x", ["%s:\t0x%02x" % (self.sym("pc_bytes", 4), b[4])]),
            ("x/10xb &pc_bytes",
             ["%s:\t%s" % (self.sym("pc_bytes"),
                           "\t".join("0x%02x" % c for c in b[:8])),
              "%s:\t%s" % (self.sym("pc_bytes", 8),
                           "\t".join("0x%02x" % c for c in b[8:10]))]),
            ("x/3xh &pc_bytes",
             ["%s:\t%s" % (self.sym("pc_bytes"), "\t".join(
                 "0x%04x" % struct.unpack_from("<H", b, i)[0]
                 for i in (0, 2, 4)))]),
            ("x/3xg &pc_bytes",
             ["%s:\t0x%016x\t0x%016x" % (self.sym("pc_bytes"),
                                         struct.unpack_from("<Q", b, 0)[0],
                                         struct.unpack_from("<Q", b, 8)[0]),
              "%s:\t0x%016x" % (self.sym("pc_short"),
                                struct.unpack_from(
                                    "<Q", self.mem("pc_short", 8))[0])]),
            ("x/4dw &pc_words",
             ["%s:\t10\t20\t30\t40" % self.sym("pc_words")]),
            ("x/2uw &pc_neg", ["%s:\t%d\t%d" % (
                self.sym("pc_neg"), (-42) & 0xffffffff,
                struct.unpack("<I", self.mem("pc_neg", 8)[4:])[0])]),
            ("x/dh &pc_short", ["%s:\t-1" % self.sym("pc_short")]),
            ("x/ow &pc_words", ["%s:\t012" % self.sym("pc_words")]),
            ("x/2tb &pc_bytes", ["%s:\t00000001\t00000010" %
                                 self.sym("pc_bytes")]),
            ("x/th &pc_words", ["%s:\t0000000000001010" %
                                self.sym("pc_words")]),
            ("x/c pc_text", ["%s:\t104 'h'" % self.sym("pc_text")]),
            ("x/2c pc_text", ["%s:\t104 'h'\t101 'e'" %
                              self.sym("pc_text")]),
            ("x/s pc_text", ['%s:\t"hello, world"' % self.sym("pc_text")]),
            ("x/2s pc_text", ['%s:\t"hello, world"' % self.sym("pc_text"),
                              '%s:\t""' % self.sym("pc_text", 13)]),
            ("x/a &pc_textp", ["%s:\t%s" % (self.sym("pc_textp"),
                                            self.sym("pc_text"))]),
            ("x/fw &pc_float", ["%s:\t1.5" % self.sym("pc_float")]),
            ("x/fg &pc_double", ["%s:\t-2.25" % self.sym("pc_double")]),
            # An array examines its elements; an int is taken as an address.
            ("x/2xw pc_words", ["%s:\t0x0000000a\t0x00000014" %
                                self.sym("pc_words")]),
            # The address line is out before the read fails.
            ("x/2xw pc_int", ["0x5:\t"]),
        ]
        script = "".join(c + "\n" for c, _ in cases)
        out, err = self.session(script)
        expected = "".join("\n".join(lines) + "\n" for _, lines in cases)
        expected = expected[:-1]
        self.assertEqual(out, expected)
        self.assertEqual(err, "Cannot access memory at address 0x5\n")

    def test_examine_sets_underscore_variables_and_repeats(self):
        a = self.addr("pc_words")
        out, err = self.session(
            "x/2dw &pc_words\n"
            "print $_\n"
            "print $__\n"
            "x\n"
            "print $_\n"
            "print $__\n"
            # A bad format or size keeps the format and size last used.
            "x/3q &pc_words\n"
            "x/3xz &pc_words\n"
            "x &pc_words\n"
            # The item count of print is refused, as are s and i.
            "print/2x 1\n"
            "print/s pc_int\n"
            "output/i pc_int\n"
            "print/xw pc_int\n")
        # $_ points at the last unit examined; the count is not carried.
        self.assertRegex(out, "^" + re.escape(
            "%s:\t10\t20\n"
            "$1 = (examine_w_type *) 0x%x" % (self.sym("pc_words"), a + 4)) +
            "( <pc_words\\+4>)?" + re.escape(
            "\n$2 = 20\n"
            "%s:\t30\n"
            "$3 = (examine_w_type *) 0x%x" % (self.sym("pc_words", 8), a + 8)) +
            "( <pc_words\\+8>)?" + re.escape(
            "\n$4 = 30\n"
            "%s:\t10\n" % self.sym("pc_words")) + "$")
        self.assertEqual(err, (
            'Undefined output format "q".\n'
            'Undefined output format "z".\n'
            'Item count other than 1 is meaningless in "print" command.\n'
            'Format letter "s" is meaningless in "print" command.\n'
            'Format letter "i" is meaningless in "output" command.\n'
            'Size letters are meaningless in "print" command.\n'))

    def test_empty_line_repeats_examine_from_the_next_address(self):
        out, err = self.session("x/2xb &pc_bytes\n\n\n"
                                "set var $v = 3\n"
                                "print $v * 2\n"
                                "output/x $v\n"
                                "inspect $v\n")
        b = self.mem("pc_bytes", 6)
        self.assertEqual(out, "".join(
            "%s:\t0x%02x\t0x%02x\n" % (self.sym("pc_bytes", i), b[i], b[i + 1])
            for i in (0, 2, 4)) +
            "$1 = 6\n"
            "0x3"
            "\031(kiv-makebuffer \"$v\"  2 '(\"3\n\") )\030")
        self.assertEqual(err, "")

    def test_examine_huge_count_stops_at_unreadable_memory(self):
        out, err = self.session("x/99999999999xg &pc_bytes\n")
        lines = out.splitlines()
        self.assertTrue(lines[0].startswith(self.sym("pc_bytes") + ":\t"))
        self.assertLess(len(lines), 64)
        self.assertRegex(err, r"^Cannot access memory at address 0x[0-9a-f]+\n$")

    def test_value_larger_than_memory_is_an_error_of_its_command(self):
        # A value of a 2 GB type (a damaged file's types can claim as
        # much) that cannot be allocated ends the command, and the session
        # goes on; where it can be, the read fails at unreadable memory.
        cmds = self.write("big.kiv", "print *(char (*)[2000000000]) 0\n")
        after = self.write("after.kiv", "print 1 + 1\n")
        rc, out, err = self.run_kiv_bounded(["-batch", "-nx", "-x", cmds, "-x", after,
                                             self.prog])
        self.assertNotIn("internal-error", out + err)
        self.assertRegex(err, r"Cannot allocate memory for a value of 2000000000 bytes\."
                              r"|Cannot access memory at address 0x0")
        self.assertIn("$1 = 2", out)

    def test_failed_read_of_a_huge_value_leaves_its_block_untouched(self):
        # The 2 GB block is taken (no memory limit) and the read fails at
        # its first byte; the failure must not clear the whole block, which
        # would make every page of it resident.
        cmds = self.write("big.kiv", "print *(char (*)[2000000000]) 0\n")
        err_path = os.path.join(self.work, "big.err")
        with open(err_path, "w") as err_file:
            proc = subprocess.Popen(kivtest.EMULATOR + [kivtest.KIV, "-batch", "-nx", "-x", cmds,
                                                       self.prog],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err_file, cwd=self.work,
                                    env=self.env({"ASAN_OPTIONS": "detect_leaks=0"}))
            _, _, usage = os.wait4(proc.pid, 0)
            proc.returncode = 0
        with open(err_path) as f:
            err = f.read()
        self.assertRegex(err, r"Cannot allocate memory for a value of 2000000000 bytes\."
                              r"|Cannot access memory at address 0x0")
        self.assertNotIn("internal-error", err)
        # ru_maxrss is in KiB.
        self.assertLess(usage.ru_maxrss, 256 * 1024)

    def test_print_and_output_formats(self):
        cases = [
            ("print/x pc_short", "$1 = 0xffff"),
            ("print/d pc_short", "$2 = -1"),
            ("print/u pc_short", "$3 = 65535"),
            ("print/o pc_short", "$4 = 0177777"),
            ("print/t pc_int", "$5 = 101"),
            ("print/t pc_zero", "$6 = 0"),
            ("print/o pc_zero", "$7 = 0"),
            ("print/c 65", "$8 = 65 'A'"),
            ("print/x pc_ll", "$9 = 0x1122334455667788"),
            ("print/d 'A'", "$10 = 65"),
            ("print/a &main", "$11 = %s" % self.sym("main")),
            ("print/a pc_add+3", "$12 = %s" % self.sym("pc_add", 3)),
            ("print/x pc_words[2]", "$13 = 0x1e"),
            # A 4-byte integer in format f is read as a float's bits.
            ("print/f pc_int", "$14 = 7.00649232e-45"),
            # Without an expression: the last value, in the new format.
            ("print/x", "$15 = 0x5"),
            ("print/a 0", "$16 = 0x0"),
        ]
        out, err = self.session("".join(c + "\n" for c, _ in cases) +
                                "output pc_int\noutput/x 255\necho \\n\n")
        self.assertEqual(out, "".join(e + "\n" for _, e in cases) +
                         "50xff\n")
        self.assertEqual(err, "")

    def test_max_symbolic_offset_and_symbol_filename(self):
        out, err = self.session(
            "set print max-symbolic-offset 16\n"
            "print/a pc_add+16\n"
            "print/a pc_add+17\n"
            "set print max-symbolic-offset 0\n"
            "print/a pc_add+17\n"
            "set print symbol-filename on\n"
            "print/a pc_add+3\n")
        a = self.addr("pc_add")
        source = os.path.realpath(os.path.join(
            os.path.dirname(kivtest.KIV), "..", "..", "tests", "fixtures",
            "pc_prog.c"))
        self.assertEqual(out, (
            "$1 = 0x%x <pc_add+16>\n"
            "$2 = 0x%x\n"
            "$3 = 0x%x <pc_add+17>\n"
            "$4 = 0x%x <pc_add+3 at %s:17>\n" % (a + 16, a + 17, a + 17,
                                                 a + 3, source)))
        self.assertEqual(err, "")

    def test_printf_matches_c_formatting(self):
        as_float = struct.unpack("<f", struct.pack("<i", 1))[0]
        cases = [
            # (format, kiv arguments, Python's % of the same conversion)
            ("%d", "pc_int", "%d" % 5),
            ("%5d|%-5d|%05d|%+d", "pc_neg, pc_neg, pc_int, pc_int",
             "%5d|%-5d|%05d|%+d" % (-42, -42, 5, 5)),
            ("%x %X %#x %o %#o", "255, 255, 255, 8, 8", "ff FF 0xff 10 010"),
            ("%x %lx %o", "-1, -2, -1", "ffffffff fffffffe 37777777777"),
            # A long is the target's: 32 bits.
            ("%u %lu", "pc_neg, pc_neg",
             "%d %d" % ((-42) & 0xffffffff, (-42) & 0xffffffff)),
            ("%ld", "pc_ll", "%d" % 0x55667788),
            ("%lld %llx", "pc_ll, pc_ll",
             "%d %x" % (0x1122334455667788, 0x1122334455667788)),
            ("%hhd %hd %hu", "300, 70000, -1", "%d %d %d" % (44, 4464, 65535)),
            ("%c%c%c", "72, 105, 33", "%c%c%c" % (72, 105, 33)),
            # Narrow conversions followed by wide ones keep the arguments
            # in step.
            ("%hx %c %lld %hhu %d", "-1, 65, pc_ll, 257, pc_neg",
             "ffff A %d 1 -42" % 0x1122334455667788),
            ("%s!", "pc_text", "%s!" % "hello, world"),
            ("[%10.3s|%-14s]", "pc_text, pc_textp",
             "[%10.3s|%-14s]" % ("hello, world", "hello, world")),
            ("%f %e %g", "pc_double, pc_double, pc_double",
             "%f %e %g" % (-2.25, -2.25, -2.25)),
            ("%.3f %8.2E", "pc_float, pc_double", "%.3f %8.2E" % (1.5, -2.25)),
            # A double conversion of a 4-byte integer reads its bits.
            ("%g", "1", "%g" % as_float),
            ("%5.1f%%", "pc_double", "%5.1f%%" % -2.25),
            ("100%% done, %d%% left", "pc_int", "100%% done, %d%% left" % 5),
            ("tab\\tquote\\\"back\\\\slash", "", "tab\tquote\"back\\slash"),
        ]
        script = ""
        expected = ""
        for fmt, args, golden in cases:
            script += 'printf "%s|\\n"%s\n' % (fmt, ", " + args if args else "")
            expected += golden + "|\n"
        out, err = self.session(script)
        self.assertEqual(err, "")
        self.assertEqual(out, expected)

    def test_printf_refuses_bad_formats(self):
        cases = [
            ("printf", "Argument required (format-control string and "
             "values to print)."),
            ("printf %d, 1", "Bad format string, missing '\"'."),
            ('printf "abc', "Bad format string, non-terminated '\"'."),
            ('printf "a\\qb"',
             "Unrecognized escape character \\q in format string."),
            ('printf "x" 5', "Invalid argument syntax"),
            ('printf "%n", 1', "Format specifier `n' not supported in printf"),
            ('printf "%*d", 1, 2',
             "`*' not supported for precision or width in printf"),
            ('printf "%.*f", 1, 2.0',
             "`*' not supported for precision or width in printf"),
            ('printf "%d %s\\n", 1',
             "Wrong number of arguments for specified format-string"),
            ('printf "%d\\n"',
             "Wrong number of arguments for specified format-string"),
            ('printf "no conversions", 1',
             "Wrong number of arguments for specified format-string"),
            ('printf "%99999d", 1', "Field width or precision too large in "
             "printf format (at most 4096)."),
            ('printf "%.5000f", 1.0', "Field width or precision too large in "
             "printf format (at most 4096)."),
            ('printf "abc%"', "Incomplete format specifier at end of format "
             "string"),
            ('printf "abc%-5"', "Incomplete format specifier at end of format "
             "string"),
            ('printf "%ls", pc_text', "Bad format specifier `%ls' in printf"),
            ('printf "%lllld", 1', "Bad format specifier `%lllld' in printf"),
            ('printf "%hhhd", 1', "Bad format specifier `%hhhd' in printf"),
            ('printf "%5%"', "Bad format specifier `%5%' in printf"),
            ('printf "%y", 1', "Unrecognized format specifier 'y' in printf"),
            ('printf "%p", 1', "Unrecognized format specifier 'p' in printf"),
            # A string read from unmapped memory fails after the pieces
            # before it were printed.
            ('printf "ok %s\\n", 16', "Cannot access memory at address 0x10"),
        ]
        out, err = self.session("".join(c + "\n" for c, _ in cases))
        self.assertEqual(err, "".join(m + "\n" for _, m in cases))
        self.assertEqual(out, "ok ")

    def test_display_bookkeeping(self):
        out, err = self.session(
            "info display\n"
            "display pc_int\n"
            "display/x pc_short\n"
            "display/2xw &pc_words\n"
            "display/i $pc\n"
            "display/s pc_text\n"
            "display/h pc_int\n"
            "info display\n"
            # Display 4 fails (no registers) and is disabled; the older
            # ones are not reached this time.
            "display\n"
            "display\n"
            "undisplay 4 x 5\n"
            "undisplay 9\n"
            "info display\n"
            "undisplay 6 3 2\n"
            "display\n"
            "undisplay 1\n"
            "info display\n")
        self.assertEqual(out, (
            "There are no auto-display expressions now.\n"
            "Auto-display expressions now in effect:\n"
            "Num Enb Expression\n"
            "6:   y  /1hx pc_int\n"
            "5:   y  /1bs pc_text\n"
            "4:   y  /1bi $pc\n"
            "3:   y  /2wx &pc_words\n"
            "2:   y  /x pc_short\n"
            "1:   y  pc_int\n"
            # The first failing display is disabled at each showing.
            "6: x/xh pc_int  0x5:\t"
            '5: x/s pc_text  %s:\t"hello, world"\n' % self.sym("pc_text") +
            "4: x/i $pc  "
            # undisplay stops at the first bad word: 5 stays.
            "Auto-display expressions now in effect:\n"
            "Num Enb Expression\n"
            "6:   n  /1hx pc_int\n"
            "5:   y  /1bs pc_text\n"
            "3:   y  /2wx &pc_words\n"
            "2:   y  /x pc_short\n"
            "1:   y  pc_int\n"
            '5: x/s pc_text  %s:\t"hello, world"\n' % self.sym("pc_text") +
            "1: pc_int = 5\n"
            "Auto-display expressions now in effect:\n"
            "Num Enb Expression\n"
            "5:   y  /1bs pc_text\n"))
        self.assertEqual(err, (
            "Cannot access memory at address 0x5\n"
            "Disabling display 6 to avoid infinite recursion.\n"
            "No registers.\n"
            "Disabling display 4 to avoid infinite recursion.\n"
            "Arguments must be display numbers.\n"
            "No display number 9.\n"))

    def test_info_symbol_and_address(self):
        out, err = self.session(
            "info symbol pc_add\n"
            "info symbol &pc_bytes[3]\n"
            "info symbol 0x%x\n" % (self.addr("pc_static_counter") + 2) +
            "info symbol 0\n"
            "info symbol\n"
            "info address pc_add\n"
            "info address pc_int\n"
            "info address pc_static_counter\n"
            "info address _start\n"
            "info address nosuch\n"
            "info address\n")
        self.assertEqual(out, (
            "pc_add in section .text\n"
            "pc_bytes + 3 in section .data\n"
            "pc_static_counter + 2 in section .data\n"
            "No symbol matches 0.\n"
            'Symbol "pc_add" is a function at address 0x%x.\n'
            'Symbol "pc_int" is static storage at address 0x%x.\n'
            'Symbol "pc_static_counter" is static storage at address 0x%x.\n'
            'Symbol "_start" is at 0x%x in a file compiled without '
            "debugging.\n" % (self.addr("pc_add"), self.addr("pc_int"),
                              self.addr("pc_static_counter"),
                              self.addr("_start"))))
        self.assertEqual(err, (
            "Argument required (address).\n"
            'No symbol "nosuch" in current context.\n'
            "Argument required.\n"))


    def test_set_variable_forms(self):
        # set variable prints nothing and changes what print shows next;
        # compound assignment, convenience variables, and the errors of an
        # empty or broken assignment (the session goes on).
        out, err = self.session(
            "set variable\nset variable $foo = 3\nprint $foo\nset var $foo += 2\n"
            "print $foo\nset var $bar = $foo * 2\nprint $bar\nset var $foo =\n"
            "set variable pc_int = 9\nset var = 3\nprint $foo\n")
        self.assertEqual(out, "$1 = 3\n$2 = 5\n$3 = 10\n$4 = 5\n")
        self.assertEqual(err, "Argument required (expression to compute).\n"
                              "A syntax error in expression, near `'.\n"
                              # Without a program the variable is in the
                              # file, opened read-only.
                              "Cannot access memory at address 0x%x\n"
                              "A syntax error in expression, near `= 3'.\n"
                              % self.addr("pc_int"))

    def test_display_numbers(self):
        # The words naming displays, before any program runs: a number no
        # display has is reported as typed (however many digits), delete
        # display stops at the first bad word with the words before it
        # done, enable and disable report and go on.
        cases = [
            ("disable display 99999999999 1\n", "No display number 99999999999.\n", "",
             ["2:   y  pc_int", "1:   n  1"]),
            ("enable display 4294967297\n", "No display number 4294967297.\n", "",
             ["2:   y  pc_int", "1:   y  1"]),
            ("delete display 2 99999999999999999999999\n", "",
             "No display number 99999999999999999999999.\n", ["1:   y  1"]),
            ("delete display 1 x\n", "", "Arguments must be display numbers.\n",
             ["2:   y  pc_int"]),
            ("delete display 2 1\n", "", "", []),
            ("disable display 1 x\n", "", "Arguments must be display numbers.\n",
             ["2:   y  pc_int", "1:   y  1"]),
        ]
        for line, printed, error, listing in cases:
            with self.subTest(line=line):
                out, err = self.session("display 1\ndisplay pc_int\n" + line + "info display\n")
                self.assertEqual(err, error)
                self.assertTrue(out.startswith(printed), out)
                rows = [r for r in out.splitlines() if re.match(r"\d+: ", r)]
                self.assertEqual(rows, listing)
                if not listing:
                    self.assertTrue(out.endswith("There are no auto-display expressions now.\n"))

    def test_dump_and_append_files(self):
        d = self.work
        b = self.mem("pc_bytes", 16)
        words = self.mem("pc_words", 8)
        out, err = self.session(
            "dump memory %s/m.bin &pc_bytes &pc_bytes[16]\n" % d +
            # STOP may hold blanks; START ends at the first blank.
            "append memory %s/m.bin &pc_words (char *) &pc_words + 8\n" % d +
            "dump binary value %s/v.bin pc_ll\n" % d +
            "append binary value %s/v.bin pc_int\n" % d +
            "append value %s/v.bin pc_short\n" % d +
            "dump srec memory %s/m.srec &pc_bytes &pc_bytes[16]\n" % d +
            "dump ihex memory %s/m.hex &pc_bytes &pc_bytes[16]\n" % d +
            "dump tekhex memory %s/m.tek &pc_bytes &pc_bytes[16]\n" % d +
            "dump srec value %s/v.srec pc_words\n" % d +
            "dump ihex value %s/c.hex 0x11223344\n" % d +
            # The binary forms spelt out, and a value as Tekhex.
            "dump binary memory %s/b.bin &pc_bytes &pc_bytes[8]\n" % d +
            "append binary memory %s/b.bin &pc_words (char *) &pc_words + 8\n" % d +
            "dump tekhex value %s/v.tek pc_words\n" % d)
        self.assertEqual(out, "")
        self.assertEqual(
            err, "warning: value is not an lval: address assumed to be zero\n")
        with open(os.path.join(d, "m.bin"), "rb") as f:
            self.assertEqual(f.read(), b + words)
        with open(os.path.join(d, "v.bin"), "rb") as f:
            self.assertEqual(f.read(), struct.pack("<qih", 0x1122334455667788,
                                                   5, -1))
        with open(os.path.join(d, "b.bin"), "rb") as f:
            self.assertEqual(f.read(), b[:8] + words)
        srec_cat = shutil.which("srec_cat")
        if srec_cat is None:
            self.skipTest("srec_cat is not installed")

        def through_srec_cat(name, form, start, length):
            # srec_cat reads the file in FORM and writes the bytes of
            # [START, START + LENGTH) as plain binary.  It knows only the
            # data and termination records of Tekhex, so the symbol
            # records are left out of its copy.
            path = os.path.join(d, name)
            if form == "-tektronix-extended":
                with open(path) as f:
                    lines = [ln for ln in f if ln[3:4] != "3"]
                path += ".data"
                with open(path, "w") as f:
                    f.writelines(lines)
            res = subprocess.run([srec_cat, path, form, "-crop", str(start),
                                  str(start + length), "-offset",
                                  str(-start), "-o", "-", "-binary"],
                                 capture_output=True, check=True)
            return res.stdout

        base = self.addr("pc_bytes")
        for name, form in (("m.srec", "-motorola"), ("m.hex", "-intel"),
                           ("m.tek", "-tektronix-extended")):
            self.assertEqual(through_srec_cat(name, form, base, 16), b, name)
        for name, form in (("v.srec", "-motorola"), ("v.tek", "-tektronix-extended")):
            self.assertEqual(through_srec_cat(name, form, self.addr("pc_words"), 16),
                             self.mem("pc_words", 16), name)
        # A value that is not in memory is written at address 0.
        self.assertEqual(through_srec_cat("c.hex", "-intel", 0, 4),
                         struct.pack("<I", 0x11223344))

    def test_dump_and_restore_errors(self):
        d = self.work
        out, err = self.session(
            "dump memory %s/e.bin &pc_bytes &pc_bytes\n" % d +
            "dump memory %s/e.bin &pc_bytes[4] &pc_bytes\n" % d +
            "dump srec memory %s/e.srec 0xfffffff0 0xfffffff8\n" % d +
            # A range running past the end of the data.
            "dump memory %s/e.bin &pc_bytes &pc_bytes[0] + 0x200000\n" % d +
            "dump memory %s/e.bin 0 0xffffffff\n" % d +
            "dump memory\n"
            "dump memory %s/e.bin\n" % d +
            "dump memory %s/e.bin &pc_bytes\n" % d +
            "dump value %s/e.bin\n" % d +
            "append value %s/e.bin\n" % d +
            "dump memory %s/no/such/dir/e.bin &pc_bytes &pc_bytes[2]\n" % d +
            "append srec\n"
            "restore %s/e.bin\n" % d +
            "dump\n"
            "dump ihex\n"
            "append\n")
        self.assertEqual(err, (
            "Invalid memory address range (start >= end).\n"
            "Invalid memory address range (start >= end).\n"
            "Cannot access memory in the range 0xfffffff0 to 0xfffffff8.\n"
            "Cannot access memory in the range 0x%x to 0x%x.\n" % (
                self.addr("pc_bytes"), self.addr("pc_bytes") + 0x200000) +
            "Memory range of 4294967295 bytes is too large to dump.\n"
            "Missing filename.\n"
            "Missing start address.\n"
            "Missing stop address.\n"
            "No value to dump.\n"
            "No value to append.\n"
            "%s/no/such/dir/e.bin: No such file or directory.\n" % d +
            'Undefined append command: "srec".  Try "help append".\n'
            "You can't do that without a process to debug.\n"))
        # No file is left behind by a refused dump.
        self.assertEqual(sorted(os.listdir(d)), [])
        self.assertTrue(out.startswith(
            '"dump" must be followed by a subcommand.\n\n'
            "List of dump subcommands:\n\n"
            "dump binary -- Write target code/data to a raw binary file\n"
            "dump ihex -- Write target code/data to an intel hex file\n"
            "dump memory -- Write contents of memory to a raw binary file\n"
            "dump srec -- Write target code/data to an srec file\n"
            "dump tekhex -- Write target code/data to a tekhex file\n"
            "dump value -- Write the value of an expression to a raw binary "
            "file\n"), out)
        self.assertIn(
            '"dump ihex" must be followed by a subcommand.\n'
            "List of dump ihex subcommands:\n\n"
            "dump ihex memory -- Write contents of memory to an ihex file\n"
            "dump ihex value -- Write the value of an expression to an ihex "
            "file\n", out)
        self.assertIn(
            "List of append subcommands:\n\n"
            "append binary -- Append target code/data to a raw binary file\n"
            "append memory -- Append contents of memory to a raw binary file\n"
            "append value -- Append the value of an expression to a raw "
            "binary file\n", out)


if __name__ == "__main__":
    kivtest.main()
