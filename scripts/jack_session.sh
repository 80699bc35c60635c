# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Sourced by the scripts that run Vantrel on servers of their own: the demo,
# the live tests and the benchmarks. A session is a guest on the machine it
# runs on: everything it starts carries its mark and ends with it, and it
# removes only what it made.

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
# display, a home of its own, and a list of processes ($pids) that end with
# the session, which ends with the script (or at a signal). Every process
# started in the session carries its mark (VANTREL_SESSION), so that one
# that left the session's tree (a daemon a test's D-Bus started) ends with
# it too.
jack_session() {
    work=$(mktemp -d)
    export VANTREL_SESSION="$work"
    export JACK_DEFAULT_SERVER="vantrel-$1-$$" JACK_NO_START_SERVER=1
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" HOME="$work/home"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
    pids=() xservers=()
    failures=0 case=""
    trap end_session EXIT
    trap 'exit 1' INT TERM
    # A test's time runs out 5 s before its runner's kill, which cannot be
    # caught: the script ends in order, its session and work folder with it.
    # What the session's processes were doing then is said first. (The
    # script's children are ended too: the script runs its trap only once
    # the command it waits for has ended.)
    if [ "${VANTREL_TEST_SECONDS:-0}" -gt 10 ]; then
        (
            trap - EXIT INT TERM HUP
            sleep $((VANTREL_TEST_SECONDS - 5))
            echo "FAIL: out of time after $((VANTREL_TEST_SECONDS - 5)) s; the session ran:" >&2
            running=$(session_processes | paste -sd,)
            ps -o pid=,stat=,wchan:24=,etime=,args= -p "$running" 2>/dev/null | sed 's/^/    /' >&2
            builtin kill -TERM $$
            pkill -TERM -P $$
        ) &
        pids+=($!)
    fi
}

# The processes that carry this session's mark, but the script's own shell.
session_processes() {
    local p
    for p in /proc/[0-9]*; do
        p=${p#/proc/}
        [ "$p" = $$ ] || [ "$p" = "$BASHPID" ] && continue
        grep -qzxF "VANTREL_SESSION=$work" "/proc/$p/environ" 2>/dev/null && echo "$p"
    done
}

end_session() {
    end_xservers
    kill -9 "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    local left
    left=$(session_processes)
    # shellcheck disable=SC2086
    [ -z "$left" ] || { builtin kill -9 $left 2>/dev/null; sleep 0.1; }
    rm -rf "$work"
}

# fail WHAT: says that the case failed and why, with the box's last lines of
# standard error ($work/stderr, but for its trace lines and what else
# $stderr_noise matches), and counts it.
fail() {
    echo "FAIL: ${case:+$case: }$*"
    [ -s "$work/stderr" ] && grep -vE "${stderr_noise:-Add split}" "$work/stderr" | tail -n 10 | sed 's/^/    stderr: /'
    failures=$((failures + 1))
}
# begin WHAT: a case begins; ok [MORE] then says it passed (and MORE), but
# only if it did.
begin() { case=$1; case_failures=$failures; }
ok() { [ "$failures" = "${case_failures:-0}" ] && echo "ok: $case${1:-}"; return 0; }
# die WHAT: a failure after which the script cannot go on.
die() { fail "$@"; exit 1; }
# finish WHAT: the end of the script: exit code 1 if a case failed, else
# WHAT is said.
finish() {
    [ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
    echo "$*"
}

# kill [-SIGNAL] PID...: the shell's kill, to those of PID... that are this
# script's own children only. A child that ended gives its number back at
# once (the shell reaps it whether waited for or not), and on a busy machine
# the number soon names another job's process. (Found by the session's mark,
# a process that is not a child is signalled with builtin kill.)
kill() {
    local options=() mine=() pid parent
    while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do options+=("$1"); shift; done
    # (ps reads each process's state at once: read piece by piece, a busy
    # one's changes as it is read.)
    while read -r pid parent; do
        [ "$parent" = $$ ] || [ "$parent" = "$BASHPID" ] && mine+=("$pid")
    done < <([ $# -gt 0 ] && ps -o pid=,ppid= -p "$(IFS=,; echo "$*")" 2>/dev/null)
    [ ${#mine[@]} -gt 0 ] && builtin kill "${options[@]}" "${mine[@]}"
}

# launch COMMAND...: runs it in the background as $pid, one of the session's
# processes, without the script's traps (a signal that comes before the
# exec must not run them).
launch() { ( trap - EXIT INT TERM HUP; exec "$@" ) & pid=$!; pids+=($pid); }
# launch_stoppable COMMAND...: the same in a session of its own, for a server
# a test stops (SIGSTOP). In the script's process group it could be hung up:
# where that group is orphaned (a suite run from nohup or a detached runner),
# the kernel sends SIGHUP to a group with a stopped member as processes of it
# come and go.
launch_stoppable() { launch setsid "$@"; }

# start_jackd [PERIOD]: a private jackd with the dummy backend ($jackd_pid),
# at 48 kHz and PERIOD frames (256); ends the script if it does not answer.
# A process killed inside JACK's metadata store (a Berkeley DB in
# /dev/shm/jack_db-UID, which jackd and every client open) leaves its lock
# held for good: no jackd or JACK client of the user starts again until the
# store is removed, as its user would remove it. In a /dev/shm of the
# session's own (support/private_shm.sh) the session does that, and says so.
start_jackd() {
    launch_jackd "$@"
    wait_for 'jack_lsp >/dev/null 2>&1' && return 0
    local store="/dev/shm/jack_db-$(id -u)"
    if [ -n "${VANTREL_PRIVATE_SHM:-}" ] && [ -d "$store" ]; then
        echo "note: jackd did not answer; JACK's metadata store, which a process killed inside it leaves locked, is removed and jackd started again"
        kill -9 "$jackd_pid"; wait "$jackd_pid" 2>/dev/null
        rm -rf "$store"
        launch_jackd "$@"
        wait_for 'jack_lsp >/dev/null 2>&1' && return 0
    fi
    die "jackd did not start"
}
launch_jackd() {
    launch_stoppable jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "${1:-256}" >/dev/null 2>&1; jackd_pid=$pid
}

# peers [COMMAND...]: JACK's example sequencer as the keyboard (keys:out,
# playing note 48 once every $keys_loop frames: 4800, ten times a second,
# unless the script sets it) and its MIDI dump as the synthesizer
# (synth:input, dumping into $work/dump), started at once (through COMMAND,
# pw-jack say); their pids are ${client[keys]} and ${client[synth]}.
declare -A client
peers() {
    launch "$@" jack_midiseq keys "${keys_loop:-4800}" 0 48 $((${keys_loop:-4800} / 4)) >/dev/null 2>&1; client[keys]=$pid
    launch "$@" jack_midi_dump synth >"$work/dump" 2>/dev/null; client[synth]=$pid
}
# end_peers: the keyboard and the synthesizer end at once.
end_peers() {
    local c
    for c in keys synth; do kill -9 "${client[$c]}" 2>/dev/null; wait "${client[$c]}" 2>/dev/null; done
}

# peer_numbers VANTREL...: waits until the keyboard and the synthesizer have
# device numbers, and sets $input and $output to them; ends the script if
# they do not come up.
peer_numbers() {
    rig_program=("$@") # (wait_for's condition is evaluated inside wait_for, where $@ is its own)
    wait_for '[ -n "$(device_number "${rig_program[@]}" InputDevice keys:out)" ] && [ -n "$(device_number "${rig_program[@]}" OutputDevice synth:input)" ]' ||
        die "the keyboard and the synthesizer did not come up"
    input=$(device_number "$@" InputDevice keys:out) output=$(device_number "$@" OutputDevice synth:input)
}

# settings INPUT OUTPUT: vantrel.ini choosing them, with channel 1 split at
# note 50 to channel 2 (note 48 then arrives as 91 30).
settings() {
    printf '[MIDI Setup]\nInputDevice=%s\nOutputDevice=%s\n[Split Setup]\nSplitPoint0=50\nChannelBelow0=2\n' "$1" "$2" \
        >"$XDG_CONFIG_HOME/vantrel.ini"
}

# example_rig VANTREL: a private jackd, the keyboard and the synthesizer,
# their numbers in $input and $output.
example_rig() {
    start_jackd
    peers
    peer_numbers "$1"
}

# start_xvfb [ARGUMENT...]: an X server of the session's own on a display
# number it takes itself (another job's may hold any other), as $DISPLAY,
# $display and $xvfb; ends the script if it does not start.
start_xvfb() {
    local said="$work/display.$RANDOM"
    : >"$said"
    launch_stoppable Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$said" >/dev/null 2>&1; xvfb=$pid
    wait_for 'grep -q "^[0-9]*$" "$said"' || die "Xvfb did not start"
    display=":$(cat "$said")"
    # (Such a server makes no lock file: its socket file is all it leaves
    # when killed, and the file's inode tells its own from a later one's.)
    local socket="/tmp/.X11-unix/X${display#:}"
    wait_for '[ -S "$socket" ]' || die "Xvfb made no socket file"
    xservers+=("$xvfb:${display#:}:$(stat -c %i "$socket")")
    export DISPLAY=$display
}

# The session's X servers end first, asked: each then removes its socket.
# Of one that was killed, the socket file is removed if it is still the one
# it made (another server may have taken its number since).
end_xservers() {
    local x pid n inode
    for x in "${xservers[@]}"; do kill -TERM "${x%%:*}" 2>/dev/null; kill -CONT "${x%%:*}" 2>/dev/null; done
    for x in "${xservers[@]}"; do
        IFS=: read -r pid n inode <<<"$x"
        for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
        if [ "$(stat -c %i "/tmp/.X11-unix/X$n" 2>/dev/null)" = "$inode" ]; then rm -f "/tmp/.X11-unix/X$n"; fi
    done
    xservers=()
}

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

# wait_for CONDITION: evaluates it every 50 ms for up to 20 s (a condition
# that itself waits, a JACK tool's, does not stretch that).
wait_for() {
    local until=$((SECONDS + 20))
    while :; do
        eval "$1" && return 0
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.05
    done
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
