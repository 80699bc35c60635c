// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// MIDI as PipeWire 1.x carries it between nodes: Universal MIDI Packets, one
// or more 32-bit words a message (in the host's order). A node that asked for
// bytes may still be given them (a box built against PipeWire 0.3's headers,
// linked to a 1.x daemon). The MIDI 1.0 channel voice messages (type 2) and
// the system messages (type 1) are read as the bytes they stand for; MIDI 2.0
// messages, system exclusive and the utility messages are none of the box's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "server/short_message.h"

namespace midi {

// PipeWire 1.x's control type for UMP (PipeWire 0.3's headers do not name it).
constexpr uint32_t kControlUmp = 4;

// Words a packet of this message type has.
constexpr size_t umpWords(uint32_t type) {
    constexpr uint8_t words[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    return words[type & 0xF];
}

// Calls `deliver(packed, size)` for each message of `size` bytes (of at most
// `bytes`) that is a MIDI 1.0 message; gives how many packets were not.
template <typename Deliver> [[gnu::noinline]] size_t readUmp(const uint8_t *data, size_t bytes, Deliver &&deliver) {
    size_t words = bytes / 4, skipped = 0;
    for (size_t i = 0; i < words;) {
        uint32_t word;
        std::memcpy(&word, data + 4 * i, 4);
        uint32_t type = word >> 28;
        i += umpWords(type);
        uint8_t status = uint8_t(word >> 16);
        bool ours = (type == 2 && status >= 0x80 && status < 0xF0) || (type == 1 && status >= 0xF1 && status != 0xF7);
        size_t length = ours ? kShortMessageLength[status] : 0;
        if (length == 0) {
            ++skipped;
            continue;
        }
        uint32_t packed = status | (length > 1 ? (word & 0x7F00) : 0) | (length > 2 ? (word & 0x7F) << 16 : 0);
        deliver(packed, uint32_t(length));
    }
    return skipped;
}

} // namespace midi
