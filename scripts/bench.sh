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
count() { # messages -> instructions spent inside the callback
    valgrind --tool=callgrind --callgrind-out-file=/tmp/vantrel-cg.$1 build/bench/bench_filter --count "$1" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes /tmp/vantrel-cg.$1 >/tmp/vantrel-cg.$1.txt 2>/dev/null
    awk '/MIDIINPUTHANDLER/ {gsub(",", "", $1); print $1; exit}' /tmp/vantrel-cg.$1.txt
}
filter() {
    awk '/FilterMessage/ {gsub(",", "", $1); print $1; exit}' /tmp/vantrel-cg.$1.txt
}
small=$(count 10000); large=$(count 20000)
fsmall=$(filter 10000); flarge=$(filter 20000)
echo "whole path (callback, filter, send, virtual output): $(( (large - small) / 10000 )) instructions per message"
echo "filter alone: $(( (flarge - fsmall) / 10000 )) instructions per message"
build/bench/bench_filter --count 100000 | sed 's/^/allocations on the path: /'
rm -f /tmp/vantrel-cg.*

tests/support/private_shm.sh bench/jack_bench.sh "$PWD/build"
