#!/bin/sh
# run-fuzz.sh NAME SECONDS OUTDIR SRCROOT SOURCES...
# Builds a libFuzzer target with clang under AddressSanitizer and UBSan, then
# runs it for SECONDS seconds on a corpus kept in OUTDIR/NAME.corpus, seeded
# from tests/fuzz/seeds/NAME and the built files listed (colon-separated) in
# FUZZ_SEED_FILES.
set -e
name=$1; secs=$2; out=$3; root=$4; shift 4
mkdir -p "$out/$name.corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" -o "$out/$name" "$@"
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
cd "$out"
# A fixed seed makes the run in the test suite repeatable: a slower machine
# explores a prefix of the same sequence.  FUZZ_SEED=0 explores afresh.
exec "./$name" -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=25 \
  -print_final_stats=1 "$name.corpus" $seeds
