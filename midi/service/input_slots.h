// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The real-time channel between the service and its drivers: the input
// handles' slots and which of them are started, written by the service on
// the application's thread, read by a driver's real-time thread as it
// delivers a cycle's input, with one guard for the cycle rather than one for
// each message: a stop or close waits until the cycles under way end.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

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

// A started input as a cycle delivers to it.
struct Delivery {
    MIDIINPROC callback;
    HMIDIIN handle;
    DWORD instance;
    uint32_t startMillis;
    unsigned device;
};

// The started inputs as one real-time thread's cycles deliver to them, taken
// again only when they have changed.
struct StartedInputs {
    Delivery to[HandleTable<InputSlot, 0>::kSlots];
    unsigned n = 0;
    uint64_t version = ~uint64_t(0); // none taken yet
};

class InputChannel {
public:
    HandleTable<InputSlot, 0> slots;

    // ---- The service's side.

    void start(InputSlot &slot, uint32_t startMillis) {
        uint32_t bit = 1u << slots.indexOf(slot);
        if (started_.load() & bit)
            return;
        slot.startMillis.store(startMillis);
        started_.fetch_or(bit, std::memory_order_seq_cst);
        changed_.fetch_add(1, std::memory_order_seq_cst);
    }
    bool started(InputSlot &slot) const { return started_.load() & (1u << slots.indexOf(slot)); }
    // Stopped once the cycles delivering to it now have ended.
    void stop(InputSlot &slot) {
        started_.fetch_and(~(1u << slots.indexOf(slot)), std::memory_order_seq_cst);
        changed_.fetch_add(1, std::memory_order_seq_cst);
        while (inFlight_.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

    // ---- A real-time thread's side. begin() takes the inputs started at
    // that moment and gives how many there are; they stay open and started
    // until end(), which follows it in any case.

    unsigned begin(StartedInputs &inputs) {
        inFlight_.fetch_add(1, std::memory_order_seq_cst);
        uint64_t version = changed_.load(std::memory_order_seq_cst);
        if (version != inputs.version)
            take(inputs, version);
        return inputs.n;
    }
    void end() { inFlight_.fetch_sub(1, std::memory_order_release); }

private:
    [[gnu::noinline]] void take(StartedInputs &inputs, uint64_t version) {
        unsigned n = 0;
        for (uint32_t bits = started_.load(std::memory_order_seq_cst); bits; bits &= bits - 1) {
            InputSlot &slot = slots.slot(unsigned(__builtin_ctz(bits)));
            inputs.to[n++] = {slot.callback, slot.handle.load(std::memory_order_relaxed), slot.instance,
                              slot.startMillis.load(std::memory_order_relaxed), slot.device};
        }
        inputs.n = n;
        inputs.version = version;
    }

    std::atomic<uint32_t> started_{0}; // one bit a started slot
    std::atomic<uint64_t> changed_{0}; // counts the changes to which inputs are started: a start, a stop
    std::atomic<int> inFlight_{0};     // the cycles whose deliveries are under way, on any thread
};

extern InputChannel inputChannel;

// The time stamp of a message at `millis`: milliseconds since the input
// was started.
inline DWORD stampOf(const Delivery &to, uint32_t millis) { return millis > to.startMillis ? millis - to.startMillis : 0; }

// `n` is at least 1: begin() gave it.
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

} // namespace midi
