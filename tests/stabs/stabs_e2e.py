#!/usr/bin/env python3
"""End-to-end cases of the stabs reader that have no DWARF twin: an a.out
program with stabs, and a table of damaged stab sections.

The damaged programs are the -gstabs+ build of the C fixture with one
part of its stabs changed in place (a name offset outside the string
table, a string table larger than the file, a type number outside the
unit's tables, a .stab section running past the end of the file, a file
cut off inside its stabs).  Each must give a clear error or complaint
that names what is wrong, and kiv must go on: the commands after the load
still answer.
"""

import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivtest  # noqa: E402
import stabs_rewrite  # noqa: E402

FIXTURES = None


def sections(data):
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    hdrs = [(shoff + i * shentsize,) + struct.unpack_from("<10I", data, shoff + i * shentsize)
            for i in range(shnum)]
    names_off = hdrs[shstrndx][5]
    out = {}
    for h in hdrs:
        end = data.index(b"\0", names_off + h[1])
        out[data[names_off + h[1]:end].decode()] = dict(header=h[0], offset=h[5], size=h[6])
    return out


class StabsE2E(kivtest.KivTestCase):

    def copy(self, name):
        path = os.path.join(self.work, name)
        shutil.copy(os.path.join(FIXTURES, "stabs-prog-dynamic"), path)
        with open(path, "rb") as f:
            return path, bytearray(f.read())

    def save(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def load(self, path, after):
        """Loads PATH in one command file and runs AFTER in the next: a
        load that fails ends its own file only."""
        first = self.write("load.kiv", "set complaints 1000\nfile %s\n" % path)
        second = self.write("after.kiv", after)
        return self.run_kiv(["-batch", "-nx", "-x", first, "-x", second])

    def test_aout_program(self):
        prog = os.path.join(FIXTURES, "stabs-aout.out")
        rc, out, err = self.batch(
            "info functions count_items\n"
            "info functions aout_main\n"
            "info variables hits\n"
            "info line count_items\n"
            "list count_items\n"
            "ptype struct item\n"
            "whatis current\n"
            "print head\n"
            "print *head.next\n"
            "print current\n"
            "info scope count_items\n"
            "break count_items\n", args=[prog])
        self.assertNotIn("rror", err)
        self.assertNotIn("During symbol reading", err)
        self.assertIn("int count_items(struct item *);", out)
        self.assertIn("int aout_main(void);", out)
        self.assertIn("static int hits;", out)
        # The line wraps where the file name leaves it room to: before
        # "starts", or later.
        self.assertRegex(out, r'Line 18 of ".*stabs-aout.c"\s+starts\s+at\s+address\s+0x0\s+'
                              r'<count_items>\s+and\s+ends\s+at\s+0x6\s+<count_items\+6>\.')
        self.assertIn("17\tint count_items(struct item *list)", out)
        self.assertIn("type = struct item {\n    int key;\n    const char *label;\n"
                      "    struct item *next;\n}", out)
        self.assertIn("type = enum mode", out)
        self.assertRegex(out, r'\$1 = \{key = 1, label = 0x[0-9a-f]+ "head", next = 0x[0-9a-f]+\}')
        self.assertRegex(out, r'\$2 = \{key = 2, label = 0x[0-9a-f]+ "tail", next = 0x0\}')
        self.assertIn("$3 = BUSY", out)
        self.assertIn("Symbol list is an argument at stack/frame offset 8, length 4.", out)
        self.assertIn("Symbol n is a local variable at frame offset -4, length 4.", out)
        self.assertRegex(out, r"Breakpoint 1 at 0x[0-9a-f]+: file .*stabs-aout.c, line 19\.")

    def test_aout_string_table_without_final_nul(self):
        # The last name of the string table runs to the end of the file with
        # no NUL byte after it: it is read as it stands, and nothing past the
        # table.
        with open(os.path.join(FIXTURES, "stabs-aout.out"), "rb") as f:
            data = bytearray(f.read())
        _, a_text, a_data, _, a_syms = struct.unpack_from("<5I", data, 0)
        stroff = 32 + a_text + a_data + a_syms
        self.assertEqual(data[-1], 0)
        last = data[:-1].rsplit(b"\0", 1)[1].decode()
        del data[-1]
        struct.pack_into("<I", data, stroff, len(data) - stroff)
        path = os.path.join(self.work, "no-nul.out")
        self.save(path, data)
        rc, out, err = self.batch("print &%s\ninfo line count_items\n" % last, args=[path])
        self.assertNotIn("rror", err)
        self.assertRegex(out, r"\$1 = .* 0x[0-9a-f]+ <%s>" % re.escape(last))
        self.assertIn('Line 18 of "', out)

    def test_struct_body_that_does_not_parse(self):
        # A member's bit size that is no number: the struct's type is
        # unusable, and printing the function that takes a pointer to it
        # looks the incomplete struct up by name.
        with open(os.path.join(FIXTURES, "stabs-aout.out"), "rb") as f:
            data = bytearray(f.read())
        at = data.find(b"next:(0,6)=*(0,1),64,32;;")
        self.assertGreater(at, 0)
        data[at + 23] = ord(":")
        path = os.path.join(self.work, "bad-member.out")
        self.save(path, data)
        rc, out, err = self.load(path, "info functions count_items\ninfo types item\n"
                                       "print 1+2\n")
        self.assertNotIn("internal-error", out + err)
        self.assertIn("bad structure-type format", err)
        self.assertRegex(out, r"int count_items\(.* \*\);")
        self.assertIn("$1 = 3", out)

    def test_block_end_without_its_start(self):
        # aout_main's N_LBRAC turned into a second N_RBRAC: the stray end
        # is reported and the function keeps its body.
        with open(os.path.join(FIXTURES, "stabs-aout.out"), "rb") as f:
            data = bytearray(f.read())
        _, a_text, a_data, _, a_syms, _, a_trsize, a_drsize = struct.unpack_from("<8I", data, 0)
        symoff = 32 + a_text + a_data + a_trsize + a_drsize
        stroff = symoff + a_syms
        types = [data[symoff + 12 * k + 4] for k in range(a_syms // 12)]
        names = [data[stroff + struct.unpack_from("<I", data, symoff + 12 * k)[0]:].split(b"\0")[0]
                 for k in range(a_syms // 12)]
        lbrac = types.index(0xC0, names.index(b"aout_main:F(0,2)"))
        data[symoff + 12 * lbrac + 4] = 0xE0
        path = os.path.join(self.work, "stray-rbrac.out")
        self.save(path, data)
        rc, out, err = self.load(path, "print &aout_main\nptype aout_main\ninfo scope aout_main\n"
                                       "print 1+2\n")
        self.assertIn("N_LBRAC/N_RBRAC symbol mismatch", err)
        self.assertRegex(out, r"\$1 = \(int \(\*\)\(void\)\) 0x37 <aout_main>")
        self.assertIn("type = int (void)", out)
        self.assertIn("Symbol total is a local variable", out)
        self.assertIn("$2 = 3", out)

    def test_bad_string_offset(self):
        path, data = self.copy("bad-strx")
        s = sections(data)
        stab = s[".stab"]
        # The first function record's name points past the string table.
        for k in range(stab["size"] // 12):
            at = stab["offset"] + 12 * k
            if data[at + 4] == 0x24:
                struct.pack_into("<I", data, at, 0x7FFFFF00)
                break
        self.save(path, data)
        rc, out, err = self.load(path, "info functions ^walk$\nprint 1+2\n")
        self.assertIn("bad string table offset in symbol", err)
        self.assertIn("int walk(struct node *, double);", out)
        self.assertIn("$1 = 3", out)

    def test_string_table_larger_than_the_file(self):
        path, data = self.copy("big-stabstr")
        s = sections(data)
        struct.pack_into("<I", data, s[".stabstr"]["header"] + 20, 0x7FFFFFF0)
        self.save(path, data)
        rc, out, err = self.load(path, "info functions ^walk$\nprint 1+2\n")
        self.assertIn("ridiculous string table size: 2147483632 bytes [in module %s]" % path, err)
        # The minimal symbols stay.
        self.assertIn("walk", out)
        self.assertIn("$1 = 3", out)

    def test_type_number_outside_the_tables(self):
        path, data = self.copy("bad-typenum")
        s = sections(data)
        table = s[".stabstr"]
        text = bytes(data[table["offset"]:table["offset"] + table["size"]])
        m = re.search(rb"walk:F\(0,\d+\)", text)
        self.assertIsNotNone(m)
        bad = re.sub(rb"\(0,", b"(9,", m.group(0))
        data[table["offset"] + m.start():table["offset"] + m.end()] = bad
        self.save(path, data)
        rc, out, err = self.load(path, "ptype walk\ninfo line walk\nprint 1+2\n")
        self.assertRegex(err, r"Invalid symbol data: type number \(9,\d+\) out of range")
        self.assertRegex(out, r'Line 89 of ".*stabs-prog.c"')
        self.assertIn("$1 = 3", out)

    def test_stab_section_past_the_end_of_the_file(self):
        # Sizes a little and far past the end: the far one must fail before
        # a buffer of its size is taken (kiv's memory is bounded).
        for size in (12 * 0x100000, 0xFFFFFFF0):
            with self.subTest(size=size):
                path, data = self.copy("long-stab")
                s = sections(data)
                struct.pack_into("<I", data, s[".stab"]["header"] + 20, size)
                self.save(path, data)
                first = self.write("load.kiv", "file %s\n" % path)
                second = self.write("after.kiv", "print 1+2\n")
                rc, out, err = self.run_kiv_bounded(["-batch", "-nx", "-x", first, "-x", second])
                self.assertNotIn("internal-error", out + err)
                self.assertIn(path, err)
                self.assertIn("$1 = 3", out)

    def test_file_cut_inside_its_stabs(self):
        path, data = self.copy("cut")
        s = sections(data)
        self.save(path, data[:s[".stab"]["offset"] + 100])
        rc, out, err = self.load(path, "print 1+2\n")
        self.assertIn(path, err)
        self.assertIn("$1 = 3", out)

    def core_session(self, case, commands):
        """The crash program with CASE of the damaged locals, on the core
        its original left: the symbols are read (and their complaints
        printed) before the core is loaded, then COMMANDS run, then a last
        command file shows that kiv goes on."""
        prog = os.path.join(FIXTURES, "stabs-crash-static")
        with open(prog, "rb") as f:
            data = stabs_rewrite.rewrite(f.read(), stabs_rewrite.DAMAGED_CORE_LOCALS[case])
        path = os.path.join(self.work, case)
        self.save(path, data)
        load = self.write("load.kiv", "set complaints 1000\nfile %s\ninfo scope inspect\n"
                                      "info scope walk_items\ncore %s.core\n" % (path, prog))
        run = self.write("run.kiv", commands)
        after = self.write("after.kiv", "print 1+2\n")
        rc, out, err = self.run_kiv_bounded(["-batch", "-nx", "-x", load, "-x", run, "-x", after])
        self.assertNotIn("internal-error", out + err)
        self.assertIn("$1 = 3", out)
        return out, err

    def test_damaged_locals_on_a_core(self):
        # Each case: what the locals' listing shows, what it reports, and
        # whether it reaches main's locals (an error in a value ends it).
        too_long = "scalar type of %d bytes is longer than the target's longest"
        cases = [
            ("self-pointer", [r"\tseen = \(\s*<type unknown> \*+\) 0x3\n",
                              r"\tnd = \(\s*<type unknown> \*+\) 0x"], [], True),
            ("huge-integer", [r"\tseen = <error type>\n"], [too_long % 214748364], True),
            ("huge-integer-register", [r"\tseen = <error type>\n"], [too_long % 214748364], True),
            ("huge-size-attribute", [r"\tseen = 3\n"], [too_long % 214748364], True),
            # The registers run out, or one of them the core does not hold
            # is reached first: an error for the variable either way.
            ("array-in-registers", [r"\tseen = "],
             [re.compile(r"A value of 400000 bytes does not fit in the registers from \$eax on\."
                         r"|Value of register variable not available\.")], False),
            ("huge-file-number", [r"\tseen = <error type>\n"], ["couldn't parse type"], True),
            ("bad-register-in-caller", [r"\tseen = 3\n", r"#1 .* walk_items .*\n.*\n\tsteps = "],
             ["register number", "Register $esp is not stored anywhere in this frame."], False),
            ("tag-redefined", [r"\tnd = \(struct item \*\*\) 0x", r"\ttail = \(struct node \*\) 0x",
                               r"\todd = <incomplete type>\n", r"\tlocal = \{id = 7, weight = 70, ",
                               r"\tsecond = \{id = 20, "],
             [], True),
            ("typedef-loop", [r"\tseen = <error type>\n", r"\tnd = <error type>\n"],
             ["type defined as itself through other types"], True),
            ("cut-range", [r"\tseen = <error type>\n", r"\tpack = \{a = <error type>\}\n",
                           r"\twide = -?\d+\n"], [too_long % 2147483648, too_long % 268435456],
             True),
        ]
        for case, shown, reported, whole in cases:
            with self.subTest(case=case):
                out, err = self.core_session(case, "bt full\n")
                for pattern in shown:
                    self.assertRegex(out, pattern)
                for text in reported:
                    if isinstance(text, str):
                        self.assertIn(text, err)
                    else:
                        self.assertRegex(err, text)
                self.assertEqual("\tresult = 5\n" in out, whole, out)

    def test_damaged_header_blocks(self):
        # Each case of stabs_rewrite.HEADER_BLOCKS: the commands run before
        # the core is loaded (so that the first of them reads the units),
        # those after it, what they show and what is reported.  A command
        # that fails ends its own command file only.
        cases = [
            # The array is read while the expression naming gpair is being
            # parsed: the error is the reader's, and the expression and
            # the command go on to the answer that gpair has no address.
            # The array's number is the error type for the local too.
            ("header-array-too-large", "print gpair\n", "ptype hpair\nbt full\n",
             [r"type = <unknown type>\n", r"\tseen = <error type>\n", "\tresult = 5\n"],
             ["Array type is too large.", "array type too large at symtab pos",
              'Address of symbol "gpair" is unknown.']),
            # The typedef that does not parse is the error type for all
            # who have its number; a value of it cannot be printed as an
            # integer.
            ("header-typedef-self", "print/x gpair\n", "ptype h12\nprint seen\nprint/x seen\n",
             [r"type = <unknown type>\n", r"\$\d+ = <error type>\n"],
             ["Value can't be converted to integer.", "couldn't parse type"]),
            # The volatile made before its type was defined is the volatile
            # of the pointer, 4 bytes long, and its const is both.
            ("header-volatile-forward", "info scope main\nptype cq\nptype vq\nptype pq\n",
             "info scope inspect\nbt full\n",
             [r"type = int \* const volatile\ntype = int \* volatile\ntype = int \*\n",
              r"Symbol seen is a local variable at frame offset -12, length 4\.\n",
              r"Symbol nd is a local variable at frame offset 0, length 4\.\n",
              r"\tseen = \(int \* const volatile\) 0x3\n", r"\tnd = \(int \* volatile\) 0x",
              "\tresult = 5\n"], []),
        ]
        prog = os.path.join(FIXTURES, "stabs-crash-static")
        with open(prog, "rb") as f:
            original = f.read()
        for case, before, after_core, shown, reported in cases:
            with self.subTest(case=case):
                path = os.path.join(self.work, case)
                self.save(path, stabs_rewrite.rewrite(original, stabs_rewrite.HEADER_BLOCKS[case]))
                files = [self.write("load.kiv", "set complaints 1000\nfile %s\n" % path),
                         self.write("before.kiv", before),
                         self.write("core.kiv", "core %s.core\n%s" % (prog, after_core)),
                         self.write("after.kiv", "print 1+2\n")]
                args = ["-batch", "-nx"]
                for f in files:
                    args += ["-x", f]
                rc, out, err = self.run_kiv_bounded(args)
                self.assertNotIn("internal-error", out + err)
                self.assertRegex(out, r"\$\d+ = 3\n")
                for pattern in shown:
                    self.assertRegex(out, pattern)
                for text in reported:
                    self.assertIn(text, err)


if __name__ == "__main__":
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    a, rest = parser.parse_known_args()
    FIXTURES = os.path.abspath(a.fixtures)
    sys.argv = [sys.argv[0]] + rest
    kivtest.main()
