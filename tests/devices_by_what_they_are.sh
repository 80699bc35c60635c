#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# After a reboot or a replug the same keyboard plays the same synthesizer,
# and nothing else does, though its port has another name: the test's own
# clients stand in for the bridges, named and aliased as a2jmidid and jackd
# name and alias theirs. a2jmidid's ports carry the ALSA client's number
# ("a2j:Keys [20] (capture): Keys MIDI 1", [24] after a replug): the
# keyboard keeps its device number; two alike where one was are neither
# taken for it, and the box says so. jackd's ALSA ports are numbered in the
# order the devices are found, and their aliases carry the devices' names
# (jackd only: PipeWire's JACK keeps no aliases): the device is found by
# its alias. On jackd, on PipeWire's JACK and natively on PipeWire.
# Usage: devices_by_what_they_are.sh VANTREL TEST_PEER jackd|pipewire|pipewire-native
set -u
vantrel="$1" peer="$2" kind="$3"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session "devices-$kind"
if [ "$kind" = jackd ]; then
    run=() box_run=()
    start_jackd
else
    command -v pipewire >/dev/null && command -v pw-jack >/dev/null || { echo "PipeWire is not installed"; exit 77; }
    unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
    run=(pw-jack) box_run=(pw-jack)
    [ "$kind" = pipewire-native ] && box_run=()
    launch pipewire >"$work/server.log" 2>&1
    wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || die "PipeWire did not start"
fi
lsp() { "${run[@]}" jack_lsp "$@" 2>/dev/null; }
number() { device_number "${box_run[@]}" "$vantrel" InputDevice "$1"; }
keyboard() { # CLIENT PORT[=ALIAS]...: the keyboard's client ($keys)
    launch "${run[@]}" "$peer" keys "$@" >/dev/null 2>&1; keys=$pid
    wait_for "lsp | grep -qxF '$1:${2%%=*}'" || die "the keyboard $1 did not come up"
}
unplug() { kill -9 $keys; wait $keys 2>/dev/null; wait_for "! lsp | grep -q '^$1:'"; }
hears() { : >"$work/dump"; wait_for 'grep -q "^91 30" "$work/dump"'; }
deaf() { : >"$work/dump"; sleep 0.6; ! grep -q "^91" "$work/dump"; }
connected() { lsp -c "$1" | grep -qx "   Vantrel:midi_in"; }

# (The synthesizer reads commands, and ends at the end of them: a FIFO held
# open gives it none.)
mkfifo "$work/synth.in"; exec {synth_in}<>"$work/synth.in"
( trap - EXIT INT TERM HUP; exec "${run[@]}" "$peer" synth synth input ) <"$work/synth.in" >"$work/dump" 2>/dev/null &
pids+=($!)
wait_for 'lsp | grep -qx synth:input' || die "the synthesizer did not come up"
k20="Keys [20] (capture): Keys MIDI 1" k24="Keys [24] (capture): Keys MIDI 1"
k28="Keys [28] (capture): Keys MIDI 1" k32="Keys [32] (capture): Keys MIDI 1"
keyboard a2j "$k20"
first=$(number "a2j:$k20")
settings "$first" "$(device_number "${box_run[@]}" "$vantrel" OutputDevice synth:input)"
launch "${box_run[@]}" "$vantrel" --headless 2>"$work/stderr"; box=$pid
hears || die "the keyboard is not heard at all"

begin "a bridge's keyboard replugged: its number follows it"
unplug a2j
keyboard a2j "$k24"
hears || fail "the keyboard under its new number is not heard"
[ "$(number "a2j:$k24")" = "$first" ] || fail "it is number $(number "a2j:$k24"), not $first"
[ -z "$(number "a2j:$k20")" ] || fail "its old name is still a device"
ok

begin "two alike where one was: neither is taken for it"
unplug a2j
keyboard a2j "$k28" "$k32"
deaf || fail "one of them is connected"
wait_for 'grep -q "could each be the device" "$work/stderr"' || fail "it did not say why"
connected "a2j:$k28" && fail "a2j:$k28 is connected"
connected "a2j:$k32" && fail "a2j:$k32 is connected"
ok

if [ "$kind" = jackd ]; then
    begin "ALSA ports found in another order: the device is known by its alias"
    unplug a2j
    end $box
    keyboard alsa "midi_capture_1=alsa_pcm:Keys/midi_capture_1" "midi_capture_2=alsa_pcm:Pads/midi_capture_1"
    settings "$(number alsa:midi_capture_1)" "$(device_number "$vantrel" OutputDevice synth:input)"
    launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
    wait_for 'connected alsa:midi_capture_1' || fail "the keyboard was not connected at first"
    end $box
    # The next boot finds the pads first.
    unplug alsa
    keyboard alsa "midi_capture_1=alsa_pcm:Pads/midi_capture_1" "midi_capture_2=alsa_pcm:Keys/midi_capture_1"
    launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
    wait_for 'connected alsa:midi_capture_2' || fail "the keyboard, now midi_capture_2, is not connected"
    connected alsa:midi_capture_1 && fail "the pads, now midi_capture_1, are connected"
    ok
fi
end $box
finish "devices are known by what they are on $kind"
