// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Messages sent from outside the real-time thread, waiting for its next cycle.
// Producers take a lock among themselves; the consumer (the real-time
// thread) never does.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "mmsystem.h"
#include "server/short_message.h"

namespace midi {

template <size_t Capacity> class SendQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool push(uint32_t message) {
        std::lock_guard lock(producers_);
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity)
            return false;
        items_[tail % Capacity] = message;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool pop(uint32_t &message) {
        size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        message = items_[head % Capacity];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Drops what waits (for a server that went).
    void drain() {
        for (uint32_t stale; pop(stale);) {
        }
    }

    // A send made outside the real-time thread, which must not write into a
    // buffer that thread owns: checked, and kept for the next cycle.
    MMRESULT sendNextCycle(bool joined, uint32_t message) {
        if (!joined)
            return MIDIERR_SERVERGONE;
        if (kShortMessageLength[message & 0xFF] == 0)
            return MIDIERR_BADMSG;
        return push(message) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
    }

private:
    std::mutex producers_;
    uint32_t items_[Capacity];
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

} // namespace midi
