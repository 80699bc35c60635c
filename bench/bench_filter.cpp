// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The filter alone, and the whole path from the input callback to a virtual
// output. With --count N (the whole path) or --count-filter N (the filter) it
// runs that N times and nothing else, for an instruction count under
// callgrind (see scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vantlib.h"
#include "virtual/virtual_midi.h"

extern "C" void *__libc_malloc(size_t);
static std::atomic<long> allocations{0};
extern "C" void *malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

DWORD messages[256];

void prepare() {
    for (int i = 0; i < 256; ++i)
        messages[i] = DWORD(0x80 + (i % 3) * 0x10 + (i % 16)) | DWORD((i * 37) % 128) << 8 | 0x400000;
    for (BYTE c = 1; c <= 16; ++c)
        AddSplit(c, 60, BYTE(17 - c));
}

HMIDIOUT openVirtualOutput() {
    VirtualMidiInstall();
    VirtualMidiAddOutput("Bench");
    HMIDIOUT out = 0;
    midiOutOpen(&out, 0, 0, 0, 0);
    SetOutDev(out);
    return out;
}

void FilterMessageAlone(benchmark::State &state) {
    prepare();
    unsigned i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FilterMessage(messages[i++ & 255]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FilterMessageAlone);

void HandlerToVirtualOutput(benchmark::State &state) {
    prepare();
    openVirtualOutput();
    unsigned i = 0;
    long before = allocations.load();
    for (auto _ : state)
        midiInputHandler(0, MIM_DATA, 0, messages[i++ & 255], 0);
    state.counters["allocs_per_msg"] = double(allocations.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandlerToVirtualOutput);

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--count-filter") == 0) {
        long n = std::atol(argv[2]);
        prepare();
        DWORD sum = 0;
        for (long i = 0; i < n; ++i)
            sum += FilterMessage(messages[i & 255]);
        std::printf("filtered %ld (%u)\n", n, unsigned(sum));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        long n = std::atol(argv[2]);
        prepare();
        openVirtualOutput();
        long before = allocations.load();
        for (long i = 0; i < n; ++i)
            midiInputHandler(0, MIM_DATA, 0, messages[i & 255], 0);
        std::printf("messages %ld allocations %ld\n", n, allocations.load() - before);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
