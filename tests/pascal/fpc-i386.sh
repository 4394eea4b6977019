#!/bin/sh
# fpc-i386.sh [OPTION...] PROG.pas: compiles a Pascal program for i386 with
# the Free Pascal compiler that fetch-fpc.sh unpacked into the checkout's
# build-toolchains/fpc (or $KIV_FPC_ROOT), run under qemu-i386, with the
# flags the tests use: its run-time units, DWARF 2, no optimisation, no
# stripping.  Options of the caller come after these and override them.
set -eu
checkout=$(cd "$(dirname "$0")/../.." && pwd)
lib=${KIV_FPC_ROOT:-$checkout/build-toolchains/fpc}/usr/lib/i386-linux-gnu/fpc/3.2.2
if [ ! -x "$lib/ppc386" ]; then
  echo "fpc-i386.sh: no i386 Free Pascal compiler in $lib (tests/pascal/fetch-fpc.sh unpacks it)" >&2
  exit 1
fi
exec qemu-i386 "$lib/ppc386" -n "-Fu$lib/units/i386-linux/rtl" -gw2 -g -O- -Xs- "$@"
