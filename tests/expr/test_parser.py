"""The C expression parser as a user meets it: syntax errors and token
edge cases, the grouping of ambiguous texts (told apart by their values or
by which operand fails first), and expressions printed back by
`set debug expression' that must parse into the same elements again."""

import re

import exprtest
import kivtest

NO_SYMBOLS = 'No symbol table is loaded.  Use the "file" command.'

# (expression, what `print' shows: the value or the error)
CASES = [
    # Syntax errors name the text from the offending token on.
    ("1 +", "A syntax error in expression, near `'."),
    ("(1", "A syntax error in expression, near `'."),
    ("1 2", "A syntax error in expression, near `2'."),
    (")", "A syntax error in expression, near `)'."),
    ("* / 2", "A syntax error in expression, near `/ 2'."),
    ("(int)", "A syntax error in expression, near `'."),
    ("1 ? 2, 3 : 4", "A syntax error in expression, near `, 3 : 4'."),
    ("{int}", "A syntax error in expression, near `'."),
    ("sizeof (int", "A syntax error in expression, near `'."),
    # An unmatched closing parenthesis, and `if', end the expression.
    ("1 )", "Junk after end of expression."),
    ("1 if 2", "Junk after end of expression."),
    ("1 # 2", "Invalid character '#' in expression."),
    # Numbers.
    ("1.5x", 'Invalid number "1.5x".'),
    ("0x", 'Invalid number "0x".'),
    ("08", 'Invalid number "08".'),
    ("1u2", 'Invalid number "1u2".'),
    ("1e", 'Invalid number "1e".'),
    ("99999999999999999999", "Numeric constant too large."),
    ("18446744073709551616", "Numeric constant too large."),
    ("0x10000000000000000", "Numeric constant too large."),
    ("0x1000000000000000000000000", "Numeric constant too large."),
    ("18446744073709551615", "18446744073709551615"),
    ("9223372036854775808", "9223372036854775808"),
    ("012", "10"),
    ("0t012", "12"),
    ("0d99", "99"),
    ("0x1F", "31"),
    ("10ul", "10"),
    ("1.5e3", "1500"),
    ("1.5e+3", "1500"),
    ("2.5e-1", "0.25"),
    (".5", "0.5"),
    ("1.", "1"),
    # Types of constants, seen through their sizes.
    ("sizeof 1.5f", "4"),
    ("sizeof 1.5", "8"),
    ("sizeof 1.5L", "12"),
    ("sizeof 2147483647", "4"),
    ("sizeof 2147483648", "4"),
    ("sizeof 4294967296", "8"),
    ("sizeof 10l", "4"),
    ("sizeof 10ll", "8"),
    ("sizeof 'a'", "1"),
    # Array types whose size a type cannot record are refused, not wrapped.
    ("sizeof (int[3][1000])", "12000"),
    ("(int *[3][3111111111111])5", "Array type is too large."),
    ("sizeof (char[2147483647][2])", "Array type is too large."),
    ("sizeof \"abc\"", "4"),
    ("2147483648 > 0", "1"),
    ("-2147483648 < 0", "0"),
    # Characters and quoted names.
    ("'a'", "97 'a'"),
    ("'\\n'", "10 '\\n'"),
    ("'\\\\'", "92 '\\\\'"),
    ("'\\''", "39 '\\''"),
    ("'\\0'", "0 '\\0'"),
    # The host set prints its upper half as it is.
    ("'\\377'", "-1 '\xff'"),
    ("'\\101'", "65 'A'"),
    ("''", "Empty character constant."),
    ("'a", "Invalid character constant."),
    ("'ab", "Unmatched single quote."),
    ("'ab'", NO_SYMBOLS),
    ("\"abc", "Unterminated string in expression."),
    # Names without a program.
    ("x", NO_SYMBOLS),
    ("::x", NO_SYMBOLS),
    ("true", NO_SYMBOLS),
    # Casts against parenthesised expressions.
    ("(int) 3.7", "3"),
    ("(3.7)", "3.7000000000000002"),
    ("(1) + 2", "3"),
    ("(unsigned char) 255 + 1", "256"),
    ("(unsigned char) (255 + 1)", "0 '\\0'"),
    ("(char) 65 + 1", "66"),
    ("(short) -1", "-1"),
    ("(unsigned short) -1", "65535"),
    ("(long long) 1 << 40", "1099511627776"),
    ("(char *) 16", "0x10 <Address 0x10 out of bounds>"),
    ("(int *) 16", "(int *) 0x10"),
    ("(int **) 0", "(int **) 0x0"),
    ("(int (*)()) 0", "(int (*)()) 0"),
    ("(unsigned) 1", "1"),
    ("(signed char) 200", "-56 '\xc8'"),
    ("(long unsigned int) -1", "4294967295"),
    ("(short unsigned) -1", "65535"),
    ("(unsigned long long) -1", "18446744073709551615"),
    ("(long double) 1 / 4", "0.25"),
    ("(struct nosuch *) 0", "No struct type named nosuch."),
    ("(nosuch) 1", NO_SYMBOLS),
    # {type} addr is the object at an address; braces alone make arrays.
    ("{int} 0", "Cannot access memory at address 0x0"),
    ("sizeof {int} 0", "4"),
    ("sizeof {char} 0 + 1", "2"),
    ("sizeof {1, 2, 3}", "12"),
    ("sizeof (int) * 2", "8"),
    ("sizeof (char *[3])", "12"),
    ("sizeof (int [2][3])", "24"),
    # Grouping told apart by the values.
    ("2 * 3 + 4", "10"),
    ("2 + 3 * 4", "14"),
    ("10 - 4 - 3", "3"),
    ("100 / 10 / 5", "2"),
    ("1 << 2 + 1", "8"),
    ("1 ? 2 : 0 ? 3 : 4", "2"),
    ("0 ? 2 : 0 ? 3 : 4", "4"),
    ("-1 + 3", "2"),
    ("!0 + 1", "2"),
    ("~0 & 5", "5"),
    ("1 | 2 ^ 3 & 4", "3"),
    ("1 == 2 < 3", "1"),
    ("(1 == 2) < 3", "1"),
    ("3 > 2 == 1", "1"),
    ("3 > (2 == 1)", "1"),
    ("4 >> 1 < 3", "1"),
    ("4 >> (1 < 3)", "2"),
    ("sizeof 1 + 1", "5"),
    ("1, 2", "2"),
    ("(1, 2) + 1", "3"),
    # Operands that are never evaluated.
    ("0 && 1 / 0", "0"),
    ("1 || 1 / 0", "1"),
    ("1 ? 2 : 1 / 0", "2"),
    ("0 ? 1 / 0 : 3", "3"),
    ("sizeof (1 / 0)", "4"),
    # The right operand of ->* and .* reaches only over operators tighter
    # than *: which operand fails first shows the grouping.
    ("$a->*$b.c",
     "Attempt to extract a component of a value that is not a structure."),
    ("$a->*$b * $c",
     "non-pointer-to-member value used in pointer-to-member construct"),
    ("$a.*$b",
     "Attempt to take address of value not located in memory."),
    # `@' needs an object in memory and a whole count.
    ("1 @ 2", "Only values in memory can be extended with '@'."),
    ("{int} 0 @ 1.5", 'Non-integral right operand for "@" operator.'),
    # Without side effects nothing is read, and sizes are checked before
    # anything is allocated.
    ("sizeof ({int} 0 @ 3)", "12"),
    ("sizeof ({int} 0 @ 0)", "Invalid number 0 of repetitions."),
    ("sizeof ({int} 0 @ 2000000000)",
     "Invalid number 2000000000 of repetitions."),
    ("sizeof ({int} 0 @ 4294967296)", "Value out of range."),
    ("sizeof {char [2000000000]} 0", "2000000000"),
    ("sizeof (char [2000000000]) 0",
     "Value requires 2000000000 bytes, more than the 67108864 a value may "
     "hold."),
    ("(int [2]) {1, 2, 3}", "Too many array elements"),
    ("sizeof ((int [3]) {1, 2})", "12"),
    ("$v = 5", "5"),
    ("$v * 2", "10"),
    ("$v++", "5"),
    ("$v", "6"),
    ("--$v", "5"),
    ("$v += 10", "15"),
    ("$v <<= 1", "30"),
    ("$w = $v = 3", "3"),
    ("$w", "3"),
    ("42", "42"),
    ("$$", "3"),
    ("$", "3"),
    ("$$2", "42"),
    ("$$0", "42"),
    ("$unset", "void"),
]

# Expressions printed back by the prefix dump: (text, printed form).  Every
# printed form must parse into the same elements again.
ROUND_TRIP = [
    ("$a->b[$i]", "$a->b[$i]"),
    ("$x == 1 && $y", "$x == 1 && $y"),
    ("(char) $c + 1", "(char) $c + 1"),
    ("(char) ($c + 1)", "(char) ($c + 1)"),
    ("$a - ($b - $c)", "$a - ($b - $c)"),
    ("($a - $b) - $c", "$a - $b - $c"),
    ("$a = $b = $c", "$a = $b = $c"),
    ("($a = $b) = $c", "($a = $b) = $c"),
    ("$a + $b * $c", "$a + $b * $c"),
    ("($a + $b) * $c", "($a + $b) * $c"),
    ("($a ^ $b) & $c", "($a ^ $b) & $c"),
    ("$a ^ $b & $c", "$a ^ $b & $c"),
    ("$a | $b ^ $c", "$a | $b ^ $c"),
    ("($a | $b) ^ $c", "($a | $b) ^ $c"),
    ("$x @ 2", "$x @ 2"),
    ("$x @ 2 + 1", "$x @ (2 + 1)"),
    ("($x @ 2) + 1", "($x @ 2) + 1"),
    ("($x @ 2) * 3", "($x @ 2) * 3"),
    ("$x @ 2 @ 3", "($x @ 2) @ 3"),
    ("$x @ (2 @ 3)", "$x @ (2 @ 3)"),
    ("$s << $x @ 2", "$s << ($x @ 2)"),
    ("($s << $x) @ 2", "($s << $x) @ 2"),
    ("-($x @ 2)", "-($x @ 2)"),
    ("$f($x ? $y : $z)", "$f (($x ? $y : $z))"),
    ("$f($a, $b + 1)", "$f ($a, $b + 1)"),
    ("$f()", "$f ()"),
    ("1 ? 2 : 3 ? 4 : 5", "1 ? 2 : (3 ? 4 : 5)"),
    ("-$a[1]", "-$a[1]"),
    ("(-$a)[1]", "(-$a)[1]"),
    ("*$p++", "*$p++"),
    ("(*$p)++", "(*$p)++"),
    ("&$s.m", "&$s.m"),
    ("$p->q.r", "$p->q.r"),
    ("sizeof $x + 1", "sizeof $x + 1"),
    ("sizeof ($x + 1)", "sizeof ($x + 1)"),
    ("$a += 2", "$a += 2"),
    ("$a >>= $b - 1", "$a >>= $b - 1"),
    ("{int} $p", "{int} $p"),
    ("{int} ($p + 4)", "{int} ($p + 4)"),
    ("(int *) $p + 1", "(int *) $p + 1"),
    ("(char) -1", "(char) -1"),
    ("\"abc\"", "\"abc\""),
    ("\"a\\\"b\\n\"", "\"a\\\"b\\n\""),
    ("1.5", "1.5"),
    ("2147483648", "2147483648"),
    ("$1 + $2", "$1 + $2"),
    ("$, 1", "$0, 1"),
    ("!$a || ~$b", "!$a || ~$b"),
    ("!($a || $b)", "!($a || $b)"),
]


# Printed as their values print, so they do not read back.
PRINTED_ONLY = [
    ("'a' + 1", "97 'a' + 1"),
    ("$$3", "$-3"),
]


def printed_form(output):
    """The text after `Expression: ' in a prefix dump, and the dump's
    element lines with host addresses blanked."""
    m = re.search(r"Expression: `(.*)'\n\tLanguage", output, re.S)
    prefix = output[m.end():] if m else ""
    elements = [re.sub(r"@0x[0-9a-f]+", "@ADDR", l)
                for l in prefix.split("\n") if re.match(r"\t +\d+  ", l)]
    return (m.group(1) if m else None), elements


class Parser(kivtest.KivTestCase):
    def test_table(self):
        got = exprtest.answers(self, ["print " + e for e, _ in CASES])
        wrong = [(e, g, w) for (e, w), g in zip(CASES, got) if g != w]
        self.assertEqual(wrong, [])

    def test_long_left_nested_chains(self):
        # A chain of binary operators nests as deep as it is long without
        # growing the parser's stack; beyond 10000 levels it is an error
        # of its command, not the end of the session on an exhausted stack.
        deep = "Expression nested too deeply (more than 10000 levels)."
        cases = [
            ("1+" * 10000 + "1", "10001"),
            ("1-" * 5000 + "1+" * 5000 + "1", "1"),
            ("1+" * 10001 + "1", deep),
            ("1-" * 5000 + "1+" * 5001 + "1", deep),
            ("1+" * 60000 + "1", deep),
        ]
        got = exprtest.answers(self, ["print " + e for e, _ in cases] +
                               ["print 6*7"])
        self.assertEqual(got, [w for _, w in cases] + ["42"])

    def test_comma_ends_nothing_inside_parentheses(self):
        got = exprtest.answers(self, ["output (1, 2)", "output 1, 2"])
        self.assertEqual(got, ["2", "2"])

    def test_printed_expressions_parse_the_same(self):
        lines = ["set debug expression 1"]
        for text, _ in ROUND_TRIP:
            lines.append("output " + text)
        first = exprtest.answers(self, lines)[1:]
        forms = [printed_form(o) for o in first]
        self.assertEqual([(t, p) for (t, _), (p, _) in zip(ROUND_TRIP, forms)],
                         ROUND_TRIP)
        again = exprtest.answers(
            self, ["set debug expression 1"] +
            ["output " + p for p, _ in forms])[1:]
        for (text, _), (p, elements), out in zip(ROUND_TRIP, forms, again):
            p2, elements2 = printed_form(out)
            self.assertEqual((p2, elements2), (p, elements), text)

    def test_printed_forms_that_do_not_read_back(self):
        got = exprtest.answers(self, ["set debug expression 1"] +
                               ["output " + t for t, _ in PRINTED_ONLY])[1:]
        self.assertEqual([printed_form(o)[0] for o in got],
                         [p for _, p in PRINTED_ONLY])

    def test_dumps(self):
        out = exprtest.answers(self, ["set debug expression 1",
                                      "print 1 + 2"])[1]
        self.assertTranscript(out, (
            "Dump of expression @ 0x<<[0-9a-f]+>>'\n"
            "\tLanguage c, 9 elements, 12 bytes each.\n"
            "\tIndex                Opcode         Hex Value  String Value\n"
            "\t    0               OP_LONG  42  *...........\n"
            "\t    1  <<.*?>>\n"
            "\t    2             BINOP_ADD  1  ............\n"
            "\t    3               OP_LONG  42  *...........\n"
            "\t    4               OP_LONG  42  *...........\n"
            "\t    5  <<.*?>>\n"
            "\t    6             BINOP_SUB  2  ............\n"
            "\t    7               OP_LONG  42  *...........\n"
            "\t    8             BINOP_ADD  1  ............\n"
            "Dump of expression @ 0x<<[0-9a-f]+>>, after conversion to prefix "
            "form:\n"
            "Expression: `1 + 2'\n"
            "\tLanguage c, 9 elements, 12 bytes each.\n"
            "\n"
            "\n"
            "\t    0  BINOP_ADD             \n"
            "\t    1    OP_LONG               Type @0x<<[0-9a-f]+>> (int), "
            "value 1 (0x1)\n"
            "\t    5    OP_LONG               Type @0x<<[0-9a-f]+>> (int), "
            "value 2 (0x2)\n"
            "$1 = 3"))

    def test_cplus_keywords(self):
        got = exprtest.answers(self, ["set language c++", "print true",
                                      "print false + 1", "print sizeof true",
                                      "set language c", "print true"])
        self.assertEqual(got, ["", "true", "1", "1", "", NO_SYMBOLS])


if __name__ == "__main__":
    kivtest.main()
