// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Slots addressed by 16-bit handles that carry a generation, so a handle that
// was closed (or never given out) is refused rather than followed.
#pragma once

#include <atomic>
#include <cstdint>

namespace midi {

// Bits 0-4 slot, bits 5-14 generation (never 0), bit 15 the table's kind.
template <class Slot, unsigned Kind> class HandleTable {
public:
    static constexpr unsigned kSlots = 32;

    // Lock-free; any thread.
    Slot *find(uint16_t handle) {
        if ((handle >> 15) != Kind || (Kind == 0 && handle == 0)) // (a kind-1 handle is never 0)
            return nullptr;
        Slot &slot = slots_[handle & (kSlots - 1)];
        return slot.handle.load(std::memory_order_acquire) == handle ? &slot : nullptr;
    }

    // Application thread only. Returns the free slot and its new handle, or
    // nullptr when every slot is taken. The handle goes live with publish().
    Slot *claim(uint16_t &handle) {
        for (unsigned i = 0; i < kSlots; ++i) {
            Slot &slot = slots_[i];
            if (slot.handle.load(std::memory_order_relaxed) != 0 || slot.claimed)
                continue;
            unsigned generation = (generations_[i] % 1023) + 1;
            generations_[i] = generation;
            handle = static_cast<uint16_t>((Kind << 15) | (generation << 5) | i);
            slot.claimed = true;
            return &slot;
        }
        return nullptr;
    }

    void publish(Slot &slot, uint16_t handle) { slot.handle.store(handle, std::memory_order_release); }

    void release(Slot &slot) {
        slot.handle.store(0, std::memory_order_release);
        slot.claimed = false;
    }

    void unclaim(Slot &slot) { slot.claimed = false; }

    Slot &slot(unsigned index) { return slots_[index]; }
    unsigned indexOf(const Slot &slot) const { return unsigned(&slot - slots_); }

    unsigned openCount() {
        unsigned n = 0;
        for (Slot &slot : slots_)
            n += slot.handle.load(std::memory_order_relaxed) != 0;
        return n;
    }

private:
    Slot slots_[kSlots];
    unsigned generations_[kSlots] = {};
};

} // namespace midi
