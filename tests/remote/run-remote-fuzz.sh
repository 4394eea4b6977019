#!/bin/sh
# run-remote-fuzz.sh SECONDS OUTDIR SRCROOT BUILDDIR
# Builds the remote-reply fuzz target with clang under AddressSanitizer and
# UBSan from the whole debugger (objects compiled four at a time, through
# ccache when it is installed), then runs it for SECONDS seconds on a
# corpus kept in OUTDIR, seeded from tests/fuzz/seeds/remote_reply_fuzz.
set -e
secs=$1; out=$2; root=$3; build=$4
objs="$out/remote_reply_fuzz.objs"
mkdir -p "$objs" "$out/remote_reply_fuzz.corpus"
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
printf '%s\n' $sources "$build/debugger/c-exp.cc" tests/remote/remote_reply_fuzz.cc | \
  xargs -P 4 -I{} sh -c '
    src={}; case $src in /*) path=$src ;; *) path='"$root"'/$src ;; esac
    obj='"$objs"'/$(echo "$src" | tr / _).o
    [ "$obj" -nt "$path" ] || '"$cc $flags"' -c "$path" -o "$obj"'
clang++ -fsanitize=fuzzer,address,undefined -o "$out/remote_reply_fuzz" "$objs"/*.o \
  -lncurses -ltinfo -lm -ldl
# What the start-up builds lives until the debugger exits by design, so
# leaks are not looked for.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64:detect_leaks=0"
cd "$out"
exec ./remote_reply_fuzz -seed="${FUZZ_SEED:-1}" -max_total_time="$secs" -rss_limit_mb=2048 \
  -timeout=25 -max_len=512 -detect_leaks=0 -print_final_stats=1 remote_reply_fuzz.corpus \
  "$root/tests/fuzz/seeds/remote_reply_fuzz"
