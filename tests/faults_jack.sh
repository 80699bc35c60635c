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
fail() { echo "FAIL: $*"; echo "--- stderr:"; tail -20 "$work/stderr" 2>/dev/null; exit 1; }
settings='[MIDI Setup]\nInputDevice=%d\nOutputDevice=%d\n[Split Setup]\nSplitPoint0=50\nChannelBelow0=2\n'

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >/dev/null 2>&1 & jackd_pid=$!; pids+=($jackd_pid)
wait_for 'jack_lsp >/dev/null 2>&1' || fail "jackd did not start"
# A dense stream: a note every 100 frames.
jack_midiseq keys 400 0 60 100 200 48 100 >/dev/null 2>&1 & pids+=($!)
jack_midi_dump synth >"$work/dump" 2>/dev/null & dump=$!; pids+=($dump)
wait_for '[ -n "$(device_number "$vantrel" InputDevice keys:out)" ] && [ -n "$(device_number "$vantrel" OutputDevice synth:input)" ]' \
    || fail "the example clients did not come up"
printf "$settings" "$(device_number "$vantrel" InputDevice keys:out)" \
    "$(device_number "$vantrel" OutputDevice synth:input)" >"$XDG_CONFIG_HOME/vantrel.ini"
before=$(cat "$XDG_CONFIG_HOME/vantrel.ini")

"$vantrel" 2>"$work/stderr" & vantrel_pid=$!; pids+=($vantrel_pid)
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no notes came through"

kill -9 $dump
sleep 1
kill -0 $vantrel_pid 2>/dev/null || fail "Vantrel died when its output's client vanished"
echo "survived: the output port's client vanished mid-stream"

kill -9 $jackd_pid
sleep 1
kill -0 $vantrel_pid 2>/dev/null || fail "Vantrel died with the JACK server"
echo "survived: the JACK server was killed while notes passed"

kill -TERM $vantrel_pid
for _ in $(seq 50); do kill -0 $vantrel_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $vantrel_pid 2>/dev/null && fail "Vantrel did not answer SIGTERM within 5 s"
wait $vantrel_pid; code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM"
[ "$(cat "$XDG_CONFIG_HOME/vantrel.ini")" = "$before" ] || fail "the settings changed"
echo "closed in order: exit code 0, settings unchanged"
