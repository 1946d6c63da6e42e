#!/usr/bin/env bash
# The GPIO libkeldax.so as the programs meet it, or another library for
# real cards (the comedi one) whose device nodes DEV_VARIABLE moves: it
# exports the twelve driver functions and the listener every driver library
# has (KeldaxListen), the GPIO library also its interrupts' kernel times
# (KeldaxIRQTime) and its lines' settings (KeldaxSetLineSettings,
# KeldaxViewLine), nothing else (so no program takes it for our simulator);
# keldaxctl names it and says it is not simulated, and without devices
# there are no cards and no word of a missing legacy driver; the GPIO
# library also says where it looked for chips.
#   gpio_library_test.sh LIBRARY KELDAXCTL [DEV_VARIABLE]
set -uo pipefail
library=$1 keldaxctl=$2 devVariable=${3:-KELDAX_GPIO_DEV}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ')
gpio=""
[ "$devVariable" = KELDAX_GPIO_DEV ] && gpio="KeldaxIRQTime "
expected="AbortRequest COSWaitForIRQ GetNumCards InPortB ${gpio}KeldaxListen ${gpio:+KeldaxSetLineSettings KeldaxViewLine }OutPortB QueryCardInfo RelInPort RelInPortB RelInPortL RelOutPort RelOutPortB RelOutPortL "
[ "$exported" = "$expected" ] || fail "exports: $exported"

empty=$(mktemp -d)
trap 'rmdir "$empty"' EXIT
run() { env -u LD_PRELOAD LD_LIBRARY_PATH="$(dirname "$library")" "$devVariable=$empty" "$keldaxctl" "$@" 2>&1; }
said=$(run driver)
[ "$said" = "driver $(realpath "$library") (not simulated)" ] || fail "keldaxctl driver: $said"
said=$(run --version | tail -n 1)
[ "$said" = "driver $(realpath "$library") (not simulated)" ] || fail "keldaxctl --version: $said"
said=$(run list)
status=$?
expected="keldaxctl: no cards: the driver reports none"
[ "$devVariable" = KELDAX_GPIO_DEV ] && expected="keldax-gpio: no GPIO chip: no $empty/gpiochip* (KELDAX_GPIO_DEV names another directory); check that the card's kernel driver is loaded (lsmod, dmesg) and that its chip shows in /sys/bus/gpio/devices
$expected"
[ "$status:$said" = "1:$expected" ] || fail "keldaxctl list: status $status: $said"

[ "$failures" -eq 0 ] && echo "$library answers as itself"
exit $((failures != 0))
