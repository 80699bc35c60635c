#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# What a screen reader hears and what assistive technology can do, through
# AT-SPI on a real X display (Xvfb, openbox), run inside a D-Bus session of
# its own: the icon window is a button named by its caption whose press
# opens the (named) system menu, and whose description tells the state at a
# glance as it changes (the server, the devices, whether notes reach the
# output, come in with none to go to, or none come), without its name again;
# its menu's items are named without their keys, which are their key
# bindings; every
# control of the three dialogs has its name and its labels (the table below),
# a Split Map field says its range; text put into
# a field and an entry chosen through AT-SPI are what OK stores; the program
# starts without taking the focus from the window that has it.
# Usage: accessibility.sh VANTREL TEST_PEER (inside dbus-run-session)
set -u
vantrel="$1" test_peer="$2"
for tool in Xvfb openbox xdotool xlogo xprop /usr/libexec/at-spi-bus-launcher; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is not installed"; exit 77; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no D-Bus session"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session accessibility
atspi() { /usr/bin/python3 "$here/tests/support/atspi.py" "$@"; }
example_rig "$vantrel"

start_xvfb -screen 0 1024x768x24
launch openbox >"$work/openbox.log" 2>&1
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || die "openbox did not start: $(cat "$work/openbox.log")"
# (Its own bus daemon carries the session's mark, and ends with the session.)
launch /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
window() { for _ in $(seq 100); do w=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$w" ] && echo "$w" && return 0; sleep 0.1; done; return 1; }

begin "the program starts without taking the focus"
launch xlogo
logo=$(window xlogo)
# (Asked again until it holds: a window found before the window manager has
# taken it on is not activated by the first ask.)
wait_for 'xdotool windowactivate "$logo" 2>/dev/null; sleep 0.1
          [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = xlogo ]' \
    || fail "xlogo did not become the active window"
launch "$vantrel" 2>"$work/stderr"; box=$pid
icon=$(window "MIDI Vantrel") || fail "no icon window"
sleep 1
[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = xlogo ] || fail "the active window is now $(xdotool getactivewindow getwindowname 2>/dev/null)"
xdotool key Return space; sleep 0.5 # meant for xlogo
[ "$(atspi controls | grep -c '^popup menu')" = 0 ] || fail "keys typed into another window opened its menu"
xdotool search --name "About Vantrel" >/dev/null && fail "keys typed into another window reached it"
ok

begin "the icon window"
atspi controls >"$work/controls"
grep -qxF "$(printf 'push button\tMIDI Vantrel\t\tPress,ShowMenu,SetFocus')" "$work/controls" || fail "it is not a button named MIDI Vantrel pressed to open its menu: $(head -3 "$work/controls")"
atspi menu >"$work/menu"
[ "$(head -1 "$work/menu")" = "MIDI Vantrel" ] || fail "pressing it showed no menu named MIDI Vantrel"
# Its items are named without their keys; a key is the item's key binding.
grep -qxF "$(printf 'item\tClose\tAlt+F4')" "$work/menu" || fail "no item Close with the key binding Alt+F4: $(grep Close "$work/menu")"
grep -q "^item	.*	.*	" "$work/menu" && fail "an item's name holds its key: $(grep "^item	.*	.*	" "$work/menu")"
xdotool key Escape
ok

# dialog: the keys that open it from the icon's menu, its caption, the
# controls a screen reader must find (role, name, label, actions).
no_dialog() { ! xdotool search --name "^(Channel Split Setup|Vantrel MIDI Configure|About Vantrel)\$" >/dev/null 2>&1; }
open_dialog() { # keys, caption
    wait_for no_dialog || fail "a dialog is still open"
    xdotool mousemove --window "$icon" 40 20 click 1; sleep 0.5; xdotool key $1
    window "$2" >/dev/null || { fail "$2 did not open"; return 1; }
    sleep 0.5
    atspi controls >"$work/controls"
}
expect() { # line of the table (tab-separated)
    grep -qxF "$1" "$work/controls" || fail "no control '$(echo "$1" | tr '\t' '|')'"
}

begin "Split Map: every field named by its row and its column"
open_dialog "i s" "Channel Split Setup" && {
    for c in $(seq 16); do
        expect "$(printf 'text\t%s. Split Point\t%s.,Split Point\tSetFocus' $c $c)"
        expect "$(printf 'text\t%s. Channel Below\t%s.,Channel Below\tSetFocus' $c $c)"
    done
    # What each field takes.
    for c in 1 16; do
        atspi describe "$c. Split Point" | grep -q "0 to 127" || fail "$c. Split Point does not say its range: $(atspi describe "$c. Split Point")"
        atspi describe "$c. Channel Below" | grep -q "1 to 16" || fail "$c. Channel Below does not say its range: $(atspi describe "$c. Channel Below")"
    done
    [ "$(grep -c '^text' "$work/controls")" = 32 ] || fail "$(grep -c '^text' "$work/controls") fields, not 32"
    [ "$(grep '^text' "$work/controls" | cut -f2 | sort -u | wc -l)" = 32 ] || fail "two fields have one name"
    expect "$(printf 'push button\tOk\t\tPress,SetFocus')"
    expect "$(printf 'push button\tCancel\t\tPress,SetFocus')"
    # Assistive input: what voice control or an on-screen keyboard puts in.
    atspi set "1. Split Point" 64 && atspi set "1. Channel Below" 3 && atspi press Ok
    wait_for 'grep -qs "^SplitPoint0=64" "$XDG_CONFIG_HOME/vantrel.ini"' || fail "the split point set through AT-SPI was not stored"
    grep -q "^ChannelBelow0=3" "$XDG_CONFIG_HOME/vantrel.ini" || fail "the channel below set through AT-SPI was not stored"
}
ok

begin "MIDI Configure: each list labelled by the label above it"
open_dialog "i c" "Vantrel MIDI Configure" && {
    grep -q "^combo box	.*	Input Device:	" "$work/controls" || fail "the input list is not labelled Input Device:"
    grep -q "^combo box	.*	Output Device:	" "$work/controls" || fail "the output list is not labelled Output Device:"
    expect "$(printf 'push button\tOk\t\tPress,SetFocus')"
    atspi pick "Input Device:" keys:out && atspi pick "Output Device:" synth:input && atspi press Ok
    wait_for 'grep -q "^OutputDevice=$output" "$XDG_CONFIG_HOME/vantrel.ini"' || fail "the output chosen through AT-SPI was not stored"
    grep -q "^InputDevice=$input" "$XDG_CONFIG_HOME/vantrel.ini" || fail "the input chosen through AT-SPI was not stored"
}
ok

begin "About"
open_dialog "b" "About Vantrel" && {
    expect "$(printf 'push button\tOK\t\tPress,SetFocus')"
    expect "$(printf 'label\tMIDI Vantrel Version 0.1 Beta\t\t')"
    expect "$(printf 'image\tVantrel\t\t')"
    atspi press OK
    wait_for '! xdotool search --name "^About Vantrel$" >/dev/null' || fail "pressing OK did not close it"
}
ok

begin "the state at a glance"
states() { atspi describe | tr '\n' '|'; }
wait_for 'states | grep -q "^On the JACK server|Input: keys:out|Output: synth:input|Notes reached the output in the last seconds|$"' \
    || fail "notes flowing: $(states)"
# Notes that come in with no output chosen reach nothing, and it is said.
open_dialog "i c" "Vantrel MIDI Configure" && atspi pick "Output Device:" "<none>" && atspi press Ok
wait_for 'states | grep -q "Output: none|Notes came in, with no output to go to|$"' || fail "no output: $(states)"
open_dialog "i c" "Vantrel MIDI Configure" && atspi pick "Output Device:" synth:input && atspi press Ok
wait_for 'states | grep -q "Output: synth:input|Notes reached the output"' || fail "the output again: $(states)"
# A keyboard that sends its clock and a controller, and no note: no note
# is said to pass.
kill -9 "${client[keys]}"; wait "${client[keys]}" 2>/dev/null
launch "$test_peer" clock keys out; client[keys]=$pid
wait_for 'jack_lsp -c keys:out 2>/dev/null | grep -q Vantrel:midi_in' || fail "the clock keyboard was not linked"
sleep 4 # (the last seconds' notes have passed)
states | grep -q "No notes in the last seconds" || fail "clock and controllers only: $(states)"
grep -q ": b0 07" "$work/dump" || fail "the controller did not pass"
end_peers
wait_for 'states | grep -q "Input: keys:out (absent)|Output: synth:input (absent)|No notes in the last seconds"' \
    || fail "devices gone: $(states)"
kill -9 $jackd_pid; wait $jackd_pid 2>/dev/null
wait_for 'states | grep -q "No JACK or PipeWire server answers"' || fail "server gone: $(states)"
start_jackd; peers; peer_numbers "$vantrel"
wait_for 'states | grep -q "On the JACK server|Input: keys:out|Output: synth:input|Notes reached the output"' || fail "server back: $(states)"
ok

end $box
finish "all accessibility cases passed"
