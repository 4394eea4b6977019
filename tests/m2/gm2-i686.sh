#!/bin/sh
# gm2-i686.sh [OPTION...] MODULE.mod: compiles a Modula-2 program for i386
# with the i686 cross gm2 that fetch-gm2.sh unpacked into the checkout's
# build-toolchains/gm2 (or $KIV_GM2_ROOT), with the flags the tests use:
# its PIM libraries, assembler, linker and C library, DWARF 2, no
# optimisation, a static link.  The module's name must be its file's.
set -eu
checkout=$(cd "$(dirname "$0")/../.." && pwd)
root=${KIV_GM2_ROOT:-$checkout/build-toolchains/gm2}
lib=$root/usr/lib/gcc-cross/i686-linux-gnu/12
if [ ! -x "$root/usr/bin/i686-linux-gnu-gm2-12" ]; then
  echo "gm2-i686.sh: no i686 cross gm2 in $root (tests/m2/fetch-gm2.sh unpacks it)" >&2
  exit 1
fi
LD_LIBRARY_PATH=$root/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
exec "$root/usr/bin/i686-linux-gnu-gm2-12" -g -gdwarf-2 -gstrict-dwarf -O0 -static \
  "-I$lib/m2/m2pim" "-B$lib/" "-B$root/usr/i686-linux-gnu/bin/" "-B$root/usr/i686-linux-gnu/lib/" \
  "-L$lib/m2/m2pim" "-L$lib" "-L$root/usr/i686-linux-gnu/lib" "--sysroot=$root" "$@"
