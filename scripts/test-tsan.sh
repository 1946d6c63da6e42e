#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan/ (or $BUILD_DIR) and
# runs every test there; any report fails it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build-tsan}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DKELDAX_SANITIZE=thread -DKELDAX_BUILD_BENCH=OFF "$@"
cd "$BUILD_DIR"
# The suppressions cover only calls that the uninstrumented Qt libraries make.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
ctest --output-on-failure -j"$(nproc)"
