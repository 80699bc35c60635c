// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The input handles' slots, and which are started: written by the service on
// the application's thread, read by the drivers as they deliver input.
#pragma once

#include <atomic>
#include <cstdint>

#include "handle_table.h"
#include "mmsystem.h"

namespace midi {

struct InputSlot {
    std::atomic<uint16_t> handle{0};
    bool claimed = false;
    MIDIINPROC callback = nullptr;
    DWORD instance = 0;
    unsigned device = 0;
    // When it was started, in milliseconds on the driver's clock: the time
    // stamps count from there.
    std::atomic<uint32_t> startMillis{0};
};

extern HandleTable<InputSlot, 0> inputs;
// One bit per input slot that is started, for the delivery to find them.
extern std::atomic<uint32_t> startedSlots;
// The cycles whose deliveries are under way (see beginCycle), on any of the
// threads that deliver; a stop waits until there are none.
extern std::atomic<int> cycleInFlight;

// A driver's real-time thread delivers a whole cycle's input at once, with
// one guard for the cycle rather than one for each message: a stop or close
// waits until the cycle's deliveries end. beginCycle takes the inputs started
// at that moment; they stay open and started until endCycle, which follows
// it in any case.
struct Delivery {
    MIDIINPROC callback;
    HMIDIIN handle;
    DWORD instance;
    uint32_t startMillis;
    unsigned device;
};

// Fills `to` (room for all of the slots) and gives how many it filled.
inline unsigned beginCycle(Delivery *to) {
    cycleInFlight.fetch_add(1, std::memory_order_seq_cst);
    unsigned n = 0;
    for (uint32_t started = startedSlots.load(std::memory_order_seq_cst); started; started &= started - 1) {
        InputSlot &slot = inputs.slot(unsigned(__builtin_ctz(started)));
        to[n++] = {slot.callback, slot.handle.load(std::memory_order_relaxed), slot.instance,
                   slot.startMillis.load(std::memory_order_relaxed), slot.device};
    }
    return n;
}

// The time stamp of a message at `millis`: milliseconds since the input
// was started.
inline DWORD stampOf(const Delivery &to, uint32_t millis) { return millis > to.startMillis ? millis - to.startMillis : 0; }

// `n` is at least 1: beginCycle gave it.
inline void deliverInCycle(const Delivery *to, unsigned n, WORD wMsg, DWORD message, uint32_t millis) {
    const Delivery *d = to, *end = to + n;
    do
        d->callback(d->handle, wMsg, d->instance, message, stampOf(*d, millis));
    while (++d != end);
}

inline void endCycle() { cycleInFlight.fetch_sub(1, std::memory_order_release); }

} // namespace midi
