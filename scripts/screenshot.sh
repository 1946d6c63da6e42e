#!/usr/bin/env bash
# Starts the program under a virtual X server with a window manager, on the
# default simulated cards, and saves a PNG of its window: to the path given,
# else to $TMPDIR/keldax_sample.png, never over the tracked screenshot.png
# unless asked to (bash scripts/screenshot.sh screenshot.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-${TMPDIR:-/tmp}/keldax_sample.png}")
"$root/scripts/setup.sh" xvfb xauth x11-utils imagemagick openbox
BUILD_TARGET=keldax_sample "$root/scripts/build.sh"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
env -u KELDAX_SIM_BANK KELDAX_SIM_BANK_NAME=private QT_QPA_PLATFORM=xcb "${BUILD_DIR:-$root/build}/bin/keldax_sample" &
app=$!

for _ in $(seq 50); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"KELDAX Sample"/ && !found {print $1; found = 1}')
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
# The screen is black but for the framed window: trimming leaves the window.
import -window root -trim +repage "$out"
echo "saved $out"
