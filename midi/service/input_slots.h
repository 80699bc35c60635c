// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The input handles' slots, and which are started: written by the service on
// the application's thread, read by the drivers as they deliver input.
#pragma once

#include <atomic>
#include <cstdint>

#include "service/handle_table.h"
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
// Counts the changes to which inputs are started and how: a start, a stop,
// a close. The service makes the change, then counts it.
extern std::atomic<uint64_t> startedVersion;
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

// The started inputs as a driver's cycles deliver to them, taken again only
// when they have changed.
struct StartedInputs {
    Delivery to[HandleTable<InputSlot, 0>::kSlots];
    unsigned n = 0;
    uint64_t version = ~uint64_t(0); // none taken yet
};

[[gnu::noinline]] inline void takeStarted(StartedInputs &started, uint64_t version) {
    unsigned n = 0;
    for (uint32_t bits = startedSlots.load(std::memory_order_seq_cst); bits; bits &= bits - 1) {
        InputSlot &slot = inputs.slot(unsigned(__builtin_ctz(bits)));
        started.to[n++] = {slot.callback, slot.handle.load(std::memory_order_relaxed), slot.instance,
                           slot.startMillis.load(std::memory_order_relaxed), slot.device};
    }
    started.n = n;
    started.version = version;
}

// Gives how many inputs `started` now holds.
inline unsigned beginCycle(StartedInputs &started) {
    cycleInFlight.fetch_add(1, std::memory_order_seq_cst);
    uint64_t version = startedVersion.load(std::memory_order_seq_cst);
    if (version != started.version)
        takeStarted(started, version);
    return started.n;
}

// The time stamp of a message at `millis`: milliseconds since the input
// was started.
inline DWORD stampOf(const Delivery &to, uint32_t millis) { return millis > to.startMillis ? millis - to.startMillis : 0; }

// `n` is at least 1: beginCycle gave it.
inline void deliverInCycle(const Delivery *to, unsigned n, WORD wMsg, DWORD message, uint32_t millis) {
    // One input started, as in the program: nothing of this call outlives it.
    if (n == 1) {
        to->callback(to->handle, wMsg, to->instance, message, stampOf(*to, millis));
        return;
    }
    const Delivery *d = to, *end = to + n;
    do
        d->callback(d->handle, wMsg, d->instance, message, stampOf(*d, millis));
    while (++d != end);
}

inline void endCycle() { cycleInFlight.fetch_sub(1, std::memory_order_release); }

} // namespace midi
