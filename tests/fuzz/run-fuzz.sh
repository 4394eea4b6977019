#!/bin/sh
# run-fuzz.sh NAME SECONDS OUTDIR SRCROOT [LIBFUZZER OPTIONS...]
# Runs the fuzz target OUTDIR/NAME (built by the build) on a corpus kept in
# OUTDIR/NAME.corpus, seeded from tests/fuzz/seeds/NAME and the built files
# listed (colon-separated) in FUZZ_SEED_FILES.
#
# Every target runs for FUZZ_SECONDS seconds (5 unless set), so the fuzz
# label's share of a test run is small and the same on every machine;
# FUZZ_SECONDS=long runs each for its own SECONDS, and any number sets the
# time of every target.
set -e
name=$1; secs=$2; out=$3; root=$4; shift 4
case "${FUZZ_SECONDS:-5}" in
  long) ;;
  *[!0-9]*|'') echo "run-fuzz: FUZZ_SECONDS must be a number or 'long'" >&2; exit 2 ;;
  *) secs=${FUZZ_SECONDS:-5} ;;
esac
if [ ! -x "$out/$name" ]; then
  echo "run-fuzz: $out/$name is not built" >&2
  exit 1
fi
mkdir -p "$out/$name.corpus"
seeds=
[ -d "$root/tests/fuzz/seeds/$name" ] && seeds="$root/tests/fuzz/seeds/$name"
if [ -n "${FUZZ_SEED_FILES:-}" ]; then
  rm -rf "$out/$name.built-seeds"
  mkdir -p "$out/$name.built-seeds"
  old_ifs=$IFS; IFS=:
  for f in $FUZZ_SEED_FILES; do
    [ -f "$f" ] && cp "$f" "$out/$name.built-seeds/"
  done
  IFS=$old_ifs
  seeds="$seeds $out/$name.built-seeds"
fi
# A small quarantine keeps the sanitizer's own memory well under the limit
# on long runs of large inputs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64"
case " $* " in
  *" -detect_leaks=0 "*) ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ;;
esac
cd "$out"
# A fixed seed makes the run in the test suite repeatable: a slower machine
# explores a prefix of the same sequence.  FUZZ_SEED=0 explores afresh.
exec "./$name" -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=25 \
  -print_final_stats=1 "$@" "$name.corpus" $seeds
