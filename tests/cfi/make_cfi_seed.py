"""Packs a program's .eh_frame or .debug_frame into one input of the CFI
reader's fuzz target: a flags byte (bit 0 set for .eh_frame) and the
section's bytes.

usage: make_cfi_seed.py OBJCOPY PROGRAM SECTION OUTPUT
"""

import os
import subprocess
import sys
import tempfile


def main():
    objcopy, program, section, output = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "section")
        subprocess.run([objcopy, "--dump-section", section + "=" + dump, program,
                        os.path.join(tmp, "copy")], check=True)
        with open(dump, "rb") as f:
            data = f.read()
    with open(output, "wb") as f:
        f.write(bytes([1 if section == ".eh_frame" else 0]) + data)


if __name__ == "__main__":
    main()
