#!/bin/bash
# Inside the virtual machine, as root, on the host's root shared read-only
# (tests/vm/init): gpio-sim chips made through configfs, each line's input
# level set through its sysfs `pull` and its output level read through
# `value`; then the checks, a line each ("ok" or "FAIL"), or with VM_MODE=bench
# the edge benchmark (bench/vm_edges.sh). The last line, "guest: result
# PASSED FAILED", is what scripts/vm-check.sh counts.
set -u
bin=$VM_BUILD/bin
gpio_lib=$bin/gpio
config=/sys/kernel/config/gpio-sim
now() { cut -d" " -f1 /proc/uptime; }
echo "guest: booted after $(now) s"

passed=0 failed=0
pass() { echo "ok   $1 [$(now) s]"; passed=$((passed + 1)); }
flunk() { echo "FAIL $1 [$(now) s]: $2"; failed=$((failed + 1)); }
finish() { echo "guest: result $passed $failed"; exit 0; }

# make_chip NAME LINES: a live gpio-sim device of one bank, labelled
# keldax-NAME, every line pulled down; its lines' sysfs directory is
# ${lines[NAME]}.
declare -A lines
make_chip() {
  local dir=$config/$1 device chip
  mkdir "$dir" "$dir/bank0" && echo "$2" >"$dir/bank0/num_lines" && echo "keldax-$1" >"$dir/bank0/label" \
    && echo 1 >"$dir/live" && read -r device <"$dir/dev_name" && read -r chip <"$dir/bank0/chip_name" \
    && lines[$1]=/sys/devices/platform/$device/$chip
}
chip_node() { local chip; read -r chip <"$config/$1/bank0/chip_name" && echo "/dev/$chip"; }
line_dir() { echo "${lines[$1]}/sim_gpio$2"; }
# set_pulls NAME FIRST_LINE BYTE: eight lines pulled to the byte's bits.
set_pulls() {
  local bit
  for bit in 0 1 2 3 4 5 6 7; do
    if (($3 >> bit & 1)); then echo pull-up; else echo pull-down; fi >"${lines[$1]}/sim_gpio$(($2 + bit))/pull"
  done
}
# values NAME FIRST_LINE: the byte eight lines are at.
values() {
  local bit byte=0 value
  for bit in 0 1 2 3 4 5 6 7; do
    read -r value <"${lines[$1]}/sim_gpio$(($2 + bit))/value"
    byte=$((byte | value << bit))
  done
  printf '%02X' "$byte"
}
# until_true SECONDS COMMAND...: runs the command until it succeeds, for at
# most SECONDS (whole seconds, by the clock: an emulated CPU under load
# makes every step slow).
until_true() {
  local end=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    ((${EPOCHREALTIME/./} < end)) || return 1
    sleep 0.05
  done
}
at() { [ "$(values "$1" "$2")" = "$3" ]; }
line_count() { wc -l <"$1"; }
at_least() { [ "$(line_count "$1")" -ge "$2" ]; }

for chip in contract:48 check:24 gone:24 bench:24 window:24; do
  make_chip "${chip%%:*}" "${chip##*:}" || { flunk "gpio-sim" "cannot make the chip ${chip%%:*}"; finish; }
done

if [ "$VM_MODE" = bench ]; then
  source "$VM_SOURCE/bench/vm_comedi_scans.sh"
  source "$VM_SOURCE/bench/vm_edges.sh"
  finish
fi

# --- The kernel's side, without our programs -------------------------------
echo "== gpio-sim"
set_pulls check 0 0xA5
[ "$(values check 0)" = A5 ] && pass "a pull is the line's value at once" || flunk "pull" "lines read $(values check 0), not A5"
set_pulls check 0 0
"$bin/gpio_edges" count "$(chip_node check)" 24 100 20 >/tmp/raw.out 2>/tmp/raw.err &
reader=$!
if until_true 20 grep -qs armed /tmp/raw.err; then
  "$bin/gpio_edges" toggle 100 0 "$(line_dir check 0)/pull" >/dev/null
fi
wait "$reader"
grep -q "^edges 100 dropped 0 " /tmp/raw.out && pass "100 pull writes are 100 edges to a raw reader" \
  || flunk "raw edges" "$(cat /tmp/raw.out /tmp/raw.err)"

if [ ! -f "$gpio_lib/libkeldax.so" ]; then
  flunk "GPIO library" "$gpio_lib/libkeldax.so is not built"
  finish
fi
export LD_LIBRARY_PATH=$gpio_lib

# --- The driver contract, the same test the simulator passes --------------
echo "== driver contract"
mkdir -p /tmp/contract-dev && ln -s "$(chip_node contract)" /tmp/contract-dev/
if KELDAX_GPIO_DEV=/tmp/contract-dev KELDAX_CONTRACT_STIMULUS=gpio-sim:$config/contract \
  timeout -k 5 120 "$bin/driver_contract_test" >/tmp/contract.log 2>&1; then
  pass "driver contract test ($(grep -o '^Totals: [0-9]* passed' /tmp/contract.log))"
else
  grep -E "^(FAIL|QWARN|QFATAL|QDEBUG)|Loc:" /tmp/contract.log
  flunk "driver contract test" "$(grep '^Totals' /tmp/contract.log || tail -n 3 /tmp/contract.log)"
fi
read -r live <"$config/contract/live"
[ "$live" = 1 ] || echo 1 >"$config/contract/live"  # the test's last step took it away

# --- keldaxctl on the chips ------------------------------------------------
echo "== keldaxctl"
# In the background keldaxctl runs alone, so that a signal reaches it; its -t
# bounds it there.
ctl() { timeout -k 5 60 "$bin/keldaxctl" "$@"; }
# prime NAME LINE OUT: moves the line, once a second, until the wait whose
# output is OUT has shown an interrupt; from then on it misses no edge.
prime() {
  local try level=1
  for ((try = 0; try < 20; ++try)); do
    if ((level)); then echo pull-up; else echo pull-down; fi >"$(line_dir "$1" "$2")/pull"
    if until_true 1 test -s "$3"; then
      # Until an interrupt of a move before is no longer on its way.
      local count=-1
      while [ "$(line_count "$3")" -ne "$count" ]; do
        count=$(line_count "$3")
        sleep 0.5
      done
      return 0
    fi
    level=$((!level))
  done
  return 1
}
# cos_data FILE: the COS data of each interrupt line, as "AA BB CC".
cos_data() { sed -n 's/.*COS data:  //p' "$1"; }

ctl driver >/tmp/driver.out 2>&1
grep -q "^driver $gpio_lib/libkeldax.so (not simulated)$" /tmp/driver.out && pass "keldaxctl driver: the GPIO library, not simulated" \
  || flunk "keldaxctl driver" "$(cat /tmp/driver.out)"

ctl list >/tmp/list.out 2>/tmp/list.err
status=$?
card() { awk -v label="keldax-$1 (" 'index($0, label) { print $1; exit }' /tmp/list.out; }
check=$(card check) gone=$(card gone)
if [ $status -eq 0 ] && [ -n "$check" ] && [ -n "$gone" ] && ! grep -q "simulated$" /tmp/list.out \
  && grep -Eq "keldax-contract \(gpiochip[0-9]+, 48 lines\).* device 0E60  COS groups 2$" /tmp/list.out \
  && grep -Eq "keldax-check \(gpiochip[0-9]+, 24 lines\).* device 0E50  COS groups 1$" /tmp/list.out; then
  pass "keldaxctl list: a card per chip, its lines in COS groups"
else
  flunk "keldaxctl list" "status $status: $(cat /tmp/list.out /tmp/list.err)"
  finish
fi

set_pulls check 0 0xA5
set_pulls check 8 0x3C
out=$(ctl read "$check" 0 -w 8; ctl read "$check" 0 -w 16; ctl read "$check" 2 -w 8)
[ "$out" = $'A5\n3CA5\n00' ] && pass "keldaxctl read: the lines' levels" || flunk "keldaxctl read" "$out"

# A data write to a port no control word made an output drives nothing.
set_pulls check 0 0xFF
out=$(ctl write "$check" 0 00 -w 8 2>/tmp/write.err)
[ "$out" = 00 ] && at check 0 FF && grep -q "port A is an input" /tmp/write.err \
  && pass "keldaxctl write: an input port is not driven, and that is said" \
  || flunk "keldaxctl write to an input port" "printed $out, lines at $(values check 0): $(cat /tmp/write.err)"

# What one command wrote stays for the next, as on a card: the chip's
# keeper holds the control word and the data until a control word makes the
# port an input again; two readers at once see the same levels.
set_pulls check 0 0xFF
steps=""
step_at() { steps+="$1 -> $(values check 0); "; at check 0 "$2"; }
ctl write "$check" 3 80 -w 8 >/dev/null 2>>/tmp/write.err && step_at "write 3 80" 00 \
  && ctl write "$check" 0 A5 -w 8 >/dev/null 2>>/tmp/write.err && step_at "write 0 A5" A5 \
  && pgrep -u 0 -f "keldax-gpio-keeper $(chip_node check) " >/dev/null && steps+="keeper runs; " \
  && out=$( (ctl read "$check" 0 -w 16 & ctl read "$check" 0 -w 16; wait) | sort -u) && steps+="read $out; " \
  && [ "$out" = 00A5 ] && [ "$(ctl read "$check" 3 -w 8)" = 80 ] \
  && ctl write "$check" 3 9B -w 8 >/dev/null 2>>/tmp/write.err && step_at "write 3 9B" FF \
  && pass "keldaxctl write: a control word and data stay for the next command, until the port is an input again" \
  || flunk "persistence across commands" "$steps$(cat /tmp/write.err)"

# Line settings: a bias the chip's sysfs shows in its pull and value,
# active-low turning what the registers read, both kept by the keeper for
# the next command; set back to the defaults, the port is let go.
set_pulls check 16 0
rm -f /tmp/line.err
ctl line "$check" 16 --bias up >/dev/null 2>>/tmp/line.err && ctl line "$check" 17 --active-low on >/dev/null 2>>/tmp/line.err
read -r pull <"$(line_dir check 16)/pull"
read -r value <"$(line_dir check 16)/value"
out=$(ctl read "$check" 2 -w 8 2>>/tmp/line.err)
ctl lines "$check" >/tmp/lines.out 2>>/tmp/line.err
kept=$(awk -F'\t' '($2 == "C0" || $2 == "C1") && $5 ~ /^"keldax uid 0 pid [0-9]+"$/ && $6 == "input" { print $2 ": " $7 }' /tmp/lines.out)
ctl line "$check" C --bias as-is --active-low off >/dev/null 2>>/tmp/line.err
ctl lines "$check" >/tmp/lines-after.out 2>>/tmp/line.err
[ "$pull:$value:$out" = "pull-up:1:03" ] && [ "$kept" = $'C0: active-high pull-up\nC1: active-low' ] \
  && awk -F'\t' '$2 == "C0" { found = $5 == "unused" } END { exit !found }' /tmp/lines-after.out \
  && [ ! -s /tmp/line.err ] \
  && pass "keldaxctl line: a bias in the chip's pull and value, active-low in the read, kept for the next command" \
  || flunk "line settings" "pull $pull value $value read $out; kept: $kept; $(cat /tmp/lines.out /tmp/lines-after.out /tmp/line.err)"
set_pulls check 16 0

set_pulls check 0 0
set_pulls check 8 0
rm -f /tmp/wait.out
# Started with job control on: a script's background job ignores SIGINT
# otherwise, and keldaxctl leaves a signal ignored at its start ignored.
set -m
"$bin/keldaxctl" wait "$check" -t 60 >/tmp/wait.out 2>/tmp/wait.err &
set +m
waiter=$!
if prime check 23 /tmp/wait.out; then
  before=$(wc -l </tmp/wait.out)
  "$bin/gpio_edges" toggle 4 0 "$(line_dir check 0)/pull" >/dev/null
  until_true 20 at_least /tmp/wait.out $((before + 4))
  sleep 0.2  # an interrupt too many would show by now
  data=$(cos_data /tmp/wait.out | tail -n +$((before + 1)) | cut -c1-2 | tr '\n' ' ')
  [ "$data" = "01 00 01 00 " ] && pass "keldaxctl wait: an interrupt per edge, with the levels after it" \
    || flunk "keldaxctl wait" "after priming, port A in the interrupts: $data"
else
  flunk "keldaxctl wait" "no interrupt from line 23: $(cat /tmp/wait.err)"
fi
kill -INT $waiter
wait $waiter
status=$?
[ $status -eq 130 ] && grep -q "^IRQ request aborted.$" /tmp/wait.err \
  && pass "keldaxctl wait ended by Ctrl-C: the wait aborted, status 130" \
  || flunk "abort by Ctrl-C" "status $status: $(cat /tmp/wait.err)"

# An interrupt's time is its edge's, as the kernel stamped it: two edges
# 0.3 s apart while keldaxctl is stopped reach it together when it goes on,
# and its -T times are still 0.3 s apart, not the moments its waits returned.
stopped() { ! grep -L "^State:.*(stopped)" /proc/"$1"/task/*/status | grep -q .; }
set_pulls check 0 0
rm -f /tmp/times.out
"$bin/keldaxctl" wait "$check" -T -t 60 >/tmp/times.out 2>/tmp/times.err &
waiter=$!
if prime check 21 /tmp/times.out; then
  before=$(wc -l </tmp/times.out)
  kill -STOP $waiter
  until_true 20 stopped $waiter
  set_pulls check 0 1
  sleep 0.3
  set_pulls check 0 0
  kill -CONT $waiter
  until_true 20 at_least /tmp/times.out $((before + 2))
  gap=$(tail -n +$((before + 1)) /tmp/times.out | awk 'NR == 1 { first = $1 } NR == 2 { printf "%.6f", $1 - first }')
  awk -v gap="${gap:-0}" 'BEGIN { exit !(gap >= 0.25) }' \
    && pass "keldaxctl wait -T: an interrupt's time is its edge's kernel time" \
    || flunk "interrupt times" "edges 0.3 s apart shown ${gap:-?} s apart: $(cat /tmp/times.out /tmp/times.err)"
else
  flunk "interrupt times" "no interrupt from line 21: $(cat /tmp/times.err)"
fi
kill -INT $waiter
wait $waiter

if "$bin/keldaxctl" abort --help >/dev/null 2>&1; then
  rm -f /tmp/wait.out
  set -m
  "$bin/keldaxctl" wait "$check" -t 60 >/tmp/wait.out 2>/tmp/wait.err &
  set +m
  waiter=$!
  prime check 22 /tmp/wait.out
  ctl abort "$check" >/tmp/abort.out 2>&1
  status=$?
  until_true 20 eval '! kill -0 $waiter 2>/dev/null'
  if kill -0 $waiter 2>/dev/null; then
    kill -INT $waiter
    flunk "keldaxctl abort" "status $status, the wait went on: $(cat /tmp/abort.out)"
  else
    [ $status -eq 0 ] && pass "keldaxctl abort ends another program's wait" \
      || flunk "keldaxctl abort" "status $status: $(cat /tmp/abort.out)"
  fi
  wait $waiter
else
  echo "skip keldaxctl abort: this keldaxctl has no abort command"
fi

# Random bursts across the ports: each interrupt's COS data is the levels
# right after its own edge, in the order the pulls were written.
set_pulls check 0 0
set_pulls check 8 0
set_pulls check 16 0
rm -f /tmp/burst.out
set -m
"$bin/keldaxctl" wait "$check" -t 120 >/tmp/burst.out 2>/tmp/burst.err &
set +m
waiter=$!
if prime check 23 /tmp/burst.out; then
  before=$(line_count /tmp/burst.out)
  levels=$((0x$(values check 0) | 0x$(values check 8) << 8 | 0x$(values check 16) << 16))
  want=""
  for ((i = 0; i < 300; ++i)); do
    line=$((RANDOM % 24))
    levels=$((levels ^ 1 << line))
    if ((levels >> line & 1)); then echo pull-up; else echo pull-down; fi >"$(line_dir check $line)/pull"
    want+=$(printf '%02X %02X %02X' $((levels & 255)) $((levels >> 8 & 255)) $((levels >> 16 & 255)))$'\n'
  done
  until_true 30 at_least /tmp/burst.out $((before + 300))
  sleep 0.2  # an interrupt too many would show by now
  got=$(cos_data /tmp/burst.out | tail -n +$((before + 1)) | tr a-f A-F)
  [ "$got"$'\n' = "$want" ] && pass "keldaxctl wait: 300 random edges across the ports, each with the levels right after it, in order" \
    || flunk "order under random bursts" "first difference: $(diff <(echo "$got") <(printf '%s' "$want") | head -n 3 | tr '\n' ' ')"
else
  flunk "order under random bursts" "no interrupt from line 23: $(cat /tmp/burst.err)"
fi
kill -INT $waiter
wait $waiter

# START's sequence on a GPIO card: the train runs on the bit's line in the
# keeper, and its GO/DONE monitor ends when the train does, the line low.
started_at=$SECONDS
ctl pulse "$check" A0 -t 30 >/tmp/pulse.out 2>/tmp/pulse.err
status=$?
[ $status -eq 0 ] && ((SECONDS - started_at < 30)) && at check 0 00 \
  && pass "keldaxctl pulse on a GPIO card: the train ends and its monitor with it" \
  || flunk "pulse train" "status $status after $((SECONDS - started_at)) s, port A at $(values check 0): $(tail -n 3 /tmp/pulse.out /tmp/pulse.err)"
ctl write "$check" 3 9B -w 8 >/dev/null 2>&1

# --- The window on a chip --------------------------------------------------
echo "== window"
# The program's own window and core, offscreen, driven by its controls'
# names; the chip's lines moved and seen through sysfs (tests/vm/window_check.cpp).
if KELDAX_GPIO_SIM_CHIP=$config/window KELDAX_WINDOW_CARD='^keldax-window \(gpiochip[0-9]+, 24 lines\)' \
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout -k 5 180 "$bin/window_check" >/tmp/window.log 2>&1; then
  pass "the window: the chip a card, its lines read and written, its edges counted ($(grep -o '^Totals: [0-9]* passed' /tmp/window.log))"
else
  grep -E "^(FAIL|QFATAL|QDEBUG)|Loc:|Actual|Expected" /tmp/window.log
  flunk "the window on a chip" "$(grep '^Totals' /tmp/window.log || tail -n 3 /tmp/window.log)"
fi

# A chip the user may not open is listed, saying which node and what to change.
chmod 666 /dev/gpiochip*
node=$(chip_node check)
chmod 600 "$node"
setpriv --reuid=65534 --regid=65534 --clear-groups "$bin/keldaxctl" list >/tmp/denied.out 2>&1
status=$?
chmod 666 "$node"
grep -q "$node: Permission denied.*udev" /tmp/denied.out && grep -q "keldax-gone (" /tmp/denied.out \
  && [ $status -ne 0 ] && pass "a chip the user may not open: listed, naming its node and what to change" \
  || flunk "permission denied" "status $status: $(cat /tmp/denied.out)"

# Another user: a line root's keeper holds reads 1 for it, naming that
# keeper; once root's keeper is gone (killed: its lines go), the user's own
# keeper reads, writes and waits.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_RUNTIME_DIR timeout -k 5 60 "$bin/keldaxctl" "$@"; }
steps=""
set_pulls check 0 0xC3
ctl write "$check" 3 80 -w 8 >/dev/null 2>&1 && steps+="root drives; " \
  && out=$(as_nobody read "$check" 0 -w 8 2>/tmp/nobody.err) && steps+="nobody read $out; " && [ "$out" = FF ] \
  && keeper=$(pgrep -u 0 -f "keldax-gpio-keeper $(chip_node check) ") \
  && grep -q "held by \"keldax uid 0 pid $keeper\"" /tmp/nobody.err && steps+="root's keeper named; " \
  && kill "$keeper" && until_true 5 eval '! kill -0 $keeper 2>/dev/null' && step_at "root's keeper killed" C3 \
  && out=$(as_nobody read "$check" 0 -w 8 2>>/tmp/nobody.err) && steps+="nobody read $out; " && [ "$out" = C3 ] \
  && as_nobody write "$check" 3 80 -w 8 >/dev/null 2>>/tmp/nobody.err && step_at "nobody write 3 80" 00 \
  && pgrep -u 65534 -f keldax-gpio-keeper >/dev/null && steps+="nobody's keeper runs; " \
  && as_nobody write "$check" 3 9B -w 8 >/dev/null 2>>/tmp/nobody.err && step_at "nobody write 3 9B" C3 \
  && pass "another user: its own keeper reads and writes; a line root's keeper drives reads 1, naming it" \
  || flunk "another user" "$steps$(cat /tmp/nobody.err)"
set_pulls check 0 0
rm -f /tmp/nobody_wait.out
as_nobody wait "$check" -n 1 -t 30 >/tmp/nobody_wait.out 2>/tmp/nobody_wait.err &
waiter=$!
if prime check 4 /tmp/nobody_wait.out; then
  wait $waiter
  status=$?
  [ $status -eq 0 ] && pass "another user: its wait takes the lines' edges" \
    || flunk "another user's wait" "status $status: $(cat /tmp/nobody_wait.err)"
else
  kill $waiter
  wait $waiter
  flunk "another user's wait" "no interrupt: $(cat /tmp/nobody_wait.err)"
fi
# Its keeper watches the lines still: gone, it lets them go for root's.
for keeper in $(pgrep -u 65534 -f keldax-gpio-keeper); do
  kill "$keeper" && until_true 5 eval '! kill -0 $keeper 2>/dev/null'
done

# An abort from another program under an edge storm (the pull written as
# fast as it goes) ends the wait, five rounds of five.
rounds=0 why=""
for round in 1 2 3 4 5; do
  rm -f /tmp/storm.out
  set -m
  "$bin/keldaxctl" wait "$check" -t 60 >/tmp/storm.out 2>/tmp/storm.err &
  set +m
  waiter=$!
  "$bin/gpio_edges" toggle 100000000 0 "$(line_dir check 1)/pull" >/dev/null &
  storm=$!
  if until_true 20 test -s /tmp/storm.out && until_true 20 ctl abort "$check" >/dev/null 2>&1 \
    && until_true 5 eval '! kill -0 $waiter 2>/dev/null'; then
    rounds=$((rounds + 1))
  else
    why+="round $round: $(tail -n 1 /tmp/storm.err); "
    kill -INT $waiter
  fi
  kill $storm
  wait $storm $waiter 2>/dev/null
done
[ $rounds -eq 5 ] && pass "keldaxctl abort under an edge storm ends the wait, 5 of 5" \
  || flunk "abort under an edge storm" "$rounds of 5: $why"

# The keeper as it is started: a session of its own, /dev/null on 0-2, no
# LD_PRELOAD (one in the starting program's environment); gone after its
# linger once nothing uses the chip.
steps=""
gone_node=$(chip_node gone)
KELDAX_GPIO_KEEPER_LINGER=1 LD_PRELOAD=/nonexistent.so ctl read "$gone" 0 -w 8 >/dev/null 2>&1 \
  && keeper=$(pgrep -f "keldax-gpio-keeper $gone_node ") && steps+="keeper $keeper; " \
  && [ "$(ps -o sid= -p "$keeper")" != "$(ps -o sid= -p $$)" ] && steps+="own session; " \
  && [ "$(readlink /proc/"$keeper"/fd/0)$(readlink /proc/"$keeper"/fd/2)" = /dev/null/dev/null ] && steps+="/dev/null; " \
  && ! tr '\0' '\n' </proc/"$keeper"/environ | grep -q '^LD_PRELOAD=' && steps+="no preload; " \
  && until_true 10 eval '! kill -0 $keeper 2>/dev/null' \
  && pass "the keeper: its own session, /dev/null on 0-2, no LD_PRELOAD, gone after its linger" \
  || flunk "the keeper" "$steps"

# A chip that goes away ends a pending wait with the driver's error.
rm -f /tmp/wait.out
"$bin/keldaxctl" wait "$gone" -t 60 >/tmp/wait.out 2>/tmp/wait.err &
waiter=$!
if prime gone 0 /tmp/wait.out; then
  echo 0 >"$config/gone/live"
  until_true 20 eval '! kill -0 $waiter 2>/dev/null'
  kill -0 $waiter 2>/dev/null && kill -INT $waiter
  wait $waiter
  status=$?
  [ $status -eq 1 ] && grep -q "gone" /tmp/wait.err && pass "a chip removed during a wait: the wait ends, status 1" \
    || flunk "removed chip" "status $status: $(cat /tmp/wait.err)"
else
  kill -INT $waiter
  wait $waiter
  flunk "removed chip" "no interrupt before the removal: $(cat /tmp/wait.err)"
fi

# With a chip in front of it gone, a card's number has shifted; its label
# and its kernel name still find it.
[ "$(cat "$config/gone/live")" = 0 ] || echo 0 >"$config/gone/live"
bench_chip=$(basename "$(chip_node bench)")
set_pulls bench 0 0x5A
by_label=$(ctl read keldax-bench 0 -w 8 2>&1)
by_kernel_name=$(ctl read "$bench_chip" 0 -w 8 2>&1)
[ "$by_label|$by_kernel_name" = "5A|5A" ] \
  && pass "keldaxctl: a card by its label and by its kernel name after a chip in front of it went" \
  || flunk "card by name" "by label: $by_label; by $bench_chip: $by_kernel_name"

# --- The comedi library on a simulated comedi card --------------------------
source "$VM_SOURCE/tests/vm/comedi_checks.sh"

finish
