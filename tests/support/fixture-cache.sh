#!/bin/sh
# fixture-cache.sh CACHE OUT COMPILER ARGS...
# Compiles an i386 test program (COMPILER ARGS... -o OUT), sharing the result
# between the build trees: the native and the i386 build compile the same
# fixtures from the same sources with the same flags, so the first tree to
# need one compiles it into CACHE and the other copies it from there.
#
# The cache key covers the compiler's version, the command line and the
# contents of every file the preprocessor reads (the sources and their
# headers), so a cached program is only used where a compile would give the
# same one.  Commands run in a directory of their own, the same for both
# trees, so the programs do not record which tree compiled them.
set -e
cache=$1; out=$2; cc=$3; shift 3
mkdir -p "$cache" "$(dirname "$out")"
deps=$(mktemp)
trap 'rm -f "$deps" "$deps.list"' EXIT
# The compiler's own list of what the compile reads (sources and headers);
# when it cannot give one (assembly among the inputs, say), nothing is
# shared and the program is compiled.
if "$cc" "$@" -MM -MG >"$deps.list" 2>/dev/null; then
  {
    "$cc" --version
    printf '%s\n' "$@"
    tr ' \\' '\n\n' <"$deps.list" | grep -v ':$' | grep . | while read -r f; do
      printf '%s\n' "$f"
      if [ -f "$f" ]; then cat "$f"; fi
    done
  } >"$deps"
else
  "$cc" "$@" -o "$out.tmp"
  mv -f "$out.tmp" "$out"
  exit 0
fi
key=$(sha256sum "$deps" | cut -c1-32)
cached="$cache/$key"
if [ -f "$cached" ]; then
  cp -p "$cached" "$out.tmp"
  # A copy is as new as a compile would be: its sources, touched since the
  # cached compile (a checkout, a rebase), are not newer than the program.
  touch "$out.tmp"
else
  "$cc" "$@" -o "$out.tmp"
  cp -p "$out.tmp" "$cached.$$"
  mv -f "$cached.$$" "$cached"
fi
mv -f "$out.tmp" "$out"
