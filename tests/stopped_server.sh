#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# A server that stops answering (SIGSTOP: it is there, takes connections and
# never replies) holds nothing of the box up: SIGTERM, SIGHUP and SIGINT
# end it within 3 s with exit code 0 in every state, before the first join,
# while a join hangs, while a close hangs, its devices there or absent.
# Usage: stopped_server.sh VANTREL jackd|pipewire-native
set -u
vantrel="$1" kind="$2"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session "stopped-$kind"
if [ "$kind" = jackd ]; then
    run=()
    start_server() { start_jackd; server=$jackd_pid; }
else
    command -v pipewire >/dev/null && command -v pw-jack >/dev/null || { echo "PipeWire is not installed"; exit 77; }
    unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
    run=(pw-jack)
    start_server() {
        launch_stoppable pipewire >"$work/server.log" 2>&1; server=$pid
        wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || die "PipeWire did not start"
    }
fi

# ends_within SIGNAL: the box ($box) ends at SIGNAL within 3 s, with exit
# code 0; how long it took goes to $times.
ends_within() {
    local start took code
    start=$(date +%s%N)
    kill -"$1" $box
    for _ in $(seq 60); do kill -0 $box 2>/dev/null || break; sleep 0.05; done
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    if kill -0 $box 2>/dev/null; then
        fail "SIG$1: still running $took ms later"
        kill -9 $box
    fi
    wait $box; code=$?
    [ "$code" = 0 ] || fail "SIG$1: exit code $code"
    [ "$took" -le 3000 ] || fail "SIG$1: it took $took ms"
    times+=" SIG$1 $took ms"
}
box() { launch "$vantrel" --headless 2>"$work/stderr"; box=$pid; }

start_server
peers "${run[@]}"
[ "$kind" = jackd ] || unset JACK_DEFAULT_SERVER
box_run=()
peer_numbers "$vantrel"
settings "$input" "$output"
kill -9 "$server"; wait "$server" 2>/dev/null
end_peers

begin "no server answers"
times=""
for signal in TERM HUP INT; do
    box
    wait_for 'grep -q "waiting for one" "$work/stderr"' || fail "it did not say that it waits"
    ends_within $signal
done
ok ":$times"

begin "a join that hangs: the server stopped before the box starts"
start_server
kill -STOP $server
times=""
for signal in TERM HUP INT; do
    box
    sleep 1.2 # its first try is under way, and does not return
    kill -0 $box 2>/dev/null || fail "it ended by itself"
    ends_within $signal
done
kill -CONT $server
ok ":$times"

for devices in there absent; do
    begin "a close that hangs: the server stopped while the box is joined, its devices $devices"
    times=""
    for signal in TERM HUP INT; do
        [ "$devices" = there ] && peers "${run[@]}"
        box
        if [ "$devices" = there ]; then
            wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no notes passed"
        else
            wait_for '${run[@]+"${run[@]}"} jack_lsp 2>/dev/null | grep -q "^Vantrel:midi_in"' || fail "it did not join"
        fi
        kill -STOP $server
        ends_within $signal
        kill -CONT $server
        end_peers
        wait_for ports_gone
    done
    ok ":$times"
done
finish "the box ends within 3 s whatever its server does ($kind)"
