// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The event decoder on any event, against MIDI's rules stated another way:
// system exclusive and empty events go nowhere; one well-formed short
// message arrives as data, packed low byte first, and encodes back to its
// bytes; anything else arrives in parts: each real-time byte by itself
// where it stands, then the first complete message found among the other
// bytes (a status byte and all its data bytes, with no status between), or,
// where there is none, the first three other bytes as one malformed message.
#include <cstdlib>
#include <vector>

#include "server/short_message.h"

using namespace midi;

namespace {

struct Part {
    WORD wMsg;
    std::vector<uint8_t> bytes;
    bool operator==(const Part &other) const { return wMsg == other.wMsg && bytes == other.bytes; }
};

std::vector<uint8_t> unpack(uint32_t packed, uint32_t size) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < size; ++i)
        bytes.push_back(uint8_t(packed >> (8 * i)));
    return bytes;
}

// The parts MIDI's rules give, found by looking for the first message rather
// than by reading byte by byte.
std::vector<Part> expectedParts(const uint8_t *bytes, size_t size) {
    std::vector<uint8_t> rest;       // the bytes that are not real-time
    std::vector<size_t> restAt;      // where each stands in the event
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] < 0xF8) {
            rest.push_back(bytes[i]);
            restAt.push_back(i);
        }
    size_t start = rest.size(), length = 0;
    for (size_t k = 0; k < rest.size() && start == rest.size(); ++k) {
        size_t need = shortMessageLength(rest[k]);
        if (rest[k] < 0x80 || need == 0 || k + need > rest.size())
            continue;
        bool whole = true;
        for (size_t j = k + 1; j < k + need; ++j)
            whole = whole && rest[j] < 0x80;
        if (whole) {
            start = k;
            length = need;
        }
    }
    size_t messageEnds = start < rest.size() ? restAt[start + length - 1] : size; // the byte that completes it
    std::vector<Part> parts;
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 0xF8)
            parts.push_back({MIM_DATA, {bytes[i]}});
        if (i == messageEnds)
            parts.push_back({MIM_DATA, std::vector<uint8_t>(rest.begin() + long(start), rest.begin() + long(start + length))});
    }
    if (start == rest.size() && !rest.empty())
        parts.push_back({MIM_ERROR, std::vector<uint8_t>(rest.begin(), rest.begin() + long(std::min<size_t>(3, rest.size())))});
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    DecodedEvent event = decodeEvent(bytes, size);
    bool ignored = size == 0 || bytes[0] == 0xF0 || bytes[0] == 0xF7;
    if ((event.kind == EventKind::Ignored) != ignored)
        std::abort();
    if (ignored)
        return 0;
    bool wellFormed = shortMessageLength(bytes[0]) == size;
    for (size_t i = 1; i < size && wellFormed; ++i)
        wellFormed = bytes[i] < 0x80;
    if ((event.kind == EventKind::Short) != wellFormed)
        std::abort();
    if (wellFormed) {
        if (unpack(event.packed, 4) != (std::vector<uint8_t>{bytes[0], size > 1 ? bytes[1] : uint8_t(0),
                                                             size > 2 ? bytes[2] : uint8_t(0), 0}))
            std::abort();
        uint8_t out[3];
        if (encodeShortMessage(event.packed, out) != size)
            std::abort();
        for (size_t i = 0; i < size; ++i)
            if (out[i] != bytes[i])
                std::abort();
        return 0;
    }
    if (event.kind != EventKind::Parts)
        std::abort();
    std::vector<Part> parts;
    readEventParts(bytes, size, [&](WORD wMsg, uint32_t packed, uint32_t partSize) { parts.push_back({wMsg, unpack(packed, partSize)}); });
    if (parts != expectedParts(bytes, size))
        std::abort();
    return 0;
}
