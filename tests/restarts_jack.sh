#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# jackd killed and started again many times while short-lived clients open
# and close beside it, as patchbays' or scripts' polling does: after every
# restart the synthesizer the box connects must hear the notes again, within
# 500 ms of the box's joining. (A lost wake-up the box mends by making its
# client anew: that takes it up to about 300 ms, 350 ms where two such rigs
# share two cores; its watchdog, which this is not to come to, 1.6 s.)
# (jackd2's client library can keep the wake-up of a client that closed
# while another was opening: the box's, which then cannot wake the synth
# after it, or the keyboard's, which then cannot wake the box. Either way the
# box must notice and join again.)
# Usage: restarts_jack.sh VANTREL [ROUNDS] [POLLERS]
set -u
vantrel="$1" rounds="${2:-${VANTREL_RESTART_ROUNDS:-50}}" pollers="${3:-3}"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session restarts

# (The keyboard plays every 20 ms, so that what is measured is the box's
# time, not the wait for the next note.)
keys_loop=960
example_rig "$vantrel"
settings "$input" "$output"
launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || die "no notes before the first restart"

# Clients that come and go all the time, as polling patchbays' do.
for _ in $(seq "$pollers"); do
    ( trap - EXIT INT TERM HUP; while :; do timeout 5 jack_lsp >/dev/null 2>&1; done ) & pids+=($!)
done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
deaf=0 slow=0 longest=0 gaps=""
for round in $(seq "$rounds"); do
    kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
    end_peers
    joins=$(grep -c "joined the" "$work/stderr")
    start_jackd
    peers
    # From the box's saying it joined to the first note at the synthesizer.
    joined="" heard="" give_up=$(( $(now_ms) + 10000 ))
    while [ "$(now_ms)" -lt $give_up ]; do
        [ -z "$joined" ] && [ "$(grep -c "joined the" "$work/stderr")" -gt "$joins" ] && joined=$(now_ms)
        grep -q ": 91 30" "$work/dump" && { heard=$(now_ms); break; }
        sleep 0.01
    done
    if [ -z "$heard" ]; then
        deaf=$((deaf + 1))
        echo "round $round: the synthesizer heard nothing"
        continue
    fi
    gap=$(( heard - ${joined:-$heard} ))
    gaps+=" $gap"
    [ "$gap" -gt "$longest" ] && longest=$gap
    [ "$gap" -gt 500 ] && { slow=$((slow + 1)); echo "round $round: the first note came $gap ms after it joined"; }
done
kept=$(grep -c "client library kept the wake-up" "$work/stderr")
woken=$(grep -c "no longer wakes Vantrel" "$work/stderr")
kill -0 $box 2>/dev/null || die "Vantrel died"
echo "$rounds restarts beside $pollers polling clients: $deaf deaf, $slow later than 500 ms; the longest from joining to the first note $longest ms; the box made its client anew $kept times for a wake-up its own library kept, and $woken times when it was not woken"
echo "    (ms from joining to the first note:$gaps)"
[ $deaf = 0 ] || fail "$deaf of $rounds restarts left the synthesizer deaf"
[ $slow = 0 ] || fail "$slow of $rounds restarts passed their first note later than 500 ms after joining"
finish "every restart: the synthesizer heard the notes again within 500 ms"
