#!/bin/sh
# fetch-fpc.sh DEST
# Unpacks Debian's i386 Free Pascal compiler and its run-time units under
# DEST with dpkg-deb -x (never installed: the amd64 compiler of this
# machine targets only x86_64, and the i386 packages would replace it).
# The compiler is an i386 program and runs under qemu-i386.  Nothing is
# fetched when DEST already holds a complete unpacking.
set -eu
dest=$1
[ -f "$dest/.unpacked" ] && exit 0
packages="fp-compiler-3.2.2:i386 fp-units-rtl-3.2.2:i386"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-fpc-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A machine whose package lists are older than the archive needs them
# refreshed once.
if ! (cd "$scratch" && apt-get download $packages); then
  apt-get update -qq
  (cd "$scratch" && apt-get download $packages)
fi
rm -rf "$dest"
mkdir -p "$dest"
for deb in "$scratch"/*.deb; do
  dpkg-deb -x "$deb" "$dest"
done
touch "$dest/.unpacked"
