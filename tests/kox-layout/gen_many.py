#!/usr/bin/env python3
"""Writes an assembly source with COUNT sections, each holding one byte and
a global symbol named after its section (s<N> in .t<N>)."""
import sys

out, count = sys.argv[1], int(sys.argv[2])
with open(out, "w") as f:
    for i in range(count):
        f.write('\t.section .t%d,"a"\n\t.globl s%d\ns%d:\t.byte %d\n' % (i, i, i, i & 255))
