// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The control sequence the PipeWire path writes, read back as PipeWire's own
// reader reads it: every event's bytes and offset, none beyond the buffer.
#include <gtest/gtest.h>
#include <spa/pod/iter.h>

#include <vector>

#include "pipewire/control_sequence.h"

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
