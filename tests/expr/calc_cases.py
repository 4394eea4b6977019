#!/usr/bin/env python3
"""The calculator table: C expressions over constants, and what the
debugger must print for each, computed here independently of it.

Integers follow the debugger's promotion rules on i386 (int and long are
32 bits, long long 64): an operand shorter than int becomes a signed int;
the wider operand decides the width; at equal widths the operation is
unsigned when either operand is; shift counts are taken modulo 64 and the
shift done on 64 bits before the result is cut to its width; division
truncates towards zero and wraps (the most negative value divided by -1
is itself); comparisons and the logical operators give 0 or 1.
Doubles are Python floats printed with %.17g.

Long double, float and the conversions come from an i386 C program
(gcc -m32, run under qemu-i386): `calc_cases.py --c-source` writes it, and
its output, one line per case of C_CASES, is the golden of those cases.
"""
import sys

# name -> (C text, value, width in bytes, unsigned)
OPERANDS = [
    ("0", 0, 4, False),
    ("1", 1, 4, False),
    ("7", 7, 4, False),
    ("(-7)", -7, 4, False),
    ("3", 3, 4, False),
    ("(-2)", -2, 4, False),
    ("2147483647", 2147483647, 4, False),
    ("(-2147483647-1)", -2147483648, 4, False),
    ("4294967295u", 4294967295, 4, True),
    ("2147483648", 2147483648, 4, True),  # unsigned int: too big for int
    ("4294967296", 4294967296, 8, False),  # long long
    ("9223372036854775807ll", 9223372036854775807, 8, False),
    ("(-9223372036854775807ll-1)", -9223372036854775808, 8, False),
    ("18446744073709551615ull", 18446744073709551615, 8, True),
    ("0x8000000000000000", 9223372036854775808, 8, True),
    ("(short)-5", -5, 2, False),
    ("(unsigned char)200", 200, 1, True),
    ("'a'", 97, 1, False),
    ("63", 63, 4, False),
    ("64", 64, 4, False),
    ("65", 65, 4, False),
]

BINARY = ["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^",
          "==", "!=", "<", ">", "<=", ">=", "&&", "||"]


def wrap(v, nbytes, unsigned):
    bits = nbytes * 8
    v &= (1 << bits) - 1
    if not unsigned and v >= 1 << (bits - 1):
        v -= 1 << bits
    return v


def promote(a, b):
    """Width and signedness of an operation on operands A and B."""
    (_, _, wa, ua), (_, _, wb, ub) = a, b
    if wa < 4:
        wa, ua = 4, False
    if wb < 4:
        wb, ub = 4, False
    width = max(wa, wb)
    unsigned = (ua and wa == width) or (ub and wb == width)
    return width, unsigned


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def int_result(a, op, b):
    """The printed result of A OP B, or the error message."""
    width, unsigned = promote(a, b)
    x = wrap(a[1], width, unsigned)
    y = wrap(b[1], width, unsigned)
    if op in ("==", "!=", "<", ">", "<=", ">="):
        return str(int({"==": x == y, "!=": x != y, "<": x < y,
                        ">": x > y, "<=": x <= y, ">=": x >= y}[op]))
    if op == "&&":
        return str(int(bool(a[1]) and bool(b[1])))
    if op == "||":
        return str(int(bool(a[1]) or bool(b[1])))
    if op in ("/", "%") and y == 0:
        return "Division by zero"
    if op == "+":
        r = x + y
    elif op == "-":
        r = x - y
    elif op == "*":
        r = x * y
    elif op == "/":
        r = trunc_div(x, y)
    elif op == "%":
        r = x - y * trunc_div(x, y)
    elif op == "<<":
        r = wrap(x, 8, unsigned) << (y & 63)
    elif op == ">>":
        r = wrap(x, 8, unsigned) >> (y & 63)
    elif op == "&":
        r = x & y
    elif op == "|":
        r = x | y
    else:
        r = x ^ y
    return str(wrap(r, width, unsigned))


def unary_cases():
    for text, value, width, unsigned in OPERANDS:
        if width < 4:
            continue
        yield "-" + text, str(wrap(-value, width, unsigned))
        yield "~" + text, str(wrap(~value, width, unsigned))
        yield "!" + text, str(int(value == 0))


DOUBLES = [("0.5", 0.5), ("1.0", 1.0), ("3.0", 3.0), ("(-2.25)", -2.25),
           ("1e308", 1e308), ("1e-300", 1e-300), ("10", 10), ("(-3)", -3)]


def fmt_double(d):
    if d != d:
        return None
    if d in (float("inf"), float("-inf")):
        return "inf" if d > 0 else "-inf"
    return "%.17g" % d


def double_cases():
    for ta, a in DOUBLES:
        for tb, b in DOUBLES:
            if isinstance(a, int) and isinstance(b, int):
                continue
            for op in ("+", "-", "*", "/"):
                if op == "/" and b == 0:
                    continue
                r = {"+": lambda: a + b, "-": lambda: a - b,
                     "*": lambda: a * b, "/": lambda: a / b}[op]()
                try:
                    r = float(r)
                except OverflowError:
                    continue
                text = fmt_double(r)
                if text is not None:
                    yield "%s %s %s" % (ta, op, tb), text
    yield "1.0 / 0", "inf"
    yield "-1.0 / 0", "-inf"
    yield "1e308 * 10", "inf"


def int_cases():
    for a in OPERANDS:
        for op in BINARY:
            for b in OPERANDS:
                yield "%s %s %s" % (a[0], op, b[0]), int_result(a, op, b)
    yield from unary_cases()


# Cases whose golden the i386 C program prints: (expression, printf format,
# C expression the program prints).  The debugger prints long double with
# %.35Lg and float with %.9g.
C_CASES = [
    ("1.0L / 3", "%.35Lg", "1.0L / 3"),
    ("2.5L * 3", "%.35Lg", "2.5L * 3"),
    ("1.1L", "%.35Lg", "1.1L"),
    ("1.1L - 0.1L", "%.35Lg", "1.1L - 0.1L"),
    ("1e4000L * 1e-3990L", "%.35Lg", "1e4000L * 1e-3990L"),
    ("(long double)1 / 7", "%.35Lg", "(long double)1 / 7"),
    ("1.0L + 1e-19L", "%.35Lg", "1.0L + 1e-19L"),
    ("-1.5L * -1.5L", "%.35Lg", "-1.5L * -1.5L"),
    ("1e4932L * 10", "%.35Lg", "1e4932L * 10"),
    ("3.0L / 0.5", "%.35Lg", "3.0L / 0.5"),
    ("(float)0.1", "%.9g", "(double)(float)0.1"),
    # Two floats compute in double: the sum keeps the 1.
    ("(float)1e10 + (float)1", "%.17g", "(double)(float)1e10 + (double)(float)1"),
    ("(float)16777217", "%.9g", "(double)(float)16777217"),
    ("(double)1.1L", "%.17g", "(double)1.1L"),
    ("(int)2.9", "%d", "(int)2.9"),
    ("(int)-2.9", "%d", "(int)-2.9"),
    # A one-byte result prints with its character.
    ("(unsigned char)300", "%d ','", "(unsigned char)300"),
    ("(short)70000", "%d", "(short)70000"),
    ("(long long)1e18", "%lld", "(long long)1e18"),
    ("(unsigned int)-1", "%u", "(unsigned int)-1"),
    ("(char)65 + 1", "%d", "(char)65 + 1"),
]


def c_source():
    lines = ["#include <stdio.h>", "int main(void)", "{"]
    for _, fmt, expr in C_CASES:
        lines.append('  printf("%s\\n", %s);' % (fmt, expr))
    lines += ["  return 0;", "}"]
    return "\n".join(lines) + "\n"


def python_cases():
    return list(int_cases()) + list(double_cases())


if __name__ == "__main__":
    if sys.argv[1:] == ["--c-source"]:
        sys.stdout.write(c_source())
    else:
        for expr, result in python_cases():
            print("%s\t%s" % (expr, result))
