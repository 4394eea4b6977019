"""Writes the source position of every defined function and of a few
other addresses of a program, as llvm-addr2line gives them:
one line "ADDRESS FILE LINE NAME" per demangled symbol name of llvm-nm.
Usage: make_line_oracle.py LLVM_NM LLVM_ADDR2LINE PROGRAM OUTPUT"""

import subprocess
import sys


def main():
    nm, addr2line, program, output = sys.argv[1:5]
    listing = subprocess.run([nm, "--defined-only", "-C", program], check=True,
                             capture_output=True, text=True).stdout
    symbols = []
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TtWw":
            symbols.append((int(parts[0], 16), parts[2]))
    addresses = ["0x%x" % a for a, _ in symbols]
    positions = subprocess.run([addr2line, "-e", program] + addresses, check=True,
                               capture_output=True, text=True).stdout.splitlines()
    with open(output, "w") as out:
        for (addr, name), pos in zip(symbols, positions):
            file, _, line = pos.rpartition(":")
            line = line.split(" ")[0]
            if file == "??" or not line.isdigit():
                continue
            out.write("%08x %s %s %s\n" % (addr, file, line, name))


if __name__ == "__main__":
    main()
