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

start_server() {
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 & jackd_pid=$!; pids+=($jackd_pid)
    wait_for 'jack_lsp >/dev/null 2>&1' || { echo "jackd did not start"; exit 1; }
}
declare -A client
peers() { # the keyboard and the synthesizer, started at once
    launch jack_midiseq keys 4800 0 48 1200 >/dev/null 2>&1; client[keys]=$pid
    launch jack_midi_dump synth >"$work/dump" 2>/dev/null; client[synth]=$pid
}
end_peers() { for c in keys synth; do kill -9 "${client[$c]}" 2>/dev/null; wait "${client[$c]}" 2>/dev/null; done; }

start_server
peers
wait_for '[ -n "$(device_number "$vantrel" InputDevice keys:out)" ] && [ -n "$(device_number "$vantrel" OutputDevice synth:input)" ]' \
    || { echo "the example clients did not come up"; exit 1; }
printf '[MIDI Setup]\nInputDevice=%s\nOutputDevice=%s\n[Split Setup]\nSplitPoint0=50\nChannelBelow0=2\n' \
    "$(device_number "$vantrel" InputDevice keys:out)" "$(device_number "$vantrel" OutputDevice synth:input)" \
    >"$XDG_CONFIG_HOME/vantrel.ini"
launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || { echo "FAIL: no notes before the first restart"; exit 1; }

# Clients that come and go all the time, as a polling patchbay's do.
( trap - EXIT INT TERM HUP; while :; do timeout 5 jack_lsp >/dev/null 2>&1; done ) & pids+=($!)

deaf=0
for round in $(seq "$rounds"); do
    kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
    end_peers
    start_server
    peers
    if ! wait_for 'grep -q ": 91 30" "$work/dump"'; then
        deaf=$((deaf + 1))
        echo "round $round: the synthesizer heard nothing"
    fi
done
kept=$(grep -c "client library kept the wake-up" "$work/stderr")
starved=$(grep -c "no longer wakes Vantrel" "$work/stderr")
kill -0 $box 2>/dev/null || { echo "FAIL: Vantrel died"; exit 1; }
echo "$rounds restarts: $deaf deaf; the box made its client anew $kept times for a wake-up its own library kept, and $starved times when it was no longer woken"
[ $deaf = 0 ] || { echo "FAIL: $deaf of $rounds restarts left the synthesizer deaf"; exit 1; }
echo "every restart: the synthesizer heard the notes again"
