#!/usr/bin/env bash
# keldaxctl's bash completion: each row is a command line as typed (a
# trailing space starts a new, empty word) and the words completion offers.
set -euo pipefail
source "$1"
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch trace.vcd notes.txt

failures=0
check() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _keldaxctl
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [ "$got" != "$expected" ]; then
    echo "FAIL '$line': expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}

check 'keldaxctl '                 '--help --version -h -v abort driver line lines list pulse read wait watch write'
check 'keldaxctl a'                'abort'
check 'keldaxctl abort 0 '         '--help -h'
check 'keldaxctl abort '           ''
check 'keldaxctl w'                'wait watch write'
check 'keldaxctl read 0 4 '        '--help --json --width -h -w'
check 'keldaxctl read 0 '          ''
check 'keldaxctl list -'           '--help --json -h'
check 'keldaxctl d'                'driver'
check 'keldaxctl driver '          '--help --json -h'
check 'keldaxctl write 0 4 a5 -w ' '16 32 8'
check 'keldaxctl watch 0 --width 1' '16'
check 'keldaxctl pulse 1 B'        'B0 B1 B2 B3 B4 B5 B6 B7'
check 'keldaxctl pulse -t 5 1 '    'A0 A1 A2 A3 A4 A5 A6 A7 B0 B1 B2 B3 B4 B5 B6 B7 C0 C1 C2 C3 C4 C5 C6 C7'
check 'keldaxctl pulse 1 C7 --a'   '--auto-out'
check 'keldaxctl wait 0 -n '       ''
check 'keldaxctl wait 0 --vcd t'   'trace.vcd'
check 'keldaxctl watch 0 4 -i 10 -' '--clock --count --help --interval --json --timeout --timestamps --vcd --width -T -h -i -n -t -w'
check 'keldaxctl wait 0 --clock '  'realtime start'
check 'keldaxctl li'               'line lines list'
check 'keldaxctl lines 0 '         '--help --json -h'
check 'keldaxctl line 0 A '        '--active-low --bias --debounce --drive --help --json -h'
check 'keldaxctl line 0 --bias '   'as-is down off up'
check 'keldaxctl line 0 A --active-low ' 'off on'
check 'keldaxctl line 0 A --drive open-' 'open-drain open-source'
check 'keldaxctl line 0 A --debounce ' ''
check 'keldaxctl line 0 --bias up A ' '--active-low --bias --debounce --drive --help --json -h'
check 'keldaxctl wait --clock r 0 ' '--clock --count --help --json --timeout --timestamps --vcd -T -h -n -t'
[ "$failures" -eq 0 ] && echo "all completion rows passed"
exit "$failures"
