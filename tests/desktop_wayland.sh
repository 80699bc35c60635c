#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Vantrel natively on Wayland (Qt's Wayland platform on weston, headless):
# the icon window comes up titled "MIDI Vantrel" with no decorations of
# Qt's own, whose buttons would leave no room for the caption in a window
# this small (its surface is just the icon and the caption), it is drawn,
# SIGTERM ends the program with exit 0, and the compositor dying under it
# ends it too, not by a signal.
# (Headless weston takes no input from outside: the keys and clicks are the
# X11 test's and the widget tests'.)
set -u
vantrel="$1"
command -v weston >/dev/null && command -v weston-screenshooter >/dev/null || { echo "weston is not installed"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || { echo "Qt's Wayland platform (qt6-wayland) is not installed"; exit 77; }
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session wayland
failures=0
fail() { echo "FAIL: $*"; grep -v -e 'Add split' -e '^\[' "$work/stderr" 2>/dev/null | head -10; failures=$((failures + 1)); }

start_weston() {
    weston --backend=headless-backend.so --use-pixman --socket=wayland-vantrel --width=400 --height=240 --debug \
        >>"$work/weston.log" 2>&1 & weston=$!; pids+=($weston)
    wait_for '[ -S "$XDG_RUNTIME_DIR/wayland-vantrel" ]' || { echo "weston did not start"; exit 1; }
}
start_weston
export WAYLAND_DISPLAY=wayland-vantrel QT_QPA_PLATFORM=wayland
# Widgets draw into shared memory; Qt's EGL buffer integration, which Mesa
# backs, would only load and unload a library that keeps memory
# LeakSanitizer cannot name.
export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none
# The protocol the program speaks tells its window's title and size.
WAYLAND_DEBUG=1 launch "$vantrel" 2>"$work/stderr"; box=$pid
wait_for 'grep -q "set_window_geometry" "$work/stderr"' || fail "no window came up"
grep -q 'xdg_toplevel@[0-9]*\.set_title("MIDI Vantrel")' "$work/stderr" || fail "the window is not titled MIDI Vantrel"
read -r width height < <(sed -n 's/.*xdg_surface@[0-9]*\.set_window_geometry(0, 0, \([0-9]*\), \([0-9]*\)).*/\1 \2/p' "$work/stderr" | tail -1)
# The icon, 6 points of margin, the caption: no title bar above them.
[ -n "${height:-}" ] && [ "$height" -lt 80 ] || fail "the window is ${width:-?}×${height:-?}: decorated?"

sleep 0.5
(cd "$work" && timeout 5 weston-screenshooter >/dev/null 2>&1)
shot=$(ls "$work"/wayland-screenshot*.png 2>/dev/null | head -1)
if [ -z "$shot" ]; then
    fail "weston took no screenshot"
elif command -v convert >/dev/null; then
    # The icon's red line and shadows are the only red on the screen.
    red=$(convert "$shot" -fx 'r > 0.6 && g < 0.3 && b < 0.3' -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "${red:-0}" -gt 10 ] || fail "the icon is not drawn ($red red pixels)"
fi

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
[ "$code" -lt 128 ] || fail "it died of signal $((code - 128)) when the compositor died"
[ $failures = 0 ] || exit 1
echo "on Wayland the icon window is ${width}×${height}, undecorated, drawn; SIGTERM ends the program with exit 0, the compositor's death with exit $code"
