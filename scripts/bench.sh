#!/usr/bin/env bash
# Installs what is missing, builds in release mode, and prints every benchmark's figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-$root/build-release} BUILD_TYPE=Release "$root/scripts/build.sh"
bin=${BUILD_DIR:-$root/build-release}/bin
echo "$(date -u +%F), $(nproc) cores"
for bench in bench_irq bench_sim bench_bank bench_record bench_monitor bench_logview bench_startup bench_vcd; do
  env -u KELDAX_SIM_BANK "$bin/$bench"
  echo
done
