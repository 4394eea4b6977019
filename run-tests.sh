#!/bin/bash
# Runs every test: the native build's whole suite, then the i386 build's under
# qemu-i386.  Both builds come from ./setup.sh.  Tests run as many at a time
# as this process may use cores (nproc follows taskset and cgroup limits).
# At the end it prints how long each phase took, with the set-up's phases
# as ./setup.sh last recorded them.
cd "$(dirname "$0")"
jobs=$(nproc)
rc=0
declare -a phases=()
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@" || rc=1
  phases+=("$name $((SECONDS - start))")
}
timed native-tests ctest --test-dir build --output-on-failure -j"$jobs" "$@"
timed i386-tests ctest --test-dir build-i386 --output-on-failure -j"$jobs" "$@"

fmt() { printf "  %-24s %3d min %02d s\n" "$1" $(($2 / 60)) $(($2 % 60)); }
echo
echo "Phase times ($jobs cores):"
total=0
if [ -s build/setup-times ]; then
  while read -r name secs; do
    fmt "$name" "$secs"
    total=$((total + secs))
  done < build/setup-times
fi
for p in "${phases[@]}"; do
  set -- $p
  fmt "$1" "$2"
  total=$((total + $2))
done
fmt "total" "$total"
exit $rc
