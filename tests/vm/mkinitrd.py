#!/usr/bin/env python3
"""Builds the gzip'd initramfs that the VM tests boot.

The guest's programs are i386 ones (a tracer cannot read a 64-bit child's
registers through the 32-bit interface), so init and shell are the static
i386 busybox.  Every ELF put in the image brings its interpreter and the
shared libraries it names, found in the i386 library directories, or in
the x86-64 ones for an x86-64 program (the native build's kivserver).

usage: mkinitrd.py OUT --kernel-dir DIR --busybox PATH [--runner SCRIPT]
                   [--file DEST=SRC ...] [--lib NAME ...]
"""
import argparse
import gzip
import io
import os
import stat
import struct
import sys

LIB_DIRS = ["/lib/i386-linux-gnu", "/usr/lib/i386-linux-gnu", "/lib32", "/usr/lib32"]
# The guest kernel is amd64: an x86-64 program (the native build's kivserver)
# runs there too, with its libraries in the guest's x86-64 directory.
LIB_DIRS_64 = ["/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu"]
GUEST_LIB_DIR_64 = "/lib/x86_64-linux-gnu/"

INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
for m in $(cat /modules/order 2>/dev/null); do insmod /modules/$m; done
# A VM given a network device says so on the kernel's command line; its
# device may take a long time to appear in a slow guest.
if grep -qw vm_net /proc/cmdline; then
  n=0
  while [ ! -e /sys/class/net/eth0 ] && [ $n -lt 6000 ]; do sleep 0.1; n=$((n + 1)); done
fi
if [ -e /sys/class/net/eth0 ]; then
  ip link set lo up
  ip addr add 10.0.2.15/24 dev eth0
  ip link set eth0 up
  ip route add default via 10.0.2.2
fi
ulimit -c unlimited
echo "@@VM-UP@@"
if [ -x /runner ]; then /runner; fi
echo "@@VM-DONE@@"
poweroff -f
"""

# /bin/await [-t SECONDS] CMD [ARG...]: runs CMD every 50 ms until it
# succeeds, for the runners and kiv's "shell" lines that must wait for
# something a program does.  Its default bound is ten minutes: the guest is
# emulated, and on a busy host its programs run many times slower.
AWAIT = """#!/bin/busybox sh
limit=600
if [ "$1" = -t ]; then limit=$2; shift 2; fi
end=$(($(date +%s) + limit))
until "$@"; do
  if [ "$(date +%s)" -ge "$end" ]; then
    echo "await: still not true after $limit s: $*" >&2
    exit 1
  fi
  sleep 0.05
done
"""


def elf_needs(path):
    """ELF class (1 or 2), interpreter and DT_NEEDED names of an ELF file, or
    (None, None, [])."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] not in (1, 2):
        return None, None, []
    wide = data[4] == 2
    if wide:
        e_phoff, = struct.unpack_from("<Q", data, 32)
        e_phentsize, e_phnum = struct.unpack_from("<HH", data, 54)
    else:
        e_phoff, = struct.unpack_from("<I", data, 28)
        e_phentsize, e_phnum = struct.unpack_from("<HH", data, 42)
    interp = None
    dyn = None
    loads = []
    for i in range(e_phnum):
        at = e_phoff + i * e_phentsize
        if wide:
            p_type, _, p_offset, p_vaddr, _, p_filesz = struct.unpack_from("<IIQQQQ", data, at)
        else:
            p_type, p_offset, p_vaddr, _, p_filesz = struct.unpack_from("<5I", data, at)
        if p_type == 3:
            interp = data[p_offset:p_offset + p_filesz].rstrip(b"\0").decode()
        elif p_type == 2:
            dyn = (p_offset, p_filesz)
        elif p_type == 1:
            loads.append((p_vaddr, p_offset, p_filesz))
    needed = []
    if dyn:
        strtab = None
        names = []
        off, size = dyn
        entry, fmt = (16, "<qQ") if wide else (8, "<iI")
        for j in range(0, size, entry):
            tag, val = struct.unpack_from(fmt, data, off + j)
            if tag == 0:
                break
            if tag == 1:
                names.append(val)
            elif tag == 5:
                strtab = val
        if strtab is not None:
            for vaddr, foff, fsz in loads:
                if vaddr <= strtab < vaddr + fsz:
                    base = strtab - vaddr + foff
                    for n in names:
                        end = data.index(b"\0", base + n)
                        needed.append(data[base + n:end].decode())
    return data[4], interp, needed


def find_lib(name, elf_class=1):
    dirs = LIB_DIRS if elf_class == 1 else LIB_DIRS_64
    for d in dirs:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return os.path.realpath(p)
    raise SystemExit(f"mkinitrd: no {'i386' if elf_class == 1 else 'x86-64'} library {name} "
                     f"in {dirs}")


class Cpio:
    def __init__(self):
        self.out = io.BytesIO()
        self.ino = 1
        self.dirs = set()

    def _entry(self, name, mode, data=b""):
        name_b = name.encode() + b"\0"
        hdr = "070701" + "".join("%08X" % v for v in (
            self.ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_b), 0))
        self.ino += 1
        self.out.write(hdr.encode() + name_b)
        self.out.write(b"\0" * (-(110 + len(name_b)) % 4))
        self.out.write(data)
        self.out.write(b"\0" * (-len(data) % 4))

    def mkdir(self, path):
        path = path.strip("/")
        parts = path.split("/")
        for i in range(1, len(parts) + 1):
            d = "/".join(parts[:i])
            if d and d not in self.dirs:
                self.dirs.add(d)
                self._entry(d, stat.S_IFDIR | 0o755)

    def add(self, dest, data, mode=0o755):
        dest = dest.strip("/")
        self.mkdir(os.path.dirname(dest))
        self._entry(dest, stat.S_IFREG | mode, data)

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return self.out.getvalue()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--kernel-dir", required=True)
    ap.add_argument("--busybox", required=True)
    ap.add_argument("--runner")
    ap.add_argument("--file", action="append", default=[], metavar="DEST=SRC")
    ap.add_argument("--lib", action="append", default=[], metavar="NAME",
                    help="an i386 library that programs open at run time (dlopen)")
    args = ap.parse_args()

    img = Cpio()
    for d in ("bin", "dev", "proc", "sys", "tmp", "lib", "modules"):
        img.mkdir(d)
    img.add("init", INIT.encode())
    img.add("bin/await", AWAIT.encode())
    with open(args.busybox, "rb") as f:
        img.add("bin/busybox", f.read())
    mods = os.path.join(args.kernel_dir, "modules")
    for m in sorted(os.listdir(mods)):
        with open(os.path.join(mods, m), "rb") as f:
            img.add("modules/" + m, f.read(), 0o644)
    if args.runner:
        with open(args.runner, "rb") as f:
            img.add("runner", f.read())

    added = {}
    pending = []
    for spec in args.file:
        dest, _, src = spec.partition("=")
        if not src:
            raise SystemExit(f"mkinitrd: --file wants DEST=SRC, got {spec}")
        pending.append((dest, src))
    for name in args.lib:
        pending.append(("/lib/" + name, find_lib(name)))
    while pending:
        dest, src = pending.pop()
        if dest in added:
            continue
        with open(src, "rb") as f:
            data = f.read()
        mode = os.stat(src).st_mode & 0o777 | 0o400
        img.add(dest, data, mode)
        added[dest] = src
        elf_class, interp, needed = elf_needs(src)
        if interp:
            pending.append((interp, os.path.realpath(interp)))
        for n in needed:
            if elf_class == 2:
                pending.append((GUEST_LIB_DIR_64 + n, find_lib(n, 2)))
            else:
                pending.append(("/lib/" + n, find_lib(n)))

    with gzip.open(args.out + ".tmp", "wb", compresslevel=1) as g:
        g.write(img.finish())
    os.replace(args.out + ".tmp", args.out)


if __name__ == "__main__":
    sys.exit(main())
