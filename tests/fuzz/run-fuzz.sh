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
# The built seeds are copied into a folder of this run's own: two runs of
# one target at once must not empty each other's.  (The corpus is shared:
# runs only add inputs to it, each under a name made from its content.)
if [ -n "${FUZZ_SEED_FILES:-}" ]; then
  built=$(mktemp -d "$out/$name.built-seeds.XXXXXX")
  trap 'rm -rf "$built"' EXIT
  old_ifs=$IFS; IFS=:
  for f in $FUZZ_SEED_FILES; do
    [ -f "$f" ] && cp "$f" "$built/"
  done
  IFS=$old_ifs
  seeds="$seeds $built"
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
"./$name" -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=25 \
  -print_final_stats=1 "$@" "$name.corpus" $seeds
