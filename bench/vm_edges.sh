# Edges a second through keldaxctl wait on the GPIO library, against a raw
# uAPI v2 reader (bench/gpio_edges.c), in the same run: chips alike, one
# watched by each, whose line 0 moves in the same loop, at a rate or as
# fast as gpio-sim lets a program write its pulls. A third chip is watched
# by the library alone (bench/driver_wait_count.cpp), which tells the
# library's share from the program's. Sourced in the virtual machine by
# tests/vm/guest_checks.sh (scripts/vm-check.sh --bench); a line per
# figure, and a check of the targets: keldaxctl at 0.9 of the raw reader's
# rate or better, and no edge lost without a word.
make_chip raw 24 && make_chip lib 24 || { flunk "bench" "cannot make the chips"; finish; }
export LD_LIBRARY_PATH=$bin/gpio
"$bin/keldaxctl" list >/tmp/list.out 2>&1
card=$(awk 'index($0, "keldax-bench (") { print $1; exit }' /tmp/list.out)
lib_card=$(awk 'index($0, "keldax-lib (") { print $1; exit }' /tmp/list.out)
[ -n "$card" ] && [ -n "$lib_card" ] || { flunk "bench" "keldaxctl lists no keldax-bench or keldax-lib: $(cat /tmp/list.out)"; finish; }
# prime NAME FILE: moves line 23 of the chip until its reader has written
# FILE; from then on the reader misses no edge.
prime() {
  local try
  for ((try = 0; try < 20; ++try)); do
    echo pull-up >"$(line_dir "$1" 23)/pull"
    until_true 5 test -s "$2" && return 0
    echo pull-down >"$(line_dir "$1" 23)/pull"
  done
  return 1
}

timeout -k 5 600 "$bin/keldaxctl" wait "$card" -T -t 500 >/tmp/ctl.out 2>/tmp/ctl.err &
ctl=$!
# The interrupts of priming are not counted.
prime bench /tmp/ctl.out || { flunk "bench" "keldaxctl wait saw no edge: $(cat /tmp/ctl.err)"; finish; }
sleep 1

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? (n - 1) / s : 0) }'; }
silent=0
# round RATE: $edges edges on line 0 of both chips, RATE a second (0: as
# fast as gpio-sim takes them); sets ratio and prints the round's figures.
round() {
  local before count last said
  : >/tmp/raw.err
  "$bin/gpio_edges" count "$(chip_node raw)" 24 "$edges" 120 >/tmp/raw.out 2>/tmp/raw.err &
  local raw=$!
  "$bin/driver_wait_count" "$lib_card" 1 "$edges" 120 >/tmp/lib.out 2>/tmp/lib.err &
  local lib=$!
  prime lib /tmp/lib.err
  sleep 1
  until_true 20 grep -qs armed /tmp/raw.err
  before=$(wc -l </tmp/ctl.out)
  said=$(grep -ci "dropped" /tmp/ctl.err)
  "$bin/gpio_edges" toggle "$edges" "$1" "$(line_dir raw 0)/pull" "$(line_dir bench 0)/pull" \
    "$(line_dir lib 0)/pull" >/tmp/toggle.out
  wait $raw
  wait $lib
  # keldaxctl is done when its count stops growing.
  last=-1
  while count=$(wc -l </tmp/ctl.out) && [ "$count" -ne "$last" ] && [ "$count" -lt $((before + edges)) ]; do
    last=$count
    sleep 1
  done
  said=$(($(grep -ci "dropped" /tmp/ctl.err) - said))
  read -r _ raw_got _ raw_dropped _ raw_seconds </tmp/raw.out
  read -r _ _ _ toggle_seconds </tmp/toggle.out
  read -r _ lib_got _ lib_seconds </tmp/lib.out
  # -T stamps: each interrupt when its wait returned; counted, those that
  # moved A0 (the bit after "COS data:"), not a late one of priming.
  read -r ctl_got ctl_seconds <<<"$(tail -n +"$before" /tmp/ctl.out | sed -n 's/^ *\([0-9.]*\) .*COS data:  \(..\).*/\1 \2/p' \
    | awk '{ a0 = index("13579BDF", substr($2, 2, 1)) > 0 } NR > 1 && a0 != previous { if (!n++) first = $1; last = $1 }
           { previous = a0 } END { printf "%d %.6f\n", n, last - first }')"
  local raw_rate ctl_rate lost=$((edges - ${ctl_got:-0}))
  raw_rate=$(rate "${raw_got:-0}" "${raw_seconds:-0}") ctl_rate=$(rate "${ctl_got:-0}" "${ctl_seconds:-0}")
  ratio=$(awk -v a="$ctl_rate" -v b="$raw_rate" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  [ "$1" = 0 ] && offered="as fast as written" || offered="$1 a second"
  echo "bench: $edges edges, $offered ($(rate "$edges" "${toggle_seconds:-0}")/s in ${toggle_seconds:-?} s):" \
    "raw reader ${raw_got:-0} (${raw_dropped:-?} dropped) at $raw_rate/s;" \
    "keldaxctl wait ${ctl_got:-0} ($lost lost, $said lines said so) at $ctl_rate/s; ratio $ratio;" \
    "the library alone ${lib_got:-0} at $(rate "${lib_got:-0}" "${lib_seconds:-0}")/s"
  [ $lost -eq 0 ] || [ "$said" -gt 0 ] || silent=$((silent + lost))
}

edges=2500
for paced in 250 500; do round $paced; done
edges=10000
round 0
kill -INT $ctl
wait $ctl
awk -v r="$ratio" 'BEGIN { exit !(r >= 0.9) }' && pass "keldaxctl wait at 0.9 of the raw reader's rate or better" \
  || flunk "bench rate" "keldaxctl at $ratio of the raw reader, as fast as written"
[ $silent -eq 0 ] && pass "no edge lost without a word" || flunk "bench losses" "$silent edges lost without a word"
grep -qi "dropped" /tmp/ctl.err && echo "bench: keldaxctl said, first: $(grep -i -m 1 "dropped" /tmp/ctl.err)"
