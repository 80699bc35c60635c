#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The desktop start-up: the time from exec to the icon window on screen, for
# Vantrel and for a minimal Qt 6 window that opens a JACK client
# (bench/minimal_qt_window.cpp), side by side on one Xvfb with openbox and one
# private jackd, RUNS times each (default 5), and the median of each, and
# what each wrote of its memory once shown and the Qt libraries it maps. Then
# the time a display that accepts connections and never answers costs
# before the box goes headless.
# Usage: desktop_start.sh BUILD_DIR (inside a private /dev/shm)
set -uo pipefail
build="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session start
runs=${RUNS:-5}

start_xvfb -screen 0 800x600x24
launch openbox --sm-disable >/dev/null 2>&1
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || die "openbox did not start"
start_jackd

# once TITLE COMMAND...: milliseconds from exec to a visible window TITLE.
once() {
    local title=$1 start end
    shift
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 & local pid=$!
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        kill -0 $pid 2>/dev/null || { echo "failed"; return; }
    done
    end=$(date +%s%N)
    # What the process wrote of its memory once it has settled, and how
    # many Qt libraries it maps.
    sleep 0.5
    local dirty qt
    dirty=$(awk '/^Private_Dirty/ { kb += $2 } END { print kb }' /proc/$pid/smaps_rollup)
    qt=$(grep -o '/libQt6[A-Za-z]*' /proc/$pid/maps | sort -u | wc -l)
    kill -TERM $pid; wait $pid 2>/dev/null
    echo "$(( (end - start) / 1000000 )) $dirty $qt"
}
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

vantrel=() minimal=() captioned=()
for _ in $(seq "$runs"); do
    read -r ms vantrel_dirty vantrel_qt < <(once "MIDI Vantrel" "$build/vantrel")
    vantrel+=("$ms")
    read -r ms minimal_dirty minimal_qt < <(once minimal "$build/bench/minimal_qt_window" minimal)
    minimal+=("$ms")
    read -r ms _ _ < <(once captioned "$build/bench/minimal_qt_window" captioned caption)
    captioned+=("$ms")
done
v=$(echo "${vantrel[*]}" | median) m=$(echo "${minimal[*]}" | median) c=$(echo "${captioned[*]}" | median)
echo "== The desktop start-up (Xvfb, openbox; exec to the window on screen, ms; median of $runs)"
printf '%-44s %10s %10s %7s\n' "" Vantrel minimal ratio
printf '%-44s %10s %10s %7s\n' "exec to the icon window on screen" "$v" "$m" "$(awk -v a="$v" -v b="$m" 'BEGIN { printf "%.2f", a / b }')"
printf '%-44s %10s %10s %7s\n' "  beside one that draws a caption (fonts)" "$v" "$c" "$(awk -v a="$v" -v b="$c" 'BEGIN { printf "%.2f", a / b }')"
echo "  (each run: Vantrel ${vantrel[*]}; minimal ${minimal[*]}; with a caption ${captioned[*]})"
printf '%-44s %10s %10s %7s\n' "written memory in kB (Private_Dirty), the last run" "$vantrel_dirty" "$minimal_dirty" \
    "$(awk -v a="$vantrel_dirty" -v b="$minimal_dirty" 'BEGIN { printf "%.2f", a / b }')"
printf '%-44s %10s %10s\n' "  Qt libraries mapped" "$vantrel_qt" "$minimal_qt"

# A display that takes connections and never answers: how long until the
# box has gone headless (its ports are there), and how long a SIGTERM then
# waits.
shown=$display
start_xvfb
silent=$display
kill -STOP $xvfb
export DISPLAY=$shown
start=$(date +%s%N)
DISPLAY=$silent "$build/vantrel" >/dev/null 2>&1 & pid=$!
wait_for 'jack_lsp 2>/dev/null | grep -q "^Vantrel:midi_in"'
headless=$(( ($(date +%s%N) - start) / 1000000 ))
start=$(date +%s%N)
kill -TERM $pid; wait $pid
stopped=$(( ($(date +%s%N) - start) / 1000000 ))
printf '%-44s %10s\n' "a silent display, exec to headless ports" "$headless"
printf '%-44s %10s\n' "  then SIGTERM to the end" "$stopped"
