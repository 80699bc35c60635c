// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The split map: installing entries, reading them back, and the trace line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "capture.h"
#include "vantlib.h"

namespace {

// Each test runs in a process of its own, so the library starts fresh.
TEST(SplitMap, FreshLibraryHasNoSplits) {
    // Readers count channels from 0, while AddSplit counts from 1. An untouched entry in range
    // reports 1 as its channel below, not 0.
    for (WORD k = 0; k < 16; ++k) {
        EXPECT_EQ(GetSplitPoint(k), 0) << k;
        EXPECT_EQ(GetBelow(k), 1) << k;
        EXPECT_EQ(GetPatch(k), 0) << k;
    }
}

struct AddCase {
    const char *name;
    int channel, point, below;
    bool accepted;
};
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of AddCase.
void PrintTo(const AddCase &c, std::ostream *out) {
    *out << "AddSplit(" << c.channel << ", " << c.point << ", " << c.below << ")" << (c.accepted ? " taken" : " refused");
}

class AddSplitCase : public testing::TestWithParam<AddCase> {};

TEST_P(AddSplitCase, StoresOnlyValidPairs) {
    const AddCase &c = GetParam();
    AddSplit(1, 10, 3); // a known entry to be kept or replaced
    // Channel 16 fills index 15, so both ends of the map hold known values that a refused call
    // must leave alone.
    AddSplit(16, 10, 3);
    AddSplit(BYTE(c.channel), BYTE(c.point), BYTE(c.below));
    // The outer cast repeats byte wraparound: channel 1 gives 0, 16 gives 15, and 0 gives 255,
    // which is outside the map.
    WORD index = BYTE(BYTE(c.channel) - 1);
    if (c.accepted) {
        EXPECT_EQ(GetSplitPoint(index), BYTE(c.point));
        EXPECT_EQ(GetBelow(index), BYTE(c.below));
    } else {
        EXPECT_EQ(GetSplitPoint(0), 10);
        EXPECT_EQ(GetBelow(0), 3);
        EXPECT_EQ(GetSplitPoint(15), 10);
        EXPECT_EQ(GetBelow(15), 3);
    }
    // Refused channels give indexes such as 16 or 255, so those rows check entry 0 instead.
    EXPECT_EQ(GetPatch(index < 16 ? index : 0), 0);
}

// The row names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, AddSplitCase,
                         testing::Values(AddCase{"TheOrdinarySplit", 1, 60, 2, true},
                                         AddCase{"TheHighestOfEverything", 16, 127, 16, true},
                                         AddCase{"NoSplitButAChannelBelow", 1, 0, 5, true},
                                         AddCase{"Channel0WhichWrapsTo255", 0, 60, 2, false},
                                         AddCase{"Channel17", 17, 60, 2, false},
                                         AddCase{"ChannelBelow0", 1, 60, 0, false},
                                         AddCase{"ChannelBelow17", 1, 60, 17, false},
                                         AddCase{"SplitPoint128", 1, 128, 2, false},
                                         AddCase{"SplitPoint255", 1, 255, 2, false},
                                         AddCase{"Channel255Below255", 255, 60, 255, false}),
                         [](const testing::TestParamInfo<AddCase> &info) { return std::string(info.param.name); });

TEST(SplitMap, CallerWithWordsPassesOnlyLowBytes) {
    // The low bytes are 1, 60 (316 - 256) and 2, which form a valid split on index 0.
    WORD channel = 0x0101, point = 316, below = 0x0202;
    AddSplit(BYTE(channel), BYTE(point), BYTE(below));
    EXPECT_EQ(GetSplitPoint(0), 60);
    EXPECT_EQ(GetBelow(0), 2);
}

TEST(SplitMap, ReadersGiveZeroOutOfRange) {
    AddSplit(1, 60, 2);
    // 256 has a low byte of 0, so a reader that narrowed its index would return the 60 stored in
    // entry 0.
    for (WORD k : {WORD(16), WORD(17), WORD(255), WORD(256), WORD(65535)}) {
        EXPECT_EQ(GetSplitPoint(k), 0) << k;
        EXPECT_EQ(GetBelow(k), 0) << k;
        EXPECT_EQ(GetPatch(k), 0) << k;
    }
}

TEST(SplitMap, SplitPointZeroTakesTheSplitAway) {
    AddSplit(3, 60, 4);
    // Point 0 is a valid value, and the channel below stays at the 4 passed here rather than
    // returning to 1.
    AddSplit(3, 0, 4);
    EXPECT_EQ(GetSplitPoint(2), 0);
    EXPECT_EQ(GetBelow(2), 4);
}

TEST(SplitMap, EveryCallWritesOneWholeTraceLine) {
    StderrCapture capture;
    AddSplit(1, 60, 2);
    AddSplit(0, 60, 2);
    AddSplit(255, 255, 255);
    // Refused calls are traced too, with the numbers as passed: channel 0 prints as 0, not as the
    // wrapped 255.
    std::vector<std::string> expected = {"Add split on 1 below 60 to 2", "Add split on 0 below 60 to 2",
                                         "Add split on 255 below 255 to 255"};
    EXPECT_EQ(capture.lines(), expected);
}

} // namespace
