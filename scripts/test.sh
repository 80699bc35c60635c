#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Sets everything up and runs all tests:
#   1. the whole suite (unit, program, desktop, JACK, faults, durability);
#   2. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the threaded tests under ThreadSanitizer;
#   4. what a build without the desktop front end (no Qt) can change: the
#      unit tests, the program, its headless paths and the install;
#   5. the whole tree, tests and benchmarks included, built with clang
#      (warnings as errors), and each fuzz target of that build for a
#      bounded time from its seed corpus.
# Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# The live tests mostly wait (for a note, a window, a server): on a small
# machine four run side by side all the same. (The two that measure time
# run alone.)
test_jobs=$(( jobs < 4 ? 4 : jobs ))

# The suite runs as root on a shared machine: it may change nothing outside
# the scratch space it makes. Each stage runs with a temporary directory of
# its own, which must be empty afterwards, and the devices every program
# writes to must be as they were.
scratch_root=$(mktemp -d)
trap 'rm -rf "$scratch_root"' EXIT
suite() {
    local tmp
    tmp=$(mktemp -d "$scratch_root/stage.XXXXXX")
    mkdir "$tmp/tmp" "$tmp/home"
    chmod 711 "$scratch_root" "$tmp" "$tmp/tmp" # the tests' second user reaches its own scratch space
    # A home of the stage's own: what a test would write into the user's
    # home lands there, and is found. Every process the stage starts carries
    # its mark, so that one left running is found too.
    local displays_before
    displays_before=$(ls -A /tmp/.X11-unix 2>/dev/null || true)
    VANTREL_SUITE="$tmp" TMPDIR="$tmp/tmp" HOME="$tmp/home" ctest "$@"
    # The X servers the tests start leave no socket behind. (One that a
    # running X server listens on is that server's: another job's on a
    # shared machine, not a leftover.)
    local displays_left socket listening
    listening=$(ss -xlH 2>/dev/null || true)
    displays_left=$(comm -13 <(echo "$displays_before") <(ls -A /tmp/.X11-unix 2>/dev/null || true) | while read -r socket; do
        grep -qF " /tmp/.X11-unix/$socket " <<<"$listening" || echo "$socket"
    done)
    [ -z "$displays_left" ] || { echo "the suite left X display sockets behind: $displays_left"; exit 1; }
    local left
    left=$(ls -A "$tmp/tmp" "$tmp/home" | grep -v ':$' | grep -v '^$' || true)
    [ -z "$left" ] || { echo "the suite left behind in its temporary directory or its home:"; ls -lAR "$tmp"; exit 1; }
    # Nor a process: none that carries the stage's mark, the tests' second
    # user's among them (its holders of locks must end with the test). Any
    # other is another job's on a shared machine, whatever its user.
    local running p
    running=$(for p in /proc/[0-9]*; do
        if grep -qzxF "VANTREL_SUITE=$tmp" "$p/environ" 2>/dev/null; then echo "${p#/proc/}"; fi
    done)
    if [ -n "${running// /}" ]; then
        echo "the suite left processes running:"
        # shellcheck disable=SC2086
        ps -o pid,user,args -p $running
        kill -9 $running 2>/dev/null
        exit 1
    fi
    local device
    for device in /dev/null /dev/zero; do
        [ -c "$device" ] && [ "$(stat -c %a "$device")" = 666 ] || {
            echo "THE SUITE DAMAGED $device: $(ls -l "$device")"
            exit 1
        }
    done
}

stage_started=$SECONDS
stage_times=()
stage_done() { stage_times+=("$1: $((SECONDS - stage_started)) s"); echo "-- $1 took $((SECONDS - stage_started)) s"; stage_started=$SECONDS; }

echo "== 1. Test suite"
suite --test-dir build --output-on-failure -j"$test_jobs"
stage_done "1. suite (gcc)"

echo "== 2. Test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
# (The restarts' long rounds ran in the suite above.)
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 $sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" -DVANTREL_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" VANTREL_RESTART_ROUNDS=10 \
    suite --test-dir build-asan --output-on-failure -j"$test_jobs"
stage_done "2. suite (ASan, UBSan)"

echo "== 3. Threaded tests under ThreadSanitizer"
# The tests labelled "threaded", and only what they need is built. (The
# JACK tests are left out: JACK hands buffers between its threads with its
# own semaphores, which ThreadSanitizer cannot see.)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DVANTREL_BENCH=OFF -DVANTREL_DESKTOP=OFF >/dev/null
threaded=$(ctest --test-dir build -N -L threaded | sed -n 's/^ *Test *#[0-9]*: \([A-Za-z]*\)\..*/\1/p' | sort -u)
targets=$(for suite_name in $threaded; do grep -l "TEST.*($suite_name," tests/test_*.cpp; done | sort -u | xargs -n1 basename | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build build-tsan -j"$jobs" --target $targets
TSAN_OPTIONS="halt_on_error=1 exitcode=66" suite --test-dir build-tsan --output-on-failure -j"$test_jobs" -L threaded
stage_done "3. threaded (TSan)"

echo "== 4. Built without the desktop front end"
# What such a build can change: the program, its headless paths, the
# install; the live tests take the same headless path in stage 1.
cmake -S . -B build-nodesktop -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_DESKTOP=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build build-nodesktop -j"$jobs"
if ldd build-nodesktop/vantrel | grep -i qt || [ -e build-nodesktop/vantrel-desktop.so ]; then
    echo "a build without the desktop has Qt in it"
    exit 1
fi
suite --test-dir build-nodesktop --output-on-failure -j"$test_jobs" -L "unit|threaded|headless"
stage_done "4. without the desktop"

echo "== 5. Built with clang, and fuzzed"
# The whole tree, tests included, built with clang and warnings as errors
# (building is what finds what one compiler takes and the other does not;
# the suite ran on gcc's builds), with the sanitizers and the coverage the
# fuzz targets need; then each fuzz target for a bounded time from its
# seed corpus, side by side.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-Werror $sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" -DVANTREL_BENCH=ON -DVANTREL_FUZZ=ON >/dev/null
cmake --build build-clang -j"$jobs" >/dev/null || { cmake --build build-clang -j1 2>&1 | grep -m20 -E "error|warning"; echo "the clang build failed"; exit 1; }
fuzzing=()
for f in profile myatoi decoder; do
    scratch=$(mktemp -d "$scratch_root/fuzz.XXXXXX")
    build-clang/tests/fuzz/fuzz_$f -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 \
        -artifact_prefix=build-clang/ "$scratch" tests/fuzz/corpus/$f >"$scratch.log" 2>&1 &
    fuzzing+=("$f:$!:$scratch")
done
for entry in "${fuzzing[@]}"; do
    IFS=: read -r f pid scratch <<<"$entry"
    status=0
    wait "$pid" || status=$?
    grep -E '^(Done|stat::number_of_executed_units)|ERROR|SUMMARY' "$scratch.log" | sed "s/^/fuzz_$f: /" || true
    [ "$status" = 0 ] || { tail -40 "$scratch.log"; echo "fuzz_$f found a fault"; exit 1; }
    rm -rf "$scratch" "$scratch.log"
done
stage_done "5. clang build, fuzzing"
printf '%s\n' "${stage_times[@]}"
echo "All tests passed."
