#!/bin/sh
# run-fuzz.sh NAME SECONDS OUTDIR SRCROOT SOURCES...
# Builds a libFuzzer target with clang under AddressSanitizer and UBSan, then
# runs it for SECONDS seconds on a corpus kept in OUTDIR/NAME.corpus.
set -e
name=$1; secs=$2; out=$3; root=$4; shift 4
mkdir -p "$out/$name.corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" -o "$out/$name" "$@"
seed="$root/tests/fuzz/seeds/$name"
[ -d "$seed" ] || seed=
cd "$out"
exec "./$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=25 \
  -print_final_stats=1 "$name.corpus" $seed
