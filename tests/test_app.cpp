// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The application run as a whole: start-up from the settings file, device
// switching, the icon and its menu, and shut-down, with the virtual driver.
#include <gtest/gtest.h>

#include "capture.h"
#include "user/person.h"
#include "program.h"
#include "vantrel.h"
#include "sent.h"
#include "virtual/virtual_midi.h"

namespace {


// Two keyboards and two synthesizers, besides the mapper.
class App : public testing::Test {
protected:
    // Runs before every test, so each one begins with freshly installed devices: "Keyboard A" and
    // "Synth A" are index 0 in the driver calls, the B devices index 1.
    void SetUp() override { installTwoKeyboardsAndTwoSynths(); }
    // Keeps the path in ini as well, so a test can read the file back after the program has
    // written to it.
    std::string settings(const std::string &contents) { return ini = freshSettings(contents); }
    std::string ini;
};

TEST_F(App, FirstStartWithoutSettingsOpensNothing) {
    ini = freshSettings("", false);
    std::vector<std::string> sysMenu, midiMenu;
    bool iconic = false;
    std::string title;
    // The step only copies what it sees into locals; the window and its menus are gone once
    // runProgram returns, so the checks come afterwards.
    ProgramRun run = runProgram({[&] {
        HWND main = platform::mainWindow();
        title = textOf(main);
        iconic = IsIconic(main) && platform::findWindow(main)->visible;
        HMENU menu = GetSystemMenu(main, FALSE);
        sysMenu = menuTexts(menu);
        // The MIDI popup is the last item of the system menu, so back() finds it without a fixed
        // position.
        midiMenu = menuTexts(platform::findMenu(menu)->items.back().popup);
    }});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(title, "MIDI Vantrel");
    EXPECT_TRUE(iconic);
    // An ASSERT, because end() - 3 below would point before the start of a shorter list.
    ASSERT_GE(sysMenu.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sysMenu.end() - 3, sysMenu.end()),
              (std::vector<std::string>{"-", "A&bout...", "M&IDI"}));
    EXPECT_EQ(midiMenu, (std::vector<std::string>{"&Configure...", "&Split Map..."}));
    EXPECT_TRUE(run.messageBoxes.empty());
    EXPECT_EQ(traceLines(run), 0u);
    EXPECT_STREQ(VirtualMidiLog(), "");
}

TEST_F(App, StoredChoicesOpenInOrderAndNotesSplit) {
    // Stored numbers are not driver indexes. For inputs 0 is none and 1 is index 0, so 2 is
    // Keyboard B; for outputs 1 is the mapper and 2 is index 0, so 3 is Synth B.
    settings("[MIDI Setup]\nInputDevice=2\nOutputDevice=3\n"
             "[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n");
    ProgramRun run = runProgram({[&] {
        EXPECT_EQ(currentInputDev, 2);
        EXPECT_EQ(currentOutputDev, 3);
        // The status is the low byte, then the note, then the velocity: 0x643090 is 90 30 64, and
        // 0x30 is 48.
        VirtualMidiFeed(1, 0x643090); // note 48 on channel 1
        VirtualMidiFeed(1, 0x644890); // note 72
        VirtualMidiFeed(0, 0x643090); // from the keyboard not chosen
    }});
    EXPECT_EQ(run.exitCode, 0);
    // Note 48 lies below the point of 60 and moves to channel 2, so 0x90 becomes 0x91; note 72
    // keeps its channel.
    EXPECT_EQ(sentTo(1), (std::vector<DWORD>{0x643091, 0x644890}));
    // Sixteen lines although one pair is stored: loading the map traces absent pairs too.
    EXPECT_EQ(traceLines(run), 16u);
    // Output first, then input, started after the split map is in; on the way
    // down input stops first, the output closes, then the input.
    EXPECT_STREQ(VirtualMidiLog(), "out.open 1\nin.open 1\nin.start 1\nin.stop 1\nout.close 1\nin.close 1\n");
    EXPECT_NE(readFileText(ini).find("OutputDevice=3"), std::string::npos);
    EXPECT_FALSE(VirtualMidiIsOpen(TRUE, 1));
    EXPECT_FALSE(VirtualMidiIsOpen(FALSE, 1));
}

TEST_F(App, StoredInputBeyondTheDevicesIsIgnoredSilently) {
    // With two keyboards the highest valid input number is 2.
    settings("[MIDI Setup]\nInputDevice=3\n[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n");
    ProgramRun run = runProgram({});
    EXPECT_TRUE(run.messageBoxes.empty());
    EXPECT_EQ(traceLines(run), 0u);
    // The stored point of 60 was not loaded: without a usable input the split map is not read
    // either.
    EXPECT_EQ(GetSplitPoint(0), 0);
    EXPECT_STREQ(VirtualMidiLog(), "");
}

TEST_F(App, FailedInputOpenShowsOneBoxAndStillLoadsTheMap) {
    settings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n");
    // TRUE selects the input side; index 0 is the keyboard that InputDevice=1 names.
    VirtualMidiFailOpen(TRUE, 0, MMSYSERR_ALLOCATED);
    ProgramRun run = runProgram({[&] { EXPECT_EQ(currentInputDev, 0); }});
    ASSERT_EQ(run.messageBoxes.size(), 1u);
    // It names the device.
    EXPECT_EQ(run.messageBoxes[0], "The MIDI input Keyboard A is already in use.");
    EXPECT_EQ(run.beeps, 1);
    EXPECT_EQ(traceLines(run), 16u);
    EXPECT_EQ(GetSplitPoint(0), 60);
    // The refused open is still logged, but no in.start or in.close follows it.
    EXPECT_STREQ(VirtualMidiLog(), "out.open 0\nin.open 0\nout.close 0\n");
}

TEST_F(App, MissingOutputShowsABoxAndInputStillRuns) {
    // The mapper and two synthesizers make 3 the highest valid output number.
    settings("[MIDI Setup]\nInputDevice=1\nOutputDevice=5\n");
    ProgramRun run = runProgram({[&] {
        VirtualMidiFeed(0, 0x643090);
        EXPECT_EQ(currentInputDev, 1);
        EXPECT_EQ(currentOutputDev, 0);
    }});
    EXPECT_EQ(run.messageBoxes.size(), 1u);
    EXPECT_TRUE(sentTo(0).empty() && sentTo(1).empty() && sentTo(VIRTUAL_MAPPER).empty());
    EXPECT_NE(readFileText(ini).find("OutputDevice=5"), std::string::npos); // kept as it was
}

TEST_F(App, TheIconNeverOpens) {
    settings("");
    bool stillIconic = false;
    HWND main = nullptr;
    // The check has a step of its own, so the program is back waiting for input after SC_MAXIMIZE
    // before IsIconic is read.
    ProgramRun run = runProgram({[&] {
                                     main = platform::mainWindow();
                                     platform::person::doubleClickIcon(main);
                                 },
                                 [&] { chooseFromIcon(SC_RESTORE); }, [&] { chooseFromIcon(SC_MAXIMIZE); },
                                 [&] { stillIconic = IsIconic(main); }});
    EXPECT_TRUE(stillIconic);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(platform::findWindow(main), nullptr); // Close destroyed it
}

TEST_F(App, ExitCommandEndsTheProgram) {
    settings("[MIDI Setup]\nOutputDevice=1\n");
    ProgramRun run = runProgram({[&] { PostMessage(platform::mainWindow(), WM_COMMAND, IDM_EXIT, 0); }});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_STREQ(VirtualMidiLog(), "out.open mapper\nout.close mapper\n");
}

TEST_F(App, SecondInstanceEndsAtOnce) {
    settings("[MIDI Setup]\nOutputDevice=1\n");
    // Any non-null previous instance will do. The step fails the test if the program ever gets as
    // far as waiting for input.
    ProgramRun run = runProgram({[] { ADD_FAILURE() << "a second instance ran"; }}, reinterpret_cast<HINSTANCE>(1));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(platform::mainWindow(), nullptr);
    EXPECT_STREQ(VirtualMidiLog(), "");
}

// Switching devices, as the MIDI Configure dialog's OK does.
TEST_F(App, SwitchingDevices) {
    settings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");
    ProgramRun run = runProgram({[&] {
        // Drops the start-up entries, so the comparisons below see only what the switches do.
        VirtualMidiClearLog();
        setAppInDevice(1); // the current choice: nothing at all
        setAppOutDevice(2);
        EXPECT_STREQ(VirtualMidiLog(), "");

        setAppOutDevice(1); // the mapper
        EXPECT_STREQ(VirtualMidiLog(), "out.close 0\nout.open mapper\n");
        EXPECT_NE(readFileText(ini).find("OutputDevice=1"), std::string::npos);
        setAppOutDevice(3);
        VirtualMidiFeed(0, 0x643090);
        EXPECT_EQ(sentTo(1).size(), 1u);

        VirtualMidiClearLog();
        setAppOutDevice(0); // input keeps running, its messages are dropped
        VirtualMidiFeed(0, 0x643090);
        // The count runs on from the earlier note, so staying at 1 shows that the second one was
        // dropped.
        EXPECT_EQ(sentTo(1).size(), 1u);
        EXPECT_STREQ(VirtualMidiLog(), "out.close 1\n");
        EXPECT_NE(readFileText(ini).find("OutputDevice=0"), std::string::npos);

        VirtualMidiClearLog();
        setAppInDevice(0);
        // Switching the input off resets it before closing, where shut-down stops it.
        EXPECT_STREQ(VirtualMidiLog(), "in.reset 0\nin.close 0\n");
        EXPECT_NE(readFileText(ini).find("InputDevice=0"), std::string::npos);
        EXPECT_EQ(hInDev, 0);
    }});
    EXPECT_EQ(run.beeps, 0);
    EXPECT_TRUE(run.messageBoxes.empty());
}

TEST_F(App, FailedSwitchClosesTheOldDeviceAndKeepsTheStoredChoice) {
    settings("[MIDI Setup]\nInputDevice=2\n");
    ProgramRun run = runProgram({[&] {
        setAppInDevice(3); // no such device
        EXPECT_EQ(hInDev, 0);
        EXPECT_EQ(currentInputDev, 0);
        // The file still names 2 while the current choice is 0.
        EXPECT_NE(readFileText(ini).find("InputDevice=2"), std::string::npos);
        EXPECT_FALSE(VirtualMidiIsOpen(TRUE, 1));
        // Not skipped as the current choice, because the failed switch left that at 0.
        setAppInDevice(2); // choosing the old device again opens it again
        EXPECT_TRUE(VirtualMidiIsOpen(TRUE, 1));
        EXPECT_EQ(currentInputDev, 2);
    }});
    ASSERT_EQ(run.messageBoxes.size(), 1u);
    EXPECT_EQ(run.messageBoxes[0], "The MIDI input chosen is not there (it may have been unplugged or its program closed).");
}

TEST_F(App, LoadSplitSetupTakesLowBytesAndSkipsRejectedPairs) {
    // 300 is 0x12C, whose low byte 0x2C is 44; 258 is 0x102, which leaves 2. 200 fits in a byte
    // and is refused as it stands.
    settings("[Split Setup]\nSplitPoint0=300\nChannelBelow0=2\n"
             "SplitPoint1=200\nChannelBelow1=2\n"
             "SplitPoint2=60\nChannelBelow2=258\n"
             "SplitPoint3=60\n"
             "SplitPoint4=60\nChannelBelow4=17\n"
             "splitpoint5 = 50 \n CHANNELBELOW5=3\n");
    // AddSplit counts entries from 1, while the getters and the file's names count from 0: these
    // calls fill entries 1, 3 and 4, the ones whose stored pairs are refused, so the old 10 and 9
    // must survive.
    AddSplit(2, 10, 9);
    AddSplit(4, 10, 9);
    AddSplit(5, 10, 9);
    // Capture starts after the calls above, so only the lines of LoadSplitSetup are counted.
    StderrCapture capture;
    LoadSplitSetup();
    EXPECT_EQ(linesStartingWith(capture.take(), "Add split on").size(), 16u);
    EXPECT_EQ(GetSplitPoint(0), 44); // the low byte of 300
    EXPECT_EQ(GetBelow(0), 2);
    EXPECT_EQ(GetSplitPoint(1), 10); // 200 is rejected
    EXPECT_EQ(GetSplitPoint(2), 60);
    EXPECT_EQ(GetBelow(2), 2); // the low byte of 258
    EXPECT_EQ(GetSplitPoint(3), 10); // no channel below: rejected
    EXPECT_EQ(GetBelow(4), 9);       // 17 is rejected
    EXPECT_EQ(GetSplitPoint(5), 50); // names compare without case, spaces ignored
    EXPECT_EQ(GetBelow(5), 3);
}

} // namespace
