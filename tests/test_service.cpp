// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The MIDI service's operations.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mmsystem.h"
#include "scratch.h"
#include "virtual/virtual_midi.h"

namespace {

// The layouts are those of 16-bit Windows. Three 2-byte fields put the name at 6, and its 32 bytes
// end the input structure at 38; the output one adds four words and a DWORD, 12 bytes, to make 50.
static_assert(sizeof(MIDIINCAPS) == 38 && offsetof(MIDIINCAPS, szPname) == 6);
static_assert(sizeof(MIDIOUTCAPS) == 50 && offsetof(MIDIOUTCAPS, szPname) == 6);
// Both handle types are 16 bits wide, so the casts between them and the plain WORD values used as
// handles below lose no bits.
static_assert(sizeof(HMIDIIN) == 2 && sizeof(HMIDIOUT) == 2);
static_assert(MIDI_MAPPER == 0xFFFF);

// Shared by the tests in this file and added to by every input opened with recordCall, so a test
// that reads it has to clear it first.
std::vector<std::pair<WORD, DWORD>> calls;
// Keeps the message and its first parameter only, so an expected list needs neither the handle nor
// the time, which differ from run to run.
void CALLBACK recordCall(HMIDIIN, WORD wMsg, DWORD, DWORD p1, DWORD) { calls.emplace_back(wMsg, p1); }

TEST(Service, HandlesOfClosedOrForeignDevicesAreRefused) {
    VirtualMidiInstall();
    VirtualMidiAddOutput("Synth");
    VirtualMidiAddInput("Keys");
    HMIDIOUT out;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_NE(out, 0);
    // A short message is packed with its status in the lowest byte: 0x403C90 is note on 0x90, key
    // 0x3C, velocity 0x40.
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_INVALHANDLE);

    // The slot is reused with a new generation: the old handle stays dead.
    HMIDIOUT again;
    ASSERT_EQ(midiOutOpen(&again, 0, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_NE(again, out);
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_INVALHANDLE);

    HMIDIIN in;
    ASSERT_EQ(midiInOpen(&in, 0, recordCall, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(HMIDIOUT(in), 0x90), MMSYSERR_INVALHANDLE); // an input is no output
    EXPECT_EQ(midiInStart(HMIDIIN(again)), MMSYSERR_INVALHANDLE);
    // 0xFFFF is also MIDI_MAPPER, which is a device number to open and not a handle to send to.
    for (WORD forged : {WORD(0), WORD(1), WORD(0x7FFF), WORD(0xFFFF)})
        EXPECT_EQ(midiOutShortMsg(forged, 0x90), MMSYSERR_INVALHANDLE) << forged;
    midiInClose(in);
    midiOutClose(again);
}

TEST(Service, InputCallbackSeesOpenDataAndClose) {
    VirtualMidiInstall();
    int keys = VirtualMidiAddInput("Keys");
    calls.clear();
    HMIDIIN in;
    // Opening calls the callback at once, before midiInStart, which is why MIM_OPEN heads the
    // expected list.
    ASSERT_EQ(midiInOpen(&in, UINT(keys), recordCall, 7, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    midiInStart(in);
    VirtualMidiFeed(keys, 0x403C90);
    midiInReset(in);
    // The reset has stopped the input, so this second note must leave no entry; the list holds one
    // MIM_DATA for two feeds.
    VirtualMidiFeed(keys, 0x403C90);
    midiInClose(in);
    std::vector<std::pair<WORD, DWORD>> expected = {{MIM_OPEN, 0}, {MIM_DATA, 0x403C90}, {MIM_CLOSE, 0}};
    EXPECT_EQ(calls, expected);
}

TEST(Service, FailedOpensLeaveANullHandleAndHaveATextEach) {
    VirtualMidiInstall();
    VirtualMidiAddInput("Keys");
    VirtualMidiSetMapper(FALSE);
    // Both handles begin as something other than 0, so a 0 afterwards proves that the failed open
    // wrote it.
    HMIDIIN in = 123;
    HMIDIOUT out = 123;
    // Four different failures: an index past the only input, a mapper that is switched off, an
    // output where none was added, and unknown flags for an input that does exist.
    MMRESULT codes[] = {midiInOpen(&in, 1, recordCall, 0, CALLBACK_FUNCTION),
                        midiOutOpen(&out, MIDI_MAPPER, 0, 0, 0), midiOutOpen(&out, 0, 0, 0, 0),
                        midiInOpen(&in, 0, recordCall, 0, 0x12345)};
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
    for (MMRESULT code : codes) {
        EXPECT_NE(code, MMSYSERR_NOERROR);
        char text[MAXERRORLENGTH];
        midiInGetErrorText(code, text, sizeof text);
        // More than ten characters rules out an empty text or a bare number.
        EXPECT_GT(std::strlen(text), 10u) << code;
    }
}

TEST(Service, CapabilitiesGiveNamesAndAPlaceholderForTheNameless) {
    VirtualMidiInstall();
    VirtualMidiAddInput("Keyboard with a very long product name indeed");
    VirtualMidiAddOutput("Synth");
    // From here output 0 refuses to give its capabilities, yet it is still counted, and input 0
    // still answers.
    VirtualMidiSetDescribable(FALSE, 0, FALSE);
    EXPECT_EQ(midiInGetNumDevs(), 1);
    EXPECT_EQ(midiOutGetNumDevs(), 1);

    MIDIINCAPS in;
    EXPECT_EQ(midiInGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
    // The name field holds 32 bytes with its terminator, so a longer name is cut after 31
    // characters.
    EXPECT_STREQ(in.szPname, "Keyboard with a very long produ");

    MIDIOUTCAPS out;
    EXPECT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_STREQ(out.szPname, "Virtual MIDI Mapper");
    EXPECT_NE(midiOutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(out.szPname), 0u); // the list still gets an entry
    // The mapper answered above; once switched off, the same query has to fail, though the name is
    // still not empty.
    VirtualMidiSetMapper(FALSE);
    EXPECT_NE(midiOutGetDevCaps(MIDI_MAPPER, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(out.szPname), 0u);
}

TEST(Service, ErrorTextsAreBoundedByTheBuffer) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    // With a size of 10 the text may fill bytes 0 to 8 and end with the terminator at 9. Byte 10
    // is past the given size and must keep its filler.
    midiInGetErrorText(MIDIERR_NOSERVER, text, 10);
    EXPECT_EQ(std::strlen(text), 9u);
    EXPECT_EQ(text[10], 'x');
    // An unknown code must also leave a text that ends within the buffer.
    midiInGetErrorText(9999, text, sizeof text);
    EXPECT_LT(std::strlen(text), sizeof text);
}

// With no driver installed and no server answering there are no devices,
// and opening one says why.
TEST(ServiceWithoutServer, NoDevicesAndOpensExplainWhy) {
    // These settings name servers that do not exist and keep JACK from starting one, so a server
    // running on the machine cannot change the result. They are made before the first call that
    // could look for one.
    setenv("JACK_DEFAULT_SERVER", "vantrel-test-no-such-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("PIPEWIRE_REMOTE", "vantrel-test-no-such-daemon", 1);
    setenv("XDG_CONFIG_HOME", scratchPath("config").c_str(), 1);
    // The other tests install the virtual driver, and it would answer in place of the missing
    // server.
    VirtualMidiRemove();
    EXPECT_EQ(midiInGetNumDevs(), 0);
    EXPECT_EQ(midiOutGetNumDevs(), 0);
    // A device the table does not know cannot be opened; the patchbay's
    // output, which needs no port, waits for a server.
    HMIDIIN in;
    // There is no device 0, but the code has to name the missing server as the cause.
    MMRESULT code = midiInOpen(&in, 0, nullptr, 0, CALLBACK_NULL);
    EXPECT_EQ(code, MIDIERR_NOSERVER);
    HMIDIOUT out;
    EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, 0), MMSYSERR_NOERROR);
    // Opening the mapper succeeds without a server, so the failure shows only on sending. The
    // handle stays valid and still has to be closed.
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MIDIERR_SERVERGONE);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    char text[MAXERRORLENGTH];
    midiInGetErrorText(code, text, sizeof text);
    EXPECT_NE(std::string(text).find("No JACK or PipeWire server is running"), std::string::npos);
}

} // namespace
