#!/usr/bin/env python3
"""Expected results of integer arithmetic on i386 values, computed with
Python's unbounded integers and then wrapped to the width of the result.

Each line: OP TYPE1 A TYPE2 B RESULT_TYPE RESULT, or OP TYPE1 A TYPE2 B
error MESSAGE.  Types are named with dashes for blanks ("unsigned-int").
The debugger's rules: an operand shorter than int becomes a signed int;
the longer operand decides length and signedness; at equal lengths the
operation is unsigned when either operand is; the result is long or long
long (unsigned when the operation is), by whether it is longer than long.
"""
import sys

TYPES = {
    "char": (1, False),
    "signed-char": (1, False),
    "unsigned-char": (1, True),
    "short": (2, False),
    "unsigned-short": (2, True),
    "int": (4, False),
    "unsigned-int": (4, True),
    "long": (4, False),
    "unsigned-long": (4, True),
    "long-long": (8, False),
    "unsigned-long-long": (8, True),
}


def wrap(v, nbytes, unsigned):
    bits = nbytes * 8
    v &= (1 << bits) - 1
    if not unsigned and v >= 1 << (bits - 1):
        v -= 1 << bits
    return v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def compute(op, a, b, unsigned, nbytes):
    """The operation on 64-bit operands, as the debugger defines it."""
    if op == "+":
        return a + b
    if op == "-":
        return a - b
    if op == "*":
        return a * b
    if op in ("/", "%"):
        if b == 0:
            raise ZeroDivisionError
        q = trunc_div(a, b)
        return q if op == "/" else a - b * q
    if op == "mod":
        if b == 0:
            return a
        if unsigned:
            return a - b * (a // b)
        q = trunc_div(a, b)
        if q < 0 and q * b != a:
            q -= 1
        return a - b * q
    if op == "<<":
        return a << (b % 64)
    if op == ">>":
        return a >> (b % 64)
    if op == "&":
        return a & b
    if op == "|":
        return a | b
    if op == "^":
        return a ^ b
    if op == "&&":
        return int(bool(a) and bool(b))
    if op == "||":
        return int(bool(a) or bool(b))
    if op == "min":
        return min(a, b)
    if op == "max":
        return max(a, b)
    if op == "==":
        return int(a == b)
    if op == "<":
        return int(a < b)
    if op == "!=" and unsigned:
        return int(a != b)
    if op == ">=" and unsigned:
        return int(a >= b)
    raise ValueError("Invalid binary operation on numbers.")


SAMPLES = {
    1: [0, 1, -1, 127, -128, 7, -7],
    2: [0, 1, -1, 32767, -32768, 300, -3],
    4: [0, 1, -1, 2147483647, -2147483648, 7, -7, 2, 33],
    8: [0, 1, -1, 9223372036854775807, -9223372036854775808, 7, -7, 2, 63, 64, 65],
}
OPS = ["+", "-", "*", "/", "%", "mod", "<<", ">>", "&", "|", "^", "&&", "||",
       "min", "max", "==", "<", "!=", ">="]
PAIRS = [
    ("int", "int"), ("char", "int"), ("short", "unsigned-int"), ("unsigned-int", "long-long"),
    ("long-long", "long-long"), ("unsigned-long-long", "long-long"), ("unsigned-char", "char"),
    ("unsigned-int", "int"), ("long", "unsigned-long"), ("short", "short"),
    ("int", "long-long"), ("unsigned-long-long", "unsigned-long-long"),
]


def main():
    out = []
    for t1, t2 in PAIRS:
        len1, uns1 = TYPES[t1]
        len2, uns2 = TYPES[t2]
        for op in OPS:
            for a0 in SAMPLES[len1]:
                for b0 in SAMPLES[len2]:
                    a = wrap(a0, len1, uns1)
                    b = wrap(b0, len2, uns2)
                    p1, s1 = (4, False) if len1 < 4 else (len1, uns1)
                    p2, s2 = (4, False) if len2 < 4 else (len2, uns2)
                    if p1 > p2:
                        rlen, runs = p1, s1
                    elif p2 > p1:
                        rlen, runs = p2, s2
                    else:
                        rlen, runs = p1, s1 or s2
                    rtype = ("unsigned-" if runs else "") + ("long-long" if rlen > 4 else "long")
                    if runs:
                        # Operands are masked to the result's width first.
                        x, y = a & ((1 << (rlen * 8)) - 1), b & ((1 << (rlen * 8)) - 1)
                    else:
                        x, y = a, b
                    line = f"{op} {t1} {a} {t2} {b}"
                    try:
                        r = compute(op, x, y, runs, rlen)
                    except ZeroDivisionError:
                        out.append(f"{line} error Division by zero")
                        continue
                    except ValueError as e:
                        out.append(f"{line} error {e}")
                        continue
                    out.append(f"{line} {rtype} {wrap(r, rlen, runs)}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
