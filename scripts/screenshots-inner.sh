#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Run by screenshots.sh, in a session of its own (jack_session.sh).
set -uo pipefail
[ -n "${TRACE:-}" ] && set -x
. scripts/jack_session.sh
jack_session shots
start_jackd
launch jack_midiseq keyboard 48000 0 60 12000 >/dev/null 2>&1
launch jack_midi_dump synthesizer >/dev/null 2>&1
wait_for '[ -n "$(device_number build/vantrel OutputDevice synthesizer:input)" ]' || die "the example clients did not come up"
printf '[MIDI Setup]\nInputDevice=1\nOutputDevice=%d\n[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n' \
    "$(device_number build/vantrel OutputDevice synthesizer:input)" >"$XDG_CONFIG_HOME/vantrel.ini"
start_xvfb -screen 0 800x600x24
mkdir -p docs

window() { for _ in $(seq 50); do id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && echo "$id" && return; sleep 0.1; done; return 1; }
# start [PALETTE]: the box, in the palette's qt6ct colour scheme if one is
# named; $icon is its window.
start() {
    if [ -n "${1:-}" ]; then
        mkdir -p "$XDG_CONFIG_HOME/qt6ct"
        printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' "$1" >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
        QT_QPA_PLATFORMTHEME=qt6ct launch build/vantrel 2>/dev/null
    else
        launch build/vantrel 2>/dev/null
    fi
    box=$pid
    icon=$(window "MIDI Vantrel") || die "no icon window"
    sleep 1
}
open() { # keys in the icon's menu, caption: $dialog
    xdotool key Escape Escape; sleep 0.3
    xdotool mousemove --window "$icon" 40 20 click 1; sleep 0.5
    xdotool key $1
    dialog=$(window "$2") || die "$2 did not open"
    sleep 0.5
    xdotool windowfocus "$dialog" 2>/dev/null || true
}
close() { # the About box ignores Escape: its OK closes it
    if [ "$1" = "About Vantrel" ]; then xdotool key Return; else xdotool key Escape; fi
    sleep 0.5
}
shoot() { # keys, caption, file
    open "$1" "$2"
    import -window "$dialog" "docs/$3"
    close "$2"
}
# Keyboard focus on each button of each dialog: one picture, the dialogs
# side by side.
focus_shots() { # file
    local shots=() keys caption tabs name
    while read -r keys caption tabs name; do
        open "${keys//+/ }" "${caption//_/ }"
        [ "$tabs" -gt 0 ] && for _ in $(seq "$tabs"); do xdotool key Tab; done
        sleep 0.3
        import -window "$dialog" "$work/$name.png"; shots+=("$work/$name.png")
        close "${caption//_/ }"
    done <<'END'
b About_Vantrel 0 about-ok
i+c Vantrel_MIDI_Configure 2 configure-ok
i+c Vantrel_MIDI_Configure 3 configure-cancel
i+s Channel_Split_Setup 32 split-ok
i+s Channel_Split_Setup 33 split-cancel
END
    montage "${shots[@]}" -tile x1 -geometry +6+6 -background "#808080" "docs/$1"
}

start
# The icon's system menu, with the MIDI popup open.
xdotool mousemove --window "$icon" 40 20 click 1; sleep 0.5
xdotool key i; sleep 0.5
import -window root -crop 420x260+0+0 docs/menu.png
shoot "i c" "Vantrel MIDI Configure" midi-configure.png
shoot "i s" "Channel Split Setup" split-map.png
# The Split Map again, with a split point typed into channel 1's field.
open "i s" "Channel Split Setup"
xdotool key ctrl+a; xdotool type --delay 80 "64"; sleep 0.3
import -window "$dialog" docs/split-map-typed.png
close "Channel Split Setup"
shoot b "About Vantrel" about.png
focus_shots focus-light.png
kill $box; wait $box 2>/dev/null

# A dark palette (qt6ct's "darker" scheme), and a high-contrast one: white
# on black, the highlight cyan.
start /usr/share/qt6ct/colors/darker.conf
shoot "i c" "Vantrel MIDI Configure" midi-configure-dark.png
shoot "i s" "Channel Split Setup" split-map-dark.png
focus_shots focus-dark.png
kill $box; wait $box 2>/dev/null
colours="#ffffffff, #ff000000, #ffffffff, #ffc0c0c0, #ff808080, #ffa0a0a0, #ffffffff, #ffffffff, #ffffffff, #ff000000, #ff000000, #ffffffff, #ff00ffff, #ff000000, #ffffff00, #ffff80ff, #ff202020, #ff000000, #ff000000, #ffffffff, #ffc0c0c0"
printf '[ColorScheme]\nactive_colors=%s\ndisabled_colors=%s\ninactive_colors=%s\n' "$colours" "$colours" "$colours" >"$work/high-contrast.conf"
start "$work/high-contrast.conf"
shoot "i c" "Vantrel MIDI Configure" midi-configure-high-contrast.png
shoot "i s" "Channel Split Setup" split-map-high-contrast.png
focus_shots focus-high-contrast.png
kill $box; wait $box 2>/dev/null
echo "Screenshots in docs/: menu.png midi-configure.png split-map.png split-map-typed.png about.png focus-light.png," \
    "and in a dark and a high-contrast palette: midi-configure-{dark,high-contrast}.png split-map-{dark,high-contrast}.png focus-{dark,high-contrast}.png"
