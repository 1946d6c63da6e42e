#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated cards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
BUILD_TARGET=keldax_sample "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/bin/keldax_sample"
