#!/bin/bash
# Fetches Debian's i686 Ada cross compiler and unpacks it into DEST (never
# installed: the i686 cross compilers conflict with gcc-multilib, which the
# i386 build needs).  The Ada fixtures are compiled with DEST/usr/bin's
# i686-linux-gnu-gnatmake-12.  Does nothing when DEST already holds it.
set -euo pipefail
dest=${1:?usage: fetch-gnat.sh DEST}
if [ -x "$dest/usr/bin/i686-linux-gnu-gnatmake-12" ]; then
  exit 0
fi

# The compiler, its driver and back end, and the i386 C library and
# run-time libraries it links against.  The i686 assembler and linker are
# the packages for that target the C cross compiler depends on, taken from
# the package lists (target_packages).
packages=(gnat-12-i686-linux-gnu gcc-12-i686-linux-gnu gcc-12-i686-linux-gnu-base
          cpp-12-i686-linux-gnu libgnat-12-i386-cross
          libgcc-12-dev-i386-cross libgcc-s1-i386-cross libc6-i386-cross libc6-dev-i386-cross
          linux-libc-dev-i386-cross libgomp1-i386-cross libatomic1-i386-cross
          libitm1-i386-cross libquadmath0-i386-cross libasan8-i386-cross
          libubsan1-i386-cross)

target_packages() {
  apt-cache depends gcc-12-i686-linux-gnu 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /-i686-linux-gnu$/ { print $2 }'
}
download() {
  # shellcheck disable=SC2046
  (cd "$work" && apt-get download $(printf '%s\n' "${packages[@]}" $(target_packages) | sort -u))
}

work=$(mktemp -d)
# apt drops to its own user for the download, which must write here.
chmod 777 "$work"
trap 'rm -rf "$work"' EXIT
# Package lists that do not know the packages yet are refreshed once.
if ! download >/dev/null 2>&1; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  download >/dev/null
fi
mkdir -p "$dest.tmp"
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$dest.tmp"
done
rm -rf "$dest"
mv "$dest.tmp" "$dest"
test -x "$dest/usr/bin/i686-linux-gnu-gnatmake-12"
echo "fetch-gnat: the i686 Ada cross compiler is in $dest"
