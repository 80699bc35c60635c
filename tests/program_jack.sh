#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The program as a new user runs it on a machine with no display: a JACK
# server with JACK's example sequencer and MIDI dump, and a settings file
# that chooses them. Notes pass re-channelled by the stored split map, the
# trace lines reach standard error, a second start ends at once, and SIGTERM
# closes everything with exit code 0.
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session program

start_jackd
# Note 60 above the split, note 48 below it.
launch jack_midiseq keys 9600 0 60 2400 4800 48 2400 >/dev/null 2>&1
launch jack_midi_dump synth >"$work/dump" 2>/dev/null
peer_numbers "$vantrel"
settings "$input" "$output"

launch "$vantrel" 2>"$work/stderr"; box=$pid
wait_for 'jack_lsp -c 2>/dev/null | grep -q "Vantrel:midi_out"' || die "Vantrel did not join the JACK graph"
wait_for 'grep -q "^ *[0-9]*: 91 30" "$work/dump"' || die "no note reached the dump re-channelled"
wait_for 'grep -q "^ *[0-9]*: 90 3c" "$work/dump"' || die "note 60 did not pass"

timeout 10 "$vantrel" 2>/dev/null; second=$?
[ "$second" = 0 ] || fail "a second start returned $second"
kill -0 $box || die "the second start disturbed the first"

end $box
traces=$(grep -c '^Add split on' "$work/stderr")
[ "$traces" = 16 ] || fail "$traces trace lines instead of 16"
grep -q '^Add split on 1 below 50 to 2$' "$work/stderr" || fail "the stored split was not installed"
grep -q ': 91 3c' "$work/dump" && fail "note 60 (above the split) was re-channelled"
grep -q ': 90 30' "$work/dump" && fail "note 48 (below the split) left on channel 1"
grep -q ': 90 3c' "$work/dump" || fail "note 60 did not pass"
finish "program passes notes re-channelled: $(grep -c ': 91 30' "$work/dump") notes below the split, exit code 0"
