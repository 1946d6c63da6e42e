#!/usr/bin/env bash
# Builds the stand-in vendor driver as a vendor would package it, into
# OUT_DIR, and prints the package's path: keldax-vendor-driver puts its
# libkeldax.so in a directory of its own and offers it as the system's
# through update-alternatives at priority 50, above the simulated cards'.
#   build-deb.sh OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
package=keldax-vendor-driver
version=1.0
multiarch=$(gcc -print-multiarch)
libdir=/usr/lib/$multiarch/keldax-vendor
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree$libdir" "$tree/usr/share/doc/$package" "$tree/DEBIAN"
gcc -std=c11 -O2 -fPIC -shared -fvisibility=hidden -fstack-protector-strong -D_FORTIFY_SOURCE=2 \
  -Wall -Wextra -Werror -I"$root" -Wl,-soname,libkeldax.so -Wl,-z,relro -Wl,-z,now \
  -o "$tree$libdir/libkeldax.so" "$root/tests/vendor_driver/vendor_driver.c"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tree$libdir/libkeldax.so"
chmod 644 "$tree$libdir/libkeldax.so"

cat >"$tree/usr/share/doc/$package/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $package

Files: *
Copyright: 2026 KELDAX Sample developers
License: MIT
 Permission is hereby granted, free of charge, to any person obtaining a copy
 of this software and associated documentation files (the "Software"), to deal
 in the Software without restriction, including without limitation the rights
 to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 copies of the Software, and to permit persons to whom the Software is
 furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in
 all copies or substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 SOFTWARE.
COPYRIGHT
printf '%s (%s) unstable; urgency=medium\n\n  * A stand-in vendor driver for tests.\n\n -- KELDAX Sample developers <keldax-sample@example.org>  Tue, 15 Dec 2026 12:00:00 +0000\n' \
  "$package" "$version" | gzip -9n >"$tree/usr/share/doc/$package/changelog.gz"

cat >"$tree/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: KELDAX Sample developers <keldax-sample@example.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$tree" | cut -f1)
Depends: libc6
Section: electronics
Priority: optional
Description: stand-in vendor driver library for KELDAX digital I/O cards
 A driver library with one card, VENDOR-REAL, packaged as a vendor would
 package the driver for real cards: it offers its libkeldax.so as the
 system's through update-alternatives, above the simulated cards.
CONTROL
cat >"$tree/DEBIAN/postinst" <<POSTINST
#!/bin/sh
set -e
update-alternatives --install /usr/lib/$multiarch/libkeldax.so libkeldax.so-$multiarch $libdir/libkeldax.so 50
POSTINST
cat >"$tree/DEBIAN/prerm" <<PRERM
#!/bin/sh
set -e
if [ "\$1" != "upgrade" ]; then
	update-alternatives --remove libkeldax.so-$multiarch $libdir/libkeldax.so
fi
PRERM
chmod 755 "$tree/DEBIAN/postinst" "$tree/DEBIAN/prerm"
(cd "$tree" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
mkdir -p "$out"
deb=$out/${package}_${version}_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"
