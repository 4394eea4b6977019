#!/bin/bash
# Sets up a fresh Debian machine and builds everything twice: natively in
# build/ and as i386 (-m32) in build-i386/.  At a terminal it then starts kiv.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ gcc-multilib g++-multilib linux-libc-dev:i386
          libncurses-dev lib32ncurses-dev googletest libgtest-dev libbenchmark-dev
          qemu-user srecord llvm clang lld clang-format libclang-rt-14-dev python3 tmux bison
          gobjc-12-multilib gfortran-12-multilib)

# Each phase's time goes to build/setup-times, which ./run-tests.sh prints
# with its own.
times_file=build/setup-times
mkdir -p build
: > "$times_file"
phase_start=$SECONDS
phase_done() {
  echo "$1 $((SECONDS - phase_start))" >> "$times_file"
  phase_start=$SECONDS
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The tests that need a real i386-capable kernel boot a small VM: qemu's
# system emulator (without the GUI it recommends), a static i386 busybox as
# the guest's init and shell, and Debian's cloud kernel, unpacked into
# build-vm/kernel.
vm_packages=(qemu-system-x86 busybox-static:i386)
vm_missing=()
for p in "${vm_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || vm_missing+=("$p")
done
if [ ${#vm_missing[@]} -gt 0 ]; then
  echo "setup: installing ${vm_missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${vm_missing[@]}"
fi
tests/vm/fetch-kernel.sh build-vm/kernel
tests/pascal/fetch-fpc.sh build-toolchains/fpc
tests/m2/fetch-gm2.sh build-toolchains/gm2
tests/ada/fetch-gnat.sh build-fixture-cache/gnat
phase_done "packages-and-vm-kernel"

cmake -S . -B build -G Ninja
cmake --build build
phase_done "native-build"
cmake -S . -B build-i386 -G Ninja -DKIV_I386=ON
cmake --build build-i386
phase_done "i386-build"

if [ -t 0 ] && [ -t 1 ] && [ -z "${CI:-}" ] && [ -x build/bin/kiv ]; then
  exec build/bin/kiv
fi
