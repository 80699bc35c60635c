#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# jackd killed and started again many times while short-lived clients open
# and close beside it, as a patchbay's or a script's polling does: after
# every restart the synthesizer the box connects must hear the notes again.
# (jackd2's client library can keep the wake-up of a client that closed
# while another was opening: the box's, which then cannot wake the synth
# after it, or the keyboard's, which then cannot wake the box. Either way the
# box must notice and join again.)
# Usage: restarts_jack.sh VANTREL [ROUNDS]
set -u
vantrel="$1" rounds="${2:-50}"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session restarts

example_rig "$vantrel"
settings "$input" "$output"
launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || die "no notes before the first restart"

# Clients that come and go all the time, as a polling patchbay's do.
( trap - EXIT INT TERM HUP; while :; do timeout 5 jack_lsp >/dev/null 2>&1; done ) & pids+=($!)

deaf=0
for round in $(seq "$rounds"); do
    kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
    end_peers
    start_jackd
    peers
    if ! wait_for 'grep -q ": 91 30" "$work/dump"'; then
        deaf=$((deaf + 1))
        echo "round $round: the synthesizer heard nothing"
    fi
done
kept=$(grep -c "client library kept the wake-up" "$work/stderr")
starved=$(grep -c "no longer wakes Vantrel" "$work/stderr")
kill -0 $box 2>/dev/null || die "Vantrel died"
echo "$rounds restarts: $deaf deaf; the box made its client anew $kept times for a wake-up its own library kept, and $starved times when it was no longer woken"
[ $deaf = 0 ] || fail "$deaf of $rounds restarts left the synthesizer deaf"
finish "every restart: the synthesizer heard the notes again"
