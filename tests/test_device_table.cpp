// The device table on its own: numbers that stay with their ports, what is
// forgotten and what is kept, several writers, and the names as listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "device_table.h"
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
        listing.keepAll();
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
