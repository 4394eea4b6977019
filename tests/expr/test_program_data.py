"""Program data read from the file without running it: the initialised
globals of expr_data (known by their minimal symbols) printed by kiv and
compared with what the program prints of them itself under qemu-i386;
functions and addresses against llvm-nm."""

import os
import shutil
import subprocess
import unittest

import exprtest
import kivtest

# Each prints one line of the program's own output, in order.
FROM_PROGRAM = [
    "counter",
    "counter * 2 + 1",
    "{int[3]} &counters",
    "*(int *) &counters + *((int *) &counters + 1) * *((int *) &counters + 2)",
    "{char[6]} &greeting",
    "*((char *) &greeting + 1)",
    "{char[11]} message",
    "{long long} &big",
    "{long long} &big / 1000",
    "{double} &ratio",
    "{double} &ratio * {double} &ratio + 1",
    "{float} &third",
    "{unsigned short[2]} &ports",
    "{char[12]} &letters",
    "sizeof (int[3])",
]


def symbol_addresses(path):
    nm = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
    if nm is None:
        return None
    out = subprocess.run([nm, path], capture_output=True, text=True).stdout
    return {f[2]: int(f[0], 16) for f in (l.split() for l in out.splitlines())
            if len(f) == 3}


class ProgramData(kivtest.KivTestCase):
    def setUp(self):
        super().setUp()
        self.prog = exprtest.fixture("expr_data")

    def test_values_match_the_program(self):
        with open(os.environ["EXPR_DATA_GOLDEN"]) as f:
            golden = f.read().splitlines()
        got = exprtest.answers(self, ["print " + e for e in FROM_PROGRAM],
                               args=[self.prog])
        self.assertEqual(list(zip(FROM_PROGRAM, got)),
                         list(zip(FROM_PROGRAM, golden)))

    def test_minimal_symbols(self):
        syms = symbol_addresses(self.prog)
        if syms is None:
            raise unittest.SkipTest("llvm-nm is not installed")
        got = exprtest.answers(self, [
            "print main", "print &counter", "print counters @ 3",
            "print ::counter", "print 'counter'", "print sizeof counter",
            "print sizeof main", "print (char *) message", "print nosuch",
            "output counter", "print $", "print $$2",
        ], args=[self.prog])
        text = '0x%x "wide world"' % self.pointer_value(syms["message"])
        self.assertEqual(got, [
            "{<text variable, no debug info>} 0x%x <main>" % syms["main"],
            "(<data variable, no debug info> *) 0x%x" % syms["counter"],
            "{7, -8, 9}", "42", "42", "4", "1", text, exprtest.NO_SYMBOLS,
            # output records nothing: $ is the string pointer, and two
            # back from it (after $ itself is recorded) is sizeof main.
            "42", text, "1",
        ])

    def pointer_value(self, address):
        got = exprtest.answers(self, ["output/x {int} 0x%x" % address],
                               args=[self.prog])
        return int(got[0], 16)


if __name__ == "__main__":
    kivtest.main()
