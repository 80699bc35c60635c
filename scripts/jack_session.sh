# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Sourced by the scripts that run Vantrel on a JACK server of their own.

# device_number VANTREL... KIND PORT prints the number vantrel.ini stores to
# choose PORT (KIND is InputDevice or OutputDevice), as the program itself
# lists it (VANTREL... is its command, pw-jack and all); empty when PORT is
# not there.
device_number() {
    local kind=${@: -2:1} port=${@: -1}
    # (From the environment: awk would read escapes in a -v value.)
    "${@:1:$#-2}" --list-devices 2>/dev/null | kind="$kind=" port="$port" awk -F'\t' \
        'index($1, ENVIRON["kind"]) == 1 && $2 == ENVIRON["port"] { print substr($1, length(ENVIRON["kind"]) + 1); exit }'
}

# jack_session NAME: a work directory ($work), a private server name and
# settings, runtime and temporary directories of the session's own, no
# display, a home of its own, and a list of processes ($pids) that end with the session, which
# ends with the script (or at a signal).
jack_session() {
    work=$(mktemp -d)
    export JACK_DEFAULT_SERVER="vantrel-$1-$$" JACK_NO_START_SERVER=1
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" HOME="$work/home"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
    pids=()
    # Files of the session's own outside $work, such as the socket and lock
    # of an X server it started (which a killed server leaves behind).
    leftovers=()
    trap 'kill -9 "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -f "${leftovers[@]}"; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM
}

# example_rig VANTREL: a private jackd ($jackd_pid), JACK's example sequencer
# as the keyboard (keys:out, playing note 48) and its MIDI dump as the
# synthesizer (synth:input, dumping into $work/dump); sets $input and $output
# to their device numbers. Ends the script if they do not come up.
example_rig() {
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 & jackd_pid=$!; pids+=($jackd_pid)
    wait_for 'jack_lsp >/dev/null 2>&1' || { echo "jackd did not start"; exit 1; }
    jack_midiseq keys 4800 0 48 1200 >/dev/null 2>&1 & pids+=($!)
    jack_midi_dump synth >"$work/dump" 2>/dev/null & pids+=($!)
    rig_program=$1 # (wait_for's condition is evaluated inside wait_for, where $1 is its own)
    wait_for '[ -n "$(device_number "$rig_program" InputDevice keys:out)" ] && [ -n "$(device_number "$rig_program" OutputDevice synth:input)" ]' \
        || { echo "the example clients did not come up"; exit 1; }
    input=$(device_number "$rig_program" InputDevice keys:out) output=$(device_number "$rig_program" OutputDevice synth:input)
}

# x_display FIRST LAST: a free X display number in that range ($display,
# ":N"), whose socket and lock the session's end removes.
x_display() {
    local n
    display=""
    for n in $(seq "$1" "$2"); do
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
    done
    [ -n "$display" ] && leftovers+=("/tmp/.X11-unix/X$n" "/tmp/.X$n-lock")
}

# launch COMMAND...: runs it in the background as $pid, one of the session's
# processes, without the script's traps (a signal that comes before the
# exec must not run them).
launch() { ( trap - EXIT INT TERM HUP; exec "$@" ) & pid=$!; pids+=($pid); }

# ports_gone: no Vantrel's ports are left in the graph (seen through
# ${run[@]}, pw-jack say, where a script sets it).
ports_gone() { ! ${run[@]+"${run[@]}"} jack_lsp 2>/dev/null | grep -q '^Vantrel'; }

# end PID [SIGNAL]: the signal (SIGTERM) ends Vantrel within 5 s with exit
# code 0, and its ports are gone; what is not so goes to the script's fail.
end() {
    kill -"${2:-TERM}" "$1"
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$1" 2>/dev/null; then fail "still running 5 s after SIG${2:-TERM}"; kill -9 "$1"; fi
    wait "$1"; local code=$?
    [ "$code" = 0 ] || fail "exit code $code after SIG${2:-TERM}"
    wait_for ports_gone || fail "its ports outlived it"
}

# JACK's own tools, bounded: jackd2's client library now and then deadlocks
# in jack_client_close (a tool that has printed everything waits on a lock
# for good), which must not hold a script that polls with them.
jack_lsp() { timeout 10 jack_lsp "$@"; }
jack_connect() { timeout 10 jack_connect "$@"; }
jack_disconnect() { timeout 10 jack_disconnect "$@"; }

# wait_for CONDITION: evaluates it every 50 ms for up to 10 s.
wait_for() {
    for _ in $(seq 200); do
        eval "$1" && return 0
        sleep 0.05
    done
    return 1
}

# stop_all PID...: asks them to end (SIGTERM), and ends those that have not
# within 5 s (a JACK server can hang waiting for a client that is going).
stop_all() {
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null
    for _ in $(seq 50); do
        local alive=0 p
        for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ $alive = 0 ] && break
        sleep 0.1
    done
    kill -KILL "$@" 2>/dev/null
    wait "$@" 2>/dev/null
    return 0
}
