// Private profile files: where they live, how they read, and that a write
// changes only its own line and replaces the file whole.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "kernel/profile_text.h"
#include "program.h"
#include "windows.h"

namespace {

using platform::profile::parseInt16;
using platform::profile::readValue;

UINT readInt(const char *section, const char *key) { return GetPrivateProfileInt(section, key, 7, "vantrel.ini"); }

TEST(Profile, NameWithoutDirectoryLivesInTheConfigDirectory) {
    std::string ini = freshSettings("", false);
    std::string dir = ini.substr(0, ini.rfind('/'));
    setenv("XDG_CONFIG_HOME", (dir + "/made/here").c_str(), 1);
    EXPECT_TRUE(WritePrivateProfileString("MIDI Setup", "InputDevice", "2", "vantrel.ini"));
    EXPECT_EQ(readFileText(dir + "/made/here/vantrel.ini"), "[MIDI Setup]\nInputDevice=2\n");
    EXPECT_EQ(readInt("midi setup", "INPUTDEVICE"), 2u);
}

struct ReadCase {
    const char *file, *section, *key;
    UINT expected;
};

TEST(Profile, ReadingValues) {
    const ReadCase cases[] = {
        {"", "MIDI Setup", "InputDevice", 7},                                  // no such key: the default
        {"[MIDI Setup]\nInputDevice=3\n", "MIDI Setup", "InputDevice", 3},
        {"[ midi setup ]\n  inputdevice  =  3  \n", "MIDI Setup", "InputDevice", 3},
        {"[MIDI Setup]\n;InputDevice=3\n", "MIDI Setup", "InputDevice", 7},     // a comment
        {"[MIDI Setup]\r\nInputDevice=4\r\n", "MIDI Setup", "InputDevice", 4}, // CRLF
        {"[Other]\nInputDevice=3\n", "MIDI Setup", "InputDevice", 7},
        {"[MIDI Setup]\nInputDevice=1\n[MIDI Setup]\nInputDevice=2\n", "MIDI Setup", "InputDevice", 1},
        {"[MIDI Setup]\nInputDevice=-25536\n", "MIDI Setup", "InputDevice", 40000},
        {"[MIDI Setup]\nInputDevice=65537\n", "MIDI Setup", "InputDevice", 1},
        {"[MIDI Setup]\nInputDevice=12abc\n", "MIDI Setup", "InputDevice", 12},
        {"[MIDI Setup]\nInputDevice=abc\n", "MIDI Setup", "InputDevice", 0},
        {"[MIDI Setup]\nInputDevice=\n", "MIDI Setup", "InputDevice", 0},
        {"\x01\x02\xff\xfe[MIDI\0 Setup]\nInputDevice=3", "MIDI Setup", "InputDevice", 7},
        {"[MIDI Setup\nInputDevice=3\n", "MIDI Setup", "InputDevice", 7},
        {"InputDevice=3\n[MIDI Setup]\n", "MIDI Setup", "InputDevice", 7},
    };
    for (const ReadCase &c : cases) {
        freshSettings(c.file);
        EXPECT_EQ(readInt(c.section, c.key), c.expected) << c.file;
    }
}

TEST(Profile, DamagedFilesReadAsDefaults) {
    std::string huge(3 << 20, 'x');
    std::string binary;
    for (int i = 0; i < 100000; ++i)
        binary += char(i * 7919 % 256);
    for (const std::string &junk : {huge, binary, std::string(100000, '\n'), "[" + huge, huge + "=" + huge}) {
        freshSettings(junk);
        EXPECT_EQ(readInt("MIDI Setup", "InputDevice"), 7u);
    }
}

TEST(Profile, WritingChangesOnlyItsOwnLine) {
    const std::string before = "; Vantrel settings\r\n[MIDI Setup]\r\nInputDevice = 1\r\n  OutputDevice=2\r\n\r\n"
                               "[Split Setup]\r\nSplitPoint0=60\r\n\x01 junk \xff\r\n";
    struct WriteCase {
        const char *section, *key, *value;
        std::string expected;
    } cases[] = {
        {"MIDI Setup", "OutputDevice", "3",
         "; Vantrel settings\r\n[MIDI Setup]\r\nInputDevice = 1\r\n  OutputDevice=3\r\n\r\n"
         "[Split Setup]\r\nSplitPoint0=60\r\n\x01 junk \xff\r\n"},
        {"midi setup", "NewKey", "5",
         "; Vantrel settings\r\n[MIDI Setup]\r\nInputDevice = 1\r\n  OutputDevice=2\r\nNewKey=5\r\n\r\n"
         "[Split Setup]\r\nSplitPoint0=60\r\n\x01 junk \xff\r\n"},
        {"Split Setup", "ChannelBelow0", "-1",
         "; Vantrel settings\r\n[MIDI Setup]\r\nInputDevice = 1\r\n  OutputDevice=2\r\n\r\n"
         "[Split Setup]\r\nSplitPoint0=60\r\n\x01 junk \xff\r\nChannelBelow0=-1\r\n"},
        {"New", "Key", "1", before + "\r\n[New]\r\nKey=1\r\n"},
    };
    for (const WriteCase &c : cases) {
        std::string ini = freshSettings(before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "vantrel.ini"));
        EXPECT_EQ(readFileText(ini), c.expected) << c.key;
    }
}

TEST(Profile, AFileEndingWithoutALineBreakGetsOneBeforeTheNewLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"[MIDI Setup]\nInputDevice=1", "[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n"},
        {"[MIDI Setup]\r\nInputDevice=1\r", "[MIDI Setup]\r\nInputDevice=1\r\nOutputDevice=2\r\n"},
        {"; only a comment\r", "; only a comment\r\n\n[MIDI Setup]\nOutputDevice=2\n"},
    };
    for (const auto &[before, after] : cases) {
        std::string ini = freshSettings(before);
        WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", "vantrel.ini");
        EXPECT_EQ(readFileText(ini), after);
        EXPECT_EQ(GetPrivateProfileInt("MIDI Setup", "OutputDevice", 0, "vantrel.ini"), 2u);
    }
}

TEST(Profile, WritingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    std::string ini = freshSettings("[MIDI Setup]\nInputDevice=1");
    chmod(ini.c_str(), 0640);
    struct stat before;
    stat(ini.c_str(), &before);
    EXPECT_TRUE(WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", "vantrel.ini"));
    struct stat after;
    stat(ini.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino); // a new file took the old one's name
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(readFileText(ini), "[MIDI Setup]\nInputDevice=1\nOutputDevice=2\n");

    std::string dir = ini.substr(0, ini.rfind('/'));
    DIR *listing = opendir(dir.c_str());
    int entries = 0;
    while (dirent *entry = readdir(listing))
        entries += entry->d_name[0] != '.' || std::string(entry->d_name).rfind(".vantrel.ini.", 0) == 0;
    closedir(listing);
    EXPECT_EQ(entries, 1);
}

TEST(Profile, NegativeValuesReadBackAsTheirSixteenBits) {
    freshSettings("");
    char text[16];
    wsprintf(text, "%d", WORD(40000));
    WritePrivateProfileString("Split Setup", "SplitPoint0", text, "vantrel.ini");
    EXPECT_STREQ(text, "-25536");
    EXPECT_EQ(readInt("Split Setup", "SplitPoint0"), 40000u);
    EXPECT_EQ(parseInt16("+12"), 12);
    EXPECT_EQ(parseInt16("-0"), 0);
}

TEST(Profile, AnUnreadableFileIsNeverReplaced) {
    std::string ini = freshSettings("[MIDI Setup]\nInputDevice=1\n");
    std::string dir = ini.substr(0, ini.rfind('/'));
    ASSERT_EQ(unlink(ini.c_str()), 0);
    ASSERT_EQ(mkdir(ini.c_str(), 0700), 0); // a directory where the file should be
    EXPECT_FALSE(WritePrivateProfileString("MIDI Setup", "InputDevice", "2", "vantrel.ini"));
    struct stat info;
    stat(ini.c_str(), &info);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

} // namespace
