#!/usr/bin/env python3
"""Turns the assembly of tests/fixtures/java-prog.cc into a Java unit:
the DW_AT_language of the unit becomes Java (0xb) and the names in the
debugging strings become Java names.  Only string directives and the
language byte change, so the code and its labels stay as compiled.

usage: java-rename.py IN.s OUT.s"""
import re
import sys

NAMES = [
    ("java_lang_Object", "java.lang.Object"),
    ("java_lang_String", "java.lang.String"),
    ("java_lang_Class", "java.lang.Class"),
    ("java_lang_Comparable", "java.lang.Comparable"),
    ("java_io_Serializable", "java.io.Serializable"),
    ("pkg_Shape", "pkg.Shape"),
    ("JArray_int", "int[]"),
    ("JArray_obj", "java.lang.Object[]"),
    ("JArray_char", "char[]"),
    ("klass", "class"),
]

STRING = re.compile(r'^(\s*\.(?:string|ascii)\s+")(.*)(".*)$')
LANG = re.compile(r'^(\s*\.byte\s+)0x[0-9a-fA-F]+(\s+#\s*DW_AT_language.*)$')


def rename(text):
    for old, new in NAMES:
        text = re.sub(r'\b%s\b' % old, new, text)
    return text


def main():
    src, dst = sys.argv[1], sys.argv[2]
    out = []
    languages = 0
    with open(src) as f:
        for line in f:
            m = LANG.match(line)
            if m:
                line = m.group(1) + "0xb" + m.group(2) + "\n"
                languages += 1
            else:
                m = STRING.match(line)
                if m:
                    line = m.group(1) + rename(m.group(2)) + m.group(3) + "\n"
            out.append(line)
    if languages != 1:
        sys.exit("java-rename.py: expected one DW_AT_language in %s, found %d" % (src, languages))
    with open(dst, "w") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()
