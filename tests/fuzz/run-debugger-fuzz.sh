#!/bin/sh
# run-debugger-fuzz.sh NAME HARNESS SECONDS OUTDIR SRCROOT BUILDDIR
# Builds the fuzz target NAME from HARNESS (a path below SRCROOT) and the
# whole debugger with clang under AddressSanitizer and UBSan (objects
# compiled four at a time, through ccache when it is installed), then runs
# it for SECONDS seconds on a corpus kept in OUTDIR, seeded from
# tests/fuzz/seeds/NAME.
#
# The debugger's objects are the same for every target, so the targets
# share one directory of them; a lock lets the first target that needs
# them compile them while the others wait, instead of each compiling the
# whole debugger again.
set -e
name=$1; harness=$2; secs=$3; out=$4; root=$5; build=$6
objs="$out/debugger-fuzz.objs"
mkdir -p "$objs" "$out/$name.corpus"
cc=clang++
command -v ccache >/dev/null 2>&1 && cc="ccache clang++"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root -w"
export objs root cc flags
flock "$objs/.lock" sh -c '
  set -e
  # An object is rebuilt when its source is newer; a changed header makes
  # them all stale, so they are dropped then.
  stamp="$objs/.headers"
  if [ -e "$stamp" ] && [ -n "$(cd "$root" && find debugger decoder kox utility cordovan \
      -name "*.h" -newer "$stamp" | head -1)" ]; then
    rm -f "$objs"/*.o
  fi
  touch "$stamp"
  sources=$(cd "$root" && ls debugger/*.cc debugger/cli/*.cc debugger/tui/*.cc \
    debugger/signals/*.cc decoder/*.cc kox/*.cc utility/*.cc cordovan/*.cc | grep -v "^debugger/main.cc$")
  printf "%s\n" $sources "$0" | xargs -P 4 -I{} sh -c '"'"'
    src={}; case $src in /*) path=$src ;; *) path=$root/$src ;; esac
    obj=$objs/$(echo "$src" | tr / _).o
    [ "$obj" -nt "$path" ] || $cc $flags -c "$path" -o "$obj"'"'"'
' "$build/debugger/c-exp.cc"
# The harness is this target's own object, outside the shared set.
hobj="$out/$name.harness.o"
[ "$hobj" -nt "$root/$harness" ] && [ "$hobj" -nt "$objs/.headers" ] || \
  $cc $flags -c "$root/$harness" -o "$hobj"
clang++ -fsanitize=fuzzer,address,undefined -o "$out/$name" "$objs"/*.o "$hobj" \
  -lncurses -ltinfo -lm -ldl
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64:detect_leaks=0"
cd "$out"
exec "./$name" -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -rss_limit_mb=2048 \
  -timeout=25 -max_len=512 -detect_leaks=0 -print_final_stats=1 "$name.corpus" \
  "$root/tests/fuzz/seeds/$name"
