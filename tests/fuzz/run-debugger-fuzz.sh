#!/bin/sh
# run-debugger-fuzz.sh NAME HARNESS SECONDS OUTDIR SRCROOT BUILDDIR
# Builds the fuzz target NAME from HARNESS (a path below SRCROOT) and the
# whole debugger with clang under AddressSanitizer and UBSan (objects
# compiled four at a time, through ccache when it is installed), then runs
# it for SECONDS seconds on a corpus kept in OUTDIR, seeded from
# tests/fuzz/seeds/NAME.
set -e
name=$1; harness=$2; secs=$3; out=$4; root=$5; build=$6
objs="$out/$name.objs"
mkdir -p "$objs" "$out/$name.corpus"
# An object is rebuilt when its source is newer; a changed header makes
# them all stale, so they are dropped then.
stamp="$objs/.headers"
if [ -e "$stamp" ] && [ -n "$(cd "$root" && find debugger decoder kox utility cordovan \
    -name '*.h' -newer "$stamp" | head -1)" ]; then
  rm -f "$objs"/*.o
fi
touch "$stamp"
cc=clang++
command -v ccache >/dev/null 2>&1 && cc="ccache clang++"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root -w"
sources=$(cd "$root" && ls debugger/*.cc debugger/cli/*.cc debugger/tui/*.cc \
  debugger/signals/*.cc decoder/*.cc kox/*.cc utility/*.cc cordovan/*.cc | grep -v '^debugger/main.cc$')
printf '%s\n' $sources "$build/debugger/c-exp.cc" "$harness" | \
  xargs -P 4 -I{} sh -c '
    src={}; case $src in /*) path=$src ;; *) path='"$root"'/$src ;; esac
    obj='"$objs"'/$(echo "$src" | tr / _).o
    [ "$obj" -nt "$path" ] || '"$cc $flags"' -c "$path" -o "$obj"'
clang++ -fsanitize=fuzzer,address,undefined -o "$out/$name" "$objs"/*.o \
  -lncurses -ltinfo -lm -ldl
# What the start-up builds, and types made without an object file (casts,
# repetitions, declarators), live until the debugger exits by design, so
# leaks are not looked for.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64:detect_leaks=0"
cd "$out"
exec "./$name" -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -rss_limit_mb=2048 \
  -timeout=25 -max_len=512 -detect_leaks=0 -print_final_stats=1 "$name.corpus" \
  "$root/tests/fuzz/seeds/$name"
