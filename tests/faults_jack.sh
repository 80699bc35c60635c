#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Faults while Vantrel passes notes on a real JACK server: a keyboard whose
# client writes its buffer as no honest one does (sizes, offsets and counts
# that lie, note-offs out of order and past the cycle), the output port's
# client vanishing mid-stream, then the server itself killed. Vantrel keeps
# running, passes what is honest, drops what lies, leaves no note-on without
# its note-off, stays responsive, and closes in order with exit code 0.
# Usage: faults_jack.sh VANTREL LYING_PEER
set -u
vantrel="$1" liar="$2"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session faults

start_jackd 64

# A keyboard that lies, and a synthesizer; the box between them.
launch jack_midi_dump synth >"$work/dump" 2>/dev/null; synth=$pid
for lie in size offset count late; do
    begin "a keyboard whose buffer lies: $lie"
    launch "$liar" liar "$lie"; liar_pid=$pid
    wait_for 'jack_lsp | grep -q "^liar:out$"' || die "the lying keyboard did not come up"
    rm -f "$XDG_CONFIG_HOME/vantrel-devices.ini"
    settings "$(device_number "$vantrel" InputDevice liar:out)" "$(device_number "$vantrel" OutputDevice synth:input)"
    : >"$work/dump"
    launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
    wait_for '[ "$(grep -c ": 91 24 40" "$work/dump")" -ge 20 ]' || fail "the honest notes do not pass"
    kill -0 $box 2>/dev/null || die "Vantrel died"
    if [ "$lie" = late ]; then
        wait_for '[ "$(grep -c ": 91 30 40" "$work/dump")" -ge 6 ]' || fail "the notes out of order did not pass"
        ons=$(grep -c ": 91 30 40" "$work/dump") offs=$(grep -c ": 81 30 40" "$work/dump")
        [ "$offs" -ge "$ons" ] || fail "$ons note-ons but $offs note-offs"
    else
        wait_for 'grep -q "lied about its events" "$work/stderr"' || fail "it did not say that it dropped a lying buffer"
        grep -q ": f0" "$work/dump" && fail "a lying event passed"
    fi
    end $box
    kill $liar_pid; wait $liar_pid 2>/dev/null
    wait_for '! jack_lsp | grep -q "^liar:"'
    ok
done
kill -9 $synth; wait $synth 2>/dev/null

begin "the output's client vanishes, then the server"
# A dense stream: a note every 100 frames.
launch jack_midiseq keys 400 0 60 100 200 48 100 >/dev/null 2>&1
launch jack_midi_dump synth2 >"$work/dump" 2>/dev/null; dump=$pid
wait_for '[ -n "$(device_number "$vantrel" OutputDevice synth2:input)" ] && [ -n "$(device_number "$vantrel" InputDevice keys:out)" ]' ||
    die "the keyboard and the synthesizer did not come up"
input=$(device_number "$vantrel" InputDevice keys:out) output=$(device_number "$vantrel" OutputDevice synth2:input)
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
