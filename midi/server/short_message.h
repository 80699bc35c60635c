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

// Each is the message the input callback is given for it, but Parts.
enum class EventKind : WORD {
    Short = MIM_DATA,      // a well-formed short message
    Malformed = MIM_ERROR, // not a well-formed short message
    Ignored = 0,           // system exclusive, or empty: goes nowhere
    Parts = 1,             // anything else: read by readEventParts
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

// The same with, in its top bit (kNoteMark), whether the message is a note-on
// or a note-off: the real-time path tells notes from other messages by the
// lookup it makes for the length.
constexpr uint8_t kNoteMark = 0x80;
inline constexpr std::array<uint8_t, 256> kMessageKind = [] {
    std::array<uint8_t, 256> kinds{};
    for (unsigned status = 0; status < 256; ++status)
        kinds[status] = uint8_t(kShortMessageLength[status] | ((status & 0xE0) == 0x80 ? kNoteMark : 0));
    return kinds;
}();
constexpr uint8_t lengthOfKind(uint8_t kind) { return kind & uint8_t(~kNoteMark); }
// Whether a kind is a three-byte message's: one compare, as notes, the only
// marked kinds, are three bytes long.
constexpr bool threeBytesLong(uint8_t kind) { return kind >= 3; }
static_assert([] {
    for (unsigned status = 0; status < 256; ++status)
        if (threeBytesLong(kMessageKind[status]) != (kShortMessageLength[status] == 3))
            return false;
    return true;
}());

inline DecodedEvent decodeEvent(const uint8_t *data, size_t size) {
    // Most events are three-byte channel messages: those first, their two
    // data bytes taken at once.
    if (size == 3 && kShortMessageLength[data[0]] == 3) {
        uint16_t dataBytes;
        std::memcpy(&dataBytes, data + 1, 2);
        if (!(dataBytes & 0x8080))
            return {EventKind::Short, uint32_t(data[0]) | uint32_t(le16toh(dataBytes)) << 8};
    }
    if (size == 0 || data[0] == 0xF0 || data[0] == 0xF7)
        return {EventKind::Ignored, 0};
    uint32_t length = kShortMessageLength[data[0]];
    bool oneMessage = length == size && (size < 2 || data[1] < 0x80) && (size < 3 || data[2] < 0x80);
    if (oneMessage)
        return {EventKind::Short, uint32_t(data[0]) | (size > 1 ? uint32_t(data[1]) << 8 : 0) |
                                      (size > 2 ? uint32_t(data[2]) << 16 : 0)};
    return {EventKind::Parts, 0};
}

// An event that is not one message, read as a MIDI receiver on a wire reads
// its bytes: a real-time byte (F8 to FF) is a message of its own wherever it
// stands; a status byte begins a message (one it cuts short is lost); the
// first message the bytes make complete is passed whole, and what follows
// it is dropped, but for real-time bytes. An event that makes no complete
// message is one malformed message: its first three bytes (real-time ones
// left out), as short as it came. `deliver(wMsg, packed, size)` is called
// for each part, in order; gives how many bytes were dropped.
template <typename Deliver> [[gnu::noinline]] size_t readEventParts(const uint8_t *data, size_t size, Deliver &&deliver) {
    uint8_t message[3] = {}, first[3] = {};
    size_t have = 0, need = 0, firstCount = 0, dropped = 0;
    bool complete = false;
    auto pack = [](const uint8_t *bytes, size_t count) {
        uint32_t packed = 0;
        for (size_t i = 0; i < count; ++i)
            packed |= uint32_t(bytes[i]) << (8 * i);
        return packed;
    };
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        if (byte >= 0xF8) {
            deliver(WORD(MIM_DATA), uint32_t(byte), 1u);
            continue;
        }
        if (complete) {
            ++dropped;
            continue;
        }
        if (firstCount < 3)
            first[firstCount++] = byte;
        if (byte >= 0x80) {
            dropped += have; // a message cut short
            have = 0;
            need = kShortMessageLength[byte];
            if (need == 0) // system exclusive inside: no message of ours
                continue;
            message[have++] = byte;
        } else if (have) {
            message[have++] = byte;
        } else {
            ++dropped; // a data byte with no status before it
            continue;
        }
        if (have == need) {
            deliver(WORD(MIM_DATA), pack(message, need), uint32_t(need));
            complete = true;
        }
    }
    if (!complete && firstCount) {
        deliver(WORD(MIM_ERROR), pack(first, firstCount), uint32_t(firstCount));
        return 0; // one malformed message, passed as it is
    }
    return dropped;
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
