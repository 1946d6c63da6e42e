#!/usr/bin/env bash
# Builds everything under a sanitizer and runs every test there; any report
# fails the run.
#   address: AddressSanitizer + UndefinedBehaviorSanitizer, into build-asan/
#   thread:  ThreadSanitizer, into build-tsan/
# ($BUILD_DIR overrides the folder; further arguments go to CMake.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
case "$kind" in
  address) folder=build-asan ;;
  thread) folder=build-tsan ;;
  *) echo "usage: $0 address|thread [cmake arguments]" >&2; exit 2 ;;
esac
shift
export BUILD_DIR=${BUILD_DIR:-$root/$folder}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DKELDAX_SANITIZE="$kind" -DKELDAX_BUILD_BENCH=OFF "$@"
cd "$BUILD_DIR"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
# The suppressions cover only calls that the uninstrumented Qt libraries make.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
ctest --output-on-failure -j"$(nproc)"
