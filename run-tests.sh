#!/bin/bash
# Runs every test: the native build's whole suite, then the i386 build's under
# qemu-i386.  Both builds come from ./setup.sh.
cd "$(dirname "$0")"
jobs=$(nproc)
rc=0
ctest --test-dir build --output-on-failure -j"$jobs" "$@" || rc=1
ctest --test-dir build-i386 --output-on-failure -j"$jobs" "$@" || rc=1
exit $rc
