#!/usr/bin/env python3
"""Java, Objective-C and Scheme without a running program: kiv -batch on
a command file that must print its values or fail with a message.  Covers
the parsers' and readers' errors as a user meets them, values read from a
fixture's file, and values read from the core file each fixture leaves
when it ends (a fixture named NAME.core is the program NAME-static with
its core NAME.core).  A case's commands are one or more lines; every line
expected on stdout must be there, and the error (a line of stderr, or a
pattern after "re:") ends the commands, so it comes from the last."""
import argparse
import os
import re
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
    # Members qualified by their type, read from the file: s.T::m is
    # s.*(&T::m) and p->T::m is p->*(&T::m).
    ("objective-c", "objc-prog-static",
     "print pair.Pair::second\nprint pairp->Pair::first\nwhatis pairp->Pair::second\n"
     "print pair.*(&Pair::first)\nprint pairp->Pair::nosuch",
     ["$1 = 4", "$2 = 3", "type = int", "$3 = 3"], "There is no field named nosuch"),
    ("objective-c", "objc-prog-static", "print pair.int::first", None,
     "`int' is not defined as an aggregate type."),
] + [
    # The fixtures' layouts against the records the run times keep, read
    # as C: class, method-list and method records of the message-send
    # fixture at their word offsets; Java array objects as a header of two
    # pointers, a 4-byte count and the elements, a primitive class marked
    # by its virtual table and holding its descriptor letter; Scheme's
    # tagged words (character, immediate integer, true, false, the special
    # object #<eof>) and heap cells of two words.
    ("c", "objc-msgsend-static",
     "\n".join("print (int)&%s - (int)&%s" % (field, rec) for rec, field in [
         ("base_class", "base_class.super_class"), ("base_class", "base_class.name"),
         ("base_class", "base_class.version"), ("base_class", "base_class.info"),
         ("base_class", "base_class.ivars"), ("base_class", "base_class.method_lists"),
         ("base_class", "base_class.cache"), ("base_class", "base_class.protocols"),
         ("base_methods", "base_methods.count"), ("base_methods", "base_methods.methods[1]"),
         ("base_methods.methods[0]", "base_methods.methods[0].types"),
         ("base_methods.methods[0]", "base_methods.methods[0].imp"), ("obj", "obj.isa")]),
     ["$1 = 4", "$2 = 8", "$3 = 12", "$4 = 16", "$5 = 24", "$6 = 28", "$7 = 32", "$8 = 36",
      "$9 = 4", "$10 = 20", "$11 = 4", "$12 = 8", "$13 = 0"], None),
    ("c", "java-prog.core",
     "print (int)&arr.length - (int)&arr\nprint sizeof(arr.length)\n"
     "print (int)&arr.data - (int)&arr.length\nprint sizeof(arr.data[0])\n"
     "print (int)&objs.data[1] - (int)&objs.data[0]\nprint/x (int)int_class.vtable\n"
     "print/c int_class.method_count",
     ["$1 = 8", "$2 = 4", "$3 = 4", "$4 = 4", "$5 = 4", "$6 = 0xffffffff", "$7 = 73 'I'"], None),
    ("c", "scm-prog-static",
     "print/x chr\nprint neg\nprint/x yes\nprint/x no\nprint/x eof\n"
     "print (int)&heap[1] - (int)&heap[0]\nprint sizeof(w)",
     ["$1 = 0x41f4", "$2 = -2", "$3 = 0x2374", "$4 = 0x2174", "$5 = 0x2604", "$6 = 8",
      "$7 = 4"], None),
    # Core files: what each language shows of a program that has ended.
    ("java", "java-prog.core",
     "print arr\nprint arr[3]\nwhatis arr[0]\nprint objs\nprint greeting\nprint nothing\n"
     "print *pt\nprint pt\nptype pkg.Point\nptype pkg.Shape\nprint (int) 'x'\n"
     "print longtext\nset print elements 4\nprint longtext\nset print elements 1\nprint arr\n"
     "print arr[4]",
     ["Current language:  auto; currently java", "$1 = {length: 4, 0..2: 5, 3: 7}", "$2 = 7",
      "type = int", "$3 = {length: 3, 0..2: null}", '$4 = java.lang.String "Hello"',
      "$5 = null", "$6 = {x: 3, y: 4, static origin: null}", "$7 = pkg.Point@80ec4a4",
      "type = class pkg.Point  extends java.lang.Object {", "    private int x;",
      "    protected int y;", "    public static java.lang.Object origin;", "    void getX;",
      "type = class pkg.Shape  extends java.lang.Object implements java.lang.Comparable, "
      "java.io.Serializable {", "$8 = 120",
      '$9 = java.lang.String "' + ("abcdefghijklmnopqrstuvwxyz" * 8)[:200] + '"...',
      '$10 = java.lang.String "abcd"...', "$11 = {length: 4, 0..2: 5...}"],
     "array index (4) out of bounds (length: 4)"),
    ("java", "java-prog.core", "print arr[-1]", None, "array index (-1) out of bounds (length: 4)"),
    ("java", "java-prog.core", "print plain[0]", None, "cannot subscript something of type `int'"),
    # Field annotations around each field's name and value.
    ("java", "java-prog.core", "set annotate 2\nprint *pt",
     ["\x1a\x1afield-begin -", "x", "\x1a\x1afield-name-end", ": ", "\x1a\x1afield-value", "3",
      "\x1a\x1afield-end", "\x1a\x1afield-begin *", "static origin", "null"], None),
    # Damaged class objects and strings.
    ("java", "java-prog.core", "print *looped", None, "Java class pkg.Loop is its own superclass."),
    ("java", "java-prog.core", "print *many_fields", None,
     "Java class pkg.ManyFields claims -2 fields."),
    ("java", "java-prog.core", "print *many_methods", None,
     "Java class pkg.ManyMethods claims -1 methods."),
    ("java", "java-prog.core", "print toolong", None, "java.lang.String of 2147483647 characters."),
    ("objective-c", "objc-prog.core",
     "info selectors bar\ninfo classes ^F\nprint r\nprint f->value\nprint pair.Pair::second\n"
     "print pairp->Pair::first\nbreak -[Foo bar:]\nbreak twice\nprint [f bar: 1]",
     ['Selectors matching "bar":', "bar:", 'Classes matching "^F":', "Foo", "Foo(Extras)",
      "$1 = 125", "$2 = 7", "$3 = 4", "$4 = 3"], 'Can\'t find selector "bar:"'),
    ("objective-c", "objc-prog.core", "po f", None,
     "You can't do that without a process to debug."),
    ("objective-c", "objc-prog.core", "step", None, "The program is not being run."),
    ("scheme", "scm-prog.core",
     "set language scheme\nprint w\nprint #x1F\nprint dotted\nprint nested\nprint sym\n"
     "print str\nprint vec\nprint clos\nprint prim\nprint gref\nprint chr\nprint neg\n"
     "print eof\nprint (w)\nprint huge\nset print elements 3\nprint huge\nprint nosuch",
     ["$1 = (1 2 3)", "$2 = 31", "$3 = (1 . 2)", "$4 = (1 (2 (3 (4 (5 (6 (7 (...))))))))",
      "$5 = x", '$6 = "say \\"hi\\"\\\\"', "$7 = #(1 #\\A #t)", "$8 = #<CLOSURE x>",
      "$9 = #<primitive-procedure #5>", "$10 = (42)", "$11 = #\\A", "$12 = -1",
      "$13 = #<eof>", "$14 = (1 2 3)",
      '$15 = "' + ("abcdefghijklmnopqrstuvwxyz" * 8)[:200] + '..."', '$16 = "abc..."'],
     'No symbol "nosuch" in current context.'),
    # Tagged words outside memory, a ring of global cells, and a string
    # longer than the memory behind it read without a limit.
    ("scheme", "scm-prog.core", "set language scheme\nprint bad", None,
     "Cannot access memory at address 0x7ff0"),
    ("scheme", "scm-prog.core", "set language scheme\nprint ring", None,
     "re:Chain of global cells at 0x[0-9a-f]+ does not end\\.$"),
    ("scheme", "scm-prog.core", "set language scheme\nset print elements 0\nprint huge", None,
     "re:Cannot access memory at address 0x[0-9a-f]+$"),
    ("scheme", "scm-prog.core", "set language scheme\nprint 'x", None,
     "You can't do that without a process to debug."),
]


def run(args, language, fixture, command):
    with tempfile.NamedTemporaryFile("w", suffix=".kiv", delete=False) as f:
        f.write("set width 0\nset language %s\n%s\n" % (language, command))
        script = f.name
    try:
        argv = [args.kiv, "-batch", "-nx", "-x", script]
        if fixture and fixture.endswith(".core"):
            argv += [os.path.join(args.fixture_dir, fixture[:-5] + "-static"),
                     os.path.join(args.fixture_dir, fixture)]
        elif fixture:
            argv.append(os.path.join(args.fixture_dir, fixture))
        if args.emulator:
            argv = args.emulator.split() + argv
        p = subprocess.run(argv, capture_output=True, text=True, errors="replace", timeout=60,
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
        lines = stdout.splitlines()
        for want in ([out] if isinstance(out, str) else out or []):
            if want not in lines:
                ok = False
        if err is not None and err.startswith("re:"):
            if not any(re.match(err[3:], line) for line in stderr.splitlines()):
                ok = False
        elif err is not None and err not in stderr.splitlines():
            ok = False
        elif err is None and "Error in sourced command file" in stderr:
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
