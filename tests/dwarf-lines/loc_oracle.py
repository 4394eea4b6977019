"""Turns `llvm-dwarfdump --debug-loc` output into the plain listing the
location-list tests read:

    list OFFSET                 a location list at that .debug_loc offset
    entry LOW HIGH FIRST_OP     an entry (raw addresses) and its first operation
"""

import re
import sys


def main():
    out = []
    for line in sys.stdin.read().splitlines():
        m = re.match(r"(0x[0-9a-f]+):\s*$", line)
        if m:
            out.append("list %d" % int(m.group(1), 16))
            continue
        m = re.match(r"\s+\((0x[0-9a-f]+), (0x[0-9a-f]+)\): (\S+)", line)
        if m:
            op = m.group(3).rstrip(",")
            out.append("entry %d %d %s" % (int(m.group(1), 16), int(m.group(2), 16), op))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
