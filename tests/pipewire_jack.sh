#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The thru box on PipeWire's JACK, as most desktops serve JACK clients now: a
# private PipeWire daemon (no sound hardware, a runtime directory of its
# own), JACK's example clients as keyboard and synthesizer, all started
# through pw-jack. The split applies, and SIGTERM ends Vantrel with exit 0.
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session pipewire
unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
trap 'stop_all "${pids[@]}"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; grep -v "Add split" "$work/stderr" 2>/dev/null | tail -20; exit 1; }

pipewire >"$work/pipewire.log" 2>&1 & pids+=($!)
wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || fail "PipeWire's JACK does not answer"
pw-jack jack_midiseq keys 9600 0 60 2400 4800 48 2400 >/dev/null 2>&1 & pids+=($!)
pw-jack jack_midi_dump synth >"$work/dump" 2>/dev/null & pids+=($!)
wait_for '[ -n "$(device_number pw-jack "$vantrel" InputDevice keys:out)" ] && [ -n "$(device_number pw-jack "$vantrel" OutputDevice synth:input)" ]' \
    || fail "the example clients did not come up"
printf '[MIDI Setup]\nInputDevice=%s\nOutputDevice=%s\n[Split Setup]\nSplitPoint0=50\nChannelBelow0=2\n' \
    "$(device_number pw-jack "$vantrel" InputDevice keys:out)" "$(device_number pw-jack "$vantrel" OutputDevice synth:input)" \
    >"$XDG_CONFIG_HOME/vantrel.ini"

pw-jack "$vantrel" --headless 2>"$work/stderr" & pid=$!
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no note below the split reached the synthesizer re-channelled"
wait_for 'grep -q ": 90 3c" "$work/dump"' || fail "note 60 did not pass on its own channel"
grep -q ': 91 3c' "$work/dump" && fail "note 60 (above the split) was re-channelled"
# The synthesizer restarts (under PipeWire, as a USB device replugged): it is
# connected again.
kill "${pids[2]}"; wait "${pids[2]}" 2>/dev/null
wait_for '! pw-jack jack_lsp 2>/dev/null | grep -q "^synth:"'
pw-jack jack_midi_dump synth >"$work/dump" 2>/dev/null & pids+=($!)
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "the restarted synthesizer was not connected again"
kill -TERM $pid
wait $pid; code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM"
wait_for '! pw-jack jack_lsp 2>/dev/null | grep -q "^Vantrel"' || fail "Vantrel's ports outlived it"
echo "Vantrel passes notes re-channelled on PipeWire's JACK, follows a restarted synthesizer, and closes with exit code 0"
