#!/usr/bin/env bash
# The GPIO libkeldax.so as the programs meet it: it exports the twelve
# driver functions, the listener every driver library has (KeldaxListen) and
# the lines' settings (KeldaxSetLineSettings, KeldaxViewLine), nothing else
# (so no program takes it for our simulator), keldaxctl names it and says it
# is not simulated, and without
# chips there are no cards and no word of a missing legacy driver.
#   gpio_library_test.sh LIBRARY KELDAXCTL
set -uo pipefail
library=$1 keldaxctl=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ')
expected="AbortRequest COSWaitForIRQ GetNumCards InPortB KeldaxListen KeldaxSetLineSettings KeldaxViewLine OutPortB QueryCardInfo RelInPort RelInPortB RelInPortL RelOutPort RelOutPortB RelOutPortL "
[ "$exported" = "$expected" ] || fail "exports: $exported"

empty=$(mktemp -d)
trap 'rmdir "$empty"' EXIT
run() { env -u LD_PRELOAD LD_LIBRARY_PATH="$(dirname "$library")" KELDAX_GPIO_DEV="$empty" "$keldaxctl" "$@" 2>&1; }
said=$(run driver)
[ "$said" = "driver $(realpath "$library") (not simulated)" ] || fail "keldaxctl driver: $said"
said=$(run --version | tail -n 1)
[ "$said" = "driver $(realpath "$library") (not simulated)" ] || fail "keldaxctl --version: $said"
said=$(run list)
status=$?
[ "$status:$said" = "1:keldaxctl: no cards: the driver reports none" ] || fail "keldaxctl list: status $status: $said"

[ "$failures" -eq 0 ] && echo "the GPIO library answers as itself"
exit $((failures != 0))
