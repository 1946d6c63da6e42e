#!/usr/bin/env bash
# Drives the program on the default simulated cards from outside, through
# AT-SPI as a screen reader or GUI automation does, under a virtual X server
# (the steps are in a11y_check.py). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" xvfb dbus-daemon at-spi2-core python3-pyatspi
BUILD_TARGET=keldax_sample "$root/scripts/build.sh"
# The system's Python, which has the AT-SPI bindings. Once on a busy machine
# the window never reached a freshly started accessibility bus within 30 s
# while the program printed nothing; a second try on a new bus and X server
# tells such a start-up race from a fault, which fails both times.
check() { /usr/bin/python3 "$root/scripts/a11y_check.py" "${BUILD_DIR:-$root/build}/bin/keldax_sample"; }
if ! check; then
  echo "a11y check: failed once; trying again on a new bus and X server" >&2
  check
fi
