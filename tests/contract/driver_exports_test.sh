#!/usr/bin/env bash
# Every driver library we ship exports the driver functions of their one
# list (driver/keldax_functions.h) and nothing else but its own API, and
# keldax.h declares the same functions: a function a library leaves
# undefined, one it exports beside them, or a list and header that differ,
# each fails here in one line.
#   driver_exports_test.sh NAMES KELDAX_H KELDAX_SIM_H SIMULATOR RECORDER GPIO COMEDI
set -uo pipefail
names=$1 header=$2 simHeader=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
words() { tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' '; }

listed=$(words < "$names")
declared=$(grep -oE '^[a-z0-9_]+ \*?[A-Za-z0-9_]+\(' "$header" | sed -E 's/.*[ *]([A-Za-z0-9_]+)\($/\1/' | words)
[ "$listed" = "$declared" ] || fail "keldax.h declares: $declared; the list holds: $listed"
[ -n "$listed" ] || fail "no functions listed in $names"

control=$(grep -oE '^[a-z0-9_]+ \*?KSim[A-Za-z0-9_]+\(' "$simHeader" | sed -E 's/.*[ *](KSim[A-Za-z0-9_]+)\($/\1/' | tr '\n' ' ')
[ -n "$control" ] || fail "no control API declared in $simHeader"

# library, then what it exports beside the driver functions
while IFS='|' read -r library extra; do
    want=$(echo "$(cat "$names") $extra" | words)
    exported=$(nm -D --defined-only "$library" | awk '{print $NF}' | words)
    [ "$exported" = "$want" ] || fail "$library exports: $exported; expected: $want"
done <<ROWS
$4|$control KeldaxListen
$5|KRecordNextGetNumCards KRecordNextUnfit KRecordDriverRefused
$6|KeldaxListen KeldaxIRQTime KeldaxSetLineSettings KeldaxViewLine
$7|KeldaxListen
ROWS

[ "$failures" -eq 0 ] && echo "each driver library exports the listed functions and its own API, nothing else"
exit $((failures != 0))
