#!/bin/bash
# Benchmarks: the filter's cost per message (time, and instructions counted
# by callgrind, which repeat on a noisy machine), then the JACK round trip
# against an established passthru and the throughput. Installs what only the
# benchmarks need.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
. scripts/packages.sh
install_missing valgrind jalv x42-plugins

echo "== Filter and callback path (Google Benchmark)"
build/bench/bench_filter --benchmark_min_time=0.5 2>/dev/null

echo "== Instructions per message (callgrind)"
# Instructions of a whole run with N messages; the difference between two
# runs is the cost of the extra messages alone, start-up left out.
count() { # mode messages
    valgrind --tool=callgrind --callgrind-out-file=/tmp/vantrel-cg build/bench/bench_filter "$1" "$2" >/dev/null 2>&1
    callgrind_annotate /tmp/vantrel-cg >/tmp/vantrel-cg.txt 2>/dev/null || true
    awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}' /tmp/vantrel-cg.txt
}
for mode in --count --count-filter; do
    small=$(count $mode 100000); large=$(count $mode 200000)
    per=$(( (large - small) / 100000 ))
    case $mode in
    --count) echo "whole path (callback, filter, send, virtual output, loop): $per instructions per message" ;;
    *) echo "filter alone (with its loop): $per instructions per message" ;;
    esac
done
build/bench/bench_filter --count 100000 | sed 's/^/allocations on the path: /'
rm -f /tmp/vantrel-cg /tmp/vantrel-cg.txt

tests/support/private_shm.sh bench/jack_bench.sh "$PWD/build"
