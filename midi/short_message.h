// Raw MIDI bytes to and from the packed short message (status in the low byte).
#pragma once

#include <cstddef>
#include <cstdint>

namespace midi {

enum class EventKind {
    Short,     // a well-formed short message: MIM_DATA
    Malformed, // not a well-formed short message: MIM_ERROR
    Ignored,   // system exclusive, or empty: goes nowhere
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

constexpr DecodedEvent decodeEvent(const uint8_t *data, size_t size) {
    if (size == 0 || data[0] == 0xF0 || data[0] == 0xF7)
        return {EventKind::Ignored, 0};
    uint32_t packed = 0;
    for (size_t i = 0; i < size && i < 3; ++i)
        packed |= uint32_t(data[i]) << (8 * i);
    size_t length = shortMessageLength(data[0]);
    bool wellFormed = length == size;
    for (size_t i = 1; wellFormed && i < size; ++i)
        wellFormed = data[i] < 0x80;
    return {wellFormed ? EventKind::Short : EventKind::Malformed, packed};
}

// Writes the bytes of a packed message into `out` and returns how many, or 0
// when the message has no status byte and so cannot be sent. Data bytes pass
// as they are, so a malformed message that came in leaves as it came.
constexpr size_t encodeShortMessage(uint32_t packed, uint8_t out[3]) {
    size_t length = shortMessageLength(uint8_t(packed));
    for (size_t i = 0; i < length; ++i)
        out[i] = uint8_t(packed >> (8 * i));
    return length;
}

} // namespace midi
