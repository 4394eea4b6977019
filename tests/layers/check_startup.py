#!/usr/bin/env python3
"""Checks the debugger's generated start-up sequence against its sources.

usage: check_startup.py DEBUGGER_DIR INIT_SEQUENCE ORDER_FILE

- every initialiser in the sequence is defined once in the debugger's
  sources, in the folder whose init.list names it;
- every _initialize_* function the sources define is in the sequence, or
  is called by another module's initialiser (a module's own sub-steps);
- the initialisers of ORDER_FILE come in that order.
"""

import os
import re
import sys


def main():
    root, sequence_file, order_file = sys.argv[1:4]
    sequence = re.findall(r"^KIV_INITIALIZER\((\w+)\)$", open(sequence_file).read(), re.M)
    defined = {}
    called = set()
    listed_in = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if name == "init.list":
                for line in open(path):
                    words = line.split("#")[0].split()
                    if len(words) == 2:
                        listed_in[words[1]] = folder
            elif name.endswith(".cc"):
                text = open(path, encoding="utf-8", errors="replace").read()
                for m in re.finditer(r"^void (_initialize_\w+)\((?:void)?\)\s*$", text, re.M):
                    defined.setdefault(m.group(1), []).append(folder)
                for m in re.finditer(r"^\s+(_initialize_\w+)\(\);", text, re.M):
                    called.add(m.group(1))
    problems = []
    if len(sequence) != len(set(sequence)):
        problems.append("the sequence names an initialiser twice")
    for name in sequence:
        where = defined.get(name, [])
        if len(where) != 1:
            problems.append("%s is defined %d times" % (name, len(where)))
        elif where[0] != listed_in.get(name):
            problems.append("%s is defined in %s but listed in %s" %
                            (name, where[0], listed_in.get(name)))
    for name in sorted(defined):
        if name not in sequence and name not in called:
            problems.append("%s is neither listed nor called" % name)
    order = [l.strip() for l in open(order_file) if l.strip() and not l.startswith("#")]
    kept = [n for n in sequence if n in order]
    if kept != order:
        for k, (a, b) in enumerate(zip(kept, order)):
            if a != b:
                problems.append("start-up order changed at %d: %s where %s was" % (k, a, b))
                break
        else:
            missing = sorted(set(order) - set(kept))
            problems.append("missing from the sequence: %s" % " ".join(missing))
    for p in problems:
        print(p)
    if problems:
        return 1
    print("%d initialisers, order kept" % len(sequence))
    return 0


if __name__ == "__main__":
    sys.exit(main())
