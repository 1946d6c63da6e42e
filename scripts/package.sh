#!/usr/bin/env bash
# Builds the two Debian packages in release mode into build-package/ (or
# $BUILD_DIR) and prints their paths, keldaxctl's first, as the last two
# lines. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
# dpkg-dev and file: CPack's dependency lookup (dpkg-shlibdeps).
"$root/scripts/setup.sh" dpkg-dev file >&2
# Without tests and benchmarks, everything built is what the packages hold.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDAX_BUILD_TESTS=OFF \
  -DKELDAX_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j"${KELDAX_JOBS:-$(nproc)}" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/keldaxctl_*.deb
ls "$build"/keldax-sample_*.deb
