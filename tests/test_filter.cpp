// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The input callback and channel filter, through the real shared objects:
// a message handed to the callback leaves on the output given to SetOutDev.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vantlib.h"
#include "sent.h"
#include "virtual/virtual_midi.h"

namespace {

DWORD msg(BYTE status, BYTE data1, BYTE data2 = 0, BYTE top = 0) {
    return DWORD(status) | DWORD(data1) << 8 | DWORD(data2) << 16 | DWORD(top) << 24;
}

class Filter : public testing::Test {
protected:
    void SetUp() override {
        VirtualMidiInstall();
        device = VirtualMidiAddOutput("Synth");
        ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_NOERROR);
        SetOutDev(out);
        AddSplit(1, 60, 2); // channel 1 splits at 60 to channel 2
    }
    void TearDown() override {
        SetOutDev(0);
        midiOutClose(out);
    }
    DWORD pass(DWORD in, WORD wMsg = MIM_DATA) {
        size_t before = sentTo(device).size();
        midiInputHandler(0, wMsg, 0, in, 0);
        std::vector<DWORD> sent = sentTo(device);
        EXPECT_EQ(sent.size(), before + 1);
        return sent.empty() ? 0 : sent.back();
    }
    int device = 0;
    HMIDIOUT out = 0;
};

struct FilterCase {
    const char *name;
    DWORD in, out;
};
void PrintTo(const FilterCase &c, std::ostream *out) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X in, 0x%08X out", unsigned(c.in), unsigned(c.out));
    *out << text;
}

class FilterCases : public Filter, public testing::WithParamInterface<FilterCase> {};

TEST_P(FilterCases, ReChannelsNotesBelowTheSplit) {
    AddSplit(2, 40, 9); // channel 2 has a split of its own
    AddSplit(5, 100, 5); // channel 5's channel below is itself
    EXPECT_EQ(pass(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterCases,
    testing::Values(FilterCase{"NoteOnBelow", msg(0x90, 48, 100), msg(0x91, 48, 100)},  // note on below
                    FilterCase{"AtTheSplitItStays", msg(0x90, 60, 100), msg(0x90, 60, 100)},  // at the split: stays
                    FilterCase{"Velocity0IsANoteOn", msg(0x90, 59, 0), msg(0x91, 59, 0)},      // velocity 0 is a note on
                    FilterCase{"NoteOffBelow", msg(0x80, 48, 64), msg(0x81, 48, 64)},    // note off below
                    FilterCase{"KeyPressureAbove", msg(0xA0, 63, 16), msg(0xA0, 63, 16)},    // key pressure above
                    FilterCase{"KeyPressureBelow", msg(0xA0, 59, 16), msg(0xA1, 59, 16)},    // key pressure below
                    FilterCase{"SustainPedalStays", msg(0xB0, 64, 127), msg(0xB0, 64, 127)},  // sustain pedal stays
                    FilterCase{"ProgramChangeStays", msg(0xC0, 13), msg(0xC0, 13)},            // program change stays
                    FilterCase{"ChannelPressureStays", msg(0xD0, 10), msg(0xD0, 10)},            // channel pressure stays
                    FilterCase{"PitchBendStays", msg(0xE0, 0, 64), msg(0xE0, 0, 64)},      // pitch bend stays
                    FilterCase{"ClockStays", msg(0xF8, 0), msg(0xF8, 0)},              // clock stays
                    FilterCase{"Channel2Note48IsAboveIts40", msg(0x91, 48, 100), msg(0x91, 48, 100)},  // channel 2: 48 is above its 40
                    FilterCase{"Channel2ByItsOwnEntry", msg(0x91, 39, 100), msg(0x98, 39, 100)},  // channel 2 by its own entry
                    FilterCase{"BelowItselfUnchanged", msg(0x94, 10, 1), msg(0x94, 10, 1)},      // below itself: unchanged
                    FilterCase{"Channel4HasNoSplit", msg(0x93, 0, 1), msg(0x93, 0, 1)},        // channel 4 has no split
                    FilterCase{"TopByteKept", msg(0x90, 48, 100, 0xAB), msg(0x91, 48, 100, 0xAB)}),
    [](const testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); }); // top byte kept

TEST_F(Filter, OnlyDataAndErrorMessagesAreSent) {
    for (WORD wMsg : {WORD(MIM_OPEN), WORD(MIM_CLOSE), WORD(MIM_LONGDATA), WORD(MIM_LONGERROR), WORD(0), WORD(0xFFFF)})
        midiInputHandler(0, wMsg, 0, msg(0x90, 48, 100), 0);
    EXPECT_TRUE(sentTo(device).empty());
    EXPECT_EQ(pass(msg(0x90, 48, 100), MIM_ERROR), msg(0x91, 48, 100));
}

TEST_F(Filter, MessagesAreDroppedWithoutAnOutputHandle) {
    SetOutDev(0);
    midiInputHandler(0, MIM_DATA, 0, msg(0x90, 48, 100), 0);
    EXPECT_TRUE(sentTo(device).empty());
    SetOutDev(out);
    EXPECT_EQ(pass(msg(0x90, 48, 100)), msg(0x91, 48, 100));
}

TEST_F(Filter, NoteOffFollowsTheEntryAtTheMomentItPasses) {
    EXPECT_EQ(pass(msg(0x90, 50, 100)), msg(0x91, 50, 100));
    AddSplit(1, 40, 2);
    EXPECT_EQ(pass(msg(0x80, 50, 0)), msg(0x80, 50, 0));
}

TEST(FilterBeforeSetOutDev, DropsEverything) {
    VirtualMidiInstall();
    int device = VirtualMidiAddOutput("Synth");
    HMIDIOUT out;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_NOERROR);
    midiInputHandler(0, MIM_DATA, 0, msg(0x90, 48, 100), 0);
    EXPECT_TRUE(sentTo(device).empty());
    midiOutClose(out);
}

// The whole road: the service calls the library's callback for each message
// from an input device, and the library sends on the output it was given.
TEST(FilterRoad, MessagesFromAnInputDeviceLeaveReChannelled) {
    VirtualMidiInstall();
    int keyboard = VirtualMidiAddInput("Keyboard");
    int synth = VirtualMidiAddOutput("Synth");
    HMIDIOUT out;
    HMIDIIN in;
    ASSERT_EQ(midiOutOpen(&out, UINT(synth), 0, 0, 0), MMSYSERR_NOERROR);
    SetOutDev(out);
    AddSplit(1, 60, 2);
    ASSERT_EQ(midiInOpen(&in, UINT(keyboard), midiInputHandler, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    VirtualMidiFeed(keyboard, msg(0x90, 48, 100)); // not started yet: goes nowhere
    midiInStart(in);
    VirtualMidiFeed(keyboard, msg(0x90, 48, 100));
    VirtualMidiFeed(keyboard, msg(0x90, 72, 100));
    const BYTE sysex[] = {0xF0, 0x7E, 0x7F, 0xF7}, broken[] = {0x90, 0x30, 0x90};
    VirtualMidiFeedBytes(keyboard, sysex, sizeof sysex);   // nowhere
    VirtualMidiFeedBytes(keyboard, broken, sizeof broken); // MIM_ERROR: filtered and sent
    midiInStop(in);
    VirtualMidiFeed(keyboard, msg(0x90, 48, 100));
    std::vector<DWORD> expected = {msg(0x91, 48, 100), msg(0x90, 72, 100), msg(0x91, 0x30, 0x90)};
    EXPECT_EQ(sentTo(synth), expected);
    midiInClose(in);
    SetOutDev(0);
    midiOutClose(out);
}

} // namespace
