#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Sets Vantrel up and runs it. On the server that answers (a JACK server, or
# else PipeWire, natively) it runs with your own settings. Where none
# answers, it starts a private demonstration: a JACK server with the dummy
# backend, JACK's example sequencer as the keyboard and its MIDI dump as the
# synthesizer, and settings of its own (never yours) that split channel 1 at
# note 50 to channel 2. Ctrl-C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run

trace_note="(Vantrel's lines \"Add split on C below P to B\" trace the 16 split entries it loads at start-up; they are not errors.)"
# The program itself says whose devices it would use: JACK's, or PipeWire's.
if listed=$(JACK_NO_START_SERVER=1 timeout 10 build/vantrel --list-devices 2>/dev/null); then
    which=$(head -1 <<<"$listed" | sed "s/^; the devices of the //")
    # On a display (and not told --headless) it is an icon whose menu chooses
    # the devices; else it runs from its stored settings.
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --headless "* ]]; then
        echo "Vantrel runs on your $which; its menu is on its icon. Ctrl-C ends it."
    else
        echo "Vantrel runs on your $which without a display, from its stored settings (vantrel --list-devices and vantrel.ini: see the README). Ctrl-C ends it."
    fi
    # The split entries are traced only at a start that opens a stored input.
    settings="${XDG_CONFIG_HOME:-$HOME/.config}/vantrel.ini"
    grep -qsE '^[[:space:]]*InputDevice[[:space:]]*=[[:space:]]*[1-9]' "$settings" && echo "$trace_note"
    exec build/vantrel "$@"
fi

. scripts/jack_session.sh
demo=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-demo-XXXXXX")
export JACK_DEFAULT_SERVER="vantrel-demo-$$" JACK_NO_START_SERVER=1
export XDG_CONFIG_HOME="$demo/config"
mkdir -p "$XDG_CONFIG_HOME"
# The demonstration's box has a home and a runtime folder of its own, so that
# a Vantrel of yours that runs already (one box a user) neither stops it nor
# meets it.
demo_home="$demo/home" demo_run="$demo/run"
mkdir -p "$demo_home" "$demo_run"
chmod 700 "$demo_run"
if pgrep -u "$(id -u)" -x vantrel >/dev/null; then
    beside=" (a Vantrel of yours is running already: the demonstration's runs beside it, with settings of its own)"
fi
pids=()
server=""
# Clients first, then the server, so JACK tidies up after each of them.
stop() {
    kill -TERM "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
    [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$demo"
}
trap stop EXIT
trap 'exit 0' INT TERM

echo "No JACK or PipeWire server answers: starting a private demonstration${beside:-}. Ctrl-C ends it."
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$demo/jackd.log" 2>&1 & server=$!
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
# A keyboard playing note 60 (above the split) and note 48 (below it).
jack_midiseq demo_keyboard 48000 0 60 12000 24000 48 12000 >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do
    [ -n "$(device_number build/vantrel InputDevice demo_keyboard:out)" ] && break
    sleep 0.1
done
echo "The synthesizer (JACK's MIDI dump) prints what reaches it; note 48 arrives on channel 1 (zero-based), note 60 on channel 0:"
jack_midi_dump demo_synth & pids+=($!)
for _ in $(seq 100); do
    [ -n "$(device_number build/vantrel OutputDevice demo_synth:input)" ] && break
    sleep 0.1
done
echo "$trace_note"
settings "$(device_number build/vantrel InputDevice demo_keyboard:out)" "$(device_number build/vantrel OutputDevice demo_synth:input)"
# (A Wayland display is found in the runtime folder: named by its path.)
case "${WAYLAND_DISPLAY:-}" in
"" | /*) ;;
*) export WAYLAND_DISPLAY="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY" ;;
esac
HOME="$demo_home" XDG_RUNTIME_DIR="$demo_run" build/vantrel "$@" & pids+=($!)
wait "${pids[-1]}"
