# Edges a second through keldaxctl wait on the GPIO library, against a raw
# uAPI v2 reader (bench/gpio_edges.c), in the same run: two chips alike, one
# watched by each, whose line 0 moves in the same loop, as fast as gpio-sim
# lets a program write its pulls. Sourced in the virtual machine by
# tests/vm/guest_checks.sh (scripts/vm-check.sh --bench); a line per
# figure, and a check of the targets: keldaxctl at 0.9 of the raw reader's
# rate or better, and no edge lost without a word.
edges=20000
make_chip raw 24 || { flunk "bench" "cannot make the chip raw"; finish; }
export LD_LIBRARY_PATH=$bin/gpio
"$bin/keldaxctl" list >/tmp/list.out 2>&1
card=$(awk 'index($0, "keldax-bench (") { print $1; exit }' /tmp/list.out)
[ -n "$card" ] || { flunk "bench" "keldaxctl lists no keldax-bench: $(cat /tmp/list.out)"; finish; }

"$bin/gpio_edges" count "$(chip_node raw)" 24 "$edges" 120 >/tmp/raw.out 2>/tmp/raw.err &
raw=$!
timeout -k 5 200 "$bin/keldaxctl" wait "$card" -T -t 150 >/tmp/ctl.out 2>/tmp/ctl.err &
ctl=$!
# Once keldaxctl has shown an interrupt it misses no edge: move line 23
# until it does; those interrupts are not counted.
primed=no
for ((try = 0; try < 20; ++try)); do
  echo pull-up >"$(line_dir bench 23)/pull"
  until_true 1 test -s /tmp/ctl.out && { primed=yes; break; }
  echo pull-down >"$(line_dir bench 23)/pull"
done
until_true 20 grep -qs armed /tmp/raw.err
before=$(wc -l </tmp/ctl.out)
"$bin/gpio_edges" toggle "$edges" "$(line_dir raw 0)/pull" "$(line_dir bench 0)/pull" >/tmp/toggle.out
wait $raw
# keldaxctl is done when its count stops growing.
last=-1
while count=$(wc -l </tmp/ctl.out) && [ "$count" -ne "$last" ] && [ "$count" -lt $((before + edges)) ]; do
  last=$count
  sleep 2
done
kill -INT $ctl
wait $ctl

read -r _ raw_got _ raw_dropped _ raw_seconds <<<"$(cat /tmp/raw.out)"
read -r _ _ _ toggle_seconds <<<"$(cat /tmp/toggle.out)"
# -T stamps: each interrupt when its wait returned.
read -r ctl_got ctl_seconds <<<"$(tail -n +$((before + 1)) /tmp/ctl.out \
  | awk 'NR == 1 { first = $1 } { last = $1; n++ } END { printf "%d %.6f\n", n, last - first }')"
said=$(grep -ci "lost\|dropped" /tmp/ctl.err)
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", s > 0 ? (n - 1) / s : 0 }'; }
raw_rate=$(rate "${raw_got:-0}" "${raw_seconds:-0}") ctl_rate=$(rate "${ctl_got:-0}" "${ctl_seconds:-0}")
echo "bench: $edges edges on each chip in ${toggle_seconds:-?} s ($(rate "$edges" "${toggle_seconds:-0}") a second written)"
echo "bench: raw v2 reader:   ${raw_got:-0} edges, ${raw_dropped:-?} dropped by the kernel, $raw_rate edges/s"
echo "bench: keldaxctl wait:  ${ctl_got:-0} interrupts, $((edges - ${ctl_got:-0})) lost ($said lines said so), $ctl_rate edges/s"
ratio=$(awk -v a="$ctl_rate" -v b="$raw_rate" 'BEGIN { printf "%.2f", b > 0 ? a / b : 0 }')
echo "bench: keldaxctl / raw: $ratio (primed: $primed)"
awk -v r="$ratio" 'BEGIN { exit !(r >= 0.9) }' && pass "keldaxctl wait at 0.9 of the raw reader's rate or better" \
  || flunk "bench rate" "keldaxctl at $ratio of the raw reader"
[ "${ctl_got:-0}" -eq "$edges" ] || [ "$said" -gt 0 ] && pass "no edge lost without a word" \
  || flunk "bench losses" "$((edges - ${ctl_got:-0})) edges lost, not a word on standard error"
