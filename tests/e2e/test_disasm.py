"""The disassemble command and the disassembly flavour on programs read from
their files (no process): a function around an address, an address range, the
Intel syntax, symbolic branch targets, and the errors of a missing frame, an
address outside every function and memory that cannot be read."""

import os

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


ADD_TWO_ATT = (
    "Dump of assembler code for function add_two:\n"
    "0x0804900e <add_two+0>:\tpush   %ebp\n"
    "0x0804900f <add_two+1>:\tmov    %esp,%ebp\n"
    "0x08049011 <add_two+3>:\tmov    0x8(%ebp),%eax\n"
    "0x08049014 <add_two+6>:\tadd    $0x2,%eax\n"
    "0x08049017 <add_two+9>:\tcmp    $0x10,%eax\n"
    "0x0804901a <add_two+12>:\tjle    0x8049024 <add_two+22>\n"
    "0x0804901c <add_two+14>:\tmovzbl 0x804a000(,%eax,1),%eax\n"
    "0x08049024 <add_two+22>:\tpop    %ebp\n"
    "0x08049025 <add_two+23>:\tret    \n"
    "End of assembler dump.\n")

ADD_TWO_INTEL = (
    "Dump of assembler code for function add_two:\n"
    "0x0804900e <add_two+0>:\tpush   ebp\n"
    "0x0804900f <add_two+1>:\tmov    ebp,esp\n"
    "0x08049011 <add_two+3>:\tmov    eax,DWORD PTR [ebp+8]\n"
    "0x08049014 <add_two+6>:\tadd    eax,0x2\n"
    "0x08049017 <add_two+9>:\tcmp    eax,0x10\n"
    "0x0804901a <add_two+12>:\tjle    0x8049024 <add_two+22>\n"
    "0x0804901c <add_two+14>:\tmovzx  eax,BYTE PTR [eax+134520832]\n"
    "0x08049024 <add_two+22>:\tpop    ebp\n"
    "0x08049025 <add_two+23>:\tret    \n"
    "End of assembler dump.\n")


class Disassemble(KivTestCase):
    def session(self, commands, program="disasm_small"):
        return self.batch(commands, [fixture(program)])

    def test_function_around_an_address(self):
        # Any address inside the function lists the whole function.
        for where in ("0x0804900e", "0x8049017", "134516773"):
            with self.subTest(where):
                rc, out, err = self.session("disassemble %s\n" % where)
                self.assertEqual((rc, err), (0, ""), out)
                self.assertEqual(out, ADD_TWO_ATT)

    def test_last_function_ends_at_the_end_of_its_section(self):
        rc, out, err = self.session("disassemble 0x8049034\n")
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, (
            "Dump of assembler code for function floaty:\n"
            "0x08049026 <floaty+0>:\tflds   0x4(%esp)\n"
            "0x0804902a <floaty+4>:\tfld1   \n"
            "0x0804902c <floaty+6>:\tfaddp  %st,%st(1)\n"
            "0x0804902e <floaty+8>:\tfnstcw 0xfffffffe(%esp)\n"
            "0x08049032 <floaty+12>:\trepz movsb %ds:(%esi),%es:(%edi)\n"
            "0x08049034 <floaty+14>:\tret    \n"
            "End of assembler dump.\n"))

    def test_range_and_symbolic_call_target(self):
        rc, out, err = self.session("disassemble 0x8049000 0x804900e\n")
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, (
            "Dump of assembler code from 0x8049000 to 0x804900e:\n"
            "0x08049000 <_start+0>:\tcall   0x804900e <add_two>\n"
            "0x08049005 <_start+5>:\tmov    %eax,%ebx\n"
            "0x08049007 <_start+7>:\tmov    $0x1,%eax\n"
            "0x0804900c <_start+12>:\tint    $0x80\n"
            "End of assembler dump.\n"))

    def test_range_ends_inside_an_instruction(self):
        # The last instruction starts below the end and is shown whole.
        rc, out, err = self.session("disassemble 0x8049026 0x8049028\n"
                                    "disassemble 0x8049030 0x8049030\n")
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, (
            "Dump of assembler code from 0x8049026 to 0x8049028:\n"
            "0x08049026 <floaty+0>:\tflds   0x4(%esp)\n"
            "End of assembler dump.\n"
            "Dump of assembler code from 0x8049030 to 0x8049030:\n"
            "End of assembler dump.\n"))

    def test_intel_flavor(self):
        rc, out, err = self.session(
            "show disassembly-flavor\n"
            "set disassembly-flavor intel\n"
            "show disassembly-flavor\n"
            "disassemble 0x804900e\n"
            "disassemble 0x8049026 0x8049035\n"
            "set disassembly-flavor att\n"
            "disassemble 0x8049026 0x8049035\n")
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, (
            "The disassembly flavor is \"att\".\n"
            "The disassembly flavor is \"intel\".\n"
            + ADD_TWO_INTEL +
            "Dump of assembler code from 0x8049026 to 0x8049035:\n"
            "0x08049026 <floaty+0>:\tfld    DWORD PTR [esp+4]\n"
            "0x0804902a <floaty+4>:\tfld1   \n"
            "0x0804902c <floaty+6>:\tfaddp  st(1),st\n"
            "0x0804902e <floaty+8>:\tfnstcw WORD PTR [esp-2]\n"
            "0x08049032 <floaty+12>:\trepz movs es:[edi],ds:[esi]\n"
            "0x08049034 <floaty+14>:\tret    \n"
            "End of assembler dump.\n"
            "Dump of assembler code from 0x8049026 to 0x8049035:\n"
            "0x08049026 <floaty+0>:\tflds   0x4(%esp)\n"
            "0x0804902a <floaty+4>:\tfld1   \n"
            "0x0804902c <floaty+6>:\tfaddp  %st,%st(1)\n"
            "0x0804902e <floaty+8>:\tfnstcw 0xfffffffe(%esp)\n"
            "0x08049032 <floaty+12>:\trepz movsb %ds:(%esi),%es:(%edi)\n"
            "0x08049034 <floaty+14>:\tret    \n"
            "End of assembler dump.\n"))

    def test_bad_flavor_is_refused(self):
        rc, out, err = self.session("set disassembly-flavor amd\n"
                                    "show disassembly-flavor\n")
        self.assertEqual(rc, 1)
        self.assertIn("amd", err)
        self.assertEqual(out, "")

    def test_errors(self):
        cases = [
            # No process, so no frame whose pc could be used.
            ("disassemble\n", "", "No frame selected."),
            # Below every symbol of the program.
            ("disassemble 0x1000\n", "", "No function contains specified address."),
            # After the end of the text: a symbol precedes it, but no section
            # holds it.
            ("disassemble 0x8049035\n", "", "No function contains specified address."),
            # The heading and the address come first; then the unreadable
            # first byte ends the listing.
            ("disassemble 0x1000 0x1004\n",
             "Dump of assembler code from 0x1000 to 0x1004:\n0x00001000:\t",
             "Cannot access memory at address 0x1000"),
        ]
        for commands, out_expected, message in cases:
            with self.subTest(commands):
                rc, out, err = self.session(commands)
                self.assertEqual(rc, 1, out)
                self.assertTranscript(out, out_expected)
                self.assertIn(message, err)

    def test_without_a_program(self):
        rc, out, err = self.batch("disassemble\n")
        self.assertEqual((rc, out), (1, ""))
        self.assertIn("No frame selected.", err)

    def test_compiled_program_lists_every_function_whole(self):
        # Every function of the -O2 fixture (found with llvm-nm) lists to its
        # end without a memory error, and its first line names it at +0.
        prog = fixture("disasm_O2")
        import subprocess
        syms = subprocess.run(["llvm-nm", "--defined-only", prog],
                              capture_output=True, text=True,
                              check=True).stdout
        funcs = [(int(a, 16), n) for a, t, n in
                 (line.split() for line in syms.splitlines()
                  if len(line.split()) == 3)
                 if t in "Tt" and n in ("main", "classify", "dot", "mix64")]
        self.assertEqual(len(funcs), 4, syms)
        commands = "".join("disassemble %#x\n" % a for a, _ in funcs)
        rc, out, err = self.batch(commands, [prog])
        self.assertEqual((rc, err), (0, ""), out)
        for addr, name in funcs:
            self.assertIn("Dump of assembler code for function %s:\n"
                          "0x%08x <%s+0>:\t" % (name, addr, name), out)
        self.assertEqual(out.count("End of assembler dump.\n"), 4)

    def test_whole_text_section(self):
        # The listing of a whole .text section: each line names the nearest
        # code symbol at or below it (llvm-nm) with the right offset, across
        # every function boundary.
        import re
        import subprocess
        prog = fixture("disasm_O2")
        sections = subprocess.run(["llvm-readelf", "-S", "-W", prog], check=True,
                                  capture_output=True, text=True).stdout
        m = re.search(r"\]\s+\.text\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                      sections)
        start = int(m.group(1), 16)
        end = start + int(m.group(2), 16)
        nm = subprocess.run(["llvm-nm", "--defined-only", prog], check=True,
                            capture_output=True, text=True).stdout
        at = {}
        for line in nm.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in "TtWw" and not parts[2].startswith(".L"):
                at.setdefault(int(parts[0], 16), set()).add(parts[2])
        rc, out, err = self.batch("disassemble %#x %#x\n" % (start, end), [prog])
        self.assertEqual((rc, err), (0, ""), out)
        lines = out.splitlines()[1:-1]
        listed = []
        for line in lines:
            m = re.match(r"0x([0-9a-f]{8}) <([^+>]+)\+(\d+)>:\t\S", line)
            self.assertIsNotNone(m, line)
            addr, name, offset = int(m.group(1), 16), m.group(2), int(m.group(3))
            below = max(a for a in at if a <= addr)
            self.assertIn(name, at[below], line)
            self.assertEqual(offset, addr - below, line)
            listed.append(addr)
        # Every function starts an instruction, and the listing moves on.
        self.assertEqual(listed, sorted(set(listed)))
        self.assertLessEqual({a for a in at if start <= a < end}, set(listed))
        self.assertEqual(listed[0], start)
        self.assertGreater(len([a for a in at if start <= a < end]), 3)


if __name__ == "__main__":
    kivtest.main()


class MixedWithSource(KivTestCase):
    """`disassemble /m': the instructions grouped under the source lines of
    the line table, checked against the plain listing of the same function
    and against the fixture's source text."""

    PROGRAM = "dwl_lines_O0"

    def listing(self, command, program=None):
        rc, out, err = self.batch(command + "\n",
                                  [fixture(program or self.PROGRAM)])
        self.assertEqual((rc, err), (0, ""), out)
        return out.splitlines()

    def test_source_lines_group_the_instructions_of_main(self):
        plain = self.listing("disassemble main")
        mixed = self.listing("disassemble /m main")
        # The same heading, instructions and closing line, in the same order.
        insns = [l for l in mixed if l.startswith("0x") or l.startswith("Dump")
                 or l.startswith("End")]
        self.assertEqual(insns, plain)
        # main's lines, from its brace to its closing brace, each once and
        # in order; the line without code (the cast of argv) stands alone,
        # straight before the next line's source.
        sources = [l for l in mixed if l[:1].isdigit()]
        self.assertEqual(sources, [
            "21\t{",
            "22\t  int n = fill(argc);",
            "23\t  int s = dwl_util_sum(dwl_values, n);",
            "24\t  (void)argv;",
            "25\t  if (s > DWL_SQUARE(n))",
            "26\t    return DWL_TWICE(1);",
            "27\t  return 0;",
            "28\t}",
        ])
        at = mixed.index("24\t  (void)argv;")
        self.assertEqual(mixed[at + 1], "25\t  if (s > DWL_SQUARE(n))")
        # Every line with code is followed by its instructions and then an
        # empty line.
        for line in ("22\t  int n = fill(argc);", "27\t  return 0;"):
            at = mixed.index(line)
            self.assertTrue(mixed[at + 1].startswith("0x"), mixed[at:at + 3])
        self.assertEqual(mixed[mixed.index("28\t}") - 1], "")

    def test_range_form_and_code_without_lines(self):
        # An address range mixes too; without line information (the
        # assembled fixture) the listing is the plain one.
        plain = self.listing("disassemble 0x8049000 0x804900e", "disasm_small")
        mixed = self.listing("disassemble /m 0x8049000 0x804900e", "disasm_small")
        self.assertEqual(mixed, plain)

    def test_bad_modifier(self):
        for command in ("disassemble /x main\n", "disassemble /mm main\n"):
            with self.subTest(command):
                rc, out, err = self.batch(command, [fixture(self.PROGRAM)])
                self.assertEqual((rc, out), (1, ""))
                self.assertIn("Invalid disassembly modifier.", err)
