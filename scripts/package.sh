#!/usr/bin/env bash
# Builds the Debian package in release mode into build-package/ (or
# $BUILD_DIR) and prints the .deb's path as the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
# dpkg-dev and file: CPack's dependency lookup (dpkg-shlibdeps).
"$root/scripts/setup.sh" dpkg-dev file >&2
# The package holds three targets; CPack's install is not to build the tests.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDAX_BUILD_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target keldax_sample keldaxctl keldax >&2
rm -f "$build"/keldax-sample_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/keldax-sample_*.deb
