// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The length of a short message by its status byte, written out from MIDI's
// own rules rather than from the decoder's table, for every byte.
#include <gtest/gtest.h>

#include <vector>

#include "server/short_message.h"

namespace {

// Both ends belong to the range, and the length counts the status byte: 3 is a status and two data
// bytes.
struct Range {
    unsigned first, last;
    size_t length;
    const char *what;
};

// MIDI 1.0: channel voice messages by their high nibble, then each system
// message. 0 means the byte starts no short message.
const Range kMidiRules[] = {
    {0x00, 0x7F, 0, "a data byte"},
    {0x80, 0x8F, 3, "note off"},
    {0x90, 0x9F, 3, "note on"},
    {0xA0, 0xAF, 3, "polyphonic key pressure"},
    {0xB0, 0xBF, 3, "control change"},
    {0xC0, 0xCF, 2, "program change"},
    {0xD0, 0xDF, 2, "channel pressure"},
    {0xE0, 0xEF, 3, "pitch bend"},
    {0xF0, 0xF0, 0, "system exclusive"},
    {0xF1, 0xF1, 2, "MIDI time code quarter frame"},
    {0xF2, 0xF2, 3, "song position pointer"},
    {0xF3, 0xF3, 2, "song select"},
    {0xF4, 0xF5, 1, "undefined system common: no data bytes are defined"},
    {0xF6, 0xF6, 1, "tune request"},
    {0xF7, 0xF7, 0, "end of exclusive"},
    {0xF8, 0xF8, 1, "timing clock"},
    {0xF9, 0xF9, 1, "undefined real time"},
    {0xFA, 0xFC, 1, "start, continue, stop"},
    {0xFD, 0xFD, 1, "undefined real time"},
    {0xFE, 0xFF, 1, "active sensing, reset"},
};

// Walks the ranges rather than the bytes, so the count at the end shows whether the table above
// spans all 256 values: a missing row for 0xF9 would give 255, and a row entered twice would give
// too many.
TEST(ShortMessage, EveryStatusByteHasTheLengthMidiGivesIt) {
    unsigned covered = 0;
    for (const Range &range : kMidiRules)
        for (unsigned status = range.first; status <= range.last; ++status, ++covered) {
            // The table and the function are checked apart, so neither can drift from the other.
            // The status is a plain unsigned because a uint8_t would wrap at 0xFF and the last
            // range would never end.
            EXPECT_EQ(midi::kShortMessageLength[status], range.length) << std::hex << status << ": " << range.what;
            EXPECT_EQ(midi::shortMessageLength(uint8_t(status)), range.length) << std::hex << status;
        }
    EXPECT_EQ(covered, 256u);
}

// The bytes of one event, the messages to be handed on in that order, and the number of bytes that
// end up in none of them.
struct PartsCase {
    std::vector<uint8_t> event;
    std::vector<std::pair<WORD, std::vector<uint8_t>>> parts;
    // In 90 80 30 40 the second status cuts the first message short, so the 0x90 counts as 1
    // dropped and the note-off is delivered whole.
    size_t dropped;
    const char *what;
};

// Events that are not one message, as a receiver on a wire reads them.
const PartsCase kPartsCases[] = {
    {{0x90, 0x30, 0xF8, 0x40}, {{MIM_DATA, {0xF8}}, {MIM_DATA, {0x90, 0x30, 0x40}}}, 0, "a clock inside a note"},
    {{0x90, 0xF8, 0x30, 0x40}, {{MIM_DATA, {0xF8}}, {MIM_DATA, {0x90, 0x30, 0x40}}}, 0, "a clock after the status"},
    {{0xF8, 0x90, 0x30, 0x40, 0xFE}, {{MIM_DATA, {0xF8}}, {MIM_DATA, {0x90, 0x30, 0x40}}, {MIM_DATA, {0xFE}}}, 0, "before and after"},
    {{0x90, 0x30, 0x40, 0x00}, {{MIM_DATA, {0x90, 0x30, 0x40}}}, 1, "a byte more than the note"},
    {{0x90, 0x30, 0x40, 0x80, 0x30, 0x40}, {{MIM_DATA, {0x90, 0x30, 0x40}}}, 3, "two messages: the second goes"},
    {{0x90, 0x80, 0x30, 0x40}, {{MIM_DATA, {0x80, 0x30, 0x40}}}, 1, "a note cut short by a note-off"},
    {{0x30, 0x40, 0xC0, 0x05}, {{MIM_DATA, {0xC0, 0x05}}}, 2, "data bytes before a program change"},
    {{0x90, 0x30}, {{MIM_ERROR, {0x90, 0x30}}}, 0, "a note come in short: one malformed message"},
    {{0x90, 0xF8, 0x30}, {{MIM_DATA, {0xF8}}, {MIM_ERROR, {0x90, 0x30}}}, 0, "short, with a clock inside"},
    {{0x30, 0x40}, {{MIM_ERROR, {0x30, 0x40}}}, 0, "no status byte"},
    {{0x90, 0x80, 0x40}, {{MIM_ERROR, {0x90, 0x80, 0x40}}}, 0, "a status where a data byte belongs"},
    {{0xF8, 0xFA}, {{MIM_DATA, {0xF8}}, {MIM_DATA, {0xFA}}}, 0, "two real-time bytes"},
    {{0x90, 0x30, 0x40, 0xF0, 0x01, 0xF7}, {{MIM_DATA, {0x90, 0x30, 0x40}}}, 3, "system exclusive after the note"},
};

// A real-time byte is handed on as soon as it is met, even from inside another message: 90 30 F8
// 40 gives F8 first and then 90 30 40. After the first whole message the rest is dropped. When no
// other message is complete, the remaining bytes go out together as one MIM_ERROR and none count
// as dropped.
TEST(ShortMessage, EventsOfMoreOrLessThanOneMessageAreReadAsOnAWire) {
    for (const PartsCase &c : kPartsCases) {
        midi::DecodedEvent decoded = midi::decodeEvent(c.event.data(), c.event.size());
        // Every row must be classed as Parts, the incomplete ones too, since that kind marks an
        // event to be read by readEventParts.
        EXPECT_EQ(decoded.kind, midi::EventKind::Parts) << c.what;
        std::vector<std::pair<WORD, std::vector<uint8_t>>> parts;
        // The callback runs once for each part, in order of delivery, while the number of dropped
        // bytes comes back as the result.
        size_t dropped = midi::readEventParts(c.event.data(), c.event.size(), [&](WORD wMsg, uint32_t packed, uint32_t size) {
            // Unpacks from the lowest byte up, so 0x403090 with size 3 becomes 90, 30, 40. The
            // size is needed because a trailing zero data byte looks the same as no byte.
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < size; ++i)
                bytes.push_back(uint8_t(packed >> (8 * i)));
            parts.emplace_back(wMsg, bytes);
        });
        // Compares the order as well as the contents, so a clock delivered after the note it
        // interrupted would fail.
        EXPECT_EQ(parts, c.parts) << c.what;
        EXPECT_EQ(dropped, c.dropped) << c.what;
    }
}

} // namespace
