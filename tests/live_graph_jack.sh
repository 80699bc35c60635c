#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# A live rig, as a musician's goes: synthesizers that restart in another
# order, that restart while Vantrel runs, that start after it, a patchbay in
# which the person unplugs a connection, and a JACK server that dies and is
# started again. JACK's example clients are the keyboard (jack_midiseq) and
# the synthesizers (jack_midi_dump); the real program runs headless.
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session livegraph
keyboard() { launch jack_midiseq keys 4800 0 48 1200 >/dev/null 2>&1; client[keys]=$pid; wait_for 'jack_lsp | grep -q "^keys:out"'; }
synth() { # name: a synthesizer whose dump is $work/NAME
    launch jack_midi_dump "$1" >"$work/$1" 2>/dev/null; client[$1]=$pid
    wait_for "jack_lsp | grep -q '^$1:input'"
}
quit() { kill "${client[$1]}" 2>/dev/null; wait "${client[$1]}" 2>/dev/null; wait_for "! jack_lsp | grep -q '^$1:'"; }
# hears NAME: a note below the split arrives re-channelled at NAME's dump
hears() { : >"$work/$1"; wait_for "grep -q ': 91 30' '$work/$1'"; }
deaf() { : >"$work/$1"; sleep 0.5; ! grep -q ': 9' "$work/$1"; }
connected() { jack_lsp -c "$1" 2>/dev/null | grep -q "^ *$2\$"; }

start_jackd
keyboard
for s in synthA synthB synthC; do synth $s; done
input=$(device_number "$vantrel" InputDevice keys:out)
output=$(device_number "$vantrel" OutputDevice synthB:input)
settings "$input" "$output"

begin "the synthesizers restart in another order before Vantrel starts"
for s in synthA synthB synthC; do quit $s; done
for s in synthB synthC synthA; do synth $s; done
launch "$vantrel" 2>"$work/stderr"; vantrel_pid=$pid
hears synthB || fail "synthB, the one chosen, hears nothing"
deaf synthA && deaf synthC || fail "another synthesizer hears the notes"
ok

begin "the chosen synthesizer restarts while Vantrel runs"
quit synthB
sleep 0.3
synth synthB
start=$(date +%s%N)
hears synthB || fail "it is not connected again"
ok " ($(( ($(date +%s%N) - start) / 1000000 )) ms until a note arrived)"

begin "the chosen synthesizer starts after Vantrel"
kill -TERM $vantrel_pid; wait $vantrel_pid
quit synthB
launch "$vantrel" 2>"$work/stderr"; vantrel_pid=$pid
wait_for 'jack_lsp | grep -q "^Vantrel:midi_out"' || fail "Vantrel did not start"
sleep 0.5
synth synthB
hears synthB || fail "it is not connected when it appears"
ok

begin "a connection removed in a patchbay stays removed"
jack_disconnect Vantrel:midi_out synthB:input
synth latecomer
sleep 1
connected Vantrel:midi_out synthB:input && fail "Vantrel put the connection back"
connected keys:out Vantrel:midi_in || fail "the input's connection went too"
jack_connect Vantrel:midi_out synthB:input
quit latecomer
ok

# A real-time task of a higher priority takes the box's core (its process
# thread alone is on that core) for 3 s: the box waits its turn, says so,
# and is not made anew, so links a patchbay made stay.
begin "the box's real-time thread starved of its CPU"
if [ "$(id -u)" = 0 ] && [ "$(nproc)" -ge 2 ]; then
    jack_connect Vantrel:midi_out synthA:input # the person's own, in a patchbay
    rt=""
    for task in /proc/$vantrel_pid/task/*; do
        [ "$(cat "$task/comm")" = vantrel-jack ] && chrt -p "${task##*/}" | grep -q SCHED_FIFO && rt=${task##*/}
    done
    [ -n "$rt" ] || fail "no real-time thread of the box's"
    core=$(( $(nproc) - 1 ))
    taskset -p -c $core "$rt" >/dev/null
    joins=$(grep -c "joining it again" "$work/stderr")
    # (timeout outside the hog, on no core of its: it must run to end it.)
    launch timeout 3 taskset -c $core chrt -f 99 sh -c 'while :; do :; done'; hog=$pid
    wait $hog
    wait_for 'grep -q "runs again" "$work/stderr"' || fail "it did not say that its thread runs again"
    grep -q "gets no CPU" "$work/stderr" || fail "it did not say that its thread got no CPU"
    [ "$(grep -c "joining it again" "$work/stderr")" = "$joins" ] || fail "it joined the server again"
    hears synthB || fail "no notes after its thread ran again"
    connected Vantrel:midi_out synthA:input || fail "the patchbay's link is gone"
    jack_disconnect Vantrel:midi_out synthA:input
    ok
else
    echo "skipped: $case (needs root and two cores)"
fi

begin "the JACK server dies and is started again"
for round in 1 2; do
    kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
    # The old server's clients end before new ones by their names start:
    # they would wait on the semaphore files the new server reopens.
    for c in keys synthB; do kill -9 "${client[$c]}" 2>/dev/null; wait "${client[$c]}" 2>/dev/null; done
    sleep 0.5
    kill -0 $vantrel_pid 2>/dev/null || fail "Vantrel died with the server"
    start_jackd
    start=$(date +%s%N)
    keyboard
    synth synthB
    if wait_for 'connected keys:out Vantrel:midi_in && connected Vantrel:midi_out synthB:input'; then
        echo "    round $round: connected again $(( ($(date +%s%N) - start) / 1000000 )) ms after the server came back"
    else
        fail "round $round: not connected again"
    fi
    hears synthB || fail "round $round: no notes after the server came back"
done
ok

begin "closing"
end $vantrel_pid
ok
finish "all live graph cases passed"
