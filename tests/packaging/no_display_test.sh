#!/usr/bin/env bash
# keldax_sample without a display: one line on standard error saying what
# is missing and how to run without one, exit status 1, and no Qt abort.
set -uo pipefail
errors=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1: $errors"; exit 1; }
[ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || { echo "expected one line: $errors"; exit 1; }
[[ $errors == *"needs a display"*"QT_QPA_PLATFORM=offscreen"*keldaxctl* ]] || { echo "unexpected: $errors"; exit 1; }
echo "$errors"
