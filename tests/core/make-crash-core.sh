#!/bin/sh
# make-crash-core.sh PROGRAM OUTDIR NAME [EMULATOR]
# Runs the i386 crash fixture PROGRAM under qemu-i386 in a scratch folder
# with core dumps allowed, and leaves OUTDIR/NAME.core (the i386 core qemu
# writes for the program) and OUTDIR/NAME.record (the record the fixture
# printed before crashing).  A folder named "core" in the scratch folder
# keeps the host's own core of the emulator from being written.
set -u
prog=$1 outdir=$2 name=$3 qemu=${4:-qemu-i386}
case $prog in /*) ;; *) prog=$(pwd)/$prog ;; esac
mkdir -p "$outdir" || exit 1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-crash-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/core"
tries=0
while :; do
  tries=$((tries + 1))
  (cd "$scratch" && ulimit -c unlimited && exec timeout 120 "$qemu" "$prog" 2>"$scratch/stderr") \
    >/dev/null 2>&1
  found=$(ls "$scratch"/qemu_*.core 2>/dev/null | head -n 1)
  if [ -n "$found" ] && grep -q '^end$' "$scratch/stderr"; then
    break
  fi
  rm -f "$scratch"/qemu_*.core
  if [ $tries -ge 3 ]; then
    echo "make-crash-core.sh: $qemu wrote no core for $prog (core limit or pattern?)" >&2
    exit 1
  fi
done
sed -n '/^crash-record /,/^end$/p' "$scratch/stderr" >"$outdir/$name.record.tmp" &&
  mv "$outdir/$name.record.tmp" "$outdir/$name.record" &&
  mv "$found" "$outdir/$name.core"
