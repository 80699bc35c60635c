// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The three dialogs, driven as a person drives them: opened from the icon's
// system menu, then typing, choosing and pressing buttons and keys.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "capture.h"
#include "user/person.h"
#include "program.h"
#include "vantrel.h"
#include "sent.h"
#include "virtual/virtual_midi.h"

namespace {

using namespace platform::person;

// These three readers look into the platform's window record and use the pointer as it comes, so
// call them only in a step where a dialog is open and holds that control. They return copies or
// plain values, which stay good after the dialog closes.
std::vector<std::string> itemsOf(int id) { return platform::findWindow(control(id))->items; }
int selectionOf(int id) { return platform::findWindow(control(id))->selection; }
HWND focusOf() { return platform::findWindow(openDialog())->focus; }

// The devices are put in before each test and the settings file is written by the test itself, so
// a test must call freshSettings before runProgram. Steps run one after the other inside
// runProgram. What a step does to a dialog is mostly checked in the next step or after the run.
class Dialogs : public testing::Test {
protected:
    void SetUp() override { installTwoKeyboardsAndTwoSynths(); }
    // What freshSettings returned, kept so that readFileText can look at the same file once the
    // program has ended.
    std::string ini;
};

// ---- MIDI Configure

TEST_F(Dialogs, ConfigureListsTheDevicesAndShowsTheStoredChoices) {
    // Stored numbers are list positions, with 0 for none. Input 2 is therefore the second
    // keyboard. Output 1 is the mapper, so the first synth is output 2.
    ini = freshSettings("[MIDI Setup]\nInputDevice=2\nOutputDevice=1\n");
    // Filled by reference from inside a step, because the dialog is gone by the time runProgram
    // returns.
    std::string caption;
    ProgramRun run = runProgram({[] { chooseFromIcon(IDM_CONFIGURE); },
                                 [&] {
                                     caption = textOf(openDialog());
                                     EXPECT_EQ(itemsOf(IDC_INPUTLIST),
                                               (std::vector<std::string>{"<none>", "Keyboard A", "Keyboard B"}));
                                     EXPECT_EQ(itemsOf(IDC_OUTPUTLIST),
                                               (std::vector<std::string>{"<none>", "Virtual MIDI Mapper", "Synth A", "Synth B"}));
                                     EXPECT_EQ(selectionOf(IDC_INPUTLIST), 2);
                                     EXPECT_EQ(selectionOf(IDC_OUTPUTLIST), 1);
                                     EXPECT_EQ(textOf(control(IDC_INPUTLIST)), "Keyboard B");
                                     EXPECT_EQ(focusOf(), control(IDC_INPUTLIST));
                                     // One procedure instance lives as long as the dialog does.
                                     // The last step expects 0, so closing must free what opening
                                     // made, or each opening would leave one behind.
                                     EXPECT_EQ(platform::liveProcInstances(), 1);
                                 },
                                 [] { click(control(IDCANCEL)); },
                                 [] { EXPECT_EQ(platform::liveProcInstances(), 0); }});
    EXPECT_EQ(caption, "Vantrel MIDI Configure");
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(Dialogs, ConfigureOkSwitchesBothDevicesAndStoresThem) {
    // The split is there to show that it is not used: were it loaded, the note fed below (0x30,
    // 48) would lie under 60 and leave on channel 2 as 0x643091.
    ini = freshSettings("[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n");
    ProgramRun run = runProgram({[] { chooseFromIcon(IDM_CONFIGURE); },
                                 [] {
                                     pickItem(control(IDC_INPUTLIST), 1);
                                     pickItem(control(IDC_OUTPUTLIST), 3);
                                     click(control(IDOK));
                                 },
                                 [] {
                                     EXPECT_EQ(openDialog(), nullptr);
                                     VirtualMidiFeed(0, 0x643090);
                                 }});
    EXPECT_EQ(sentTo(1), (std::vector<DWORD>{0x643090})); // a switch does not load the stored map
    std::string file = readFileText(ini);
    EXPECT_NE(file.find("InputDevice=1"), std::string::npos);
    EXPECT_NE(file.find("OutputDevice=3"), std::string::npos);
    // Storing a split map traces a line for each channel, so no lines means that this OK left the
    // map alone.
    EXPECT_EQ(traceLines(run), 0u);
}

struct StoredCase {
    const char *name;
    int inputs, outputs;     // devices present
    int storedIn, storedOut; // choices in the file
    int shownIn, shownOut;   // list positions selected
};
// googletest finds this by its name and argument type and uses it in failure messages, which would
// otherwise show the struct as raw bytes.
void PrintTo(const StoredCase &c, std::ostream *out) {
    *out << c.inputs << " inputs, " << c.outputs << " outputs; stored " << c.storedIn << ", " << c.storedOut
         << "; shown " << c.shownIn << ", " << c.shownOut;
}

// Dialogs is already a testing::Test, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in a second Test base.
class ConfigureShows : public Dialogs, public testing::WithParamInterface<StoredCase> {};

TEST_P(ConfigureShows, StoredChoicesWithinRange) {
    const StoredCase &c = GetParam();
    // The fixture has already put in two devices of each kind. The item counts below hold only
    // because this install starts again with none.
    VirtualMidiInstall();
    for (int i = 0; i < c.inputs; ++i)
        VirtualMidiAddInput(("In " + std::to_string(i)).c_str());
    for (int i = 0; i < c.outputs; ++i)
        VirtualMidiAddOutput(("Out " + std::to_string(i)).c_str());
    ini = freshSettings("[MIDI Setup]\nInputDevice=" + std::to_string(c.storedIn) +
                        "\nOutputDevice=" + std::to_string(c.storedOut) + "\n");
    runProgram({[] { chooseFromIcon(IDM_CONFIGURE); },
                [&] {
                    EXPECT_EQ(itemsOf(IDC_INPUTLIST).size(), size_t(c.inputs + 1));
                    EXPECT_EQ(itemsOf(IDC_OUTPUTLIST).size(), size_t(c.outputs + 2));
                    EXPECT_EQ(selectionOf(IDC_INPUTLIST), c.shownIn);
                    EXPECT_EQ(selectionOf(IDC_OUTPUTLIST), c.shownOut);
                    pressKey(openDialog(), VK_ESCAPE);
                }});
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigureShows,
                         testing::Values(StoredCase{"NoInputsOnlyNone", 0, 0, 1, 0, 0, 0},
                                         StoredCase{"TheLastDevicesAreShown", 2, 2, 2, 3, 2, 3},
                                         StoredCase{"OneBeyondShowsNone", 2, 2, 3, 4, 0, 0},
                                         StoredCase{"TheMapperAlone", 1, 0, 0, 1, 0, 1},
                                         StoredCase{"A65535FromANegative", 2, 2, -1, -1, 0, 0}),
                         [](const testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

// A device that cannot be described must still fill its line, since the position in the list is
// the number that gets stored. Were it left out, Keyboard B would move from 2 to 1 and choosing it
// would open another device.
TEST_F(Dialogs, NamelessDevicesKeepTheirPlaces) {
    VirtualMidiSetMapper(FALSE);
    VirtualMidiSetDescribable(TRUE, 0, FALSE);
    VirtualMidiSetDescribable(FALSE, 0, FALSE);
    ini = freshSettings("");
    runProgram({[] { chooseFromIcon(IDM_CONFIGURE); },
                [&] {
                    std::vector<std::string> in = itemsOf(IDC_INPUTLIST), out = itemsOf(IDC_OUTPUTLIST);
                    // ASSERT and not EXPECT, because the lines below index up to in[2] and out[3].
                    ASSERT_EQ(in.size(), 3u);
                    ASSERT_EQ(out.size(), 4u);
                    EXPECT_EQ(in[2], "Keyboard B");
                    EXPECT_EQ(out[3], "Synth B");
                    EXPECT_FALSE(in[1].empty());
                    EXPECT_FALSE(out[1].empty()); // the mapper's place, though there is none
                    EXPECT_FALSE(out[2].empty());
                    click(control(IDCANCEL));
                }});
}

TEST_F(Dialogs, ConfigureUnchangedWritesNothing) {
    // The spaces around the equals signs and the CR LF line ends are deliberate: a file written
    // again in the program's own form would differ from this text even with the same numbers.
    ini = freshSettings("[MIDI Setup]\r\nInputDevice = 1\r\nOutputDevice = 2\r\n");
    std::string before = readFileText(ini);
    // The first step runs when the program has already opened its stored devices, so clearing the
    // log here leaves only what the dialog causes. An empty log at the end means that neither
    // device was closed or opened again.
    runProgram({[] { VirtualMidiClearLog(); },
                [] { chooseFromIcon(IDM_CONFIGURE); },
                [] { pressKey(openDialog(), VK_RETURN); }, // Enter presses OK
                [] { EXPECT_STREQ(VirtualMidiLog(), ""); }});
    EXPECT_EQ(readFileText(ini), before);
}

TEST_F(Dialogs, ConfigureCancelEscapeAndCloseChangeNothing) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");
    std::string before = readFileText(ini);
    std::vector<std::function<void(HWND)>> ways = {[](HWND) { click(control(IDCANCEL)); },
                                                   [](HWND d) { pressKey(d, VK_ESCAPE); },
                                                   [](HWND d) { closeDialog(d); }};
    // The log is cleared once, before the first round, and read once, after the last, so a MIDI
    // call in any of the three rounds fails the test.
    std::vector<Step> steps = {[] { VirtualMidiClearLog(); }};
    for (auto &way : ways) {
        steps.push_back([] { chooseFromIcon(IDM_CONFIGURE); });
        // The steps run only after this loop is over, so each one holds its own copy of way.
        steps.push_back([way] {
            // Both picks differ from the stored 1 and 2; otherwise a dialog that wrongly took them
            // over would go unnoticed.
            pickItem(control(IDC_INPUTLIST), 0);
            pickItem(control(IDC_OUTPUTLIST), 1);
            way(openDialog());
        });
        steps.push_back([] { EXPECT_EQ(openDialog(), nullptr); });
    }
    steps.push_back([] { EXPECT_STREQ(VirtualMidiLog(), ""); });
    runProgram(steps);
    EXPECT_EQ(readFileText(ini), before);
}

TEST_F(Dialogs, TypingIntoAListLeavesNoSelectionWhichCountsAsNone) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");
    runProgram({[] { chooseFromIcon(IDM_CONFIGURE); },
                [] {
                    typeInto(control(IDC_INPUTLIST), "Keyboard B");
                    // Typed text does not select, even when it equals an item's name. The position
                    // is then -1, and OK must turn that into 0 for the file instead of storing -1
                    // or 65535.
                    EXPECT_EQ(selectionOf(IDC_INPUTLIST), -1);
                    pickItem(control(IDC_OUTPUTLIST), 0);
                    click(control(IDOK));
                },
                [] {
                    EXPECT_EQ(hInDev, 0);
                    EXPECT_EQ(hOutDev, 0);
                }});
    std::string file = readFileText(ini);
    EXPECT_NE(file.find("InputDevice=0"), std::string::npos);
    EXPECT_NE(file.find("OutputDevice=0"), std::string::npos);
}

TEST_F(Dialogs, ChoosingNoOutputWhileInputRunsStopsThePassing) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");
    // This note passes while both devices are open. The same note is fed again after the output is
    // taken away, so exactly one message in sentTo(0) shows that the first went through and the
    // second did not.
    runProgram({[] { VirtualMidiFeed(0, 0x643090); },
                [] { chooseFromIcon(IDM_CONFIGURE); },
                [] {
                    pickItem(control(IDC_OUTPUTLIST), 0);
                    click(control(IDOK));
                },
                [] {
                    VirtualMidiFeed(0, 0x643090);
                    // The input stays open with no output to send to; only the passing stops.
                    EXPECT_NE(hInDev, 0);
                }});
    EXPECT_EQ(sentTo(0).size(), 1u);
    EXPECT_NE(readFileText(ini).find("OutputDevice=0"), std::string::npos);
}

// ---- Split Map

TEST_F(Dialogs, SplitMapShowsTheLibrarysStateWithTheCaretAtTheStart) {
    ini = freshSettings("[Split Setup]\nSplitPoint0=60\nChannelBelow0=2\n"); // not loaded: no input stored
    ProgramRun run = runProgram({[] { chooseFromIcon(IDM_SPLITMAP); },
                                 [] {
                                     EXPECT_EQ(textOf(openDialog()), "Channel Split Setup");
                                     // Control numbers and AddSplit count channels from 1 to 16,
                                     // while GetSplitPoint, GetBelow and the keys in the file
                                     // count from 0 to 15. Channel 1 here is SplitPoint0 there.
                                     for (int c = 1; c <= 16; ++c) {
                                         EXPECT_EQ(textOf(control(IDC_SPLIT(c))), "0") << c;
                                         EXPECT_EQ(textOf(control(IDC_BELOW(c))), "1") << c;
                                     }
                                     platform::Window *first = platform::findWindow(control(IDC_SPLIT(1)));
                                     EXPECT_EQ(focusOf(), control(IDC_SPLIT(1)));
                                     // Start and end both at 0 mean a caret before the text with
                                     // nothing marked, so typing does not replace the number.
                                     EXPECT_EQ(first->selectionStart, 0);
                                     EXPECT_EQ(first->selectionEnd, 0);
                                     // Tab goes split point, channel below, next channel...
                                     pressKey(openDialog(), VK_TAB);
                                 },
                                 [] {
                                     EXPECT_EQ(focusOf(), control(IDC_BELOW(1)));
                                     pressKey(openDialog(), VK_TAB);
                                 },
                                 [] {
                                     EXPECT_EQ(focusOf(), control(IDC_SPLIT(2)));
                                     click(control(IDOK));
                                 }});
    // OK stored what the library holds over the file's values.
    std::string file = readFileText(ini);
    // The file said 60 and 2 before. The library's 0 and 1 now stand there, as OK writes all 16
    // rows whether they were touched or not.
    EXPECT_NE(file.find("SplitPoint0=0"), std::string::npos);
    EXPECT_NE(file.find("ChannelBelow0=1"), std::string::npos);
    EXPECT_NE(file.find("ChannelBelow15=1"), std::string::npos);
    // One trace line for each of the 16 channels.
    EXPECT_EQ(traceLines(run), 16u);
}

// Installed and stored values are kept apart because they may differ: the library goes by the low
// byte of each number or refuses the row, while the file gets the whole parsed number as a signed
// 16-bit value.
struct RowCase {
    const char *split, *below;
    WORD installedSplit, installedBelow; // after the row (channel 1 starts at 10 / 3)
    const char *storedSplit, *storedBelow;
};

TEST_F(Dialogs, SplitMapInstallsWhatTheLibraryTakesAndStoresWhatWasParsed) {
    // Some rows worked out: 300 is 256 + 44, so 44 is installed and 300 stored. 40000 has the low
    // byte 64 and is stored as 40000 - 65536 = -25536. 200 and a channel of 17 are refused, which
    // leaves both old values, 10 and 3, in place, yet the file still gets what was typed.
    const RowCase cases[] = {
        {"60", "2", 60, 2, "60", "2"},
        {"61 and letters", "2", 61, 2, "61", "2"},
        {" 5", "2", 0, 2, "0", "2"},        // a leading space reads as 0
        {"-5", "2", 0, 2, "0", "2"},
        {"", "", 10, 3, "0", "0"},          // channel below 0: rejected
        {"60", "17", 10, 3, "60", "17"},
        {"60", "258", 60, 2, "60", "258"},  // its low byte
        {"200", "2", 10, 3, "200", "2"},
        {"300", "2", 44, 2, "300", "2"},
        {"70000", "2", 112, 2, "4464", "2"}, // wraps while parsed: 4464, low byte 112
        {"40000", "2", 64, 2, "-25536", "2"},
    };
    for (const RowCase &c : cases) {
        // Set before each row, since the library's map outlives a run. Without it a refused row
        // would show the values of the row before.
        AddSplit(1, 10, 3);
        ini = freshSettings("");
        runProgram({[] { chooseFromIcon(IDM_SPLITMAP); },
                    [&] {
                        typeInto(control(IDC_SPLIT(1)), c.split);
                        typeInto(control(IDC_BELOW(1)), c.below);
                        click(control(IDOK));
                    }});
        EXPECT_EQ(GetSplitPoint(0), c.installedSplit) << c.split << " / " << c.below;
        EXPECT_EQ(GetBelow(0), c.installedBelow) << c.split << " / " << c.below;
        std::string file = readFileText(ini);
        // The line end belongs to the search: without it, a stored 258 would pass for an expected
        // 2.
        EXPECT_NE(file.find(std::string("SplitPoint0=") + c.storedSplit + "\n"), std::string::npos) << file;
        EXPECT_NE(file.find(std::string("ChannelBelow0=") + c.storedBelow + "\n"), std::string::npos) << file;
    }
}

TEST_F(Dialogs, SplitMapTakesEffectAtOnceOnRunningInput) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");
    runProgram({[] { chooseFromIcon(IDM_SPLITMAP); },
                [] {
                    typeInto(control(IDC_SPLIT(1)), "60");
                    typeInto(control(IDC_BELOW(1)), "2");
                    typeInto(control(IDC_SPLIT(16)), "30");
                    typeInto(control(IDC_BELOW(16)), "1");
                    pressKey(openDialog(), VK_RETURN);
                },
                [] {
                    // Note 0x30 is 48, under channel 1's split of 60, so it moves to channel 2 and
                    // 0x90 becomes 0x91. In the next message, note 0x14 is 20, under channel 16's
                    // split of 30, so it moves to channel 1 and 0x9F becomes 0x90.
                    VirtualMidiFeed(0, 0x643090);
                    VirtualMidiFeed(0, 0x64149F);
                }});
    EXPECT_EQ(sentTo(0), (std::vector<DWORD>{0x643091, 0x641490}));
    std::string file = readFileText(ini);
    EXPECT_NE(file.find("SplitPoint15=30"), std::string::npos);
    EXPECT_NE(file.find("ChannelBelow15=1"), std::string::npos);
}

TEST_F(Dialogs, SplitMapCancelChangesNothingAndTracesNothing) {
    ini = freshSettings("[Split Setup]\nSplitPoint0=50\n");
    std::string before = readFileText(ini);
    ProgramRun run = runProgram({[] { chooseFromIcon(IDM_SPLITMAP); },
                                 [] {
                                     typeInto(control(IDC_SPLIT(1)), "60");
                                     typeInto(control(IDC_BELOW(1)), "2");
                                     pressKey(openDialog(), VK_ESCAPE);
                                 }});
    // Neither the typed 60 nor the file's 50: the one was cancelled, the other is not loaded
    // without a stored input.
    EXPECT_EQ(GetSplitPoint(0), 0);
    EXPECT_EQ(traceLines(run), 0u);
    EXPECT_EQ(readFileText(ini), before);
}

// Reading stops at the first byte that is not a digit, so a leading space or sign gives 0 at once.
// Larger numbers wrap: 65536 becomes 0, and 70000 becomes 70000 - 65536 = 4464.
TEST(Myatoi, ReadsTheLeadingDigitsIn16Bits) {
    struct {
        const char *text;
        WORD value;
    } cases[] = {{"", 0},      {"0", 0},         {"60", 60},   {"61abc", 61},  {" 61", 0},     {"-1", 0},
                 {"+1", 0},    {"65535", 65535}, {"65536", 0}, {"70000", 4464}, {"007", 7},    {"1 2", 1},
                 {"١٢", 0}}; // digits of another script are not digits here
    for (auto &c : cases)
        EXPECT_EQ(myatoi(c.text), c.value) << c.text;
}

// ---- About

TEST_F(Dialogs, AboutShowsTitleAndClosesOnlyWithOk) {
    ini = freshSettings("");
    std::vector<Step> steps;
    // Two rounds, because the box ends once it is confirmed: the first presses OK with the mouse,
    // the second with Enter. Both first try Escape and Close, each in a step of its own, so that
    // the program has handled one before the next comes.
    for (int way = 0; way < 2; ++way) {
        steps.push_back([] { chooseFromIcon(IDM_ABOUT); });
        steps.push_back([] {
            EXPECT_EQ(textOf(openDialog()), "About Vantrel");
            EXPECT_EQ(textOf(control(101)), "MIDI Vantrel Version 0.1 Beta");
            EXPECT_EQ(focusOf(), control(IDOK)); // the first control that takes the focus
            pressKey(openDialog(), VK_ESCAPE);
        });
        steps.push_back([] { closeDialog(openDialog()); });
        steps.push_back([way] {
            ASSERT_NE(openDialog(), nullptr) << "Escape or Close ended the box";
            if (way == 0)
                click(control(IDOK));
            else
                pressKey(openDialog(), VK_RETURN);
        });
        steps.push_back([] { EXPECT_EQ(openDialog(), nullptr); });
    }
    EXPECT_EQ(runProgram(steps).exitCode, 0);
}

TEST_F(Dialogs, OneDialogAtATime) {
    ini = freshSettings("");
    // The second choice must open nothing, neither now nor on top of the first box; the caption in
    // the next step tells which dialog is there.
    runProgram({[] { chooseFromIcon(IDM_ABOUT); },
                [] { chooseFromIcon(IDM_SPLITMAP); }, // the icon is disabled meanwhile
                [] {
                    EXPECT_EQ(textOf(openDialog()), "About Vantrel");
                    click(control(IDOK));
                }});
}

TEST_F(Dialogs, ClosingTheProgramFromADialogShutsDownInOrder) {
    ini = freshSettings("[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");
    // The message goes to the main window while the dialog is still open, so the program has to
    // end the dialog's loop as well as its own. PostMessage only queues it, and the step returns
    // before the shutdown begins.
    ProgramRun run = runProgram({[] { chooseFromIcon(IDM_CONFIGURE); },
                                 [] { PostMessage(platform::mainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0); }});
    EXPECT_EQ(run.exitCode, 0);
    // TRUE asks about an input and FALSE about an output. Stored output 2 is Synth A, output
    // device 0, so these are the two devices the run had opened.
    EXPECT_FALSE(VirtualMidiIsOpen(TRUE, 0));
    EXPECT_FALSE(VirtualMidiIsOpen(FALSE, 0));
}

} // namespace
