#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# A server that comes late, dies and comes back, and ports that come and go
# in every way a synthesizer's can, on jackd or on PipeWire's JACK (a
# private daemon, every client through pw-jack). The keyboard is the test's
# own peer, whose note 48 counts its velocity 1 to 127: what reaches a
# synthesizer must be note 48 re-channelled by the split, in order, with no
# more breaks in the count than there were disruptions. With pipewire-native
# the peers are JACK clients through pw-jack and the box is on PipeWire's
# own API.
# Usage: server_comes_and_goes.sh VANTREL TEST_PEER jackd|pipewire|pipewire-native
set -u
vantrel="$1" peer="$2" kind="$3"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session "graph-$kind"

if [ "$kind" != jackd ]; then
    command -v pipewire >/dev/null && command -v pw-jack >/dev/null || { echo "PipeWire is not installed"; exit 77; }
    unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
    run=(pw-jack)
    launch_server() { launch pipewire >>"$work/server.log" 2>&1; server=$pid; }
else
    run=()
    launch_server() { launch jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >>"$work/server.log" 2>&1; server=$pid; }
fi
# How the box runs: as its peers do, or natively.
box_run=("${run[@]}")
[ "$kind" = pipewire-native ] && box_run=()
start_server() { launch_server; wait_for 'lsp >/dev/null'; }
lsp() { "${run[@]}" jack_lsp "$@" 2>/dev/null; }
number() { device_number "${box_run[@]}" "$vantrel" "$1" "$2"; }

declare -A peer_pid peer_in
keys() { launch "${run[@]}" "$peer" keys keys out; peer_pid[keys]=$pid; wait_for 'lsp | grep -qx keys:out'; }
# synth NAME [PORT]: its dump is $work/NAME; `tell NAME COMMAND` sends it a command.
synth() {
    local name=$1 port=${2:-input}
    rm -f "$work/$name.commands"; mkfifo "$work/$name.commands"
    # Held open for writing first, so that the peer's open does not wait.
    exec {fd}<>"$work/$name.commands"; peer_in[$name]=$fd
    # (Not through launch: a job started with & would read /dev/null.)
    ( trap - EXIT INT TERM HUP; exec "${run[@]}" "$peer" synth "$name" "$port" ) <"$work/$name.commands" >>"$work/$name" &
    peer_pid[$name]=$!; pids+=($!)
    wait_for "lsp | grep -qxF '$name:$port'"
}
tell() { echo "$2" >&"${peer_in[$1]}"; }
quit_peers() {
    local name
    for name in "${!peer_pid[@]}"; do kill -9 "${peer_pid[$name]}" 2>/dev/null; wait "${peer_pid[$name]}" 2>/dev/null; done
    for name in "${!peer_in[@]}"; do exec {peer_in[$name]}>&-; done
    peer_pid=(); peer_in=()
}
stop_server() { quit_peers; kill -9 $server 2>/dev/null; wait $server 2>/dev/null; wait_for '! lsp >/dev/null'; }
box() { launch "${box_run[@]}" "$vantrel" --headless 2>>"$work/stderr"; box=$pid; }
# hears NAME: a note arrives at NAME after this moment (within 10 s)
hears() { local was; was=$(wc -l <"$work/$1"); wait_for "[ \$(grep -c '^91 30' '$work/$1') -gt 0 ] && [ \$(wc -l <'$work/$1') -gt $was ]"; }
deaf() { local was; was=$(wc -l <"$work/$1"); sleep 0.5; [ "$(wc -l <"$work/$1")" = "$was" ]; }
# in_order NAME BREAKS: every event is note 48 on channel 2, counting on,
# with at most BREAKS breaks in the count.
in_order() {
    awk -v allowed="$2" '
        $1 != "91" || $2 != "30" { wrong++; next }
        { v = index("0123456789abcdef", substr($3, 1, 1)) * 16 + index("0123456789abcdef", substr($3, 2, 1)) - 17; if (seen && v != last % 127 + 1) breaks++; last = v; seen = 1; n++ }
        END { if (wrong || breaks > allowed) { printf "%d events, %d not re-channelled, %d breaks (at most %d)\n", n, wrong, breaks, allowed; exit 1 } }' "$work/$1"
}
since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

start_server
keys
synth synthA
synth synthB
input=$(number InputDevice keys:out) output=$(number OutputDevice synthB:input)
[ -n "$input" ] && [ -n "$output" ] || { "${box_run[@]}" "$vantrel" --list-devices; lsp; die "the peers did not come up"; }
settings "$input" "$output"
stop_server

begin "the server comes after the box"
: >"$work/stderr"
box
wait_for 'grep -q "waiting for one" "$work/stderr"' || fail "it did not say that it waits for a server"
kill -0 $box 2>/dev/null || fail "it ended"
start_server; start=$(date +%s%N)
keys; synth synthB
hears synthB || fail "the stored synthesizer hears nothing"
ok " (first note $(since $start) ms after the server started)"
grep -q "joined the" "$work/stderr" || fail "it did not say that it joined the server"

begin "a port re-created at once, 30 times"
for i in $(seq 30); do
    tell synthB recreate
    hears synthB || { fail "after re-creation $i no note arrived"; break; }
done
in_order synthB 30 || fail "notes out of order or lost"
ok

begin "a connection removed in a patchbay stays removed while ports come and go"
# (PipeWire's JACK shows a link to its clients a moment after notes pass it:
# a patchbay removes the link it sees.)
linked() { lsp -c Vantrel:midi_out | grep -q "synthB:input"; }
wait_for linked || fail "no link to synthB:input to remove"
"${run[@]}" jack_disconnect Vantrel:midi_out synthB:input
wait_for '! linked' || fail "the link was not removed"
synth latecomer
tell latecomer recreate
sleep 1
linked && fail "Vantrel put the connection back"
"${run[@]}" jack_connect Vantrel:midi_out synthB:input
ok

begin "a renamed port keeps its number"
if [ "$kind" != jackd ]; then
    echo "skipped: $case (PipeWire's JACK does not rename ports)"
else
tell synthB "rename renamed"
wait_for 'lsp | grep -qx synthB:renamed'
sleep 0.5
[ "$(number OutputDevice synthB:renamed)" = "$output" ] || fail "synthB:renamed is number $(number OutputDevice synthB:renamed), not $output"
hears synthB || fail "it hears nothing after the rename"
tell synthB "rename input"
wait_for 'lsp | grep -qx synthB:input'
ok
fi

begin "port names the table's file could mangle"
for odd in 'odd; name = [x]  ' ' lead' 'sïnth ♪' 'a\x41b'; do
    synth odd "$odd"
    first=$(number OutputDevice "odd:$odd")
    again=$(number OutputDevice "odd:$odd")
    [ -n "$first" ] && [ "$first" = "$again" ] || fail "'$odd' is listed as '$first', then '$again'"
    "${box_run[@]}" "$vantrel" --list-devices | grep -qF "odd:$odd (absent)" && fail "'$odd' is listed absent while there"
    kill -9 "${peer_pid[odd]}"; wait "${peer_pid[odd]}" 2>/dev/null; exec {peer_in[odd]}>&-; unset 'peer_pid[odd]' 'peer_in[odd]'
    wait_for "! lsp | grep -q '^odd:'"
done
ok

begin "the server dies and comes back, twice"
: >"$work/synthB"
for round in 1 2; do
    stop_server
    wait_for 'grep -q "went away" "$work/stderr"' || fail "round $round: it did not say that the server went"
    kill -0 $box 2>/dev/null || fail "round $round: it ended with the server"
    : >"$work/stderr"
    start_server; start=$(date +%s%N)
    keys; synth synthB
    hears synthB || fail "round $round: no notes after the server came back"
    echo "    round $round: first note $(since $start) ms after the server started"
done
in_order synthB 2 || fail "notes out of order or lost"
ok
end $box

begin "boot race: the box starts 0 to 90 ms after the server"
for delay in 0 10 20 30 40 50 60 70 80 90; do
    stop_server
    launch_server; sleep "0.0$delay"; box
    wait_for 'lsp >/dev/null'
    keys; synth synthB
    hears synthB || fail "started $delay ms after the server, it passes nothing"
    end $box
done
ok

table="$XDG_CONFIG_HOME/vantrel-devices.ini"
begin "a read-only table still gives the numbers"
cp "$table" "$work/table.saved"
chmod 0444 "$table"
synth synthC
: >"$work/stderr"; box
hears synthB || fail "the stored synthesizer hears nothing"
deaf synthA && deaf synthC || fail "another synthesizer hears the notes"
grep -q "not kept after this run" "$work/stderr" || fail "it did not say that new numbers are not kept"
end $box
cmp -s "$table" "$work/table.saved" || fail "the read-only table changed"
chmod 0644 "$table"
ok

begin "a table that cannot be read opens no device by its number"
{ cat "$work/table.saved"; head -c 1100000 /dev/zero | tr '\0' '\n'; } >"$table"
: >"$work/stderr"; box
wait_for 'grep -q "no device is opened by its number" "$work/stderr"' || fail "it did not say so"
deaf synthB && deaf synthA && deaf synthC || fail "a synthesizer hears the notes"
end $box
cp "$work/table.saved" "$table"
ok

stop_server
finish "all cases passed on $kind"
