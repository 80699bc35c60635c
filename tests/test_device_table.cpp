// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The device table on its own: numbers that stay with their ports, what is
// forgotten and what is kept, several writers, and the names as listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "follower/device_table.h"
#include "kernel/profile_file.h"
#include "kernel/profile_text.h"
#include "capture.h"
#include "scratch.h"

namespace {

using midi::DeviceTable;
using midi::Direction;
using midi::PortLists;

std::string tableFile() {
    std::string dir = scratchPath("table");
    mkdir(dir.c_str(), 0700);
    std::string path = dir + "/vantrel-devices.ini";
    unlink(path.c_str());
    return path;
}

std::string text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> outputs(const DeviceTable &table) {
    std::vector<std::string> ports;
    for (unsigned id = 0; id < table.count(Direction::Output); ++id)
        ports.push_back(table.port(Direction::Output, id).empty() ? "(none)"
                        : table.port(Direction::Output, id) + (table.present(Direction::Output, id) ? "" : " -"));
    return ports;
}

TEST(DeviceTable, TheFirstStartTakesJacksOrderAndLaterPortsAreAppended) {
    std::string path = tableFile();
    DeviceTable table(path);
    table.update({{"keys:out"}, {"synthA:in", "synthB:in"}}, true);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"synthA:in", "synthB:in"}));
    table.update({{"keys:out"}, {"synthC:in", "synthB:in"}}, false);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"synthA:in -", "synthB:in", "synthC:in"}));
    EXPECT_EQ(table.port(Direction::Input, 0), "keys:out");
    // The file holds the numbers vantrel.ini stores: inputs from 1, outputs from 2.
    std::string file = text(path);
    EXPECT_NE(file.find("[Inputs]\n1=keys:out\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[Outputs]\n2=synthA:in\n3=synthB:in\n4=synthC:in\n"), std::string::npos) << file;

    DeviceTable again(path); // the next start, the ports in another order
    again.update({{"keys:out"}, {"synthC:in", "synthA:in", "synthB:in"}}, true);
    EXPECT_EQ(outputs(again), (std::vector<std::string>{"synthA:in", "synthB:in", "synthC:in"}));
}

TEST(DeviceTable, AtTheStartPortsGoneAndNeverOpenedAreForgottenAndTheirNumbersReused) {
    std::string path = tableFile();
    {
        DeviceTable table(path);
        table.update({{}, {"synth:in", "test-client:in", "other:in", "last-test:in"}}, true);
        table.keep(Direction::Output, 2); // other:in was chosen once
    }
    DeviceTable table(path);
    table.update({{}, {"synth:in", "new:in"}}, true);
    // test-client's number goes to the new port; other, opened once, stays;
    // last-test at the end is gone without a trace.
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"synth:in", "new:in", "other:in -"}));
    EXPECT_EQ(text(path).find("last-test"), std::string::npos);
    EXPECT_NE(text(path).find("[Kept]\nOutputs=4\n"), std::string::npos) << text(path);
}

// What --list-devices showed, a person may have written into vantrel.ini:
// a box that starts before that synthesizer still has its number.
TEST(DeviceTable, WhatWasListedIsKeptForABoxThatStartsBeforeThePort) {
    std::string path = tableFile();
    {
        DeviceTable listing(path);
        listing.update({{}, {"synth:in"}}, false);
        listing.listAll();
    }
    DeviceTable box(path);
    box.update({{}, {}}, true);
    EXPECT_EQ(outputs(box), (std::vector<std::string>{"synth:in -"}));
}

TEST(DeviceTable, WhileRunningNothingIsForgottenOrRenumbered) {
    std::string path = tableFile();
    DeviceTable table(path);
    table.update({{}, {"a:in", "b:in"}}, true);
    table.update({{}, {"c:in"}}, false);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"a:in -", "b:in -", "c:in"}));
}

TEST(DeviceTable, TwoProcessesNeverGiveOneNumberToTwoPorts) {
    std::string path = tableFile();
    DeviceTable box(path), lister(path);
    box.update({{}, {"a:in"}}, true);
    lister.update({{}, {"a:in", "b:in"}}, false); // another process sees b first
    box.update({{}, {"a:in", "c:in"}}, false);    // then the box sees c
    EXPECT_EQ(box.port(Direction::Output, 1), "b:in");
    EXPECT_EQ(box.port(Direction::Output, 2), "c:in");
    DeviceTable reader(path);
    reader.update({{}, {}}, false);
    EXPECT_EQ(outputs(reader), (std::vector<std::string>{"a:in -", "b:in -", "c:in -"}));
}

TEST(DeviceTable, AHandEditedFileIsReadAndItsCommentsStay) {
    std::string path = tableFile();
    std::ofstream(path) << "; my rig\n[Outputs]\n2 = synth:in ; the big one\n5=spare:in\n[Kept]\nOutputs=2 5\n";
    DeviceTable table(path);
    table.update({{}, {"synth:in", "fresh:in"}}, true);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"synth:in", "fresh:in", "(none)", "spare:in -"}));
    std::string file = text(path);
    EXPECT_NE(file.find("; my rig\n"), std::string::npos) << file;
    EXPECT_NE(file.find("2 = synth:in ; the big one\n"), std::string::npos) << file;
}

// A hand edit may give a number or a port twice ("05" is 5): the first line
// stands, and a port left without a number gets a new one when it comes.
TEST(DeviceTable, ANumberOrAPortWrittenTwiceStandsForItsFirstLine) {
    std::string path = tableFile();
    std::ofstream(path) << "[Outputs]\n2=synth:in\n3=synth:in\n05=spare:in\n5=other:in\n[kept]\nOUTPUTS=2 3 5\n";
    DeviceTable table(path);
    table.update({{}, {"synth:in"}}, false);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"synth:in", "(none)", "(none)", "spare:in -"}));
    table.appeared(Direction::Output, {"other:in"});
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"synth:in", "(none)", "(none)", "spare:in -", "other:in"}));
    EXPECT_NE(text(path).find("\n6=other:in\n"), std::string::npos) << text(path);
}

TEST(DeviceTable, WithoutAFileItCanWriteTheNumbersLastForTheRun) {
    std::string path = tableFile();
    symlink("/dev/null", path.c_str());
    DeviceTable table(path);
    table.update({{}, {"a:in"}}, true);
    table.update({{}, {"b:in", "a:in"}}, false);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"a:in", "b:in"}));
    struct stat info;
    lstat(path.c_str(), &info);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(DeviceNames, LongNamesKeepTheirStartAndTheirEnd) {
    struct {
        std::string port;
        bool present;
        std::string shown;
    } cases[] = {
        {"synth:in", true, "synth:in"},
        {"synth:in", false, "synth:in (absent)"},
        {std::string(31, 'x'), true, std::string(31, 'x')},
        {"a2j:Midi Through [14] (playback): Midi Through Port-1", true, "a2j:Midi Throu\xE2\x80\xA6Through Port-1"},
        {"a2j:Midi Through [14] (playback): Midi Through Port-1", false, "a2j:Midi T\xE2\x80\xA6gh Port-1 (absent)"},
        // Two-byte characters (\xC3\xA9, e acute) are never split.
        {"Synth\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9:in\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true,
         "Synth\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6:in\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"", true, "(unused)"},
    };
    for (const auto &c : cases) {
        std::string shown = midi::deviceName(c.port, c.present);
        EXPECT_EQ(shown, c.shown) << c.port;
        EXPECT_LE(shown.size(), 31u) << c.port;
    }
}

} // namespace

// Any name a server allows comes back exactly as it went in, through the
// file and another process's reading of it.
TEST(DeviceTable, EveryPortNameRoundTripsThroughTheFile) {
    const std::vector<std::string> names = {
        "odd; name = [x]:in", " leading:in", "trailing:in ", "tab\there:in", "new\nline:in", "cr\rhere:in",
        "back\\slash:in", "a\\x41b:in", "s\xC3\xAFnth \xE2\x99\xAA:in", "[Kept]:in", "=:in", "\x7F:in",
    };
    std::string path = tableFile();
    {
        DeviceTable table(path);
        table.update({{}, names}, true);
    }
    DeviceTable again(path);
    again.update({{}, names}, false);
    ASSERT_EQ(again.count(Direction::Output), names.size()) << text(path);
    for (unsigned id = 0; id < names.size(); ++id) {
        EXPECT_EQ(again.port(Direction::Output, id), names[id]);
        EXPECT_TRUE(again.present(Direction::Output, id)) << names[id];
    }
    std::string file = text(path);
    EXPECT_EQ(file.find("\n[Kept]:in"), std::string::npos) << "a name made a line of its own";
    EXPECT_EQ(platform::profile::readSection(file, "Outputs").size(), names.size()) << file;
    // A hand-edited file of the old form reads as it stands.
    EXPECT_EQ(midi::unescapePortName("synth:in"), "synth:in");
    EXPECT_EQ(midi::unescapePortName("a\\b"), "a\\b");
}

// Clients that come and go under new names, a listing after each, and one
// device opened now and then: the file stays small, numbers stay within
// what vantrel.ini stores, and what was opened is never forgotten.
TEST(DeviceTable, TheFileStaysSmallWhateverComesAndGoes) {
    std::string path = tableFile();
    DeviceTable box(path);
    box.update({{}, {"synth:in"}}, true);
    box.keep(Direction::Output, 0);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> ports;
        for (int p = 0; p < 40; ++p)
            ports.push_back("client-" + std::to_string(round) + ":port-with-a-longish-name-" + std::to_string(p));
        box.update({{}, ports}, false);
        DeviceTable lister(path);
        lister.update({{}, ports}, false);
        lister.listAll();
        box.update({{}, {}}, round % 10 == 0);
    }
    EXPECT_LT(text(path).size(), 64u * 1024) << "the table grew to " << text(path).size() << " bytes";
    EXPECT_EQ(box.port(Direction::Output, 0), "synth:in");
    DeviceTable next(path);
    next.update({{}, {}}, true);
    EXPECT_EQ(next.port(Direction::Output, 0), "synth:in");
    EXPECT_LE(next.count(Direction::Output), 0xFFFEu - 1);
}

TEST(DeviceTable, NumbersNeverPassWhatTheSettingsCanStore) {
    std::string path = tableFile();
    std::ofstream(path) << "[Outputs]\n65534=last:in\n65535=beyond:in\n";
    DeviceTable table(path);
    table.update({{}, {"last:in", "new:in"}}, false);
    EXPECT_EQ(table.port(Direction::Output, 65532), "last:in");
    EXPECT_EQ(table.idOf(Direction::Output, "beyond:in"), std::nullopt);
    ASSERT_TRUE(table.idOf(Direction::Output, "new:in"));
    EXPECT_LT(*table.idOf(Direction::Output, "new:in"), 65532u);
}

TEST(DeviceTable, ARenamedPortKeepsItsNumber) {
    std::string path = tableFile();
    DeviceTable table(path);
    table.update({{}, {"a:in", "b:in"}}, true);
    table.renamed(Direction::Output, "b:in", "b:renamed");
    EXPECT_EQ(table.port(Direction::Output, 1), "b:renamed");
    EXPECT_TRUE(table.present(Direction::Output, 1));
    DeviceTable reader(path);
    reader.update({{}, {"a:in", "b:renamed"}}, false);
    EXPECT_EQ(reader.port(Direction::Output, 1), "b:renamed");
    EXPECT_EQ(reader.count(Direction::Output), 2u);
}

// A table the program may not write still says what the stored numbers
// mean; one it cannot read says nothing, and no number is trusted.
TEST(DeviceTable, AReadOnlyTableIsReadAndAnUnreadableOneTrustsNoNumber) {
    std::string path = tableFile();
    std::ofstream(path) << "[Outputs]\n2=b:in\n3=a:in\n";
    chmod(path.c_str(), 0444);
    DeviceTable table(path);
    table.update({{}, {"a:in", "b:in", "c:in"}}, true);
    EXPECT_EQ(outputs(table), (std::vector<std::string>{"b:in", "a:in", "c:in"}));
    EXPECT_TRUE(table.readable());
    EXPECT_EQ(text(path), "[Outputs]\n2=b:in\n3=a:in\n");

    std::string huge = tableFile();
    std::ofstream(huge) << "[Outputs]\n2=b:in\n" << std::string(platform::profile::kLargestFile, '\n');
    DeviceTable unreadable(huge);
    unreadable.update({{}, {"a:in", "b:in"}}, true);
    EXPECT_FALSE(unreadable.readable());
}

// A number vantrel.ini stores keeps its port, whatever the table's size and
// whatever is there at the start: it is given to no other port.
TEST(DeviceTable, ANumberTheSettingsStoreIsNeverGivenAway) {
    for (int absent : {0, 27, 37, 1000}) {
        std::string path = tableFile();
        std::ofstream table(path);
        table << "[Outputs]\n2=synthA:input\n";
        for (int i = 0; i < absent; ++i)
            table << i + 3 << "=gone-" << i << ":input\n";
        table.close();
        std::ofstream(scratchPath("table/vantrel.ini")) << "[MIDI Setup]\nOutputDevice=2\n";
        // The box starts with synthA absent, another synthesizer there.
        DeviceTable box(path);
        box.update({{}, {"midi-monitor:input"}}, true);
        EXPECT_EQ(box.port(Direction::Output, 0), "synthA:input") << absent << " absent entries";
        EXPECT_NE(box.idOf(Direction::Output, "midi-monitor:input"), std::optional<unsigned>(0)) << absent;
        // And with synthA there among many.
        DeviceTable next(path);
        std::vector<std::string> there = {"midi-monitor:input", "synthA:input"};
        for (int i = 0; i < 40; ++i)
            there.push_back("new-" + std::to_string(i) + ":input");
        next.update({{}, there}, true);
        EXPECT_EQ(next.port(Direction::Output, 0), "synthA:input") << absent;
        unlink(scratchPath("table/vantrel.ini").c_str());
    }
}

// A table that holds what no writer of it writes says nothing of what the
// numbers mean, and is left as it is; only a missing table is a first start.
TEST(DeviceTable, ADamagedTableTrustsNoNumberAndIsLeftAsItIs) {
    static const char nul[] = "[Outputs]\n2=synth:in\n\0\0\0\n", elf[] = "\x7f" "ELF\x02\x01\x01";
    for (std::string damage : {std::string(nul, sizeof nul - 1), std::string(elf, sizeof elf - 1)}) {
        std::string path = tableFile();
        std::ofstream(path) << damage;
        DeviceTable table(path);
        table.update({{"keys:out"}, {"other:in", "synth:in"}}, true);
        EXPECT_FALSE(table.readable());
        EXPECT_EQ(text(path), damage);
    }
}

// Devices known by what they are: a bridge's renumbered port, a port whose
// aliases name the device, and what is not the device.
TEST(DeviceTable, ADeviceIsKnownByWhatItIs) {
    struct Case {
        const char *what;
        const char *table;                   // [Inputs]... before the start
        midi::PortLists there;                // the ports there at the start
        std::vector<std::string> expected;   // input device 0, 1, ...: its port ("" none)
        bool doubt;                          // it says two ports could be one device
    };
    const std::string k20 = "a2j:Keys [20] (capture): Keys MIDI 1", k24 = "a2j:Keys [24] (capture): Keys MIDI 1",
                      k28 = "a2j:Keys [28] (capture): Keys MIDI 1";
    const Case cases[] = {
        {"a bridge's port renumbered", "[Inputs]\n1=a2j:Keys [20] (capture): Keys MIDI 1\n", {{k24}, {}, {}}, {k24}, false},
        {"two ports alike where one device was", "[Inputs]\n1=a2j:Keys [20] (capture): Keys MIDI 1\n[Kept]\nInputs=1\n",
         {{k24, k28}, {}, {}}, {k20, k24, k28}, true},
        {"a look-alike of another name", "[Inputs]\n1=keys2:out\n[Kept]\nInputs=1\n", {{"keys:out"}, {}, {}},
         {"keys2:out", "keys:out"}, false},
        {"ALSA ports found in another order: their aliases tell",
         "[Inputs]\n1=system:midi_capture_1\n2=system:midi_capture_2\n"
         "[Input aliases]\n1=alsa_pcm:Keys/midi_capture_1\n2=alsa_pcm:Pads/midi_capture_1\n",
         {{"system:midi_capture_1", "system:midi_capture_2"},
          {},
          {{"system:midi_capture_1", {"alsa_pcm:Pads/midi_capture_1"}}, {"system:midi_capture_2", {"alsa_pcm:Keys/midi_capture_1"}}}},
         {"system:midi_capture_2", "system:midi_capture_1"},
         false},
        {"a new device under an old ALSA name is not the old one",
         "[Inputs]\n1=system:midi_capture_1\n[Input aliases]\n1=alsa_pcm:Keys/midi_capture_1\n[Kept]\nInputs=1\n",
         {{"system:midi_capture_1"}, {}, {{"system:midi_capture_1", {"alsa_pcm:Drums/midi_capture_1"}}}},
         {"alsa_pcm:Keys/midi_capture_1", "system:midi_capture_1"},
         false},
        {"a port whose alias is the device's old name", "[Inputs]\n1=Midi-Bridge:Keys 20:0 (capture)\n",
         {{"Midi-Bridge:Keys:(capture_0) Keys MIDI 1"}, {}, {{"Midi-Bridge:Keys:(capture_0) Keys MIDI 1", {"Midi-Bridge:Keys 20:0 (capture)"}}}},
         {"Midi-Bridge:Keys:(capture_0) Keys MIDI 1"},
         false},
    };
    for (const Case &c : cases) {
        std::string path = tableFile();
        std::ofstream(path) << c.table;
        StderrCapture said;
        DeviceTable table(path);
        table.update(c.there, true);
        std::vector<std::string> got;
        for (unsigned id = 0; id < table.count(Direction::Input); ++id)
            got.push_back(table.port(Direction::Input, id));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(said.take().find("could each be the device") != std::string::npos, c.doubt) << c.what;
        // What it learnt holds at the next start, as the table has it now.
        DeviceTable next(path);
        next.update(c.there, true);
        for (unsigned id = 0; id < got.size() && !c.doubt; ++id)
            EXPECT_EQ(next.port(Direction::Input, id), got[id]) << c.what << ", again";
    }
}

// The same while the box runs: a keyboard replugged comes back under its
// bridge's new number and keeps its device's number.
TEST(DeviceTable, APortThatAppearsIsKnownByWhatItIsToo) {
    std::string path = tableFile();
    DeviceTable table(path);
    table.update({{"a2j:Keys [20] (capture): Keys MIDI 1"}, {}, {}}, true);
    table.vanished(Direction::Input, "a2j:Keys [20] (capture): Keys MIDI 1");
    table.appeared(Direction::Input, {"a2j:Keys [24] (capture): Keys MIDI 1"});
    EXPECT_EQ(table.port(Direction::Input, 0), "a2j:Keys [24] (capture): Keys MIDI 1");
    EXPECT_TRUE(table.present(Direction::Input, 0));
    EXPECT_EQ(table.count(Direction::Input), 1u);
}
