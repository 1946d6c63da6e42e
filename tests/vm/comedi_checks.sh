# Sourced by tests/vm/guest_checks.sh: the comedi library on the simulated
# comedi card (tests/vm/keldax_comedi_sim.c), its inputs set and its outputs
# read through debugfs; then the stock comedi_parport on QEMU's
# isa-parallel, attached to the legacy minor comedi0 by comedi_config. Uses
# the checks' pass, flunk and until_true.
echo "== comedi"
sim=/sys/kernel/debug/keldax_comedi_sim
comedi_lib=$bin/comedi
cctl() { LD_LIBRARY_PATH=$comedi_lib timeout -k 5 60 "$bin/keldaxctl" "$@"; }
outputs() { cat "$sim/outputs"; }

if [ ! -d "$sim" ]; then
  flunk "comedi" "no simulated comedi card: $sim missing"
  return 0
fi

cctl driver >/tmp/cdriver.out 2>&1
grep -q "^driver $comedi_lib/libkeldax.so (not simulated)$" /tmp/cdriver.out \
  && pass "keldaxctl driver: the comedi library, not simulated" || flunk "comedi driver" "$(cat /tmp/cdriver.out)"

cctl list >/tmp/clist.out 2>&1
# comedi0 is the legacy minor, nothing attached yet: no card.
grep -Eq "^0  keldax-comedi-sim \(keldax_comedi_sim, comedi1, 24 channels\).* device 0E50  COS groups 1$" /tmp/clist.out \
  && [ "$(wc -l </tmp/clist.out)" -eq 1 ] \
  && pass "keldaxctl list: the comedi device a card with one COS group" || flunk "comedi list" "$(cat /tmp/clist.out)"

# Comedi keeps directions and outputs: two runs make a port an output and drive it.
cctl write 0 3 8b -w 8 >/dev/null 2>&1
cctl write 0 0 a5 -w 8 >/dev/null 2>/tmp/cwrite.err
[ "$(outputs)" = "0000ff 0000a5" ] && [ "$(cctl read 0 0 -w 8)" = A5 ] \
  && pass "keldaxctl write: a mode word, then data in the next run, drives the port; read back" \
  || flunk "comedi write" "outputs $(outputs): $(cat /tmp/cwrite.err)"
echo 3c00 >"$sim/inputs"
[ "$(cctl read 0 1 -w 8)" = 3C ] && [ "$(cctl read 0 3 -w 8)" = 8B ] \
  && pass "keldaxctl read: an input port's levels and the directions the device has" \
  || flunk "comedi read" "port B $(cctl read 0 1 -w 8), control $(cctl read 0 3 -w 8)"
cctl write 0 3 9b -w 8 >/dev/null 2>&1
echo 0 >"$sim/inputs"

# An input change is one interrupt; until the wait's command runs, a change
# is no scan, so the first is repeated until one is seen.
rm -f /tmp/cwait.out
set -m
LD_LIBRARY_PATH=$comedi_lib "$bin/keldaxctl" wait 0 -t 60 >/tmp/cwait.out 2>/tmp/cwait.err &
set +m
waiter=$!
level=0
until_true 20 eval 'level=$((level ^ 1)); echo $level >"$sim/inputs"; test -s /tmp/cwait.out'
echo 0 >"$sim/inputs"
until_true 5 eval '[ "$(sed -n "s/.*COS data:  //p" /tmp/cwait.out | tail -n 1)" = "00 00 00" ]'
before=$(wc -l </tmp/cwait.out)
echo 10000 >"$sim/inputs"
until_true 20 eval '[ "$(wc -l </tmp/cwait.out)" -gt "$before" ]'
sleep 0.2  # an interrupt too many would show by now
data=$(sed -n 's/.*COS data:  //p' /tmp/cwait.out | tail -n +$((before + 1)) | tr '\n' ' ')
[ "$data" = "00 00 01 " ] && pass "keldaxctl wait: a scan per input change, with the levels after it" \
  || flunk "comedi wait" "after priming: $data; $(cat /tmp/cwait.err)"
cctl abort 0 >/tmp/cabort.out 2>&1
status=$?
until_true 20 eval '! kill -0 $waiter 2>/dev/null'
if kill -0 $waiter 2>/dev/null; then
  kill -INT $waiter
  flunk "comedi abort" "status $status, the wait went on: $(cat /tmp/cabort.out)"
else
  [ $status -eq 0 ] && grep -q "IRQ request aborted.$" /tmp/cwait.err \
    && pass "keldaxctl abort ends another program's wait on the comedi card" \
    || flunk "comedi abort" "status $status: $(cat /tmp/cabort.out) $(cat /tmp/cwait.err)"
fi
wait $waiter
echo 0 >"$sim/inputs"

# START's sequence on the comedi card: the train runs on A0's channel in
# keldaxctl's own library, and its GO/DONE monitor ends when the train
# does, the channel low.
started_at=$SECONDS
cctl pulse 0 A0 -t 30 >/tmp/cpulse.out 2>/tmp/cpulse.err
status=$?
levels=$(outputs | cut -d' ' -f2)
[ $status -eq 0 ] && ((SECONDS - started_at < 30)) && (((16#$levels & 1) == 0)) \
  && pass "keldaxctl pulse on the comedi card: the train ends and its monitor with it" \
  || flunk "comedi pulse" "status $status after $((SECONDS - started_at)) s, outputs $(outputs): $(tail -n 3 /tmp/cpulse.out /tmp/cpulse.err)"
cctl write 0 3 9b -w 8 >/dev/null 2>&1

# The window on the card, as on a GPIO chip (tests/vm/window_check.cpp).
if KELDAX_COMEDI_SIM_DIR=$sim KELDAX_WINDOW_CARD='^keldax-comedi-sim \(keldax_comedi_sim, comedi1, 24 channels\)' \
  LD_LIBRARY_PATH=$comedi_lib QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp \
  timeout -k 5 180 "$bin/window_check" >/tmp/cwindow.log 2>&1; then
  pass "the window on the comedi card: its channels read and written, its scans counted ($(grep -o '^Totals: [0-9]* passed' /tmp/cwindow.log))"
else
  grep -E "^(FAIL|QFATAL|QDEBUG)|Loc:|Actual|Expected" /tmp/cwindow.log
  flunk "the window on the comedi card" "$(grep '^Totals' /tmp/cwindow.log || tail -n 3 /tmp/cwindow.log)"
fi
echo 0 >"$sim/inputs"
cctl write 0 3 9b -w 8 >/dev/null 2>&1

# Last: the contract's final step detaches the card.
if LD_LIBRARY_PATH=$comedi_lib KELDAX_CONTRACT_STIMULUS=comedi-sim:$sim \
  timeout -k 5 120 "$bin/driver_contract_test" >/tmp/ccontract.log 2>&1; then
  pass "driver contract test on the comedi card ($(grep -o '^Totals: [0-9]* passed' /tmp/ccontract.log))"
else
  grep -E "^(FAIL|QWARN|QFATAL|QDEBUG)|Loc:" /tmp/ccontract.log
  flunk "comedi driver contract test" "$(grep '^Totals' /tmp/ccontract.log || tail -n 3 /tmp/ccontract.log)"
fi
echo 1 >"$sim/attached"

# comedi_parport on QEMU's parallel port: its data register is port A, its
# status lines port B0-B4 (input-only), its control lines B5-B7 and C0
# (output-only: strobe, autofeed, init, select), its interrupt line the
# read subdevice's command. The host cannot drive its inputs; QEMU raises
# IRQ 7 when, interrupts enabled, init and select are set and strobe
# falls.
if ! comedi_config /dev/comedi0 comedi_parport 0x378,7 >/tmp/cconfig.out 2>&1; then
  flunk "comedi_parport" "comedi_config: $(cat /tmp/cconfig.out)"
  return 0
fi
cctl list >/tmp/clist.out 2>&1
grep -Eq "^0  comedi_parport \(comedi_parport, comedi0, 17 channels, no channel at C1-C7\)\[378\]  base 378  device 0E50  COS groups 1$" \
  /tmp/clist.out && grep -q "^1  keldax-comedi-sim (" /tmp/clist.out \
  && pass "keldaxctl list: comedi_parport a card at its ISA base, beside the simulated card" \
  || flunk "comedi_parport list" "$(cat /tmp/clist.out)"
cctl write 0 3 80 -w 8 >/dev/null 2>&1
cctl write 0 0 a5 -w 8 >/dev/null 2>&1
[ "$(cctl read 0 0 -w 8)" = A5 ] && pass "comedi_parport: the data register written and read back" \
  || flunk "comedi_parport write" "port A reads $(cctl read 0 0 -w 8)"
cctl write 0 1 80 -w 8 >/dev/null 2>&1  # init, strobe low
cctl write 0 2 01 -w 8 >/dev/null 2>&1  # select
rm -f /tmp/pwait.out
LD_LIBRARY_PATH=$comedi_lib timeout -k 5 60 "$bin/keldaxctl" wait 0 -n 3 -t 30 >/tmp/pwait.out 2>/tmp/pwait.err &
waiter=$!
# Each strobe pulse (high, then low) is an interrupt, while the wait runs.
until_true 20 eval 'cctl write 0 1 a0 -w 8 >/dev/null 2>&1; cctl write 0 1 80 -w 8 >/dev/null 2>&1; ! kill -0 $waiter 2>/dev/null'
kill -0 $waiter 2>/dev/null && kill -INT $waiter
wait $waiter
status=$?
[ $status -eq 0 ] && [ "$(grep -c "IRQ(s) detected" /tmp/pwait.out)" -eq 3 ] \
  && pass "comedi_parport: a wait ended by the port's own IRQ 7 interrupts" \
  || flunk "comedi_parport wait" "status $status: $(cat /tmp/pwait.out /tmp/pwait.err)"
comedi_config -r /dev/comedi0 >/dev/null 2>&1
