#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Vantrel on a real X display (Xvfb, with openbox as the window manager), used
# as a person uses it: clicks on the icon, keys into its menu and dialogs.
# Then what a desktop does to a program: a logout's SIGTERM while a dialog
# or an error box is up, and the X server dying under it.
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session desktop
example_rig "$vantrel"
# output: vantrel.ini choosing the keyboard and that output, and no table of
# split points.
output_is() { rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"; printf '[MIDI Setup]\nInputDevice=%d\nOutputDevice=%d\n' "$input" "$1" >"$XDG_CONFIG_HOME/vantrel.ini"; }

start_display() {
    start_xvfb -screen 0 800x600x24
    launch openbox --sm-disable >/dev/null 2>&1
    wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || die "openbox did not start"
}
window() { # caption: waits for the window and prints its id
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
open_from_icon() { # keys in the icon's menu, then the dialog's caption: prints its id
    local icon dialog
    icon=$(window "MIDI Vantrel") || return 1
    xdotool mousemove --window "$icon" 40 20 click 1
    sleep 0.5
    xdotool key $1
    dialog=$(window "$2") || return 1
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    sleep 0.3
    echo "$dialog"
}

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
start_display

begin "typing a split point into the Split Map"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
if dialog=$(open_from_icon "i s" "Channel Split Setup"); then
    xdotool key ctrl+a
    xdotool type --delay 50 "123"
    xdotool key Tab ctrl+a
    xdotool type --delay 50 "2"
    xdotool key Return
    wait_for 'grep -q "^ChannelBelow0=2" "$XDG_CONFIG_HOME/vantrel.ini"' || fail "the split map was not stored"
    grep -q '^SplitPoint0=123$' "$XDG_CONFIG_HOME/vantrel.ini" || fail "stored $(grep SplitPoint0 "$XDG_CONFIG_HOME/vantrel.ini")"
else
    fail "the Split Map did not open from the icon"
fi
end $pid
ok

begin "text typed into a list's field is no choice"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
if dialog=$(open_from_icon "i c" "Vantrel MIDI Configure"); then
    xdotool key ctrl+a
    xdotool type --delay 50 "ke"
    xdotool key Return
    wait_for 'grep -q "^InputDevice=0" "$XDG_CONFIG_HOME/vantrel.ini"' || fail "typed text counted as a choice"
else
    fail "MIDI Configure did not open from the icon"
fi
end $pid
ok

begin "SIGTERM while a dialog is up"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
open_from_icon "i c" "Vantrel MIDI Configure" >/dev/null || fail "MIDI Configure did not open from the icon"
end $pid
ok

begin "SIGTERM while the error box is up"
output_is 50
launch "$vantrel" 2>"$work/stderr"
window "Vantrel" >/dev/null || fail "no error box"
end $pid
ok

begin "the keyboard alone opens the icon's menu and About"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
for keys in Menu shift+F10 Return space; do
    if icon=$(window "MIDI Vantrel"); then
        xdotool windowactivate --sync "$icon" 2>/dev/null; xdotool windowfocus --sync "$icon" 2>/dev/null
        sleep 0.3
        xdotool key $keys
        sleep 0.5
        xdotool key b # A&bout...
        if about=$(window "About Vantrel"); then
            xdotool windowactivate --sync "$about" 2>/dev/null
            xdotool key Return
            wait_for '[ -z "$(xdotool search --onlyvisible --name "^About Vantrel\$" 2>/dev/null)" ]' || fail "$keys: About did not close"
        else
            fail "$keys did not open the menu (or b then About)"
        fi
    else
        fail "no icon window"
    fi
done
end $pid
ok

# XDestroyWindow from another client (xdotool windowclose): the dialog ends
# as its Cancel would (About: as its OK), nothing is stored, and the icon's
# menu opens again.
begin "a dialog destroyed from outside ends, and the icon works again"
output_is "$output"
before=$(cat "$XDG_CONFIG_HOME/vantrel.ini")
launch "$vantrel" 2>"$work/stderr"
for dialog in "b|About Vantrel" "i s|Channel Split Setup"; do
    keys=${dialog%%|*} caption=${dialog#*|}
    if shown=$(open_from_icon "$keys" "$caption"); then
        xdotool windowclose "$shown" 2>/dev/null
        wait_for '[ -z "$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null)" ]' || fail "$caption stayed"
        again=$(open_from_icon b "About Vantrel") || fail "after $caption was destroyed the icon's menu did not open About"
        [ -n "$again" ] && { xdotool key Return; wait_for '[ -z "$(xdotool search --onlyvisible --name "^About Vantrel\$" 2>/dev/null)" ]'; }
    else
        fail "$caption did not open"
    fi
done
kill -0 "$pid" 2>/dev/null || fail "the program ended"
[ "$(cat "$XDG_CONFIG_HOME/vantrel.ini")" = "$before" ] || fail "something was stored"
end $pid
ok

begin "a minimise request leaves the icon on screen, and Move moves it"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
if icon=$(window "MIDI Vantrel"); then
    xdotool windowminimize "$icon"
    sleep 1
    xdotool search --onlyvisible --name "^MIDI Vantrel\$" >/dev/null 2>&1 || fail "minimised, the icon window is gone"
    icon=$(window "MIDI Vantrel")
    eval "$(xdotool getwindowgeometry --shell "$icon")"; before_x=$X before_y=$Y
    xdotool mousemove --window "$icon" 40 20 click 1
    sleep 0.5
    xdotool key m # Move
    sleep 0.3
    xdotool mousemove_relative 120 80
    sleep 0.3
    xdotool click 1
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    [ "$X" -ge $((before_x + 100)) ] && [ "$Y" -ge $((before_y + 60)) ] || fail "Move with the pointer: from $before_x,$before_y to $X,$Y"
    moved_x=$X moved_y=$Y
    xdotool mousemove --window "$icon" 40 20 click 1
    sleep 0.5
    xdotool key m Right Right Right Down Return
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    [ "$X" -eq $((moved_x + 24)) ] && [ "$Y" -eq $((moved_y + 8)) ] || fail "Move with the arrow keys: from $moved_x,$moved_y to $X,$Y"
else
    fail "no icon window"
fi
end $pid
ok

begin "the icon follows a tray that comes after it and goes, and comes back where it was"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
icon=$(window "MIDI Vantrel") || fail "no icon window without a tray"
xdotool windowmove "$icon" 300 200; sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$icon")"; before_x=$X before_y=$Y
for round in 1 2; do
    trayer --edge bottom >/dev/null 2>&1 & tray=$!; pids+=($tray)
    wait_for '[ -z "$(xdotool search --onlyvisible --name "^MIDI Vantrel\$" 2>/dev/null)" ]' \
        || fail "round $round: the icon window stayed when a tray came"
    kill $tray; wait $tray 2>/dev/null
    icon=$(window "MIDI Vantrel") || fail "round $round: no icon window after the tray went"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    [ "$X" = "$before_x" ] && [ "$Y" = "$before_y" ] || fail "round $round: back at $X,$Y, not $before_x,$before_y"
done
end $pid
ok

# A popup menu is a window of the root's own (the window manager frames the
# others).
menu_shown() { xwininfo -root -children 2>/dev/null | grep -q '"Vantrel": ("vantrel" "Vantrel")'; }
begin "the icon's menu opens at once while the JACK server is stopped"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"; box=$pid
icon=$(window "MIDI Vantrel") || fail "no icon window"
wait_for 'jack_lsp 2>/dev/null | grep -q "^Vantrel:midi_in"' || fail "it did not join"
kill -STOP $jackd_pid
slowest=0 times=""
# Over some seconds: the box finds its cycles stopped, and asks the server,
# which never answers.
# At a person's pace: keys and clicks a few tenths of a second apart.
for click in $(seq 8); do
    xdotool mousemove --window "$icon" 40 20
    sleep 0.3
    # (The menu opens at the press.)
    start=$(date +%s%N)
    xdotool mousedown 1
    until menu_shown || [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 3000 ]; do :; done
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    sleep 0.1
    xdotool mouseup 1
    menu_shown || fail "click $click: no menu $took ms later"
    times+=" $took" && [ "$took" -gt "$slowest" ] && slowest=$took
    sleep 0.4
    xdotool key Escape
    wait_for '! menu_shown' || fail "Escape did not close the menu"
done
grep -q "^State:.*T" /proc/$jackd_pid/status || fail "jackd was not stopped all along"
# (250 ms is what a person takes for at once; a loaded machine may take longer.)
[ "$slowest" -le 1000 ] || fail "a click took $slowest ms to show the menu"
kill -CONT $jackd_pid
end $box
ok " (ms from click to menu:$times)"

begin "the X server dies under it"
output_is "$output"
launch "$vantrel" 2>"$work/stderr"
window "MIDI Vantrel" >/dev/null || fail "no icon window"
wait_for 'jack_lsp 2>/dev/null | grep -q "^Vantrel:midi_in"'
kill -9 $xvfb
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then fail "still running 5 s after its display died"; kill -9 $pid; fi
wait $pid; code=$?
[ "$code" -lt 128 ] || fail "it died of signal $((code - 128))"
wait_for ports_gone || fail "its ports outlived it"
ok " (exit code $code)"

finish "all desktop cases passed"
