#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated cards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Said before the install and build, which take minutes on a fresh machine.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "keldax_sample needs a display (X11 or Wayland); run it headless with QT_QPA_PLATFORM=offscreen bash scripts/run.sh, or use the command line: BUILD_TARGET=keldaxctl bash scripts/build.sh, then $build/bin/keldaxctl" >&2
  exit 1
fi
"$root/scripts/setup.sh"
BUILD_TARGET=keldax_sample "$root/scripts/build.sh"
exec "$build/bin/keldax_sample"
