# Edges a second through keldaxctl wait on the GPIO library, against a raw
# uAPI v2 reader (bench/gpio_edges.c), in the same run: chips alike, one
# watched by each, whose line 0 moves in the same loop, at a rate or as
# fast as gpio-sim lets a program write its pulls. A third chip is watched
# by the library alone (bench/driver_wait_count.cpp), which tells the
# library's share from the program's. Sourced in the virtual machine by
# tests/vm/guest_checks.sh (scripts/vm-check.sh --bench); a line per
# figure, and a check of the targets: keldaxctl at 0.9 of the raw reader's
# rate or better, and no edge lost without a word.
#
# Each reader is timed by its own clock: the raw reader when its read()
# returned, keldaxctl when its printed line reached a reader of its output
# (gpio_edges stamp); the writer stamps each edge just before its writes.
# All in the guest, on CLOCK_MONOTONIC. A round's latencies pair the n-th
# edge written with the n-th each reader got, so they are given only for a
# round in which the reader got every edge.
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

rm -f /tmp/ctl.fifo && mkfifo /tmp/ctl.fifo
"$bin/gpio_edges" stamp </tmp/ctl.fifo >/tmp/ctl.out &
stamper=$!
timeout -k 5 600 "$bin/keldaxctl" wait "$card" -T -t 500 >/tmp/ctl.fifo 2>/tmp/ctl.err &
ctl=$!
# The interrupts of priming are not counted.
prime bench /tmp/ctl.out || { flunk "bench" "keldaxctl wait saw no edge: $(cat /tmp/ctl.err)"; finish; }
sleep 1

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? (n - 1) / s : 0) }'; }
# The arrival times of keldaxctl's lines after line BEFORE that moved A0
# (the bit after "COS data:"), not a late one of priming.
ctl_arrivals() {
  tail -n +"$1" /tmp/ctl.out | sed -n 's/^\([0-9.]*\) .*COS data:  \(..\).*/\1 \2/p' \
    | awk '{ a0 = index("13579BDF", substr($2, 2, 1)) > 0 } NR > 1 && a0 != previous { print $1 } { previous = a0 }'
}
# latency WROTE GOT: p50/p99 in microseconds from each edge written to the
# reader's time of it, both files a time a line, paired in order; "-" unless
# the reader got every edge written.
latency() {
  [ "$(wc -l <"$1")" -eq "$(wc -l <"$2")" ] && [ -s "$1" ] || { echo "-"; return; }
  paste "$1" "$2" | awk '{ printf "%.1f\n", ($2 - $1) * 1e6 }' | sort -n \
    | awk 'function rank(q,  i) { i = int(NR * q); if (i < NR * q) i++; return i < 1 ? 1 : i }
           { d[NR] = $1 } END { printf "%.0f/%.0f µs", d[rank(0.50)], d[rank(0.99)] }'
}
# alone READER: $edges edges as fast as written on line 0 of the reader's
# chip only (raw: the raw reader's, ctl: keldaxctl's), so that the reader
# is offered more than any reader here takes; prints its rate, its maximum
# ("at least" when it got every edge: then the writer set the pace).
alone() {
  local before got seconds lost last count said least
  if [ "$1" = raw ]; then
    : >/tmp/raw.err
    "$bin/gpio_edges" count "$(chip_node raw)" 24 "$edges" 60 >/tmp/raw.out 2>/tmp/raw.err &
    local raw=$!
    until_true 20 grep -qs armed /tmp/raw.err
    "$bin/gpio_edges" toggle "$edges" 0 "$(line_dir raw 0)/pull" >/tmp/toggle.out
    wait $raw
    read -r _ got _ lost _ _ _ seconds </tmp/raw.out
    [ "${got:-0}" -eq "$edges" ] && least="at least " || least=""
    echo "bench: the raw reader's maximum: ${got:-0} of $edges edges as fast as written to its chip alone," \
      "${lost:-?} dropped, ${least}$(rate "${got:-0}" "${seconds:-0}")/s by its read()s"
  else
    before=$(wc -l </tmp/ctl.out)
    said=$(grep -ci "dropped" /tmp/ctl.err)
    "$bin/gpio_edges" toggle "$edges" 0 "$(line_dir bench 0)/pull" >/tmp/toggle.out
    last=-1
    while count=$(wc -l </tmp/ctl.out) && [ "$count" -ne "$last" ] && [ "$count" -lt $((before + edges)) ]; do
      last=$count
      sleep 1
    done
    ctl_arrivals "$before" >/tmp/ctl.times
    got=$(wc -l </tmp/ctl.times)
    seconds=$(awk 'NR == 1 { first = $1 } { last = $1 } END { printf "%.6f", last - first }' /tmp/ctl.times)
    said=$(($(grep -ci "dropped" /tmp/ctl.err) - said)) lost=$((edges - got))
    [ "$lost" -eq 0 ] && least="at least " || least=""
    echo "bench: keldaxctl wait's maximum: $got of $edges edges as fast as written to its chip alone," \
      "$lost lost ($said lines said so), ${least}$(rate "$got" "$seconds")/s by its printed lines"
    [ $lost -eq 0 ] || [ "$said" -gt 0 ] || silent=$((silent + lost))
  fi
}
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
  "$bin/gpio_edges" toggle-timed "$edges" "$1" "$(line_dir raw 0)/pull" "$(line_dir bench 0)/pull" \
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
  read -r _ raw_got _ raw_dropped _ _ _ raw_seconds </tmp/raw.out
  read -r _ _ _ toggle_seconds </tmp/toggle.out
  read -r _ lib_got _ lib_seconds </tmp/lib.out
  sed -n 's/^wrote //p' /tmp/toggle.out >/tmp/wrote.times
  sed -n 's/^read //p' /tmp/raw.out >/tmp/raw.times
  ctl_arrivals "$before" >/tmp/ctl.times
  local ctl_got ctl_seconds
  ctl_got=$(wc -l </tmp/ctl.times)
  ctl_seconds=$(awk 'NR == 1 { first = $1 } { last = $1 } END { printf "%.6f", last - first }' /tmp/ctl.times)
  local raw_rate ctl_rate lost=$((edges - ${ctl_got:-0}))
  raw_rate=$(rate "${raw_got:-0}" "${raw_seconds:-0}") ctl_rate=$(rate "${ctl_got:-0}" "${ctl_seconds:-0}")
  ratio=$(awk -v a="$ctl_rate" -v b="$raw_rate" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  [ "$1" = 0 ] && offered="as fast as written" || offered="$1 a second"
  echo "bench: $edges edges, $offered ($(rate "$edges" "${toggle_seconds:-0}")/s in ${toggle_seconds:-?} s):" \
    "raw reader ${raw_got:-0} (${raw_dropped:-?} dropped) at $raw_rate/s;" \
    "keldaxctl wait ${ctl_got:-0} ($lost lost, $said lines said so) at $ctl_rate/s; ratio $ratio;" \
    "the library alone ${lib_got:-0} at $(rate "${lib_got:-0}" "${lib_seconds:-0}")/s;" \
    "from the write: to the raw reader's read() $(latency /tmp/wrote.times /tmp/raw.times)," \
    "to keldaxctl's printed line $(latency /tmp/wrote.times /tmp/ctl.times)"
  [ $lost -eq 0 ] || [ "$said" -gt 0 ] || silent=$((silent + lost))
}

edges=2500
for paced in 250 500; do round $paced; done
edges=10000
round 0
alone raw
alone ctl
kill -INT $ctl
wait $ctl
wait $stamper
awk -v r="$ratio" 'BEGIN { exit !(r >= 0.9) }' && pass "keldaxctl wait at 0.9 of the raw reader's rate or better" \
  || flunk "bench rate" "keldaxctl at $ratio of the raw reader, as fast as written"
[ $silent -eq 0 ] && pass "no edge lost without a word" || flunk "bench losses" "$silent edges lost without a word"
grep -qi "dropped" /tmp/ctl.err && echo "bench: keldaxctl said, first: $(grep -i -m 1 "dropped" /tmp/ctl.err)"
