#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Benchmarks. First the filter library's own FilterMessage alone (time, and
# instructions counted by callgrind, which repeat on a noisy machine); then
# the live JACK path: Vantrel beside a minimal same-cycle JACK client doing
# the same split, on one private jackd (bench/jack_bench.sh), and the same on
# PipeWire natively beside a minimal PipeWire filter. Installs what
# only the benchmarks need.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
. scripts/packages.sh
install_missing valgrind jalv x42-plugins

echo "== The filter alone (Google Benchmark; the callback path here ends in the tests' virtual driver, not JACK)"
build/bench/bench_filter --benchmark_min_time=0.5 2>/dev/null

echo "== Instructions of the filter alone (callgrind)"
# Instructions of a whole run with N messages; the difference between two
# runs is the cost of the extra messages alone, start-up left out.
count() { # messages
    valgrind --tool=callgrind --callgrind-out-file=/tmp/vantrel-cg build/bench/bench_filter --count-filter "$1" >/dev/null 2>&1
    callgrind_annotate /tmp/vantrel-cg >/tmp/vantrel-cg.txt 2>/dev/null || true
    awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}' /tmp/vantrel-cg.txt
}
small=$(count 100000); large=$(count 200000)
echo "FilterMessage with its loop: $(( (large - small) / 100000 )) instructions per message"
rm -f /tmp/vantrel-cg /tmp/vantrel-cg.txt

echo "== Following the graph as the device table grows (a port that comes back, against a look at the whole graph)"
build/bench/bench_table --benchmark_min_time=0.2 2>/dev/null

tests/support/private_shm.sh bench/jack_bench.sh "$PWD/build"
# The same on PipeWire natively, beside a minimal PipeWire filter.
SERVER=pipewire tests/support/private_shm.sh bench/jack_bench.sh "$PWD/build"
# The desktop start-up beside a minimal Qt window with a JACK client.
tests/support/private_shm.sh bench/desktop_start.sh "$PWD/build"
