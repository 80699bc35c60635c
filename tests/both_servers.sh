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
listed_on() { "$vantrel" --list-devices 2>/dev/null | head -1 | grep -qx "; the devices of the $1 server"; }
maps() { grep -q "$1" "/proc/$box/maps"; }
threads() { cat /proc/$box/task/*/comm | sort | tr '\n' ' '; }

launch pipewire >"$work/pipewire.log" 2>&1
wait_for 'pw-link -o >/dev/null 2>&1' || die "PipeWire did not start"
example_rig "$vantrel"
settings "$input" "$output"

begin "both answer: the box is on JACK"
launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "the synthesizer on jackd hears nothing"
listed_on JACK || fail "the listing does not say JACK"
maps libpipewire && fail "PipeWire's library is mapped"
ok " (threads: $(threads))"

begin "jackd dies: the box goes to PipeWire"
kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
end_peers
wait_for 'grep -q "joined the PipeWire server" "$work/stderr"' || fail "it did not join PipeWire"
wait_for 'pw-link -i 2>/dev/null | grep -qx Vantrel:midi_in' || fail "its node is not on PipeWire"
listed_on PipeWire || fail "the listing does not say PipeWire"
threads | grep -q vantrel-jack && fail "JACK's threads still run: $(threads)"
ok

begin "jackd comes back: the box moves back to it"
start_jackd; start=$(date +%s%N)
peers
wait_for 'grep -q "the JACK server answers; leaving the PipeWire server for it" "$work/stderr"' || fail "it did not say it moves"
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "the synthesizer on jackd hears nothing"
echo "    first note $(( ($(date +%s%N) - start) / 1000000 )) ms after jackd started"
listed_on JACK || fail "the listing does not say JACK"
wait_for '! pw-link -i 2>/dev/null | grep -q "^Vantrel:"' || fail "its node stayed on PipeWire"
wait_for '! maps libpipewire' || fail "PipeWire's library is still mapped"
threads | grep -q vantrel-pw && fail "PipeWire's threads still run: $(threads)"
ok " (threads: $(threads))"

begin "closing"
end $box
ok
finish "all cases passed with both servers"
