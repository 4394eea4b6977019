"""The calculator table: every case of calc_cases.py printed by kiv and
compared with its golden, computed by Python (integers, doubles) or by an
i386 C program under qemu-i386 (long double, float, conversions)."""

import os

import calc_cases
import exprtest
import kivtest


class Calculator(kivtest.KivTestCase):
    def check(self, cases):
        got = exprtest.answers(self, ["print " + e for e, _ in cases])
        wrong = [(e, g, w) for (e, w), g in zip(cases, got) if g != w]
        self.assertEqual(wrong[:20], [], "%d of %d cases differ" %
                         (len(wrong), len(cases)))

    def test_integers_and_doubles(self):
        self.check(calc_cases.python_cases())

    def test_long_double_float_and_conversions(self):
        with open(os.environ["EXPR_CALC_GOLDEN"]) as f:
            golden = f.read().splitlines()
        self.assertEqual(len(golden), len(calc_cases.C_CASES))
        self.check([(e, g) for (e, _, _), g in zip(calc_cases.C_CASES,
                                                    golden)])


if __name__ == "__main__":
    kivtest.main()
