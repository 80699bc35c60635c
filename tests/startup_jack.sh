#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Starting and ending Vantrel in hostile surroundings, on a real JACK server
# with JACK's example sequencer as the keyboard and its MIDI dump as the
# synthesizer. Each case starts the program as a service manager, a shell
# script or an unlucky user would, sees what it does, ends it with a signal
# and sees exit code 0 and no ports left behind.
set -u
vantrel="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
jack_session startup
example_rig "$vantrel"
fresh_settings() { rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"; settings "$input" "$output"; }
notes_pass() { : >"$work/dump"; wait_for 'grep -q ": 91 30" "$work/dump"'; }

started() { wait_for 'jack_lsp 2>/dev/null | grep -q "^Vantrel:midi_in"' || fail "it did not join the JACK graph"; }

begin "command lines and their exit codes, none touching the JACK server"
# command line | exit code | what standard output or error must hold
while IFS='|' read -r line code says; do
    line=$(echo $line) code=$(echo $code) says=$(echo $says)
    # shellcheck disable=SC2086
    timeout 10 "$vantrel" $line >"$work/stdout" 2>"$work/stderr" </dev/null; got=$?
    [ "$got" = "$code" ] || fail "'vantrel $line' exits $got, not $code"
    grep -qF -- "$says" "$work/stdout" "$work/stderr" || fail "'vantrel $line' does not say '$says'"
    if [ "$code" = 2 ]; then
        grep -q "^Usage: vantrel" "$work/stderr" || fail "'vantrel $line' prints no usage on standard error"
        grep -q "^Vantrel: " "$work/stderr" || fail "'vantrel $line' does not begin its message 'Vantrel: '"
    fi
done <<'TABLE'
--help                        | 0 | --server NAME
-h                            | 0 | vantrel-devices.ini
--version                     | 0 | Vantrel 0.2
-V                            | 0 | GPL-2.0-or-later
--version song.mid            | 0 | 'song.mid' on the command line is not used
--list-devices extra          | 0 | 'extra' on the command line is not used
--version -- -x               | 0 | '-x' on the command line is not used
--frobnicate                  | 2 | unknown option --frobnicate
-s                            | 2 | needs the name of a JACK server
--help --list-devices         | 2 | choose one of
-s no-such-server --list-devices | 1 | No JACK server no-such-server is running
--server=no-such-server --list-devices | 1 | list them again
TABLE
"$vantrel" --help | grep -qF "$XDG_CONFIG_HOME/vantrel.ini" || fail "--help does not name the settings where they are"
ports_gone || fail "an option registered ports"
ok

begin "--list-devices with and without a running box, and with no server"
fresh_settings
stored_in=$(sed -n 's/^InputDevice=//p' "$XDG_CONFIG_HOME/vantrel.ini")
stored_out=$(sed -n 's/^OutputDevice=//p' "$XDG_CONFIG_HOME/vantrel.ini")
before=$(jack_lsp | sort)
"$vantrel" --list-devices >"$work/listed" 2>"$work/stderr" || fail "it exits $? with a server"
grep -qx "InputDevice=0	<none>" "$work/listed" || fail "no InputDevice=0 line"
grep -qx "OutputDevice=1	Vantrel:midi_out (patchbay)" "$work/listed" || fail "no patchbay line"
"$vantrel" 2>"$work/stderr" & pid=$!
started
[ "$(device_number "$vantrel" InputDevice keys:out)" = "$stored_in" ] || fail "the keyboard's number differs while the box runs"
[ "$(device_number "$vantrel" OutputDevice synth:input)" = "$stored_out" ] || fail "the synthesizer's number differs while the box runs"
end $pid
[ "$(jack_lsp | sort)" = "$before" ] || fail "a port was left behind"
JACK_DEFAULT_SERVER=no-such-server "$vantrel" --list-devices >/dev/null 2>"$work/stderr"; code=$?
[ "$code" = 1 ] || fail "with no server it exits $code"
grep -q "No JACK or PipeWire server is running" "$work/stderr" || fail "with no server it does not say so"
"$vantrel" -s "$JACK_DEFAULT_SERVER" --list-devices | grep -qx "InputDevice=1	keys:out" || fail "-s does not choose the server"
ok

begin "standard streams closed"
fresh_settings
"$vantrel" <&- >&- 2>&- & pid=$!
started
notes_pass || fail "no notes passed"
[ "$(readlink /proc/$pid/fd/2)" = /dev/null ] || fail "descriptor 2 is $(readlink /proc/$pid/fd/2)"
[ "$(readlink /proc/$pid/fd/0)" = /dev/null ] || fail "descriptor 0 is $(readlink /proc/$pid/fd/0)"
end $pid
ok

begin "no runtime directory, started twice"
fresh_settings
XDG_RUNTIME_DIR=/nonexistent "$vantrel" 2>"$work/stderr" & pid=$!
started
XDG_RUNTIME_DIR=/nonexistent timeout 10 "$vantrel" 2>/dev/null; code=$?
[ "$code" = 0 ] || fail "the second start returned $code"
[ "$(jack_lsp 2>/dev/null | grep -c '^Vantrel.*:midi_in')" = 1 ] || fail "two boxes run"
env -u XDG_RUNTIME_DIR timeout 10 "$vantrel" 2>/dev/null; code=$?
[ "$code" = 0 ] || fail "a start without XDG_RUNTIME_DIR returned $code"
end $pid
ok

begin "a second box on the same settings, whatever its other directories"
fresh_settings
"$vantrel" 2>"$work/stderr" & pid=$!
started
other="$work/elsewhere"; mkdir -p "$other/home" "$other/state" "$other/run"; chmod 700 "$other/run"
# Each of HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR elsewhere, and all three.
for moved in "HOME=$other/home" "XDG_STATE_HOME=$other/state" "XDG_RUNTIME_DIR=$other/run" \
             "HOME=$other/home XDG_STATE_HOME=$other/state XDG_RUNTIME_DIR=$other/run"; do
    env $moved timeout 10 "$vantrel" 2>"$work/second"; code=$?
    [ "$code" = 0 ] || fail "the second start ($moved) returned $code"
    [ -s "$work/second" ] && fail "the second start ($moved) said something: $(head -3 "$work/second")"
done
[ "$(jack_lsp 2>/dev/null | grep -c '^Vantrel.*:midi_in')" = 1 ] || fail "two boxes run"
# Whatever path leads to the same vantrel.ini: a hard link to it in another
# folder, or a folder of links to both files; every other folder elsewhere.
for way in "hard link" "folder of links"; do
    rm -rf "$other"; mkdir -p "$other/home" "$other/run" "$other/config"; chmod 700 "$other/run"
    if [ "$way" = "hard link" ]; then
        ln "$XDG_CONFIG_HOME/vantrel.ini" "$other/config/vantrel.ini"
        cp "$XDG_CONFIG_HOME/vantrel-devices.ini" "$other/config/"
    else
        ln -s "$XDG_CONFIG_HOME/vantrel.ini" "$XDG_CONFIG_HOME/vantrel-devices.ini" "$other/config/"
    fi
    HOME="$other/home" XDG_CONFIG_HOME="$other/config" XDG_RUNTIME_DIR="$other/run" timeout 10 "$vantrel" --headless \
        2>"$work/second" & second=$!
    sleep 1
    : >"$work/dump"; sleep 1
    notes=$(grep -c ": 91 30 40" "$work/dump")
    kill -0 $second 2>/dev/null && { fail "a second box on a $way runs beside the first"; kill -9 $second; }
    wait $second
    [ "$(jack_lsp 2>/dev/null | grep -c '^Vantrel.*:midi_in')" = 1 ] || fail "two boxes run ($way)"
    [ "$notes" -ge 8 ] && [ "$notes" -le 12 ] || fail "$notes notes in a second at the synthesizer, not 10 ($way)"
done
end $pid
rm -rf "$other"
ok

begin "the lock's name taken by a link"
fresh_settings
rm -f "$XDG_RUNTIME_DIR/vantrel.lock"
ln -s /nonexistent/elsewhere "$XDG_RUNTIME_DIR/vantrel.lock"
"$vantrel" 2>"$work/stderr" & pid=$!
started
timeout 10 "$vantrel" 2>/dev/null || fail "the second start failed"
[ "$(jack_lsp 2>/dev/null | grep -c '^Vantrel.*:midi_in')" = 1 ] || fail "two boxes run"
grep -q "vantrel.lock" "$work/stderr" || fail "it did not say that the lock's name is taken"
end $pid
rm "$XDG_RUNTIME_DIR/vantrel.lock"
ok

begin "the lock's name taken by a directory"
fresh_settings
rm -f "$XDG_RUNTIME_DIR/vantrel.lock"
mkdir "$XDG_RUNTIME_DIR/vantrel.lock"
"$vantrel" 2>"$work/stderr" & pid=$!
started
notes_pass || fail "no notes passed"
end $pid
rmdir "$XDG_RUNTIME_DIR/vantrel.lock"
ok

for display in "DISPLAY=:999" "DISPLAY=garbage" "QT_QPA_PLATFORM=bogus" "WAYLAND_DISPLAY=wayland-dead"; do
    begin "a display that does not answer ($display)"
    fresh_settings
    env "$display" "$vantrel" 2>"$work/stderr" & pid=$!
    started
    notes_pass || fail "no notes passed"
    [ "$(grep -c 'running headless' "$work/stderr")" = 1 ] || fail "it did not say once that it runs headless"
    end $pid
    ok
done

begin "headless maps no Qt: no display, and --headless on one"
fresh_settings
"$vantrel" 2>"$work/stderr" & pid=$!
started
grep -q 'libQt' /proc/$pid/maps && fail "Qt is mapped without a display"
end $pid
QT_QPA_PLATFORM=offscreen "$vantrel" --headless 2>"$work/stderr" & pid=$!
started
grep -q 'libQt' /proc/$pid/maps && fail "Qt is mapped with --headless"
end $pid
ok

begin "on JACK PipeWire's library is never loaded, and a broken one is no PipeWire"
fresh_settings
"$vantrel" --headless 2>"$work/stderr" & pid=$!
started
notes_pass || fail "no notes passed"
grep -q 'libpipewire' /proc/$pid/maps && fail "PipeWire's library is mapped on a JACK server"
end $pid
mkdir -p "$work/broken-lib"
echo "not a library" >"$work/broken-lib/libpipewire-0.3.so.0"
JACK_DEFAULT_SERVER="nothing-$$" LD_LIBRARY_PATH="$work/broken-lib" "$vantrel" --list-devices >/dev/null 2>"$work/stderr"; code=$?
[ $code = 1 ] || fail "--list-devices with a broken PipeWire library and no server: exit code $code"
grep -q "No JACK or PipeWire server is running" "$work/stderr" || fail "it did not say that no server runs"
ok

begin "a display, but the desktop module missing or broken"
copy="$work/copy"
mkdir -p "$copy"
cp "$(dirname "$vantrel")"/vantrel "$(dirname "$vantrel")"/lib*.so "$copy/"
for module in missing broken; do
    fresh_settings
    [ $module = broken ] && echo "not a module" >"$copy/vantrel-desktop.so"
    QT_QPA_PLATFORM=offscreen "$copy/vantrel" 2>"$work/stderr" & pid=$!
    started
    notes_pass || fail "$module module: no notes passed"
    [ "$(grep -c 'running headless' "$work/stderr")" = 1 ] || fail "$module module: it did not say once why it runs headless"
    end $pid
done
ok

for kind in fifo zero huge; do
    begin "settings file: $kind"
    fresh_settings
    ini="$XDG_CONFIG_HOME/vantrel.ini"
    size=$(stat -c %s "$ini")
    case $kind in
    fifo) rm "$ini"; mkfifo "$ini" ;;
    zero) rm "$ini"; ln -s /dev/zero "$ini" ;;
    huge) head -c 100000000 /dev/zero | tr '\0' '\n' >>"$ini" ;;
    esac
    "$vantrel" 2>"$work/stderr" & pid=$!
    wait_for '[ -s "$work/stderr" ]'
    sleep 0.5
    kill -0 $pid 2>/dev/null || fail "it ended by itself"
    grep -q "vantrel.ini" "$work/stderr" || fail "it did not say what is wrong with the settings file"
    end $pid
    [ "$kind" = huge ] && [ "$(stat -c %s "$ini")" != "$(( size + 100000000 ))" ] && fail "the file was changed"
    ok
done

begin "a device table that cannot be read is said, with each device, and lists nothing to choose"
fresh_settings
rm -f "$XDG_CONFIG_HOME/vantrel-devices.ini"; mkdir "$XDG_CONFIG_HOME/vantrel-devices.ini"
"$vantrel" 2>"$work/stderr" & pid=$!
started
wait_for '[ "$(grep -c "cannot be opened" "$work/stderr")" = 2 ]' || fail "not a box for each device"
for device in input output; do
    grep -qF "Vantrel: The MIDI $device chosen cannot be opened: the table of device numbers cannot be read, so which device a number stands for is not known. $XDG_CONFIG_HOME/vantrel-devices.ini is not a regular file." "$work/stderr" \
        || fail "the $device's box does not say the table's fault"
done
grep -q "does not exist" "$work/stderr" && fail "a device is said not to exist"
"$vantrel" --list-devices >"$work/listed" 2>"$work/stderr.list" && fail "--list-devices lists numbers that cannot be trusted: $(cat "$work/listed")"
grep -q "The table of device numbers (vantrel-devices.ini) cannot be read" "$work/stderr.list" || fail "--list-devices does not say why it lists none"
end $pid
[ -d "$XDG_CONFIG_HOME/vantrel-devices.ini" ] || fail "the folder in the table's place was touched"
rmdir "$XDG_CONFIG_HOME/vantrel-devices.ini"
ok

begin "SIGHUP closes in order, SIGPIPE does not kill"
fresh_settings
"$vantrel" 2>"$work/stderr" & pid=$!
started
kill -PIPE $pid
sleep 0.3
kill -0 $pid 2>/dev/null || fail "SIGPIPE killed it"
end $pid HUP
ok

begin "a SIGTERM at once after the start"
# (A sanitizer's runtime starts before anything of the program's can: there
# the first moments are its own.)
if ! ldd "$vantrel" | grep -qE 'libasan|libtsan'; then
    fresh_settings
    launch "$vantrel" 2>"$work/stderr"
    program=$(readlink -f "$vantrel")
    wait_for '[ "$(readlink /proc/$pid/exe 2>/dev/null)" = "$program" ]'
    end $pid
    ok
fi

begin "--list-devices while the JACK server is stopped"
kill -STOP $jackd_pid
start=$(date +%s%N)
timeout 20 "$vantrel" --list-devices >/dev/null 2>"$work/stderr"; code=$?
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$code" = 1 ] || fail "exit code $code after $took ms"
grep -q "did not answer within 5 s" "$work/stderr" || fail "it did not say why: $(cat "$work/stderr")"
[ "$took" -lt 8000 ] || fail "it took $took ms"
ok " (ended after $took ms)"
kill -CONT $jackd_pid

begin "--list-devices while the JACK server is killed"
dying="$JACK_DEFAULT_SERVER-dying"
for delay in 0 20 40 60 80; do
    JACK_DEFAULT_SERVER=$dying jackd -n "$dying" -d dummy -r 48000 -p 256 >/dev/null 2>&1 & dying_pid=$!; pids+=($dying_pid)
    wait_for 'JACK_DEFAULT_SERVER=$dying jack_lsp >/dev/null 2>&1' || fail "the jackd to kill did not start"
    start=$(date +%s%N)
    JACK_DEFAULT_SERVER=$dying timeout 20 "$vantrel" --list-devices >/dev/null 2>"$work/stderr" & lister=$!
    sleep "0.0$delay"; kill -9 $dying_pid; wait $dying_pid 2>/dev/null
    wait $lister; code=$?
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    [ "$code" = 0 ] || [ "$code" = 1 ] || fail "killed $delay ms into the listing: exit code $code after $took ms"
    [ "$took" -lt 8000 ] || fail "killed $delay ms into the listing, it took $took ms"
done
ok

begin "a server whose port table is full says so"
full="$JACK_DEFAULT_SERVER-full"
JACK_DEFAULT_SERVER=$full jackd -n "$full" -p 8 -d dummy -r 48000 -p 256 >/dev/null 2>&1 & pids+=($!)
wait_for 'JACK_DEFAULT_SERVER=$full jack_lsp >/dev/null 2>&1' || fail "the second jackd did not start"
for i in 1 2 3 4; do JACK_DEFAULT_SERVER=$full jack_midi_dump "filler$i" >/dev/null 2>&1 & pids+=($!); done
sleep 1
fresh_settings
printf '[MIDI Setup]\nOutputDevice=1\n' >"$XDG_CONFIG_HOME/vantrel.ini"
JACK_DEFAULT_SERVER=$full "$vantrel" 2>"$work/stderr" & pid=$!
wait_for 'grep -q "no room for Vantrel" "$work/stderr"' || fail "it did not say that the server has no room for its ports"
grep -q "No JACK or PipeWire server is running" "$work/stderr" && fail "it says no server runs"
end $pid
ok

finish "all start-up cases passed"
