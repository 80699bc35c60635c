#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# What the process thread calls while it passes notes: the real program on a
# real server (jackd, or PipeWire natively), with callgrind recording only
# inside the server's process callback. Every function called from
# Vantrel's own code there must be one of Vantrel's, the input callback's, or
# one of the server's calls that read and write port buffers: no
# allocation, no lock, no system call, no symbol looked up, whatever the
# code path.
# Usage: realtime_path.sh VANTREL [jack|pipewire]
set -u
vantrel="$1" server="${2:-jack}"
if ldd "$vantrel" | grep -qE 'libasan|libtsan'; then
    echo "a sanitized program cannot run under valgrind"
    exit 77
fi
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session realtime

if [ "$server" = pipewire ]; then
    command -v pipewire >/dev/null && command -v pw-jack >/dev/null || { echo "PipeWire is not installed"; exit 77; }
    unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
    peer=(pw-jack) callback='*PipeWireServer::processThunk*'
    launch pipewire >/dev/null 2>&1
    wait_for 'pw-jack jack_lsp >/dev/null 2>&1' || die "PipeWire did not start"
    allowed_server='pw_filter_dequeue_buffer$|pw_filter_queue_buffer$'
else
    peer=() callback='*JackServer::processThunk*'
    start_jackd 1024
    allowed_server='jack_port_get_buffer$|jack_midi_clear_buffer$|jack_midi_get_event_count$|jack_midi_event_get$|jack_midi_event_reserve$|jack_midi_event_write$|jack_frames_to_time$|jack_last_frame_time$'
fi
# Notes every 40 frames, above and below the split, and a malformed event
# now and then is not what jack_midiseq sends: the notes are the load.
launch "${peer[@]}" jack_midiseq keys 480 0 60 40 120 48 40 240 62 40 360 47 40 >/dev/null 2>&1
launch "${peer[@]}" jack_midi_dump synth >"$work/dump" 2>/dev/null
peer_numbers "$vantrel"
settings "$input" "$output"

launch valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=$callback" \
    --callgrind-out-file="$work/cg.%p" "$vantrel" --headless 2>"$work/stderr"
wait_for 'grep -q ": 91 2f" "$work/dump"' || wait_for 'grep -q ": 91 2f" "$work/dump"' || die "no notes passed"
sleep 2
callgrind_control -d "$pid" >/dev/null || die "callgrind did not dump"
kill -TERM $pid; wait $pid

dump=$(ls "$work"/cg.$pid.1 2>/dev/null) || die "no callgrind dump"
# Calls made from Vantrel's own objects: caller and callee, by name.
calls=$(awk '
    # Names and objects come once in full, "(id) name", then as "(id)".
    function named(text, table,    id, rest) {
        if (match(text, /^\([0-9]+\)/)) {
            id = substr(text, 2, RLENGTH - 2); rest = substr(text, RLENGTH + 2)
            if (rest != "") table[id] = rest
            return table[id]
        }
        return text
    }
    /^cob=/ { named(substr($0, 5), objects) }
    /^ob=/ { current = named(substr($0, 4), objects) }
    /^fn=/ { caller = named(substr($0, 4), names); callerObject = current }
    /^cfn=/ { callee = named(substr($0, 5), names)
              if (callerObject ~ /libvant|\/vantrel$/) print caller " -> " callee }
' "$dump" | sort -u)
[ -n "$calls" ] || die "no calls were recorded inside the process callback"
echo "$calls" | sed 's/^/    /'
allowed="^(midi::|MIDIINPUTHANDLER\$|midiOutShortMsg|$allowed_server)"
bad=$(echo "$calls" | sed 's/.* -> //' | grep -vE "$allowed" || true)
[ -z "$bad" ] || fail "the process thread calls what it must not: $(echo $bad)"
finish "the process thread calls only what it may ($server)"
