#!/bin/sh
# fetch-gm2.sh DEST
# Unpacks Debian's i686 cross Modula-2 compiler (the gm2 driver and its
# compiler proper, the i686 assembler and linker, C library and gm2 libraries) under
# DEST with dpkg-deb -x: the cross compilers conflict with gcc-multilib,
# so they are never installed.  They are amd64 programs and run from DEST.
# Nothing is fetched when DEST already holds a complete unpacking.
set -eu
dest=$1
[ -f "$dest/.unpacked" ] && exit 0
packages="gm2-12-i686-linux-gnu gcc-12-i686-linux-gnu g++-12-i686-linux-gnu cpp-12-i686-linux-gnu
  libstdc++-12-dev-i386-cross libstdc++6-i386-cross
  libgm2-12-dev-i386-cross libgm2-17-i386-cross
  libgcc-12-dev-i386-cross libgcc-s1-i386-cross libc6-i386-cross libc6-dev-i386-cross
  linux-libc-dev-i386-cross"
# The i686 assembler and linker: the packages for that target the C cross
# compiler depends on, taken from the package lists.
target_packages() {
  apt-cache depends gcc-12-i686-linux-gnu 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /-i686-linux-gnu$/ { print $2 }'
}
download() {
  (cd "$scratch" && apt-get download $(printf '%s\n' $packages $(target_packages) | sort -u))
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kiv-gm2-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A machine whose package lists are older than the archive needs them
# refreshed once.
if ! download; then
  apt-get update -qq
  download
fi
rm -rf "$dest"
mkdir -p "$dest"
for deb in "$scratch"/*.deb; do
  dpkg-deb -x "$deb" "$dest"
done
touch "$dest/.unpacked"
