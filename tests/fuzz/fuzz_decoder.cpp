// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The JACK event decoder on any event: system exclusive and empty events go
// nowhere, well-formed short messages arrive as data, everything else as an
// error, packed low byte first; a short message encodes back to its bytes.
#include <cstdlib>

#include "short_message.h"

using namespace midi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    DecodedEvent event = decodeEvent(bytes, size);
    bool ignored = size == 0 || bytes[0] == 0xF0 || bytes[0] == 0xF7;
    if ((event.kind == EventKind::Ignored) != ignored)
        std::abort();
    if (ignored)
        return 0;
    for (size_t i = 0; i < 4; ++i)
        if (uint8_t(event.packed >> (8 * i)) != (i < size && i < 3 ? bytes[i] : 0))
            std::abort();
    bool wellFormed = shortMessageLength(bytes[0]) == size;
    for (size_t i = 1; i < size && wellFormed; ++i)
        wellFormed = bytes[i] < 0x80;
    if ((event.kind == EventKind::Short) != wellFormed)
        std::abort();
    if (wellFormed) {
        uint8_t out[3];
        if (encodeShortMessage(event.packed, out) != size)
            std::abort();
        for (size_t i = 0; i < size; ++i)
            if (out[i] != bytes[i])
                std::abort();
    }
    return 0;
}
