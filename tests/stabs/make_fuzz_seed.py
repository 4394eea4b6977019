#!/usr/bin/env python3
"""Writes a seed of the stabs fuzz target from a compiled program: the
size of its .stab section (two bytes, little-endian), .stab, .stabstr.

Usage: make_fuzz_seed.py OBJCOPY PROGRAM SEED
"""
import os
import subprocess
import sys
import tempfile

objcopy, program, seed = sys.argv[1:4]
with tempfile.TemporaryDirectory() as tmp:
    stab, stabstr = os.path.join(tmp, "stab"), os.path.join(tmp, "stabstr")
    subprocess.run([objcopy, "--dump-section", ".stab=" + stab,
                    "--dump-section", ".stabstr=" + stabstr, program, os.path.join(tmp, "out")],
                   check=True)
    a, b = open(stab, "rb").read(), open(stabstr, "rb").read()
    if len(a) > 0xFFFF:
        a = a[:0xFFFF // 12 * 12]
    with open(seed, "wb") as f:
        f.write(bytes([len(a) & 0xFF, len(a) >> 8]) + a + b)
