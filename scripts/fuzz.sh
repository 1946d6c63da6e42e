#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (or $BUILD_DIR) and runs each
# for FUZZ_SECONDS (default 60) from its seeds, past crashes and the corpus
# earlier runs left. A crash leaves its input in <build>/crashes/; copy it
# into tests/fuzz/<target>/regressions/ and ctest replays it from then on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
"$root/scripts/setup.sh" clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELDAX_SANITIZE=address -DKELDAX_FUZZ=ON -DKELDAX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${KELDAX_JOBS:-$(nproc)}" --target parse_hex_fuzz startup_fuzz recording_fuzz
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
mkdir -p "$build/crashes"
for target in parse_hex startup recording; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  inputs=("$corpus" "$root/tests/fuzz/$target/seeds")
  [ -d "$root/tests/fuzz/$target/regressions" ] && inputs+=("$root/tests/fuzz/$target/regressions")
  echo "fuzzing $target for ${seconds}s"
  "$build/bin/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" "${inputs[@]}" 2>"$build/$target.log" \
    || { tail -n 40 "$build/$target.log"; exit 1; }
  grep -E '^(Done|stat::number_of_executed_units)' "$build/$target.log"
done
