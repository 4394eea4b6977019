"""Packs a program's .debug_abbrev and .debug_info into one input of the
DWARF 2 unit-reader fuzz target: two bytes (little-endian) giving the size
of the abbreviations, the abbreviations, then .debug_info.

usage: make_fuzz_seed.py OBJCOPY PROGRAM OUTPUT
"""

import os
import subprocess
import sys
import tempfile


def main():
    objcopy, program, output = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as tmp:
        abbrev = os.path.join(tmp, "abbrev")
        info = os.path.join(tmp, "info")
        subprocess.run([objcopy, "--dump-section", ".debug_abbrev=" + abbrev,
                        "--dump-section", ".debug_info=" + info, program,
                        os.path.join(tmp, "copy")], check=True)
        with open(abbrev, "rb") as f:
            a = f.read()
        with open(info, "rb") as f:
            i = f.read()
    if len(a) > 0xffff:
        sys.exit("abbreviations too large for a seed")
    with open(output, "wb") as f:
        f.write(bytes([len(a) & 0xff, len(a) >> 8]) + a + i)


if __name__ == "__main__":
    main()
