#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Vantrel natively on PipeWire with WirePlumber, its session manager, as a
# desktop runs them (a private D-Bus session and runtime directory): the only
# links at Vantrel's ports are the ones it made for its chosen devices, a
# link the person removes stays removed, and a second synthesizer that comes
# is linked by no one.
# Usage: pipewire_session_manager.sh VANTREL (run under dbus-run-session)
set -u
vantrel="$1"
for tool in pipewire wireplumber pw-jack pw-link; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no D-Bus session (run it under dbus-run-session)"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session wireplumber
unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
run=(pw-jack)
# Vantrel's links, one "from -> to" a line, sorted.
links() { pw-link -l 2>/dev/null | awk '/^[^ ]/ { port = $0 } /\|->/ { sub(/^ *\|-> */, ""); print port " -> " $0 }' | grep Vantrel | sort; }

launch pipewire >"$work/pipewire.log" 2>&1
wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || die "PipeWire did not start"
launch wireplumber >"$work/wireplumber.log" 2>&1
wait_for 'pw-cli ls Client 2>/dev/null | grep -qi wireplumber' || { echo "WirePlumber did not start"; exit 77; }
launch pw-jack jack_midiseq keys 9600 0 48 2400 >/dev/null 2>&1
launch pw-jack jack_midi_dump synth >"$work/dump" 2>/dev/null
peer_numbers "$vantrel"
settings "$input" "$output"

launch "$vantrel" --headless 2>"$work/stderr"; box=$pid
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no note reached the synthesizer"
ours=$(printf '%s\n' "keys:out -> Vantrel:midi_in" "Vantrel:midi_out -> synth:input" | sort)
sleep 1
[ "$(links)" = "$ours" ] || fail "Vantrel's links are: $(links | tr '\n' ';')"

launch pw-jack jack_midi_dump synth2 >"$work/dump2" 2>/dev/null
wait_for 'pw-jack jack_lsp | grep -qx synth2:input' || fail "the second synthesizer did not come"
pw-link -d Vantrel:midi_out synth:input || fail "pw-link -d failed"
sleep 2
[ "$(links)" = "keys:out -> Vantrel:midi_in" ] || fail "after the person's removal the links are: $(links | tr '\n' ';')"
: >"$work/dump"
sleep 0.5
[ -s "$work/dump" ] && fail "notes still reach the synthesizer whose link was removed"
[ -s "$work/dump2" ] && fail "notes reach the synthesizer no one chose"

end $box
[ -z "$(links)" ] || fail "links outlived Vantrel: $(links | tr '\n' ';')"
finish "with WirePlumber, Vantrel's links are its own, and one the person removed stays removed"
