#!/bin/bash
# Runs each named unit-test program of a build twice at the same time, both
# with one shared TMPDIR, as two checkouts' test runs on one machine would:
# a test that writes a file of a fixed name into the shared folder makes
# one of the two fail.  The emulator of the i386 build is taken from
# EMULATOR (e.g. EMULATOR=qemu-i386).
#   tests/support/run-twice.sh BUILD PROGRAM[:GTEST_FILTER]...
# Exit status 0 when every run passed and the shared folder is left empty.
build=$1
shift
shared=$(mktemp -d "${TMPDIR:-/tmp}/kiv-run-twice-XXXXXX") || exit 1
logs=$(mktemp -d "${TMPDIR:-/tmp}/kiv-run-twice-logs-XXXXXX") || exit 1
trap 'rm -rf "$shared" "$logs"' EXIT
rc=0
for spec in "$@"; do
  prog=${spec%%:*}
  filter='*'
  [ "$spec" != "$prog" ] && filter=${spec#*:}
  pids=()
  for copy in 1 2; do
    TMPDIR=$shared $EMULATOR "$build/tests/bin/$prog" --gtest_filter="$filter" \
      >"$logs/$prog.$copy" 2>&1 &
    pids+=($!)
  done
  for copy in 1 2; do
    if wait "${pids[copy - 1]}"; then
      echo "ok      $prog ($filter) copy $copy"
    else
      echo "FAILED  $prog ($filter) copy $copy"
      grep -E '^\[  FAILED  \]|Failure|rror|Bus error|truncated' "$logs/$prog.$copy" | head -8
      rc=1
    fi
  done
done
left=$(ls -A "$shared")
if [ -n "$left" ]; then
  echo "left in the shared TMPDIR: $left"
  rc=1
fi
exit $rc
