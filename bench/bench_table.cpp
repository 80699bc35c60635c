// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What following the graph costs as the device table grows: a notice that a
// port came back (the follower's work for a synthesizer that restarts), and
// the whole table brought up to date from a listing of the graph (what each
// notice cost before the follower took notices one at a time).
#include <benchmark/benchmark.h>

#include <string>

#include "follower/device_table.h"
#include "scratch.h"

namespace {

midi::PortLists graph(int64_t ports) {
    midi::PortLists lists;
    for (int64_t i = 0; i < ports; ++i)
        lists.outputs.push_back("client-" + std::to_string(i / 16) + ":port-" + std::to_string(i % 16));
    return lists;
}

void APortComesBack(benchmark::State &state) {
    std::string path = scratchPath("back-" + std::to_string(state.range(0)) + ".ini");
    midi::DeviceTable table(path);
    midi::PortLists lists = graph(state.range(0));
    table.update(lists, true);
    const std::string &synth = lists.outputs[lists.outputs.size() / 2];
    for (auto _ : state) {
        table.vanished(midi::Direction::Output, synth);
        table.appeared(midi::Direction::Output, {synth});
        benchmark::DoNotOptimize(table.idOf(midi::Direction::Output, synth));
    }
}

void TheWholeGraphLookedAt(benchmark::State &state) {
    std::string path = scratchPath("whole-" + std::to_string(state.range(0)) + ".ini");
    midi::DeviceTable table(path);
    midi::PortLists lists = graph(state.range(0));
    table.update(lists, true);
    for (auto _ : state)
        table.update(lists, false);
}

} // namespace

BENCHMARK(APortComesBack)->Arg(500)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TheWholeGraphLookedAt)->Arg(500)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
