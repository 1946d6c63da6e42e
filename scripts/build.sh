#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR), everything or only
# $BUILD_TARGET, with $KELDAX_JOBS compilers at once (default: one a core).
# Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j"${KELDAX_JOBS:-$(nproc)}" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
