"""Writes the contents of a debug-link section that names LINK (taken as
given, directory included) with the CRC-32 of the file at LINK."""
import struct
import sys
import zlib

link, out = sys.argv[1], sys.argv[2]
with open(link, "rb") as f:
    crc = zlib.crc32(f.read()) & 0xffffffff
name = link.encode() + b"\0"
name += b"\0" * (-len(name) % 4)
with open(out, "wb") as f:
    f.write(name + struct.pack("<I", crc))
