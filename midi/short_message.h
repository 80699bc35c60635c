// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Raw MIDI bytes to and from the packed short message (status in the low byte).
#pragma once

#include <endian.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mmsystem.h"

namespace midi {

// Each is the message the input callback is given for it.
enum class EventKind : WORD {
    Short = MIM_DATA,      // a well-formed short message
    Malformed = MIM_ERROR, // not a well-formed short message
    Ignored = 0,           // system exclusive, or empty: goes nowhere
};

struct DecodedEvent {
    EventKind kind;
    uint32_t packed;
};

// Bytes a message with this status byte has in all, or 0 for a byte that does
// not start a short message (a data byte, or system exclusive).
constexpr size_t shortMessageLength(uint8_t status) {
    if (status < 0x80 || status == 0xF0 || status == 0xF7)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        return 2;
    return 1;
}

// The same, looked up: the real-time path decodes and encodes with it.
inline constexpr std::array<uint8_t, 256> kShortMessageLength = [] {
    std::array<uint8_t, 256> lengths{};
    for (unsigned status = 0; status < 256; ++status)
        lengths[status] = uint8_t(shortMessageLength(uint8_t(status)));
    return lengths;
}();

inline DecodedEvent decodeEvent(const uint8_t *data, size_t size) {
    // Most events are three-byte channel messages: those first, their two
    // data bytes taken at once.
    if (size == 3 && kShortMessageLength[data[0]] == 3) {
        uint16_t dataBytes;
        std::memcpy(&dataBytes, data + 1, 2);
        if (!(dataBytes & 0x8080))
            return {EventKind::Short, uint32_t(data[0]) | uint32_t(le16toh(dataBytes)) << 8};
    }
    if (size == 0)
        return {EventKind::Ignored, 0};
    uint32_t status = data[0];
    uint32_t length = kShortMessageLength[status];
    if (length == 0 && (status == 0xF0 || status == 0xF7))
        return {EventKind::Ignored, 0};
    uint32_t packed = status;
    uint32_t dataBits = 0; // the high bits of the data bytes, which must be clear
    if (size > 1) {
        packed |= uint32_t(data[1]) << 8;
        dataBits = data[1];
        if (size > 2) {
            packed |= uint32_t(data[2]) << 16;
            dataBits |= data[2];
        }
    }
    bool wellFormed = length == size && !(dataBits & 0x80);
    return {wellFormed ? EventKind::Short : EventKind::Malformed, packed};
}

// Writes the bytes of a packed message into `out` and returns how many, or 0
// when the message has no status byte and so cannot be sent. Data bytes pass
// as they are, so a malformed message that came in leaves as it came.
inline size_t encodeShortMessage(uint32_t packed, uint8_t out[3]) {
    size_t length = kShortMessageLength[packed & 0xFF];
    out[0] = uint8_t(packed);
    out[1] = uint8_t(packed >> 8);
    out[2] = uint8_t(packed >> 16);
    return length;
}

} // namespace midi
