#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The user unit's restrictions, as far as they can be made here without
# systemd: no new privileges, no capabilities, no network, umask 077, and a
# file system read-only but for the settings' folder (its systemd, autostart
# and environment.d folders read-only), the lock's state folder, the lock in
# the runtime folder and a private temporary folder, and the API ones (/dev,
# /proc, /sys), as ProtectSystem=strict with ReadWritePaths=,
# ReadOnlyPaths= and PrivateTmp= make it. On jackd and on PipeWire natively, run by the
# same user as the box: the notes pass, no memory is both writable and
# executable (MemoryDenyWriteExecute=), no network socket is used
# (RestrictAddressFamilies=, PrivateNetwork=), and what it writes is the
# user's alone. Once as root, who keeps only the right to real time (where a
# user has it through RLIMIT_RTPRIO or RTKit): its process thread then runs
# in real time, so the restrictions take nothing from it; once as the tests'
# second user, in real time where this machine lets a user raise RTPRIO.
# Usage: unit_sandbox.sh VANTREL jackd|pipewire-native
set -u
vantrel="$1" kind="$2"
[ "$(id -u)" = 0 ] || { echo "needs root (to act as another user and to make the file system read-only)"; exit 77; }
[ "$kind" = jackd ] || command -v pipewire >/dev/null || { echo "PipeWire is not installed"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session "sandbox-$kind"
chmod 755 "$work"
[ "$kind" = jackd ] || unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER

# A user may raise its real-time priority here when its hard limit allows.
user_rtprio=$(ulimit -Hr)
sandboxed() { # who: root or user
    local who=$1 uid=0 ids=() rt=yes
    if [ "$who" = user ]; then
        uid=64123 ids=(--reuid=64123 --regid=64123 --clear-groups)
        [ "$user_rtprio" = 0 ] && rt=no
    fi
    begin "in the unit's sandbox as $who on $kind"
    local home="$work/$who"
    # What the unit's ExecStartPre= lines make before the sandbox closes.
    mkdir -p "$home/.config/systemd/user" "$home/.config/autostart" "$home/.local/state/vantrel" "$home/run" "$home/tmp"
    : >"$home/run/vantrel.lock"
    chown -R $uid:$uid "$home"; chmod 700 "$home/run" "$home/.local/state/vantrel"; chmod 600 "$home/run/vantrel.lock"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
    as() { setpriv "${ids[@]}" "$@"; }
    local server_pids=()
    if [ "$kind" = jackd ]; then
        ( exec setpriv "${ids[@]}" jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 ) >"$work/server.log" 2>&1 & server_pids+=($!)
        peer=()
    else
        ( exec setpriv "${ids[@]}" pipewire ) >"$work/server.log" 2>&1 & server_pids+=($!)
        peer=(pw-jack)
    fi
    pids+=("${server_pids[@]}")
    wait_for 'as "${peer[@]}" jack_lsp >/dev/null 2>&1' || { fail "the server did not start"; return; }
    ( exec setpriv "${ids[@]}" "${peer[@]}" jack_midiseq keys 4800 0 48 1200 ) >/dev/null 2>&1 & server_pids+=($!)
    ( exec setpriv "${ids[@]}" "${peer[@]}" jack_midi_dump synth ) >"$work/dump" 2>/dev/null & server_pids+=($!)
    pids+=("${server_pids[@]}")
    wait_for 'as "${peer[@]}" jack_lsp 2>/dev/null | grep -q "^synth:input"' || { fail "the peers did not come up"; return; }
    printf '[Inputs]\n1=keys:out\n[Outputs]\n2=synth:input\n[Kept]\nInputs=1\nOutputs=2\n' >"$XDG_CONFIG_HOME/vantrel-devices.ini"
    settings 1 2
    chown $uid:$uid "$XDG_CONFIG_HOME"/*
    # Root keeps only the right to real time; a user has none to drop.
    local caps=(--inh-caps=-all --bounding-set=-all)
    [ "$who" = root ] && caps=(--inh-caps=-all,+sys_nice --ambient-caps=+sys_nice --bounding-set=-all,+sys_nice)
    # What the unit leaves writable is bound onto itself first, so each
    # stays a writable mount of its own under the read-only root; the
    # folders it keeps read-only inside are bound read-only after.
    # Every other mount (/tmp may be one of its own) is made read-only too,
    # in the sandbox's own mount namespace alone.
    ( exec unshare --mount --net --propagation private sh -c '
        for path in "$HOME/.config" "$HOME/.local/state/vantrel" "$XDG_RUNTIME_DIR/vantrel.lock"; do mount --bind "$path" "$path" || exit 3; done
        mount -o remount,bind,ro / || exit 3
        for point in $(awk "{ print \$5 }" /proc/self/mountinfo); do
            point=$(printf "%b" "$point")
            case "$point" in
            / | /dev | /dev/* | /proc | /proc/* | /sys | /sys/*) ;;
            "$HOME/.config" | "$HOME/.local/state/vantrel" | "$XDG_RUNTIME_DIR/vantrel.lock") ;;
            *) mount -o remount,bind,ro "$point" 2>/dev/null ;;
            esac
        done
        for folder in "$HOME/.config/systemd" "$HOME/.config/autostart"; do
            mount --bind "$folder" "$folder" && mount -o remount,bind,ro "$folder" || exit 3
        done
        mount -t tmpfs -o mode=1777 tmpfs "$HOME/tmp" || exit 3
        umask 077
        TMPDIR="$HOME/tmp" exec setpriv "$@"' sh "${ids[@]}" --no-new-privs "${caps[@]}" "$vantrel" --headless ) 2>"$work/stderr" & local box=$!
    pids+=($box)
    wait_for 'grep -q ": 91 30" "$work/dump"' || fail "no notes passed"
    local pid=$box # (the chain execs all the way down)
    [ "$(cat /proc/$pid/comm 2>/dev/null)" = vantrel ] || { fail "the box is not running"; return; }
    grep -q "NoNewPrivs:	1" /proc/$pid/status || fail "it may gain privileges"
    [ "$who" = user ] && ! grep -q "CapBnd:	0000000000000000" /proc/$pid/status && fail "it keeps capabilities"
    # Asked without writing: were the proof to fail, a write would land in
    # the machine's own /usr.
    nsenter -t $pid -m test -w /usr && fail "the file system is writable to it"
    nsenter -t $pid -m test -w "$XDG_CONFIG_HOME" || fail "its settings folder is not writable to it"
    local closed
    for closed in "$XDG_RUNTIME_DIR" "$HOME/.local/state" "$XDG_CONFIG_HOME/systemd/user" "$XDG_CONFIG_HOME/autostart"; do
        nsenter -t $pid -m setpriv "${ids[@]}" test -w "$closed" && fail "$closed is writable to it"
    done
    local fifo=0 task
    for task in /proc/$pid/task/*; do
        [ "$(awk '{print $41}' "$task/stat")" = 1 ] && fifo=$((fifo + 1))
    done
    if [ "$rt" = yes ]; then
        [ "$fifo" -ge 1 ] || fail "no thread of it runs in real time (SCHED_FIFO)"
    fi
    grep -qE ' rwx. ' /proc/$pid/maps && fail "it maps memory both writable and executable: $(grep -E ' rwx. ' /proc/$pid/maps | head -3)"
    local network
    network=$(cat /proc/$pid/net/tcp /proc/$pid/net/udp /proc/$pid/net/tcp6 /proc/$pid/net/udp6 2>/dev/null | grep -vc "local_address")
    [ "$network" = 0 ] || fail "it has network sockets"
    local made
    for made in "$HOME/.local/state/vantrel/vantrel.lock" "$XDG_CONFIG_HOME/.vantrel.lock"; do
        [ "$(stat -c '%u %a' "$made" 2>/dev/null)" = "$uid 600" ] || fail "$made is $(stat -c '%u %a' "$made" 2>&1)"
    done
    grep -q "cannot be a lock file\|not saved\|cannot be read" "$work/stderr" && fail "it could not do its work in the sandbox"
    kill -TERM $pid; wait $box; local code=$?
    [ "$code" = 0 ] || fail "exit code $code after SIGTERM"
    stop_all "${server_pids[@]}"
    ok ": notes pass, $fifo thread(s) in real time$([ "$rt" = no ] && echo " (a user may not raise RTPRIO here)"), no W+X memory, no network"
}
sandboxed root
sandboxed user
finish "the unit's restrictions keep the box working on $kind"
