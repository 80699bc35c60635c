#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Vantrel natively on Wayland (Qt's Wayland platform on weston, nested in
# Xvfb so that xdotool's pointer and keys reach it as a seat's): the icon
# window comes up titled "MIDI Vantrel" with no decorations of Qt's own,
# whose buttons would leave no room for the caption in a window this small
# (its surface is just the icon and the caption), and it is drawn; a click
# on it opens the system menu, Escape closes it; Shift+F10 and the Menu key
# open it from the keyboard, and B then opens About, which Return closes;
# Move and then a drag moves the window; SIGTERM ends the program with exit
# 0, and the compositor dying under it ends it too, not by a signal.
set -u
vantrel="$1"
for tool in weston Xvfb xdotool import convert; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || { echo "Qt's Wayland platform (qt6-wayland) is not installed"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session wayland
stderr_noise="Add split|^\\["

# Weston's output is a 480×360 window at the top left of a larger X screen,
# so the pointer can come into it from outside (weston's seat takes the
# pointer on entering, and the keys while the pointer is in it).
start_xvfb -screen 0 640x480x24
# (Without its close animation: while weston fades a closed window out, for
# about a second, it gives the keyboard to no window, which no client can
# change; GNOME and KDE give it back at once.)
printf '[shell]\nclose-animation=none\n' >"$work/weston.ini"
launch weston --config="$work/weston.ini" --backend=x11-backend.so --use-pixman --socket=wayland-vantrel --width=480 --height=360 \
    >"$work/weston.log" 2>&1; weston=$pid
wait_for '[ -S "$XDG_RUNTIME_DIR/wayland-vantrel" ]' || die "weston did not start"
export WAYLAND_DISPLAY=wayland-vantrel QT_QPA_PLATFORM=wayland
# Widgets draw into shared memory; Qt's EGL buffer integration, which Mesa
# backs, would only load and unload a library that keeps memory
# LeakSanitizer cannot name. (Without it Qt draws no decorations on any
# window, so the icon window's size below is told by the protocol.)
export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none

# The protocol the program speaks tells its windows' titles and sizes, its
# menus (popups) and its moves. (libwayland 1.23 writes an object as
# interface#id, 1.21 as interface@id.)
said() { grep -c "$1" "$work/stderr"; }
WAYLAND_DEBUG=1 launch "$vantrel" 2>"$work/stderr"; box=$pid
wait_for 'grep -q "set_window_geometry" "$work/stderr"' || fail "no window came up"
grep -q 'xdg_toplevel[@#][0-9]*\.set_title("MIDI Vantrel")' "$work/stderr" || fail "the window is not titled MIDI Vantrel"
read -r width height < <(sed -n 's/.*xdg_surface[@#][0-9]*\.set_window_geometry(0, 0, \([0-9]*\), \([0-9]*\)).*/\1 \2/p' "$work/stderr" | head -1)
# The icon, 6 points of margin, the caption: no title bar above them.
[ -n "${height:-}" ] && [ "$height" -lt 80 ] || fail "the window is ${width:-?}×${height:-?}: decorated?"

# Where the icon is drawn (the compositor places the window): the icon's red
# line and shadows are the only red on the screen.
icon_at() {
    import -window root "$work/shot.png" 2>/dev/null
    convert "$work/shot.png" -crop 480x360+0+0 +repage -fx 'r > 0.6 && g < 0.3 && b < 0.3' -format '%@' info: 2>/dev/null |
        sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\3 \4 \1 \2/p'
    echo # (convert ends its line with none)
}
wait_for 'read -r x y w h < <(icon_at) && [ "$w" -gt 5 ]' || fail "the icon is not drawn"
read -r x y w h < <(icon_at)
x=${x:-200} y=${y:-150}
# A place in weston's output away from the icon, for the pointer to rest.
if [ "$x" -lt 240 ]; then aside="440 330"; else aside="20 330"; fi
xdotool mousemove 600 450; sleep 0.2; xdotool mousemove $aside; sleep 0.3

popups() { said 'get_popup('; }
menus_open() { echo $(($(popups) - $(said 'xdg_popup[@#][0-9]*\.destroy()'))); }

xdotool mousemove $((x + 5)) $((y + 10)) click 1; sleep 0.2; xdotool mousemove $aside
wait_for '[ "$(menus_open)" = 1 ]' || fail "a click on the icon opened no menu"
xdotool key Escape
wait_for '[ "$(menus_open)" = 0 ]' || fail "Escape did not close the menu"

for keys in shift+F10 Menu; do
    before=$(popups)
    xdotool key $keys
    wait_for '[ "$(popups)" -gt "$before" ]' || fail "$keys opened no menu"
    xdotool key Escape
    wait_for '[ "$(menus_open)" = 0 ]' || fail "Escape did not close the menu $keys opened"
done

xdotool key shift+F10; sleep 0.3; xdotool key b # A&bout...
wait_for 'grep -q "set_title(\"About Vantrel\")" "$work/stderr"' || fail "Shift+F10 and B did not open About"
toplevels=$(said 'xdg_toplevel[@#][0-9]*\.destroy()')
xdotool key Return
wait_for '[ "$(said "xdg_toplevel[@#][0-9]*\.destroy()")" -gt "$toplevels" ]' || fail "Return did not close About"
# The icon has the keyboard again at once: Shift+F10 opens its menu.
sleep 0.2
before=$(popups)
xdotool key shift+F10
wait_for '[ "$(popups)" -gt "$before" ]' || fail "Shift+F10 just after About closed opened no menu"
xdotool key Escape
wait_for '[ "$(menus_open)" = 0 ]' || fail "Escape did not close the menu"

# Move, then a drag: the compositor moves the window as far as the pointer
# went. (Weston gives the keyboard to no window when About closes: the click
# that opens the menu gives it back.)
xdotool mousemove $((x + 5)) $((y + 10)) click 1; sleep 0.3; xdotool key m; sleep 0.3
dx=$((x < 240 ? 120 : -120)) dy=$((y < 180 ? 80 : -80))
xdotool mousedown 1; sleep 0.2
xdotool mousemove $((x + 5 + dx / 2)) $((y + 10 + dy / 2)); sleep 0.1
xdotool mousemove $((x + 5 + dx)) $((y + 10 + dy)); sleep 0.2
xdotool mouseup 1; sleep 0.3
xdotool mousemove $aside
moved() { read -r x2 y2 _ < <(icon_at) && [ "$x2" = $((x + dx)) ] && [ "$y2" = $((y + dy)) ]; }
wait_for moved ||
    fail "Move and a drag of ($dx, $dy) took the icon from ($x, $y) to (${x2:-?}, ${y2:-?})"

kill -TERM $box
for _ in $(seq 50); do kill -0 $box 2>/dev/null || break; sleep 0.1; done
if kill -0 $box 2>/dev/null; then fail "still running 5 s after SIGTERM"; kill -9 $box; fi
wait $box; code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM"

launch "$vantrel" 2>"$work/stderr"; box=$pid
sleep 1
kill -9 $weston; wait $weston 2>/dev/null
for _ in $(seq 50); do kill -0 $box 2>/dev/null || break; sleep 0.1; done
if kill -0 $box 2>/dev/null; then fail "still running 5 s after the compositor died"; kill -9 $box; fi
wait $box; code=$?
# (An exit status, not a signal: Qt 6.4 ends the program with exit(), which
# closes the devices in order; Qt 6.8 with _exit(255).)
[ "$code" -le 128 ] || [ "$code" -gt 192 ] || fail "it died of signal $((code - 128)) when the compositor died"
finish "on Wayland the icon window is ${width}×${height}, undecorated, drawn; a click, Shift+F10 and Menu open its menu, B About; Move and a drag moved it; SIGTERM ends the program with exit 0, the compositor's death with exit $code"
