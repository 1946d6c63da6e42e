#!/bin/sh
# A test run after one that hung: an orphan of that run still waits, again
# and again, on the bank the test's name gives. The test must run on a bank
# of its own run and pass.
#   earlier_run_orphan.sh PROBE TEST BANK-NAME
probe=$1 test=$2 name=$3
KELDAX_SIM_BANK_NAME=$name "$probe" waits 0 >/dev/null 2>&1 &
orphan=$!
trap 'kill -KILL $orphan 2>/dev/null' EXIT
# The orphan's wait is pending before the test starts.
tries=0
until [ "$(KELDAX_SIM_BANK_NAME=$name "$probe" pending 0)" = 1 ]; do
    tries=$((tries + 1))
    if [ $tries -ge 2000 ]; then
        echo "earlier_run_orphan.sh: the orphan's wait never became pending" >&2
        exit 1
    fi
    sleep 0.01
done
KELDAX_SIM_BANK_NAME=$name "$test"
