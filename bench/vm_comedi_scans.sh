# Scans a second through keldaxctl wait on the comedi library, against a
# raw comedilib reader of the same command (bench/comedi_scans.c), on the
# simulated comedi card (tests/vm/keldax_comedi_sim.c), whose input 0 moves
# at a rate or as fast as a program writes its debugfs file. One command
# runs on a subdevice at a time, so the two take turns on the same changes.
# Sourced in the virtual machine by tests/vm/guest_checks.sh
# (scripts/vm-check.sh --bench); a line per figure, and a check of the
# targets: as fast as the changes are written, keldaxctl delivers 0.9 of
# the scans or more, and none is lost without a word. The rates of the two
# are figures beside it: comedi's buffer holds what keldaxctl has not taken
# yet, so a burst is delivered whole, after the raw reader would have.
sim=/sys/kernel/debug/keldax_comedi_sim
node=$(LD_LIBRARY_PATH=$bin/comedi "$bin/keldaxctl" list 2>/dev/null | sed -n 's/^0  keldax-comedi-sim (keldax_comedi_sim, \(comedi[0-9]*\),.*/\1/p')
if [ -z "$node" ] || [ ! -d "$sim" ]; then
  flunk "comedi bench" "no simulated comedi card as card 0"
  return 0
fi
crate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? (n - 1) / s : 0) }'; }
csilent=0
# comedi_round RATE: $changes changes of input 0, RATE a second (0: as fast
# as written), to the raw reader and then to keldaxctl; sets delivered.
comedi_round() {
  echo 0 >"$sim/inputs"
  "$bin/comedi_scans" count "/dev/$node" "$changes" 120 >/tmp/craw.out 2>/tmp/craw.err &
  local raw=$! level=0 before last count said
  until_true 20 grep -qs armed /tmp/craw.err
  "$bin/comedi_scans" toggle "$changes" "$1" "$sim/inputs" >/tmp/ctoggle.out
  wait $raw
  read -r _ raw_got _ raw_overran _ raw_seconds </tmp/craw.out

  echo 0 >"$sim/inputs"
  : >/tmp/cctl.out
  LD_LIBRARY_PATH=$bin/comedi timeout -k 5 300 "$bin/keldaxctl" wait 0 -T -t 240 >/tmp/cctl.out 2>/tmp/cctl.err &
  local ctl=$!
  # Until its command runs a change is no scan: moved until one is seen.
  until_true 20 eval 'level=$((level ^ 1)); echo $level >"$sim/inputs"; test -s /tmp/cctl.out'
  echo 0 >"$sim/inputs"
  sleep 1
  before=$(wc -l </tmp/cctl.out)
  "$bin/comedi_scans" toggle "$changes" "$1" "$sim/inputs" >/tmp/ctoggle.out
  last=-1
  while count=$(wc -l </tmp/cctl.out) && [ "$count" -ne "$last" ] && [ "$count" -lt $((before + changes)) ]; do
    last=$count
    sleep 1
  done
  kill -INT $ctl
  wait $ctl
  said=$(grep -c "overran" /tmp/cctl.err)
  read -r ctl_got ctl_seconds <<<"$(tail -n +$((before + 1)) /tmp/cctl.out | awk '{ if (!n++) first = $1; last = $1 }
    END { printf "%d %.6f\n", n, last - first }')"
  read -r _ _ _ toggle_seconds </tmp/ctoggle.out
  local raw_rate ctl_rate lost=$((changes - ${ctl_got:-0}))
  raw_rate=$(crate "${raw_got:-0}" "${raw_seconds:-0}") ctl_rate=$(crate "${ctl_got:-0}" "${ctl_seconds:-0}")
  cratio=$(awk -v a="$ctl_rate" -v b="$raw_rate" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  delivered=$(awk -v a="${ctl_got:-0}" -v b="$changes" 'BEGIN { printf "%.2f", a / b }')
  [ "$1" = 0 ] && offered="as fast as written" || offered="$1 a second"
  echo "comedi bench: $changes changes, $offered ($(crate "$changes" "${toggle_seconds:-0}")/s):" \
    "raw reader ${raw_got:-0} (overran: ${raw_overran:-?}) at $raw_rate/s;" \
    "keldaxctl wait ${ctl_got:-0} ($lost lost, $said lines said so) at $ctl_rate/s;" \
    "delivered $delivered, rate ratio $cratio"
  [ $lost -eq 0 ] || [ "$said" -gt 0 ] || csilent=$((csilent + lost))
}

changes=2500
for paced in 500 5000; do comedi_round $paced; done
changes=10000
comedi_round 0
awk -v r="$delivered" 'BEGIN { exit !(r >= 0.9) }' && pass "comedi: keldaxctl wait delivers 0.9 of the scans or more, as fast as written" \
  || flunk "comedi bench" "keldaxctl delivered $delivered of the scans, as fast as written"
[ $csilent -eq 0 ] && pass "comedi: no scan lost without a word" || flunk "comedi bench losses" "$csilent scans lost without a word"
