#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The thru box on PipeWire, as most desktops serve MIDI now: a private
# PipeWire daemon (no sound hardware, a runtime directory of its own), JACK's
# example clients as keyboard and synthesizer through pw-jack, and Vantrel
# either through pw-jack as well (jack) or on PipeWire's own API with
# jackd2's libjack (native). The split applies, the links are Vantrel's, and
# SIGTERM ends Vantrel with exit 0.
# Usage: pipewire_jack.sh VANTREL jack|native
set -u
vantrel="$1" mode="${2:-jack}"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session pipewire
unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
if [ "$mode" = native ]; then
    box=("$vantrel")
    # The JACK library a plain start finds: the box must not reach
    # PipeWire through it.
    ldd "$vantrel" | grep -q "libjack.so.0 => /usr/lib/x86_64-linux-gnu/pipewire" && { echo "libjack is PipeWire's"; exit 77; }
else
    box=(pw-jack "$vantrel")
fi
launch pipewire >"$work/pipewire.log" 2>&1
wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || die "PipeWire's JACK does not answer"
launch pw-jack jack_midiseq keys 9600 0 60 2400 4800 48 2400 >/dev/null 2>&1
launch pw-jack jack_midi_dump synth >"$work/dump" 2>/dev/null; synth=$pid
peer_numbers "${box[@]}"
settings "$input" "$output"

"${box[@]}" --list-devices | head -1 | grep -qx "; the devices of the $([ "$mode" = native ] && echo PipeWire || echo JACK) server" \
    || die "--list-devices does not say it lists $mode"
launch "${box[@]}" --headless 2>"$work/stderr"; box_pid=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || die "no note below the split reached the synthesizer re-channelled"
wait_for 'grep -q ": 90 3c" "$work/dump"' || die "note 60 did not pass on its own channel"
# Natively, where no jackd answers, JACK's library is never loaded.
if [ "$mode" = native ] && grep -qE 'libjack|libdb-' /proc/$box_pid/maps; then fail "JACK's library is mapped"; fi
grep -q ': 91 3c' "$work/dump" && fail "note 60 (above the split) was re-channelled"
# The synthesizer restarts (under PipeWire, as a USB device replugged): it is
# connected again.
kill $synth; wait $synth 2>/dev/null
wait_for '! pw-jack jack_lsp 2>/dev/null | grep -q "^synth:"'
launch pw-jack jack_midi_dump synth >"$work/dump" 2>/dev/null
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "the restarted synthesizer was not connected again"
run=(pw-jack)
end $box_pid
finish "Vantrel ($mode) passes notes re-channelled on PipeWire, follows a restarted synthesizer, and closes with exit code 0"
