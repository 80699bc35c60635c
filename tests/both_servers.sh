#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# A machine that runs both servers: jackd and a PipeWire daemon. The box is
# on jackd (JACK first); jackd dies and the box goes to PipeWire natively;
# jackd comes back and the box moves back to it within a second, and the
# synthesizer there hears the notes. Whichever server the box is on, the
# listing names the same one, and no thread of the other's runs (nor is
# PipeWire's library mapped; JACK's stays once loaded).
# Usage: both_servers.sh VANTREL
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session both
command -v pipewire >/dev/null || { echo "PipeWire is not installed"; exit 77; }
failures=0
fail() { echo "FAIL: $case: $*"; grep -v "Add split" "$work/stderr" 2>/dev/null | sed 's/^/    stderr: /' | tail -8; failures=$((failures + 1)); }

start_jackd() {
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 & jackd_pid=$!; pids+=($jackd_pid)
    wait_for 'jack_lsp >/dev/null 2>&1' || { echo "jackd did not start"; exit 1; }
}
declare -A client
peers() {
    launch jack_midiseq keys 4800 0 48 1200 >/dev/null 2>&1; client[keys]=$pid
    launch jack_midi_dump synth >"$work/dump" 2>/dev/null; client[synth]=$pid
}
listed_on() { "$vantrel" --list-devices 2>/dev/null | head -1 | grep -qx "; the devices of the $1 server"; }
maps() { grep -q "$1" "/proc/$box/maps"; }
threads() { cat /proc/$box/task/*/comm | sort | tr '\n' ' '; }

pipewire >"$work/pipewire.log" 2>&1 & pids+=($!)
wait_for 'pw-link -o >/dev/null 2>&1' || { echo "PipeWire did not start"; exit 1; }
start_jackd
peers
wait_for '[ -n "$(device_number "$vantrel" InputDevice keys:out)" ] && [ -n "$(device_number "$vantrel" OutputDevice synth:input)" ]' \
    || { echo "the example clients did not come up"; exit 1; }
printf '[MIDI Setup]\nInputDevice=%s\nOutputDevice=%s\n[Split Setup]\nSplitPoint0=50\nChannelBelow0=2\n' \
    "$(device_number "$vantrel" InputDevice keys:out)" "$(device_number "$vantrel" OutputDevice synth:input)" \
    >"$XDG_CONFIG_HOME/vantrel.ini"

case="both answer: the box is on JACK"
launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "the synthesizer on jackd hears nothing"
listed_on JACK || fail "the listing does not say JACK"
maps libpipewire && fail "PipeWire's library is mapped"
echo "ok: $case (threads: $(threads))"

case="jackd dies: the box goes to PipeWire"
kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
for c in keys synth; do kill -9 "${client[$c]}" 2>/dev/null; wait "${client[$c]}" 2>/dev/null; done
wait_for 'grep -q "joined the PipeWire server" "$work/stderr"' || fail "it did not join PipeWire"
wait_for 'pw-link -i 2>/dev/null | grep -qx Vantrel:midi_in' || fail "its node is not on PipeWire"
listed_on PipeWire || fail "the listing does not say PipeWire"
threads | grep -q vantrel-jack && fail "JACK's threads still run: $(threads)"
echo "ok: $case"

case="jackd comes back: the box moves back to it"
start_jackd; start=$(date +%s%N)
peers
wait_for 'grep -q "the JACK server answers; leaving the PipeWire server for it" "$work/stderr"' || fail "it did not say it moves"
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "the synthesizer on jackd hears nothing"
echo "    first note $(( ($(date +%s%N) - start) / 1000000 )) ms after jackd started"
listed_on JACK || fail "the listing does not say JACK"
wait_for '! pw-link -i 2>/dev/null | grep -q "^Vantrel:"' || fail "its node stayed on PipeWire"
wait_for '! maps libpipewire' || fail "PipeWire's library is still mapped"
threads | grep -q vantrel-pw && fail "PipeWire's threads still run: $(threads)"
echo "ok: $case (threads: $(threads))"

case="closing"
end $box
echo "ok: $case"
[ $failures = 0 ] || { echo "$failures failures"; exit 1; }
echo "all cases passed with both servers"
