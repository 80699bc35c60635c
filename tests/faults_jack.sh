#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Faults while Vantrel passes notes on a real JACK server: the output port's
# client vanishes mid-stream, then the server itself is killed. Vantrel keeps
# running, stays responsive, and closes in order with exit code 0.
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session faults

start_jackd 64
# A dense stream: a note every 100 frames.
launch jack_midiseq keys 400 0 60 100 200 48 100 >/dev/null 2>&1
launch jack_midi_dump synth >"$work/dump" 2>/dev/null; dump=$pid
peer_numbers "$vantrel"
settings "$input" "$output"
before=$(cat "$XDG_CONFIG_HOME/vantrel.ini")

launch "$vantrel" 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || die "no notes came through"

kill -9 $dump
sleep 1
kill -0 $box 2>/dev/null || die "Vantrel died when its output's client vanished"
echo "survived: the output port's client vanished mid-stream"

kill -9 $jackd_pid
sleep 1
kill -0 $box 2>/dev/null || die "Vantrel died with the JACK server"
echo "survived: the JACK server was killed while notes passed"

end $box
[ "$(cat "$XDG_CONFIG_HOME/vantrel.ini")" = "$before" ] || fail "the settings changed"
finish "closed in order: exit code 0, settings unchanged"
