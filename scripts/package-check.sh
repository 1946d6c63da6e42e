#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and runs the
# unpacked keldaxctl there on the default simulated bank: it must find our
# driver library through its RUNPATH and list the three cards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$("$root/scripts/package.sh" | tail -n 1)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

fail() { echo "package check: $*" >&2; exit 1; }
for file in usr/bin/keldax_sample usr/bin/keldaxctl usr/lib/keldax-sample/libkeldax.so \
            usr/share/applications/keldax-sample.desktop \
            usr/share/icons/hicolor/scalable/apps/keldax-sample.svg; do
  [ -f "$unpacked/$file" ] || fail "$file is missing"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6core6 || fail "Depends lacks the Qt libraries"

expected='0  KX-DIO48S[300]  base 300  device 0E60  COS groups 2
1  KX-DIO24S[2A0]  base 2A0  device 0E50  COS groups 1
2  KX-DIO96[020]   base 020  device 0C10  COS groups 0'
listed=$(env -u KELDAX_SIM_BANK -u LD_LIBRARY_PATH -u LD_PRELOAD "$unpacked/usr/bin/keldaxctl" list) \
  || fail "the unpacked keldaxctl list failed"
[ "$listed" = "$expected" ] || fail "the unpacked keldaxctl listed:
$listed"
echo "package check passed: $deb"
