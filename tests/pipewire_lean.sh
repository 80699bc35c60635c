#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Vantrel natively on PipeWire is as light as any node and loses nothing the
# graph gives it: a busy cycle (up to what PipeWire's JACK ports carry)
# passes whole; with nothing linked the box wakes neither the daemon nor
# itself more than a few times a second, and once linked notes pass; a
# graph of 5,000 other ports does not hold its start; what a native node
# sends with offsets out of order or past the cycle leaves in order and
# inside it, and a Midi control that holds no bytes is no event. A private
# daemon; the peers through pw-jack but for the native one.
# Usage: pipewire_lean.sh VANTREL BURST_PEER RAW_PEER
set -u
vantrel="$1" burst_peer="$2" raw_peer="$3"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session pwlean
command -v pipewire >/dev/null && command -v pw-jack >/dev/null || { echo "PipeWire is not installed"; exit 77; }
unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
launch pipewire >"$work/pipewire.log" 2>&1; daemon=$pid
wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || die "PipeWire did not start"
chosen() { # input port, output port: stored by number
    printf '[Inputs]\n1=%s\n[Outputs]\n2=%s\n[Kept]\nInputs=1\nOutputs=2\n' "$1" "$2" >"$XDG_CONFIG_HOME/vantrel-devices.ini"
    settings 1 2
}
box() { launch "$vantrel" --headless 2>>"$work/stderr"; box=$pid; wait_for 'pw-link -i 2>/dev/null | grep -qx Vantrel:midi_in'; }
# wake_ups PID SECONDS: the context switches of all its threads in that time
switches() { cat /proc/$1/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
wake_ups() { local before; before=$(switches "$1"); sleep "$2"; echo $(( $(switches "$1") - before )); }

begin "a busy cycle passes whole"
chosen burst:out burst:in
box
sizes="171 500 1000 1360"
got=$(timeout 60 pw-jack "$burst_peer" bursts burst $sizes)
for size in $sizes; do
    grep -qx "$size $size 1" <<<"$got" || fail "a burst of $size: $(grep "^$size " <<<"$got" || echo nothing) (sent, received, note-off last)"
done
grep -q "dropped" "$work/stderr" && fail "it says it dropped messages"
end $box
ok " ($(echo $sizes) events a cycle)"

begin "offsets out of order or past the cycle, a control that is not bytes, and a note as UMP"
chosen raw:midi_out raw:midi_in
box
got=$(timeout 30 "$raw_peer" raw)
cycle=$(sed -n 's/^cycle //p' <<<"$got")
events=$(grep -v '^cycle' <<<"$got")
[ -n "$cycle" ] && [ "$cycle" -gt 0 ] || fail "the raw node sent nothing: $got"
[ "$(grep -c ' 90 48 0[1-6]$' <<<"$events")" = 6 ] || fail "not every marker arrived: $(echo $events)"
[ "$(grep -c ' 91 30 4[012]$' <<<"$events")" = 3 ] || fail "not every bad note arrived split: $(echo $events)"
grep -q ' 91 30 43$' <<<"$events" || fail "the note sent as UMP did not arrive split: $(echo $events)"
[ "$(wc -l <<<"$events")" = 10 ] || fail "more arrived than was sent: $(echo $events)"
awk -v cycle="$cycle" '$1 < last || $1 >= cycle { bad = 1 } { last = $1 } END { exit bad }' <<<"$events" \
    || fail "offsets out of order or past the cycle of $cycle: $(echo $events)"
end $box
ok

begin "an idle box costs the graph nothing"
alone=$(wake_ups $daemon 2)
chosen gone:out gonesynth:input
box
sleep 0.5
daemon_woke=$(wake_ups $daemon 2) box_woke=$(wake_ups $box 2)
echo "    in 2 s the daemon woke $alone times alone, $daemon_woke with an idle box; the box $box_woke times"
[ "$daemon_woke" -le $((alone + 10)) ] || fail "the daemon wakes $daemon_woke times in 2 s with the box, $alone without"
[ "$box_woke" -le 20 ] || fail "the box wakes $box_woke times in 2 s"
ok

begin "once linked, the notes pass"
launch pw-jack jack_midiseq gone 4800 0 48 1200 >/dev/null 2>&1
# With its output linked to nothing there is nowhere to send: nothing is
# taken for a full buffer.
wait_for 'pw-link -l 2>/dev/null | grep -q "gone:out"'
sleep 0.5
grep -q "dropped" "$work/stderr" && fail "with nothing at its output it says it dropped messages"
launch pw-jack jack_midi_dump gonesynth >"$work/dump" 2>/dev/null
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no note below the split reached the synthesizer re-channelled"
ok
end $box

begin "a graph of 5,000 other ports"
launch pw-jack "$burst_peer" ports crowd 5000 >"$work/crowd"; crowd=$pid
# (PipeWire's JACK makes each port with a round trip to the daemon: on a
# busy machine 5,000 of them take seconds, and may take tens.)
crowd_start=$(date +%s)
for _ in 1 2 3 4 5 6; do wait_for 'grep -q ready "$work/crowd" || ! kill -0 $crowd 2>/dev/null' && break; done
grep -q ready "$work/crowd" || die "the crowd did not come up in $(( $(date +%s) - crowd_start )) s"
echo "    the crowd's 5,000 ports took $(( $(date +%s) - crowd_start )) s to come up"
: >"$work/dump"
start=$(date +%s%N)
box
echo "    its ports $(( ($(date +%s%N) - start) / 1000000 )) ms after its start (with the polling)"
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no notes pass"
end $box
ok

finish "all cases passed natively on PipeWire"
