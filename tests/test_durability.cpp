// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Settings survive a writer killed at any moment: hundreds of times a process
// writes settings in a loop and is killed with SIGKILL at a random moment.
// Afterwards the file always reads, keeps every other line, and holds the
// value of every write that had completed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "kernel/profile_text.h"
#include "program.h"
#include "windows.h"

namespace {

const std::string kOriginal = "; my Vantrel\r\n[MIDI Setup]\r\nInputDevice=2\r\nOutputDevice=3\r\n\r\n"
                              "[Split Setup]\r\nSplitPoint0=60\r\nChannelBelow0=2\r\n[Stress]\r\nCounter=0\r\n";

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int leftoverTemporaries(const std::string &dir) {
    int n = 0;
    DIR *listing = opendir(dir.c_str());
    while (dirent *entry = readdir(listing))
        n += std::string(entry->d_name).rfind(".vantrel.ini.", 0) == 0;
    closedir(listing);
    return n;
}

TEST(Durability, SettingsSurviveAWriterKilledAtAnyMoment) {
    std::string ini = freshSettings(kOriginal);
    std::mt19937 random(20261222);
    long stored = 0, kills = 0, writes = 0;
    for (int round = 0; round < 300; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t writer = fork();
        if (writer == 0) {
            close(report[0]);
            for (long value = stored + 1;; ++value) {
                std::string text = std::to_string(value);
                // Another key too, so a kill can land between two writes.
                WritePrivateProfileString("Stress", "Counter", text.c_str(), "vantrel.ini");
                if (write(report[1], &value, sizeof value) != sizeof value)
                    _exit(1);
                WritePrivateProfileString("Stress", "Other", text.c_str(), "vantrel.ini");
            }
        }
        close(report[1]);
        long value, completed = stored;
        // Every other round lets one write complete first, so kills land both
        // early and in the middle of a run of writes.
        if (round % 2 && read(report[0], &value, sizeof value) == sizeof value)
            completed = value;
        usleep(useconds_t(random() % 8000));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        ++kills;
        while (read(report[0], &value, sizeof value) == sizeof value)
            completed = value;
        close(report[0]);
        writes += completed - stored;

        std::string text = readFileText(ini);
        std::optional<std::string> counter = platform::profile::readValue(text, "Stress", "Counter");
        ASSERT_TRUE(counter) << "round " << round << ": the file lost its counter:\n" << text;
        long now = std::atol(counter->c_str());
        // The write that was cut short may or may not have landed; every
        // completed one has.
        ASSERT_TRUE(now == completed || now == completed + 1) << "round " << round << ": " << now << " vs " << completed;
        for (const char *key : {"InputDevice", "OutputDevice"})
            ASSERT_TRUE(platform::profile::readValue(text, "MIDI Setup", key)) << key;
        ASSERT_EQ(platform::profile::readValue(text, "Split Setup", "SplitPoint0"), "60");
        std::vector<std::string> lines = linesOf(text), original = linesOf(kOriginal);
        ASSERT_GE(lines.size(), original.size());
        for (size_t i = 0; i + 2 < original.size(); ++i) // all but the counter's section's own lines
            ASSERT_EQ(lines[i], original[i]) << "round " << round;
        stored = now;
    }
    std::cout << kills << " kills, " << writes << " completed writes, final counter " << stored << "\n";
    EXPECT_GE(writes, 150);

    // A later write clears what killed writers left behind.
    std::string dir = ini.substr(0, ini.rfind('/'));
    WritePrivateProfileString("Stress", "Counter", "0", "vantrel.ini");
    EXPECT_EQ(leftoverTemporaries(dir), 0);
}

} // namespace
