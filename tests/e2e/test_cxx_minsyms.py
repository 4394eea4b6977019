"""A C++ program known by its minimal symbols: minsym_cxx's functions and
variables are compiled without debugging information (only main has it),
and kiv shows and finds them by their demangled names in every listing and
lookup that uses those names, from the first command after loading on,
whatever the command, and in the demangling style of the load even when
the style changes before a name is first shown.  Addresses come from
llvm-nm's listing, written next to the fixture at build time.
"""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase


def fixture(name):
    return os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..",
                                         "fixtures", name))


# The program's own C++ symbols: linkage name, demangled name.
DEMANGLED = {
    "_ZN5shelf12_GLOBAL__N_16hiddenEi": "shelf::(anonymous namespace)::hidden(int)",
    "_ZN5shelf5stackEi": "shelf::stack(int)",
    "_ZN5shelf5stackEd": "shelf::stack(double)",
    "_ZN5shelf5labelERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE":
        "shelf::label(std::__cxx11::basic_string<char, std::char_traits<char>, "
        "std::allocator<char> > const&)",
    "_ZN5shelf7counterEv": "shelf::counter()",
    "_Z9loose_endi": "loose_end(int)",
    "_ZN5shelf5CrateD0Ev": "shelf::Crate::~Crate()",
    "_ZN5shelf5CrateD1Ev": "shelf::Crate::~Crate()",
    "_ZN5shelf5CrateD2Ev": "shelf::Crate::~Crate()",
    "_ZNK5shelf5Crate5weighEi": "shelf::Crate::weigh(int) const",
    "_ZN5shelf5Crate5countEd": "shelf::Crate::count(double)",
    "_ZN5shelf5widenIiEET_S1_": "shelf::widen<int>(int)",
    "_ZTVN5shelf5CrateE": "vtable for shelf::Crate",
    "_ZTIN5shelf5CrateE": "typeinfo for shelf::Crate",
    "_ZTSN5shelf5CrateE": "typeinfo name for shelf::Crate",
    "_ZN5shelf5tallyE": "shelf::tally",
    "_ZZN5shelf7counterEvE5calls": "shelf::counter()::calls",
}


def nm_rows(prog):
    """(address, type letter, name) of llvm-nm's listing, by address."""
    rows = []
    with open(prog + ".nm") as f:
        for line in f:
            m = re.match(r"^([0-9a-f]{8}) (\S) (\S+)$", line)
            if m:
                rows.append((int(m.group(1), 16), m.group(2), m.group(3)))
    return rows


class CxxMinimalSymbols(KivTestCase):
    def setUp(self):
        super().setUp()
        self.prog = fixture("minsym_cxx")
        self.rows = nm_rows(self.prog)
        self.addr = dict((n, a) for a, _, n in self.rows)
        for name in DEMANGLED:
            self.assertIn(name, self.addr, "the fixture lacks " + name)

    def session(self, lines, args=None):
        rc, out, err = self.run_kiv(["-q", "-nx"] + (args or [self.prog]),
                                    stdin="set prompt\nset width 0\n"
                                          "set height 0\n" + lines)
        self.assertEqual(rc, 0, err)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def listing(self, letters, pattern):
        """The Non-debugging rows kiv gives for PATTERN: the fixture's
        symbols of type LETTERS whose demangled names match, by address
        and then by name."""
        rows = sorted((a, DEMANGLED.get(n, n)) for a, t, n in self.rows
                      if t in letters and re.search(pattern, DEMANGLED.get(n, n)))
        return "".join("0x%08x  %s\n" % r for r in rows)

    def test_listings_show_the_demangled_names(self):
        a = self.addr
        weigh = a["_ZNK5shelf5Crate5weighEi"]
        out, err = self.session(
            "info symbol 0x%x\n" % a["_ZN5shelf5stackEi"] +
            "info symbol 0x%x\n" % (weigh + 2) +
            "info symbol 0x%x\n" % a["_ZN5shelf5tallyE"] +
            "info symbol 0x%x\n" % a["_ZZN5shelf7counterEvE5calls"] +
            "info symbol 0x%x\n" % a["_ZTVN5shelf5CrateE"] +
            "info functions ^shelf::\n"
            "info variables shelf\n"
            "info functions loose\n"
            "x/2i 0x%x\n" % a["_ZN5shelf5stackEi"] +
            "set print asm-demangle on\n"
            "x/2i 0x%x\n" % a["_ZN5shelf5stackEi"] +
            "complete print 'shelf::st\n"
            "set print demangle off\n"
            "info symbol 0x%x\n" % a["_ZN5shelf5stackEi"] +
            "info functions ^shelf::s\n")
        self.assertEqual(err, "")
        stack = a["_ZN5shelf5stackEi"]
        self.assertEqual(out, (
            "shelf::stack(int) in section .text\n"
            "shelf::Crate::weigh(int) const + 2 in section .text\n"
            "shelf::tally in section .data\n"
            "shelf::counter()::calls in section .bss\n"
            "vtable for shelf::Crate in section .rodata\n"
            "All functions matching regular expression \"^shelf::\":\n"
            "\nNon-debugging symbols:\n" + self.listing("TtW", "^shelf::") +
            "All variables matching regular expression \"shelf\":\n"
            "\nNon-debugging symbols:\n" + self.listing("DdBbVvRr", "shelf") +
            "All functions matching regular expression \"loose\":\n"
            "\nNon-debugging symbols:\n"
            "0x%08x  loose_end(int)\n" % a["_Z9loose_endi"] +
            "0x%x <_ZN5shelf5stackEi>:\tpush   %%ebp\n" % stack +
            "0x%x <_ZN5shelf5stackEi+1>:\tmov    %%esp,%%ebp\n" % (stack + 1) +
            "0x%x <shelf::stack(int)>:\tpush   %%ebp\n" % stack +
            "0x%x <shelf::stack(int)+1>:\tmov    %%esp,%%ebp\n" % (stack + 1) +
            "print 'shelf::stack(double)\n"
            "print 'shelf::stack(int)\n"
            "_ZN5shelf5stackEi in section .text\n"
            "All functions matching regular expression \"^shelf::s\":\n"
            "\nNon-debugging symbols:\n"
            "0x%08x  _ZN5shelf5stackEi\n" % stack +
            "0x%08x  _ZN5shelf5stackEd\n" % a["_ZN5shelf5stackEd"]))
        # Without demangling, the names matched are still the demangled
        # ones, and the linkage names are shown.

    def test_each_lookup_finds_the_names_as_the_first_command(self):
        # Every lookup runs in a fresh kiv, so that it is the first thing
        # to need the demangled names after loading.
        a = self.addr
        cases = [
            ("print 'shelf::tally'\n", "$1 = 3\n"),
            ("print &'shelf::tally'\n",
             "$1 = (<data variable, no debug info> *) 0x%x\n" % a["_ZN5shelf5tallyE"]),
            ("print 'loose_end'\n",
             "$1 = {<text variable, no debug info>} 0x%x <loose_end(int)>\n"
             % a["_Z9loose_endi"]),
            ("print &'shelf::stack(double)'\n",
             "$1 = (<text variable, no debug info> *) 0x%x <shelf::stack(double)>\n"
             % a["_ZN5shelf5stackEd"]),
            ("print 'shelf::counter()::calls'\n", "$1 = 0\n"),
            ("print 'shelf::no_such_thing'\n",
             "No symbol \"shelf::no_such_thing\" in current context.\n"),
            ("print 'stack'\n", "No symbol \"stack\" in current context.\n"),
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                out, err = self.session(command)
                self.assertEqual(out + err, expected)

    def test_breakpoints_on_functions_known_by_their_demangled_names(self):
        a = self.addr
        for spec, name in (("shelf::stack(int)", "_ZN5shelf5stackEi"),
                           ("'shelf::counter()'", "_ZN5shelf7counterEv"),
                           ("'shelf::widen<int>(int)'", "_ZN5shelf5widenIiEET_S1_"),
                           ("loose_end", "_Z9loose_endi"),
                           ("shelf::Crate::count(double)", "_ZN5shelf5Crate5countEd")):
            with self.subTest(spec=spec):
                out, err = self.session("break %s\ninfo breakpoints\n" % spec)
                self.assertEqual(err, "")
                m = re.match(r"Breakpoint 1 at 0x([0-9a-f]+)\n", out)
                self.assertIsNotNone(m, out)
                at = int(m.group(1), 16)
                # Past the function's frame set-up, within its first bytes.
                self.assertTrue(a[name] < at < a[name] + 16, out)
                self.assertIn("<%s+%d>" % (DEMANGLED[name], at - a[name]), out)
        out, err = self.session("break no_such_function\n")
        self.assertEqual(out + err, "Function \"no_such_function\" not defined.\n")

    def test_a_style_set_before_the_names_are_shown_does_not_change_them(self):
        # The names were read in the auto style: shown after a change of
        # style, and looked up by, they are what that style made of them.
        a = self.addr
        out, err = self.session(
            "set demangle-style vel\n"
            "info symbol 0x%x\n" % a["_ZN5shelf5stackEi"] +
            "print 'shelf::tally'\n"
            "info functions ^shelf::stack\n"
            "set demangle-style auto\n"
            "info symbol 0x%x\n" % a["_ZN5shelf5stackEd"])
        self.assertEqual(err, "")
        self.assertEqual(out, (
            "shelf::stack(int) in section .text\n"
            "$1 = 3\n"
            "All functions matching regular expression \"^shelf::stack\":\n"
            "\nNon-debugging symbols:\n"
            "0x%08x  shelf::stack(int)\n"
            "0x%08x  shelf::stack(double)\n"
            "shelf::stack(double) in section .text\n")
            % (a["_ZN5shelf5stackEi"], a["_ZN5shelf5stackEd"]))

    def test_the_cxx_abi_and_language_follow_the_mangled_names(self):
        out, err = self.session("show cp-abi\nshow language\n")
        self.assertEqual(err, "")
        self.assertEqual(out, (
            "The currently selected C++ ABI is \"auto\" (currently \"vel-v3\").\n"
            "The current source language is \"auto; currently c++\".\n"))

    def test_backtrace_of_a_core_through_functions_without_debugging_information(self):
        qemu = shutil.which("qemu-i386")
        if qemu is None:
            self.skipTest("no qemu-i386 to make a core file")
        subprocess.run(["sh", "-c", 'ulimit -c unlimited; exec "$0" "$1" crash',
                        qemu, self.prog], cwd=self.work, capture_output=True)
        cores = [f for f in os.listdir(self.work) if f.endswith(".core")]
        if len(cores) != 1:
            self.skipTest("qemu-i386 wrote no core file")
        core = os.path.join(self.work, cores[0])
        rc, out, err = self.run_kiv(["-q", "-nx", self.prog, core],
                                    stdin="set prompt\nset width 0\nset height 0\n"
                                          "bt\ninfo frame\nup 2\ninfo symbol $pc\n")
        self.assertEqual(rc, 0, err)
        # The core's header ends with its innermost frame.
        header, prompt, out = out.partition("(kiv) ")
        self.assertEqual(prompt, "(kiv) ", header)
        a = self.addr
        frames = re.findall(r"^#(\d)  0x([0-9a-f]{8}) in (\S+) \((.*?)\)", out, re.M)
        names = [(n, f) for n, _, f, _ in frames]
        self.assertEqual(names, [("0", "shelf::Crate::weigh"), ("1", "shelf::stack"),
                                 ("2", "loose_end"), ("3", "main"), ("2", "loose_end")], out)
        self.assertIn("\n" + out.splitlines()[0] + "\n", "\n" + header)
        pcs = [int(pc, 16) for _, pc, _, _ in frames]
        self.assertTrue(a["_ZNK5shelf5Crate5weighEi"] < pcs[0] < a["_ZN5shelf5Crate5countEd"])
        self.assertIn(" eip = 0x%x in shelf::Crate::weigh(int) const; saved eip 0x%x\n"
                      % (pcs[0], pcs[1]), out)
        self.assertIn("loose_end(int) + %d in section .text\n"
                      % (pcs[2] - a["_Z9loose_endi"]), out)


if __name__ == "__main__":
    kivtest.main()
