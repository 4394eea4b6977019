#!/usr/bin/env python3
"""Java, Objective-C and Scheme without a running program: kiv -batch on
a command file, one command that must print a value or fail with its
message.  Covers the parsers' and readers' errors as a user meets them,
and values read from a fixture's file."""
import argparse
import os
import subprocess
import sys
import tempfile

# (language, fixture or None, command, expected stdout, expected error)
CASES = [
    ("scheme", None, "print #x1F", "$1 = 31", None),
    ("scheme", None, "print -3", "$1 = -3", None),
    ("scheme", None, "print #e#x10", "$1 = 16", None),
    ("scheme", None, "print #t", "$1 = #t", None),
    ("scheme", None, "print (a b", None, "missing close paren"),
    ("scheme", None, "print )", None, "unexpected #\\)"),
    ("scheme", None, 'print "abc', None, "non-terminated string literal"),
    ("scheme", None, "print #| open", None, "unbalanced comment"),
    ("scheme", None, "print 1 2", None, "Junk after end of expression."),
    ("objective-c", None, "print 4294967295", "$1 = 4294967295", None),
    ("objective-c", None, "print 2 @ 3", None, "Only values in memory can be extended with '@'."),
    ("objective-c", None, "print [1 description]", None, 'Can\'t find selector "description"'),
    ("objective-c", None, "print 10L", None, 'Invalid number "10L".'),
    ("objective-c", None, "print @selector(", None, "Missing ')' in @selector(...)"),
    ("objective-c", None, "print 1 +", None, "A syntax error near end of expression."),
    ("objective-c", None, "print-object", None,
     "The 'print-object' command requires an argument (an Objective-C object)"),
    ("objective-c", None, "info selectors", 'No selectors matching "*"', None),
    ("objective-c", None, "info classes \\(", None,
     "Invalid regexp (Unmatched ( or \\(): \\("),
    ("java", None, "print 0x80000000", "$1 = -2147483648", None),
    ("java", None, "print 0x80000001", "$1 = 2147483649", None),
    ("java", None, "print (int) 'x'", "$1 = 120", None),
    ("java", None, "print 'x'", "$1 = 'x'", None),
    ("java", None, "print new Foo()", None, "FIXME - ClassInstanceCreationExpression"),
    ("java", None, 'print "abc"', None, "not implemented - java_value_string"),
    ("java", None, "print 1.5f", None, 'Invalid number "1.5f"'),
    ("java", "java-prog-static", "print arr", "$1 = {length: 4, 0..2: 5, 3: 7}", None),
    ("java", "java-prog-static", "print plain[0]", None,
     "cannot subscript something of type `int'"),
    ("java", "java-prog-static", "ptype pkg.Shape",
     "type = class pkg.Shape  extends java.lang.Object implements java.lang.Comparable, "
     "java.io.Serializable {", None),
]


def run(args, language, fixture, command):
    with tempfile.NamedTemporaryFile("w", suffix=".kiv", delete=False) as f:
        f.write("set width 0\nset language %s\n%s\n" % (language, command))
        script = f.name
    try:
        argv = [args.kiv, "-batch", "-nx", "-x", script]
        if fixture:
            argv.append(os.path.join(args.fixture_dir, fixture))
        if args.emulator:
            argv = args.emulator.split() + argv
        p = subprocess.run(argv, capture_output=True, text=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        return p.stdout, p.stderr
    finally:
        os.unlink(script)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kiv", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fixture-dir", required=True)
    args = ap.parse_args()
    failures = 0
    for language, fixture, command, out, err in CASES:
        stdout, stderr = run(args, language, fixture, command)
        ok = True
        if out is not None and out not in stdout.splitlines():
            ok = False
        if err is not None and err not in stderr.splitlines():
            ok = False
        if "internal" in stderr.lower() or "Segmentation" in stderr:
            ok = False
        if not ok:
            failures += 1
            print("FAIL [%s] %s\n  stdout: %r\n  stderr: %r" % (language, command, stdout, stderr))
    print("%d of %d cases failed" % (failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
