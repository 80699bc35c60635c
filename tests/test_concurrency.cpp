// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The two contexts as threads: one installs split entries without pause while
// another delivers note messages through the library's callback. Every
// message that comes out must be one that some valid entry produces.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vantlib.h"
#include "virtual/virtual_midi.h"

namespace {

// The map changes under the filter with no lock on either side: each message
// filtered meanwhile leaves as one of the entries the map held, or as a mix
// of their fields, which is an entry too (a point of 40 or 80, a channel
// below of 3 or 12), and none waits for the writer. What this can catch is
// a field read or written other than whole (a note moved though every
// point is below it, or to a channel no entry names), and, under
// ThreadSanitizer, an access to the map that is not atomic.
TEST(Concurrency, MessagesFilteredWhileTheMapChangesLeaveAsAnEntryItHeld) {
    VirtualMidiInstall();
    int keys = VirtualMidiAddInput("Keys");
    int synth = VirtualMidiAddOutput("Synth");
    HMIDIOUT out;
    HMIDIIN in;
    ASSERT_EQ(midiOutOpen(&out, UINT(synth), 0, 0, 0), MMSYSERR_NOERROR);
    SetOutDev(out);
    ASSERT_EQ(midiInOpen(&in, UINT(keys), midiInputHandler, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    midiInStart(in);

    // Entries the writer cycles through: points 40 and 80, channels below 3
    // and 12. A million messages pass in rounds while it never pauses.
    const BYTE points[] = {40, 80}, belows[] = {3, 12};
    constexpr size_t kRound = 50000, kRounds = 20;
    std::vector<DWORD> messages;
    for (size_t i = 0; i < kRound; ++i)
        messages.push_back(0x90 | DWORD(i % 128) << 8 | 0x400000);

    AddSplit(1, points[0], belows[0]); // in place before the first message
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (unsigned i = 0; !done.load(std::memory_order_relaxed); ++i)
            AddSplit(1, points[i % 2], belows[(i / 2) % 2]);
    });
    std::vector<DWORD> sent(kRound);
    for (size_t round = 0; round < kRounds; ++round) {
        VirtualMidiClearSent();
        VirtualMidiFeedOnThread(keys, messages.data(), messages.size());
        VirtualMidiJoinFeeds();
        ASSERT_EQ(VirtualMidiSent(synth, sent.data(), sent.size()), kRound);
        for (size_t i = 0; i < kRound; ++i) {
            DWORD note = (messages[i] >> 8) & 0x7F;
            BYTE channel = sent[i] & 0x0F;
            ASSERT_EQ(sent[i] & 0xFFFFFFF0, messages[i] & 0xFFFFFFF0) << i;
            if (channel == 0)
                ASSERT_GE(note, 40u) << "note " << note << " stayed though every point is above it";
            else
                ASSERT_TRUE((channel == 2 || channel == 11) && note < 80) << "note " << note << " to " << int(channel);
        }
    }
    done = true;
    writer.join();
    midiInClose(in);
    SetOutDev(0);
    midiOutClose(out);
}

// A stop returns only when no delivery is under way, so nothing reaches the
// callback after it.
TEST(Concurrency, NoCallbackRunsAfterStop) {
    VirtualMidiInstall();
    int keys = VirtualMidiAddInput("Keys");
    static std::atomic<bool> stopped;
    static std::atomic<int> late;
    stopped = false;
    late = 0;
    auto callback = [](HMIDIIN, WORD wMsg, DWORD, DWORD, DWORD) {
        if (wMsg == MIM_DATA && stopped.load())
            late.fetch_add(1);
    };
    for (int round = 0; round < 50; ++round) {
        HMIDIIN in;
        ASSERT_EQ(midiInOpen(&in, UINT(keys), callback, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        midiInStart(in);
        stopped = false;
        std::vector<DWORD> burst(2000, 0x403C90);
        VirtualMidiFeedOnThread(keys, burst.data(), burst.size());
        midiInStop(in);
        stopped = true;
        VirtualMidiJoinFeeds();
        midiInClose(in);
    }
    EXPECT_EQ(late.load(), 0);
}

} // namespace
