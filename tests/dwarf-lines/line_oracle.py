"""Turns `llvm-dwarfdump --debug-line` output into the plain listing the
line-program tests read (written at build time, so the i386 tests need no
host tool):

    unit OFFSET            a line table at that .debug_line offset
    dir N NAME             include directory N
    file N DIR NAME        file entry N in directory DIR
    row ADDR LINE FILE END a row; END is 1 for an end_sequence row
"""

import re
import sys


def convert(text):
    out = []
    name = None
    for line in text.splitlines():
        m = re.match(r"debug_line\[(0x[0-9a-f]+)\]", line)
        if m:
            out.append("unit %d" % int(m.group(1), 16))
            continue
        m = re.match(r'include_directories\[\s*(\d+)\] = "(.*)"', line)
        if m:
            out.append("dir %s %s" % (m.group(1), m.group(2)))
            continue
        m = re.match(r"file_names\[\s*(\d+)\]:", line)
        if m:
            entry = m.group(1)
            continue
        m = re.match(r'\s+name: "(.*)"', line)
        if m:
            name = m.group(1)
            continue
        m = re.match(r"\s+dir_index: (\d+)", line)
        if m:
            out.append("file %s %s %s" % (entry, m.group(1), name))
            continue
        m = re.match(r"0x([0-9a-f]{16})\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s*(.*)", line)
        if m:
            end = 1 if "end_sequence" in m.group(5) else 0
            out.append("row %d %s %s %d" % (int(m.group(1), 16), m.group(2), m.group(4), end))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(convert(sys.stdin.read()))
