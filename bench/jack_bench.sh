#!/bin/bash
# Round trip of JACK's MIDI latency test client through Vantrel and through
# jalv hosting x42's MIDI passthru filter, side by side on one server; then
# the most events per cycle Vantrel passes without loss, and its CPU cost per
# event. Run by scripts/bench.sh inside a private /dev/shm.
set -uo pipefail
build="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
messages=${MESSAGES:-10000}
jack_session bench
server=""
finish() {
    kill "${pids[@]}" 2>/dev/null
    wait "${pids[@]}" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 & server=$!
wait_for 'jack_lsp >/dev/null 2>&1' || exit 1

report() { # name, latency test output
    local avg low high peak sent got
    avg=$(sed -n 's/^Average latency: .*(\(.*\) frames)/\1/p' "$2")
    low=$(sed -n 's/^Lowest latency: .*(\(.*\) frames)/\1/p' "$2")
    high=$(sed -n 's/^Highest latency: .*(\(.*\) frames)/\1/p' "$2")
    peak=$(sed -n 's/^Peak MIDI jitter: .*(\(.*\) frames)/\1/p' "$2")
    sent=$(sed -n 's/^Messages sent: //p' "$2")
    got=$(sed -n 's/^Messages received: //p' "$2")
    if [ -z "$avg" ]; then
        printf '%-26s did not finish: %s of %s messages came back before the test gave up (%s)\n' \
            "$1" "${got:-0}" "${sent:-0}" "$(grep -m1 -iE 'timeout|timed out|error' "$2" || echo "no reason given")"
        return
    fi
    printf '%-26s round trip %s frames (lowest %s, highest %s), peak jitter %s frames, lost %s of %s\n' \
        "$1" "$avg" "$low" "$high" "$peak" "$(( ${sent:-0} - ${got:-0} ))" "${sent:-?}"
}

# Vantrel: the latency test waits for its ports to be wired; Vantrel wires them.
jack_midi_latency_test -s "$messages" >"$work/vantrel.txt" 2>&1 & test_pid=$!
wait_for '[ -n "$(device_number "$build/vantrel" InputDevice jack_midi_latency_test:out)" ]'
printf '[MIDI Setup]\nInputDevice=%d\nOutputDevice=%d\n' \
    "$(device_number "$build/vantrel" InputDevice jack_midi_latency_test:out)" \
    "$(device_number "$build/vantrel" OutputDevice jack_midi_latency_test:in)" >"$XDG_CONFIG_HOME/vantrel.ini"
"$build/vantrel" 2>/dev/null & vantrel=$!; pids+=($vantrel)
wait $test_pid
kill -TERM $vantrel; wait $vantrel

# jalv with the passthru filter, on the same server.
# jalv reads commands from its standard input and ends at its end: give it
# a pipe that stays open as long as this script.
mkfifo "$work/jalv-commands"
jalv -x -n passthru http://gareus.org/oss/lv2/midifilter#passthru <"$work/jalv-commands" >/dev/null 2>&1 & pids+=($!)
exec 3>"$work/jalv-commands"
wait_for 'jack_lsp passthru: 2>/dev/null | grep -q .'
jin=$(jack_lsp -t passthru: | awk '/^passthru:/{p=$0} /raw midi/{print p}' | while read -r p; do
    jack_lsp -p "$p" | grep -q input && echo "$p"; done | head -1)
jout=$(jack_lsp -t passthru: | awk '/^passthru:/{p=$0} /raw midi/{print p}' | while read -r p; do
    jack_lsp -p "$p" | grep -q output && echo "$p"; done | head -1)
jack_midi_latency_test -s "$messages" "$jin" "$jout" >"$work/jalv.txt" 2>&1

echo "== JACK round trip ($messages messages, 256 frames a period at 48 kHz)"
report "Vantrel" "$work/vantrel.txt"
report "jalv + x42 MIDI passthru" "$work/jalv.txt"

# Throughput through Vantrel.
"$build/bench/jack_throughput" "$work/pid" >"$work/throughput.txt" 2>&1 & tp=$!; pids+=($tp)
wait_for '[ -n "$(device_number "$build/vantrel" InputDevice throughput:out)" ]'
printf '[MIDI Setup]\nInputDevice=%d\nOutputDevice=%d\n' \
    "$(device_number "$build/vantrel" InputDevice throughput:out)" \
    "$(device_number "$build/vantrel" OutputDevice throughput:in)" >"$XDG_CONFIG_HOME/vantrel.ini"
"$build/vantrel" 2>/dev/null & vantrel=$!; pids+=($vantrel)
echo $vantrel >"$work/pid"
wait $tp
echo "== Events per cycle through Vantrel"
sed -n 's/^throughput: //p' "$work/throughput.txt"
