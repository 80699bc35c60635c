// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The control sequence the PipeWire path writes, read back as PipeWire's own
// reader reads it: every event's bytes and offset, none beyond the buffer.
#include <gtest/gtest.h>
#include <spa/pod/iter.h>

#include <vector>

#include "pipewire/control_sequence.h"
#include "pipewire/ump.h"

using midi::SequenceWriter;

namespace {

struct Event {
    uint32_t offset;
    std::vector<uint8_t> bytes;
    bool operator==(const Event &) const = default;
};

std::vector<Event> readBack(const void *data, uint32_t used) {
    std::vector<Event> events;
    auto *sequence = static_cast<const spa_pod_sequence *>(spa_pod_from_data(const_cast<void *>(data), used, 0, used));
    EXPECT_TRUE(sequence && spa_pod_is_sequence(&sequence->pod));
    if (!sequence)
        return events;
    EXPECT_EQ(SPA_POD_SIZE(&sequence->pod), used);
    const spa_pod_control *control;
    SPA_POD_SEQUENCE_FOREACH(sequence, control) {
        EXPECT_EQ(control->type, uint32_t(SPA_CONTROL_Midi));
        auto *body = static_cast<const uint8_t *>(SPA_POD_BODY(&control->value));
        events.push_back({control->offset, {body, body + SPA_POD_BODY_SIZE(&control->value)}});
    }
    return events;
}

} // namespace

TEST(ControlSequence, CarriesEachSizeOfShortMessageAtItsOffset) {
    alignas(8) uint8_t buffer[256];
    SequenceWriter writer;
    writer.begin(buffer, sizeof buffer);
    ASSERT_TRUE(writer.add(0, 0x7F3C91, 3)); // note on, channel 2
    ASSERT_TRUE(writer.add(5, 0xAA05C0, 2)); // program change: the third byte is not sent
    ASSERT_TRUE(writer.add(9, 0xFFFFF8, 1)); // clock
    ASSERT_TRUE(writer.add(9, 0x0040B0, 2)); // a control change that came in short
    std::vector<Event> expected = {{0, {0x91, 0x3C, 0x7F}}, {5, {0xC0, 0x05}}, {9, {0xF8}}, {9, {0xB0, 0x40}}};
    EXPECT_EQ(readBack(buffer, writer.used()), expected);
}

TEST(ControlSequence, RefusesWhatTheBufferCannotHold) {
    alignas(8) uint8_t buffer[16 + 2 * 24 + 20];
    SequenceWriter writer;
    writer.begin(buffer, sizeof buffer);
    EXPECT_TRUE(writer.add(0, 0x403C90, 3));
    EXPECT_TRUE(writer.add(1, 0x403C90, 3));
    EXPECT_FALSE(writer.add(2, 0x403C90, 3));
    EXPECT_EQ(writer.used(), 16u + 2 * 24);
    EXPECT_EQ(readBack(buffer, writer.used()).size(), 2u);

    writer.begin(nullptr, 0); // no buffer this cycle
    EXPECT_FALSE(writer.add(0, 0x403C90, 3));
    EXPECT_EQ(writer.used(), 0u);
}

// MIDI as PipeWire 1.x gives it: each MIDI 1.0 message of a packet read as
// its bytes, every other packet skipped whole.
TEST(Ump, MidiOneMessagesAreReadAsTheirBytes) {
    struct Case {
        const char *what;
        std::vector<uint32_t> words;
        std::vector<std::pair<uint32_t, uint32_t>> delivered; // packed, size
        size_t skipped;
    };
    const Case cases[] = {
        {"note on, group 3", {0x23903064}, {{0x643090, 3}}, 0},
        {"program change", {0x20C10D00}, {{0x0DC1, 2}}, 0},
        {"clock and song select", {0x10F80000, 0x10F30500}, {{0xF8, 1}, {0x05F3, 2}}, 0},
        {"data bytes past 7 bits are masked", {0x2080FFFF}, {{0x7F7F80, 3}}, 0},
        {"a MIDI 2.0 note on (two words), then a note off", {0x40903000, 0xFFFF0000, 0x20803040}, {{0x403080, 3}}, 1},
        {"system exclusive (two words) and a no-op", {0x30010102, 0x03040506, 0x00000000}, {}, 2},
        {"a status that is no message of its type", {0x20F80000, 0x10900000}, {}, 2},
    };
    for (const Case &c : cases) {
        std::vector<std::pair<uint32_t, uint32_t>> got;
        size_t skipped = midi::readUmp(reinterpret_cast<const uint8_t *>(c.words.data()), c.words.size() * 4,
                                       [&](uint32_t packed, uint32_t size) { got.emplace_back(packed, size); });
        EXPECT_EQ(got, c.delivered) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
}

TEST(Ump, APacketCutShortIsNotReadPastTheEnd) {
    uint32_t words[] = {0x40903000}; // the first word of two
    size_t calls = 0;
    midi::readUmp(reinterpret_cast<const uint8_t *>(words), 4, [&](uint32_t, uint32_t) { ++calls; });
    uint8_t three[3] = {0x90, 0x30, 0x64}; // not a whole word
    midi::readUmp(three, 3, [&](uint32_t, uint32_t) { ++calls; });
    EXPECT_EQ(calls, 0u);
}
