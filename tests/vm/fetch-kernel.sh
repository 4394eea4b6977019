#!/bin/bash
# Fetches the kernel that the VM tests boot: Debian's cloud kernel for
# amd64 (32-bit emulation, serial console and a gzip initramfs built in),
# unpacked into DEST with the virtio modules the guest's network needs.
# Running it again with the kernel present does nothing.
set -euo pipefail
dest=${1:?usage: fetch-kernel.sh DEST}
if [ -f "$dest/vmlinuz" ] && [ -d "$dest/modules" ]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
meta=linux-image-cloud-amd64
pkg=$(apt-cache depends "$meta" | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [ -z "$pkg" ]; then
  echo "fetch-kernel: cannot resolve $meta to a kernel package" >&2
  exit 1
fi
(cd "$work" && apt-get download "$pkg" >/dev/null 2>&1) || {
  echo "fetch-kernel: apt-get download $pkg failed" >&2
  exit 1
}
dpkg -x "$work"/*.deb "$work/x"
mkdir -p "$dest/modules"
cp "$work"/x/boot/vmlinuz-* "$dest/vmlinuz"
# Load order matters: each module needs the ones before it.
for m in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci failover net_failover \
         virtio_net; do
  f=$(find "$work/x/lib/modules" -name "$m.ko*" | head -n1)
  if [ -n "$f" ]; then
    cp "$f" "$dest/modules/"
    echo "$(basename "$f")" >>"$dest/modules/order.tmp"
  fi
done
mv "$dest/modules/order.tmp" "$dest/modules/order"
echo "$pkg" >"$dest/package"
