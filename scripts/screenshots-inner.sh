#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Run by screenshots.sh inside Xvfb.
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" JACK_DEFAULT_SERVER="vantrel-shots-$$"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
. scripts/jack_session.sh
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 & server=$!
vantrel="" seq="" dump=""
trap 'kill $vantrel $seq $dump 2>/dev/null; wait $vantrel $seq $dump 2>/dev/null; kill $server; wait $server; rm -rf "$work"' EXIT
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_midiseq keyboard 48000 0 60 12000 >/dev/null 2>&1 & seq=$!
jack_midi_dump synthesizer >/dev/null 2>&1 & dump=$!
sleep 1
printf '[MIDI Setup]\nInputDevice=1\nOutputDevice=%d\n[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n' \
    "$(device_number build/vantrel OutputDevice synthesizer:input)" >"$XDG_CONFIG_HOME/vantrel.ini"
build/vantrel 2>/dev/null & vantrel=$!

window() { for _ in $(seq 50); do id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && echo "$id" && return; sleep 0.1; done; return 1; }
icon=$(window "MIDI Vantrel")
mkdir -p docs

# The icon's system menu, with the MIDI popup open.
xdotool mousemove --window "$icon" 40 20 click 1
sleep 0.5
xdotool key i
sleep 0.5
import -window root -crop 420x260+0+0 docs/menu.png

shoot() { # key in the MIDI popup or the menu, window caption, file
    xdotool key Escape Escape
    sleep 0.3
    xdotool mousemove --window "$icon" 40 20 click 1
    sleep 0.5
    xdotool key $1
    local dialog
    dialog=$(window "$2")
    sleep 0.5
    import -window "$dialog" "docs/$3"
    xdotool windowfocus "$dialog" 2>/dev/null || true
    xdotool key Escape
    sleep 0.3
}
shoot "i c" "Vantrel MIDI Configure" midi-configure.png
shoot "i s" "Channel Split Setup" split-map.png
# The Split Map again, with a split point typed into channel 1's field.
xdotool key Escape Escape
sleep 0.3
xdotool mousemove --window "$icon" 40 20 click 1
sleep 0.5
xdotool key i s
split=$(window "Channel Split Setup")
sleep 0.5
xdotool windowfocus "$split" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 80 "64"
sleep 0.3
import -window "$split" docs/split-map-typed.png
xdotool key Escape
sleep 0.3
# The About box ignores Escape: its OK closes it.
xdotool mousemove --window "$icon" 40 20 click 1; sleep 0.5; xdotool key b
about=$(window "About Vantrel"); sleep 0.5
import -window "$about" docs/about.png
xdotool windowfocus "$about" 2>/dev/null || true
xdotool key Return

# Keyboard focus on each button of each dialog, in the default palette and
# in a dark one (qt6ct's "darker" scheme, as a desktop's theme would give
# it): one picture each, the dialogs side by side.
focus_shots() { # palette name
    local shots=()
    focus_shot() { # keys that open it, caption, tabs to the button, file
        xdotool mousemove --window "$icon" 40 20 click 1; sleep 0.5; xdotool key $1
        local dialog; dialog=$(window "$2"); sleep 0.5
        xdotool windowfocus "$dialog" 2>/dev/null || true
        [ "$3" -gt 0 ] && for _ in $(seq "$3"); do xdotool key Tab; done
        sleep 0.3
        import -window "$dialog" "$work/$4.png"; shots+=("$work/$4.png")
        if [ "$2" = "About Vantrel" ]; then xdotool key Return; else xdotool key Escape; fi
        sleep 0.5
    }
    focus_shot b "About Vantrel" 0 about-ok
    focus_shot "i c" "Vantrel MIDI Configure" 2 configure-ok
    focus_shot "i c" "Vantrel MIDI Configure" 3 configure-cancel
    focus_shot "i s" "Channel Split Setup" 32 split-ok
    focus_shot "i s" "Channel Split Setup" 33 split-cancel
    montage "${shots[@]}" -tile x1 -geometry +6+6 -background "#808080" "docs/focus-$1.png"
}
focus_shots light
kill $vantrel; wait $vantrel 2>/dev/null
# The same in a dark palette.
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
printf '[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n' \
    >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
QT_QPA_PLATFORMTHEME=qt6ct build/vantrel 2>/dev/null & vantrel=$!
icon=$(window "MIDI Vantrel")
sleep 1
focus_shots dark
echo "Screenshots in docs/: menu.png midi-configure.png split-map.png split-map-typed.png about.png focus-light.png focus-dark.png"
