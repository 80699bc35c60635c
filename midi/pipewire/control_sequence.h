// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// PipeWire carries MIDI as a control sequence: a sequence pod whose controls
// each hold one event's bytes at its offset in the cycle. The real-time part
// writes its output with this.
#pragma once

#include <spa/control/control.h>
#include <spa/pod/pod.h>

#include <cstdint>
#include <cstring>

namespace midi {

// Writes a control sequence of MIDI events into a buffer the real-time part
// owns for the cycle: what spa_pod_builder makes, with a bound that refuses
// an event rather than overrun the buffer.
class SequenceWriter {
public:
    void begin(void *data, uint32_t size) {
        data_ = static_cast<uint8_t *>(data);
        size_ = size;
        used_ = 0;
        if (!data_ || size_ < sizeof(spa_pod_sequence)) {
            data_ = nullptr;
            size_ = 0; // so nothing is added
            return;
        }
        auto *sequence = reinterpret_cast<spa_pod_sequence *>(data_);
        sequence->pod = {uint32_t(sizeof(spa_pod_sequence_body)), SPA_TYPE_Sequence};
        sequence->body = {0, 0};
        used_ = sizeof(spa_pod_sequence);
    }
    // A short message of `count` bytes (at most three), packed as the
    // service packs it, first byte lowest: one 8-byte body, padding and all.
    bool add(uint32_t offset, uint32_t packed, uint32_t count) {
        constexpr uint32_t need = uint32_t(sizeof(spa_pod_control) + sizeof(uint64_t));
        if (size_ - used_ < need)
            return false;
        auto *control = reinterpret_cast<spa_pod_control *>(data_ + used_);
        control->offset = offset;
        control->type = SPA_CONTROL_Midi;
        control->value = {count, SPA_TYPE_Bytes};
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the body is stored as one word, first byte lowest");
        uint64_t body = packed & (0xFFFFFFu >> (8 * (3 - count)));
        std::memcpy(data_ + used_ + sizeof(spa_pod_control), &body, sizeof body);
        used_ += need;
        reinterpret_cast<spa_pod *>(data_)->size += need;
        return true;
    }
    uint32_t used() const { return used_; }
    // False when the cycle gave no buffer (nothing is linked to the port).
    bool writable() const { return data_ != nullptr; }

private:
    uint8_t *data_ = nullptr;
    uint32_t size_ = 0, used_ = 0;
};

} // namespace midi
