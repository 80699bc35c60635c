#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# A rig across two machines with netJACK2: two network namespaces joined by
# a veth pair stand for them. The master runs jackd (dummy backend) with the
# net manager, the keyboard and the synthesizer; the slave runs jackd's net
# driver (unicast to the master: multicast does not pass between these
# namespaces) and Vantrel, between the slave's MIDI ports from and to the
# master. The notes cross both ways with the split applied, nothing of
# JACK's latency test is lost, and its round trip is printed beside the
# minimal same-cycle client's in Vantrel's place, where it is built.
# Usage: netjack.sh VANTREL [MINIMAL_CLIENT]
set -u
vantrel="$1" minimal="${2:-}"
[ "$(id -u)" = 0 ] || { echo "needs root (for network namespaces)"; exit 77; }
command -v ip >/dev/null || { echo "no ip (iproute2) here"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session netjack

master=vantrel-master-$$ slave=vantrel-slave-$$
ip netns add $master && ip netns add $slave || { echo "network namespaces cannot be made here"; exit 77; }
trap 'end_session; ip netns del '$master'; ip netns del '$slave'' EXIT
ip link add vm$$ type veth peer name vs$$
ip link set vm$$ netns $master && ip link set vs$$ netns $slave
ip -n $master addr add 10.77.0.1/24 dev vm$$ && ip -n $slave addr add 10.77.0.2/24 dev vs$$
for ns in $master $slave; do ip -n $ns link set lo up; done
ip -n $master link set vm$$ up && ip -n $slave link set vs$$ up
on_master() { JACK_DEFAULT_SERVER=master ip netns exec $master "$@"; }
on_slave() { JACK_DEFAULT_SERVER=slave ip netns exec $slave "$@"; }
# A process in the background whose id is its own (a function put in the
# background is a shell of its own, and killing that would leave it behind).
behind() { # master|slave command...
    local ns=$master; [ "$1" = slave ] && ns=$slave
    ( trap - EXIT; exec env JACK_DEFAULT_SERVER=$1 ip netns exec $ns "${@:2}" ) & pids+=($!)
}

behind master jackd -n master -d dummy -r 48000 -p 256 >"$work/master.log" 2>&1
wait_for 'on_master jack_lsp >/dev/null 2>&1' || die "the master did not start"
on_master jack_load netmanager -i "-a 10.77.0.1 -p 19010" >/dev/null 2>&1 || die "the net manager did not load"
behind slave jackd -n slave -d net -a 10.77.0.1 -p 19010 -n stage -i 1 -o 1 -C 0 -P 0 >"$work/slave.log" 2>&1
wait_for 'on_master jack_lsp 2>/dev/null | grep -q "^stage:midi_from_slave_1$"' || { tail "$work/slave.log"; die "the slave did not join the master"; }
# Vantrel on the slave, between its ports from and to the master.
printf '[Inputs]\n1=system:midi_capture_1\n[Outputs]\n2=system:midi_playback_1\n[Kept]\nInputs=1\nOutputs=2\n' >"$XDG_CONFIG_HOME/vantrel-devices.ini"
settings 1 2

begin "notes from a keyboard on the master reach a synthesizer there through Vantrel on the slave, split"
( trap - EXIT; exec env JACK_DEFAULT_SERVER=slave ip netns exec $slave "$vantrel" --headless ) 2>"$work/stderr" & box=$!; pids+=($box)
wait_for 'on_slave jack_lsp -c 2>/dev/null | grep -q "^   Vantrel:midi_in"' || fail "Vantrel did not connect its input on the slave"
behind master jack_midiseq keys 4800 0 48 1200 2400 60 1200 >/dev/null 2>&1
behind master jack_midi_dump synth >"$work/dump" 2>/dev/null
wait_for 'on_master jack_lsp 2>/dev/null | grep -q "^synth:input$"'
on_master jack_connect keys:out stage:midi_to_slave_1 && on_master jack_connect stage:midi_from_slave_1 synth:input
wait_for 'grep -q ": 91 30" "$work/dump"' || fail "note 48 did not arrive on channel 2"
wait_for 'grep -q ": 90 3c" "$work/dump"' || fail "note 60 did not arrive on channel 1"
grep -q ': 91 3c' "$work/dump" && fail "note 60 was moved"
ok
on_master jack_disconnect keys:out stage:midi_to_slave_1

begin "JACK's latency test across the network, through Vantrel and through the minimal client"
trip() { # what: the latency test's messages there and back
    on_master jack_midi_latency_test -s 100 stage:midi_to_slave_1 stage:midi_from_slave_1 >"$work/latency" 2>&1
    local sent got average
    sent=$(sed -n 's/^Messages sent: //p' "$work/latency") got=$(sed -n 's/^Messages received: //p' "$work/latency")
    average=$(sed -n 's/^Average latency: .*(\(.*\) frames)/\1/p' "$work/latency")
    [ -n "$sent" ] && [ "$sent" = "$got" ] || fail "$1: sent ${sent:-?}, received ${got:-?}: $(tail -2 "$work/latency")"
    echo "    round trip through $1: ${average:-?} frames (256-frame periods), ${got:-0} of ${sent:-?} back"
}
kill -TERM $box; wait $box
sed -i 's/^SplitPoint0=50$/SplitPoint0=0/' "$XDG_CONFIG_HOME/vantrel.ini" # the latency test's notes come back as they went
( trap - EXIT; exec env JACK_DEFAULT_SERVER=slave ip netns exec $slave "$vantrel" --headless ) 2>"$work/stderr" & box=$!; pids+=($box)
wait_for 'on_slave jack_lsp -c 2>/dev/null | grep -q "^   Vantrel:midi_in"' || fail "Vantrel did not connect its input on the slave"
trip Vantrel
kill -TERM $box; wait $box
if [ -n "$minimal" ] && [ -x "$minimal" ]; then
    ( trap - EXIT; exec env JACK_DEFAULT_SERVER=slave ip netns exec $slave "$minimal" minimal 0 2 ) >/dev/null 2>&1 & other=$!; pids+=($other)
    wait_for 'on_slave jack_lsp 2>/dev/null | grep -q "^minimal:midi_out$"'
    on_slave jack_connect system:midi_capture_1 minimal:midi_in && on_slave jack_connect minimal:midi_out system:midi_playback_1
    trip "the minimal client"
    kill $other
else
    echo "    (the minimal client is not built: no round trip beside Vantrel's)"
fi
ok

finish "all netJACK2 cases passed"
