#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The live JACK path of Vantrel measured beside a minimal same-cycle client
# that does the same split (bench/minimal_split.cpp), in one run on one
# private jackd with the dummy backend at 48 kHz:
#   - instructions a message and an idle cycle of the whole real-time thread
#     (JACK's own cycle code included), counted by callgrind, beside the
#     floor (bench/floor_split.c, the smallest honest client in C) and x42's
#     keysplit hosted by jalv: a keyboard's notes on one channel, half of
#     them below the split point, at 1 and 5 a cycle and 1,000 and 100,000 a
#     second, period 256 (1,000 a second also at 64 and 1,024), the server
#     freewheeling, so that a slow subject loses nothing and makes no xrun;
#     and the same at 1 and 5 a cycle counted natively by single-stepping
#     the thread (bench/step_count.cpp);
#   - the most events per cycle passed with none lost, found exactly, and
#     JACK's own limit;
#   - CPU per cycle of the process thread from schedstat, at a few rates;
#   - the round trip of JACK's MIDI latency test;
#   - bursts of 171, 500, 1,000 and 1,360 events in one cycle, and what of
#     each comes back;
#   - wake-ups a second of an idle subject (nothing linked) and of the
#     server's process beside it, and alone;
#   - the private memory of the headless process passing notes, which
#     servers' libraries it maps, and the time from its start to its
#     registered ports (also the median of 9, and with 4,000 other ports);
#   - --list-devices on a 10,000-entry device table against an empty one.
# With SERVER=pipewire the same is measured on a private PipeWire daemon
# (quantum 256, or 1024 under callgrind), Vantrel on PipeWire's own API beside
# a minimal PipeWire filter (bench/minimal_pw_split.cpp), the load and the
# latency test through pw-jack; the round trip also through x42's passthru
# plugin hosted in jalv, where they are installed.
# Usage: [SERVER=jackd|pipewire] [PARTS="instructions lossless trip"]
# jack_bench.sh BUILD_DIR (run by scripts/bench.sh inside a private /dev/shm).
set -uo pipefail
build="$1"
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/jack_session.sh"
messages=${MESSAGES:-10000}
jack_session bench
server=""
kind=${SERVER:-jackd}
if [ "$kind" = pipewire ]; then
    unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
    jt=pw-jack minimal_bin=minimal_pw_split callback='*PipeWireServer::processThunk*' vantrel_thread=
else
    jt="" minimal_bin=minimal_split callback='*JackServer::processThunk*' vantrel_thread=vantrel-jack
fi
finish() {
    kill "${pids[@]}" 2>/dev/null
    wait "${pids[@]}" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM

start_server() { # period [jackd's options]
    if [ -n "$server" ]; then kill "$server"; wait "$server" 2>/dev/null; fi
    if [ "$kind" = pipewire ]; then
        pipewire >/dev/null 2>&1 & server=$!
        wait_for '$jt jack_lsp >/dev/null 2>&1' || { echo "PipeWire did not start"; exit 1; }
        pw-metadata -n settings 0 clock.force-quantum "$1" >/dev/null
        return
    fi
    jackd "${@:2}" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$1" >/dev/null 2>&1 & server=$!
    wait_for 'jack_lsp >/dev/null 2>&1' || { echo "jackd did not start"; exit 1; }
}

# Vantrel's settings: its input and output are the load's ports (numbered in
# its device table before they exist), every channel splits at SPLIT (60 for
# the load, 0 for the latency test, whose notes must come back as sent) to 2.
prepare_vantrel() { # load client's name, split point
    rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
    printf '[Inputs]\n1=%s:out\n[Outputs]\n2=%s:in\n[Kept]\nInputs=1\nOutputs=2\n' "$1" "$1" \
        >"$XDG_CONFIG_HOME/vantrel-devices.ini"
    { printf '[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n[Split Setup]\n'
      for c in $(seq 0 15); do printf 'SplitPoint%d=%d\nChannelBelow%d=2\n' "$c" "$2" "$c"; done
    } >"$XDG_CONFIG_HOME/vantrel.ini"
}

# start SUBJECT [WRAPPER...]: runs Vantrel, the minimal client, the floor
# (bench/floor_split.c) or x42's keysplit hosted by jalv; sets $pid and the
# subject's ports ($subject_in, $subject_out) and its process thread's name
# ($thread).
start() {
    local subject=$1
    shift
    case $subject in
    vantrel)
        prepare_vantrel jack_load 60
        "$@" "$build/vantrel" --headless 2>/dev/null & pid=$!
        subject_in=Vantrel:midi_in subject_out=Vantrel:midi_out thread=$vantrel_thread ;;
    floor)
        "$@" "$build/bench/floor_split" floor 60 2 2>/dev/null & pid=$!
        subject_in=floor:midi_in subject_out=floor:midi_out thread= ;;
    chain-write | chain-reserve)
        "$@" "$build/bench/chain_split" chain 60 2 "${subject#chain-}" 2>/dev/null & pid=$!
        subject_in=chain:midi_in subject_out=chain:midi_out thread= ;;
    x42)
        # (jalv ends at the end of its standard input: a FIFO the script
        # holds open.)
        [ -p "$work/jalv.in" ] || { mkfifo "$work/jalv.in"; exec {jalv_in}<>"$work/jalv.in"; }
        "$@" jalv -x -n keysplit -c split=60 -c channel0=2 -c channel1=1 \
            http://gareus.org/oss/lv2/midifilter#keysplit <"$work/jalv.in" >/dev/null 2>&1 & pid=$!
        subject_in=keysplit:midiin subject_out=keysplit:midiout thread= ;;
    *)
        "$@" "$build/bench/$minimal_bin" minimal 60 2 ${minimal_mode:-} 2>/dev/null & pid=$!
        subject_in=minimal:midi_in subject_out=minimal:midi_out thread=minimal-jack ;;
    esac
    pids+=($pid)
    wait_for "$jt jack_lsp 2>/dev/null | grep -q '^$subject_out\$'" || wait_for "$jt jack_lsp 2>/dev/null | grep -q '^$subject_out\$'"
}
stop() { kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

declare -A figure

# While instructions are counted the server freewheels on jackd: each cycle
# waits for every client, however slow under valgrind or single-stepping,
# and no cycle is late (a late one is an xrun, after which Vantrel takes its
# clock's anchor again: work a real cycle does not do).
freewheel() { [ "$kind" = jackd ] && jack_freewheel "$1" >/dev/null 2>&1; return 0; }

# Instructions of a subject under callgrind over CYCLES idle cycles, then
# CYCLES cycles with messages at RATE; the figures are named KEY. On jackd
# the whole real-time thread is counted, JACK's own cycle code and all (the
# server waits for its clients, so that the counts fall between cycles); on
# PipeWire only the process callback (the data thread is PipeWire's own,
# shared with the daemon's other work).
cycles_counted=200
count_instructions() { # subject, rate, key
    local out file="$work/cg.${3//\//-}"
    if [ "$kind" = pipewire ]; then
        local counted=$callback
        [ "$1" = vantrel ] || counted='*minimalProcess*'
        start "$1" valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=$counted" \
            "--callgrind-out-file=$file.%p"
    else
        start "$1" valgrind --tool=callgrind --separate-threads=yes --compress-strings=no --compress-pos=no \
            "--callgrind-out-file=$file.%p"
    fi
    freewheel y
    out=$($jt "$build/bench/jack_load" "$subject_in" "$subject_out" instructions "$2" $cycles_counted \
        "callgrind_control -z $pid >/dev/null" "callgrind_control -d $pid >/dev/null")
    freewheel n
    stop
    local idle_cycles busy_cycles sent idle busy part
    idle_cycles=$(sed -n 's/^idle cycles //p' <<<"$out")
    read -r busy_cycles sent figure[$3.received] < <(sed -n 's/^busy cycles \([0-9]*\) messages \([0-9]*\) received \([0-9]*\)/\1 \2 \3/p' <<<"$out")
    figure[$3.sent]=$sent
    echo "  $3: $out" | tr '\n' ' ' >&2; echo >&2
    # The real-time thread: the one that did the most in the busy cycles.
    part=$(for f in "$file.$pid".2*; do echo "$(sed -n 's/^summary: //p' "$f") ${f##*.2}"; done |
        sort -n | tail -1 | cut -d' ' -f2)
    idle=$(sed -n 's/^summary: //p' "$file.$pid.1$part" 2>/dev/null)
    busy=$(sed -n 's/^summary: //p' "$file.$pid.2$part" 2>/dev/null)
    rm -f "$file".*
    per_message "$3" "$idle" "$idle_cycles" "$busy" "$busy_cycles" "$sent" "callgrind run of $3: $out"
}

# Figures KEY.idle (an idle cycle) and KEY.message (everything a busy cycle
# costs beyond an idle one, by message) from the counts of an idle and a busy
# stretch.
per_message() { # key, idle count, its cycles, busy count, its cycles, messages, what to say if any is missing
    if [ -z "$2" ] || [ -z "$4" ] || [ -z "$6" ] || [ "$6" = 0 ] || [ "${3:-0}" = 0 ]; then
        echo "$7: no figures"
        return
    fi
    figure[$1.idle]=$(awk -v i="$2" -v c="$3" 'BEGIN { printf "%.0f", i / c }')
    figure[$1.message]=$(awk -v b="$4" -v c="$5" -v i="$2" -v ic="$3" -v m="$6" \
        'BEGIN { printf "%.1f", (b - c * i / ic) / m }')
}

# The same counted natively, independently of valgrind: the real-time thread
# single-stepped under ptrace (bench/step_count.cpp), fewer cycles (a step
# costs a few system calls).
step_instructions() { # subject, rate, key
    start "$1"
    local thread_id t
    for t in /proc/$pid/task/*; do
        chrt -p "${t##*/}" 2>/dev/null | grep -q SCHED_FIFO && thread_id=${t##*/}
    done
    "$build/bench/step_count" "$thread_id" >"$work/steps" & local stepper=$!
    wait_for 'grep -q stepping "$work/steps"'
    local out
    freewheel y
    out=$($jt "$build/bench/jack_load" "$subject_in" "$subject_out" instructions "$2" 50 \
        "kill -USR1 $stepper" "kill -USR1 $stepper")
    freewheel n
    sleep 0.2
    kill -TERM "$stepper"; wait "$stepper" 2>/dev/null
    stop
    local idle_cycles busy_cycles sent idle busy
    idle_cycles=$(sed -n 's/^idle cycles //p' <<<"$out")
    read -r busy_cycles sent < <(sed -n 's/^busy cycles \([0-9]*\) messages \([0-9]*\).*/\1 \2/p' <<<"$out")
    idle=$(sed -n 's/^mark //p' "$work/steps" | sed -n 2p)
    busy=$(sed -n 's/^mark //p' "$work/steps" | sed -n 3p)
    per_message "$3" "$idle" "$idle_cycles" "$busy" "$busy_cycles" "$sent" "single-stepped run of $3: $out"
}

lossless() { # subject
    start "$1"
    local out
    out=$($jt "$build/bench/jack_load" "$subject_in" "$subject_out" lossless)
    figure[$1.lossless]=$(sed -n 's/^lossless //p' <<<"$out")
    figure[limit]=$(sed -n 's/^jack limit //p' <<<"$out")
    # (PipeWire's data thread has no name of its own to be found by.)
    [ "$kind" = jackd ] && $jt "$build/bench/jack_load" "$subject_in" "$subject_out" cpu "$pid" "$thread" 0 1000 10000 100000 >"$work/cpu.$1"
    while read -r _ _ rate _ per _ ns; do
        figure[$1.cpu.$rate]=$ns
        figure[per.$rate]=$per
    done < <(cat "$work/cpu.$1" 2>/dev/null)
    stop
}

round_trip_once() { # subject
    $jt jack_midi_latency_test -s "$messages" >"$work/latency.$1" 2>&1 & local test=$!
    wait_for '$jt jack_lsp 2>/dev/null | grep -q "^jack_midi_latency_test:out$"'
    if [ "$1" = vantrel ]; then
        prepare_vantrel jack_midi_latency_test 0
        "$build/vantrel" --headless 2>/dev/null & pid=$!
    elif [ "$1" = passthru ]; then
        # x42's MIDI passthru plugin, hosted by jalv as a JACK client.
        # (jalv ends at the end of its standard input: a FIFO the script
        # holds open, so no process is left to feed it.)
        [ -p "$work/jalv.in" ] || { mkfifo "$work/jalv.in"; exec {jalv_in}<>"$work/jalv.in"; }
        $jt jalv -x -n passthru http://gareus.org/oss/lv2/midifilter#passthru <"$work/jalv.in" >/dev/null 2>&1 & pid=$!
        wait_for '[ "$($jt jack_lsp 2>/dev/null | grep -c "^passthru:")" -ge 2 ]'
        $jt jack_connect jack_midi_latency_test:out "$($jt jack_lsp 2>/dev/null | grep "^passthru:" | grep -i "in" | head -1)"
        $jt jack_connect "$($jt jack_lsp 2>/dev/null | grep "^passthru:" | grep -i "out" | head -1)" jack_midi_latency_test:in
    else
        "$build/bench/$minimal_bin" minimal 0 2 & pid=$!
        wait_for '$jt jack_lsp 2>/dev/null | grep -q "^minimal:midi_out$"'
        $jt jack_connect jack_midi_latency_test:out minimal:midi_in
        $jt jack_connect minimal:midi_out jack_midi_latency_test:in
    fi
    pids+=($pid)
    wait $test
    stop
    local avg peak sent got
    avg=$(sed -n 's/^Average latency: .*(\(.*\) frames)/\1/p' "$work/latency.$1")
    peak=$(sed -n 's/^Peak MIDI jitter: .*(\(.*\) frames)/\1/p' "$work/latency.$1")
    sent=$(sed -n 's/^Messages sent: //p' "$work/latency.$1")
    got=$(sed -n 's/^Messages received: //p' "$work/latency.$1")
    figure[$1.trip]=${avg:-none}
    figure[$1.jitter]=${peak:-?}
    figure[$1.lost]=$(( ${sent:-0} - ${got:-0} ))
    [ -n "$avg" ] || sed "s/^/    $1: /" "$work/latency.$1" | tail -3 >&2
}

# The latency test gives up at its first message that does not come back in
# time (a machine busy with something else): once more, then.
round_trip() { # subject
    round_trip_once "$1"
    [ "${figure[$1.trip]}" = none ] && round_trip_once "$1"
    return 0
}

# The headless process passing notes: its private memory (Private_* of
# smaps_rollup), and the time from its start until its ports are registered.
footprint() { # subject [quick: the start's time alone]
    # A file just built is dirty in the page cache until it is written
    # back: its pages would count as written by the process that maps it.
    sync "$build/vantrel" "$build"/*.so "$build/bench/$minimal_bin" 2>/dev/null
    $jt "$build/bench/jack_load" --appears "$([ "$1" = vantrel ] && echo Vantrel || echo minimal):midi_out" >"$work/appears" &
    local watcher=$!
    wait_for 'grep -q watching "$work/appears"'
    local started
    if [ "$1" = vantrel ]; then
        rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
        printf '[Inputs]\n1=keys:out\n[Outputs]\n2=synth:input\n[Kept]\nInputs=1\nOutputs=2\n' >"$XDG_CONFIG_HOME/vantrel-devices.ini"
        printf '[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n[Split Setup]\nSplitPoint0=50\nChannelBelow0=2\n' >"$XDG_CONFIG_HOME/vantrel.ini"
        started=$(date +%s%N)
        "$build/vantrel" --headless 2>/dev/null & pid=$!
    else
        started=$(date +%s%N)
        "$build/bench/$minimal_bin" minimal 50 2 & pid=$!
    fi
    pids+=($pid)
    wait $watcher
    local appeared
    appeared=$(sed -n 's/^appeared //p' "$work/appears")
    figure[$1.start]=$(awk -v a="$appeared" -v s="$started" 'BEGIN { printf "%.1f", (a - s) / 1e6 }')
    if [ "${2:-}" = quick ]; then
        stop
        return
    fi
    if [ "$1" = minimal ]; then
        $jt jack_connect keys:out minimal:midi_in
        $jt jack_connect minimal:midi_out synth:input
    fi
    : >"$work/dump"
    wait_for 'grep -q ": 91 30" "$work/dump"' || echo "$1 passed no notes"
    sleep 1
    figure[$1.memory]=$(awk '/^Private/ { kb += $2 } END { print kb }' /proc/$pid/smaps_rollup)
    # Pages of libraries no other process maps count as private: what the
    # process itself wrote is the part that is its own on any machine.
    figure[$1.dirty]=$(awk '/^Private_Dirty/ { kb += $2 } END { print kb }' /proc/$pid/smaps_rollup)
    figure[$1.qt]=$(grep -c 'libQt' /proc/$pid/maps)
    figure[$1.jack]=$(grep -qE '/libjack|/libdb-' /proc/$pid/maps && echo yes || echo no)
    figure[$1.pipewire]=$(grep -q '/libpipewire-0.3' /proc/$pid/maps && echo yes || echo no)
    stop
}

# Busy cycles: each burst as one cycle's events through the subject, and
# how many came back.
bursts() { # subject
    start "$1"
    local out
    out=$($jt "$build/bench/jack_load" "$subject_in" "$subject_out" bursts $burst_sizes)
    local size got off
    while read -r _ size _ got _ off; do
        figure[$1.burst.$size]="$got"
        [ "$off" = yes ] || figure[$1.burst.$size]="$got (-off)"
    done <<<"$out"
    stop
}

# Wake-ups a second (context switches of all threads, over 5 s) of the
# server's process, alone and beside an idle subject (nothing linked), and of
# the subject itself.
switches() { cat /proc/$1/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
wake_ups() { # pid: per second over 5 s
    local before; before=$(switches "$1"); sleep 5; echo $(( ($(switches "$1") - before) / 5 ))
}
idle() { # subject
    figure[alone.wakeups]=$(wake_ups "$server")
    if [ "$1" = vantrel ]; then
        rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
        printf '[Inputs]\n1=absent:out\n[Outputs]\n2=absent:in\n[Kept]\nInputs=1\nOutputs=2\n' >"$XDG_CONFIG_HOME/vantrel-devices.ini"
        printf '[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n' >"$XDG_CONFIG_HOME/vantrel.ini"
        "$build/vantrel" --headless 2>/dev/null & pid=$!
        subject_out=Vantrel:midi_out
    else
        "$build/bench/$minimal_bin" minimal 60 2 2>/dev/null & pid=$!
        subject_out=minimal:midi_out
    fi
    pids+=($pid)
    wait_for "$jt jack_lsp 2>/dev/null | grep -q '^$subject_out\$'"
    sleep 1
    figure[$1.server.wakeups]=$(wake_ups "$server")
    figure[$1.wakeups]=$(wake_ups "$pid")
    stop
}

# The time from start to registered ports, the median of 9, with the graph
# as it is and with 4,000 other ports in it.
starts() { # subject, key
    local times=() i
    for i in $(seq 9); do
        footprint "$1" quick
        times+=("${figure[$1.start]}")
    done
    figure[$1.$2]=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
}

# --list-devices with a device table of 10,000 entries (5,000 inputs and
# 5,000 outputs, none of them present) against an empty one: instructions
# (callgrind) and the median time of 9.
listing() {
    local table=$work/table entries
    mkdir -p "$table/big" "$table/empty"
    { echo '[Inputs]'; for i in $(seq 5000); do echo "$i=client$i:out"; done
      echo '[Outputs]'; for i in $(seq 5000); do echo "$i=client$i:in"; done; } >"$table/big/vantrel-devices.ini"
    for entries in big empty; do
        XDG_CONFIG_HOME="$table/$entries" valgrind --tool=callgrind --callgrind-out-file="$work/cg.list" \
            $jt "$build/vantrel" --list-devices >/dev/null 2>"$work/cg.list.err"
        figure[list.$entries]=$(sed -n 's/.*Collected : //p' "$work/cg.list.err")
        local times=() i started
        for i in $(seq 9); do
            started=$(date +%s%N)
            XDG_CONFIG_HOME="$table/$entries" $jt "$build/vantrel" --list-devices >/dev/null 2>&1
            times+=($(( ($(date +%s%N) - started) / 1000 )))
        done
        figure[list.$entries.ms]=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p | awk '{ printf "%.1f", $1 / 1000 }')
    done
    rm -rf "$table" "$work"/cg.list*
}

# PARTS (default: all) runs some of them: instructions, stepped, lossless,
# bursts, idle, trip, footprint, listing, start; RATES, PERIODS and SUBJECTS narrow
# the instructions.
parts=${PARTS:-instructions stepped lossless bursts idle trip footprint listing start}
burst_sizes="171 500 1000 1360"
rates=${RATES:-1/cycle 5/cycle 1000/s 100000/s}
if [[ " $parts " == *" instructions "* ]]; then
    if [ "$kind" = pipewire ]; then
        # (At quantum 1,024, 100,000 a second is 2,133 events a cycle: more
        # than PipeWire's JACK carries in one.)
        rates=${RATES:-1/cycle 5/cycle 1000/s 10000/s}
        start_server 1024
        for rate in $rates; do
            count_instructions vantrel "$rate" vantrel.$rate
            count_instructions minimal "$rate" minimal.$rate
        done
    else
        # A server that waits for its clients, and for long: a subject
        # under valgrind (or single-stepped) is slow, and loses nothing.
        subjects=${SUBJECTS:-vantrel floor chain-write chain-reserve x42}
        command -v jalv >/dev/null && [ -d /usr/lib/lv2/midifilter.lv2 ] || subjects=${subjects/x42/}
        for period in ${PERIODS:-256 64 1024}; do
            start_server $period -S -t 20000
            for rate in $rates; do
                [ $period = 256 ] || [ $rate = 1000/s ] || continue
                for subject in $subjects; do
                    count_instructions $subject $rate $subject.$period.$rate
                done
            done
        done
    fi
fi
if [[ " $parts " == *" stepped "* ]] && [ "$kind" = jackd ]; then
    start_server 256 -S -t 20000
    for rate in 1/cycle 5/cycle; do
        for subject in vantrel floor; do step_instructions $subject $rate $subject.stepped.$rate; done
    done
fi
start_server 256
if [[ " $parts " == *" lossless "* ]]; then
    lossless vantrel
    lossless minimal
fi
if [[ " $parts " == *" bursts "* ]]; then
    bursts vantrel
    bursts minimal
fi
if [[ " $parts " == *" idle "* ]]; then
    idle vantrel
    idle minimal
fi
if [[ " $parts " == *" trip "* ]]; then
    round_trip vantrel
    round_trip minimal
    [ "$kind" = pipewire ] && command -v jalv >/dev/null && [ -d /usr/lib/lv2/midifilter.lv2 ] && round_trip passthru
fi
if [[ " $parts " == *" footprint "* ]]; then
    $jt jack_midiseq keys 4800 0 48 1200 >/dev/null 2>&1 & pids+=($!)
    $jt jack_midi_dump synth >"$work/dump" 2>/dev/null & pids+=($!)
    wait_for '$jt jack_lsp | grep -q "^synth:input$"'
    footprint vantrel
    footprint minimal
fi
[[ " $parts " == *" listing "* ]] && listing
if [[ " $parts " == *" start "* ]]; then
    [[ " $parts " == *" footprint "* ]] || {
        $jt jack_midiseq keys 4800 0 48 1200 >/dev/null 2>&1 & pids+=($!)
        $jt jack_midi_dump synth >"$work/dump" 2>/dev/null & pids+=($!)
        wait_for '$jt jack_lsp | grep -q "^synth:input$"'
    }
    starts vantrel plain
    starts minimal plain
    $jt "$build/bench/jack_load" --ports 4000 >"$work/crowd" & pids+=($!)
    wait_for 'grep -q ready "$work/crowd"' || wait_for 'grep -q ready "$work/crowd"'
    starts vantrel crowd
    starts minimal crowd
fi

rate_label() { case $1 in */cycle) echo "${1%/cycle} a cycle" ;; */s) echo "${1%/s} a second" ;; esac; }
row() { # label, Vantrel's figure, the minimal client's
    printf '%-52s %10s %10s %7s\n' "$1" "$2" "$3" \
        "$(awk -v a="$2" -v b="$3" 'BEGIN { if (a + 0 == a && b + 0 == b && b != 0) printf "%.2f", a / b; else print "-" }')"
}
if [ "$kind" = pipewire ]; then
    echo "== Vantrel on PipeWire natively beside a minimal PipeWire filter (private daemon, 48 kHz)"
else
    echo "== Vantrel beside a minimal same-cycle client (jackd, dummy backend, 48 kHz)"
fi
if [ "$kind" = pipewire ]; then
    row "" Vantrel minimal ratio
    for rate in $rates; do
        row "instructions a message, $(rate_label $rate) (the callback, callgrind)" "${figure[vantrel.$rate.message]:-?}" "${figure[minimal.$rate.message]:-?}"
    done
    row "instructions an idle cycle (the callback)" "${figure[vantrel.1/cycle.idle]:-?}" "${figure[minimal.1/cycle.idle]:-?}"
else
    # Against the floor, with x42's keysplit beside: the whole real-time
    # thread under callgrind, on one keyboard channel.
    # Beside them the chain minimal in C (write, reserve): what the
    # architecture costs, apart from what Vantrel adds.
    printf '%-52s %10s %10s %7s %10s %10s %10s\n' "instructions (whole real-time thread)" Vantrel floor ratio \
        "chain wr." "chain res." x42
    ratio() { awk -v a="${1:-}" -v b="${2:-}" 'BEGIN { if (a + 0 == a && b + 0 == b && b != 0) printf "%.2f", a / b; else print "-" }'; }
    count_row() { # label, key
        printf '%-52s %10s %10s %7s %10s %10s %10s\n' "$1" "${figure[vantrel.$2]:-?}" "${figure[floor.$2]:-?}" \
            "$(ratio "${figure[vantrel.$2]:-}" "${figure[floor.$2]:-}")" \
            "${figure[chain-write.$2]:-?}" "${figure[chain-reserve.$2]:-?}" "${figure[x42.$2]:-?}"
    }
    for rate in $rates; do
        count_row "  a message, $(rate_label $rate), period 256" "256.$rate.message"
    done
    count_row "  an idle cycle, period 256" "256.1/cycle.idle"
    for period in 64 1024; do
        count_row "  a message, 1000 a second, period $period" "$period.1000/s.message"
        count_row "  an idle cycle, period $period" "$period.1000/s.idle"
    done
    for rate in 1/cycle 5/cycle; do
        count_row "  natively, single-stepped: a message, $(rate_label $rate)" "stepped.$rate.message"
    done
    for rate in 1/cycle 5/cycle; do
        count_row "  natively, single-stepped: an idle cycle ($(rate_label $rate))" "stepped.$rate.idle"
    done
    for key in "${!figure[@]}"; do
        [[ $key == *.received ]] || continue
        key=${key%.received}
        [ "${figure[$key.received]}" = "${figure[$key.sent]}" ] ||
            echo "  ($key: ${figure[$key.received]} of ${figure[$key.sent]} messages came back)"
    done
    echo
    row "" Vantrel minimal ratio
fi
row "events per cycle passed, none lost (JACK: ${figure[limit]:-?})" "${figure[vantrel.lossless]:-?}" "${figure[minimal.lossless]:-?}"
for size in $burst_sizes; do
    [ -n "${figure[vantrel.burst.$size]:-}" ] && row "  a burst of $size in one cycle: events back (-off: not its note-off)" "${figure[vantrel.burst.$size]}" "${figure[minimal.burst.$size]:-?}"
done
if [ -n "${figure[vantrel.wakeups]:-}" ]; then
    row "wake-ups a second, the subject idle (nothing linked)" "${figure[vantrel.wakeups]}" "${figure[minimal.wakeups]:-?}"
    row "  the server's, beside it (alone: ${figure[alone.wakeups]:-?})" "${figure[vantrel.server.wakeups]}" "${figure[minimal.server.wakeups]:-?}"
fi
for rate in 0 1000 10000 100000; do
    row "CPU ns per cycle at $rate messages/s (${figure[per.$rate]:-?}/cycle)" \
        "${figure[vantrel.cpu.$rate]:-?}" "${figure[minimal.cpu.$rate]:-?}"
done
row "round trip in frames (256-frame period, $messages messages)" "${figure[vantrel.trip]:-?}" "${figure[minimal.trip]:-?}"
row "  peak jitter in frames" "${figure[vantrel.jitter]:-?}" "${figure[minimal.jitter]:-?}"
row "  messages lost" "${figure[vantrel.lost]:-?}" "${figure[minimal.lost]:-?}"
if [ -n "${figure[passthru.trip]:-}" ]; then
    row "round trip in frames, x42 passthru in jalv beside Vantrel" "${figure[vantrel.trip]:-?}" "${figure[passthru.trip]:-?}"
    row "  peak jitter in frames" "${figure[vantrel.jitter]:-?}" "${figure[passthru.jitter]:-?}"
    row "  messages lost" "${figure[vantrel.lost]:-?}" "${figure[passthru.lost]:-?}"
fi
row "private memory in kB, passing notes (headless)" "${figure[vantrel.memory]:-?}" "${figure[minimal.memory]:-?}"
row "  of it written (Private_Dirty)" "${figure[vantrel.dirty]:-?}" "${figure[minimal.dirty]:-?}"
row "  Qt libraries mapped" "${figure[vantrel.qt]:-?}" "${figure[minimal.qt]:-?}"
row "  JACK's libraries mapped (libjack, libdb)" "${figure[vantrel.jack]:-?}" "${figure[minimal.jack]:-?}"
row "  PipeWire's library mapped" "${figure[vantrel.pipewire]:-?}" "${figure[minimal.pipewire]:-?}"
if [ -n "${figure[list.big]:-}" ]; then
    row "--list-devices, instructions: 10,000-entry table / empty" "${figure[list.big]}" "${figure[list.empty]:-?}"
    row "  ms, the median of 9: 10,000-entry table / empty" "${figure[list.big.ms]:-?}" "${figure[list.empty.ms]:-?}"
fi
row "ms from start to registered ports" "${figure[vantrel.start]:-?}" "${figure[minimal.start]:-?}"
if [ -n "${figure[vantrel.plain]:-}" ]; then
    row "  the median of 9" "${figure[vantrel.plain]}" "${figure[minimal.plain]:-?}"
    row "  the median of 9, with 4,000 other ports" "${figure[vantrel.crowd]:-?}" "${figure[minimal.crowd]:-?}"
fi
