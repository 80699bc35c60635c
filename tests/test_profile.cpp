// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Private profile files: where they live, how they read, and that a write
// changes only its own line and replaces the file whole.
#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "kernel/profile_file.h"
#include "kernel/profile_text.h"
#include "program.h"
#include "capture.h"
#include "scratch.h"
#include "windows.h"

namespace {

using platform::profile::parseInt16;
using platform::profile::readValue;

// The default of 7 is a value that none of the files here store under the keys read, so a 7 tells
// that the key was not found.
UINT readInt(const char *section, const char *key) { return GetPrivateProfileInt(section, key, 7, "vantrel.ini"); }

TEST(Profile, NameWithoutDirectoryLivesInTheConfigDirectory) {
    std::string ini = freshSettings("", false);
    std::string dir = ini.substr(0, ini.rfind('/'));
    // Neither "made" nor "here" is created by the test, so the write has to make both levels
    // itself.
    setenv("XDG_CONFIG_HOME", (dir + "/made/here").c_str(), 1);
    EXPECT_TRUE(WritePrivateProfileString("MIDI Setup", "InputDevice", "2", "vantrel.ini"));
    EXPECT_EQ(readFileText(dir + "/made/here/vantrel.ini"), "[MIDI Setup]\nInputDevice=2\n");
    // Sections and keys match whatever their case, although the file keeps the spelling it was
    // written with.
    EXPECT_EQ(readInt("midi setup", "INPUTDEVICE"), 2u);
}

struct ReadCase {
    const char *file, *section, *key;
    UINT expected;
};

TEST(Profile, ReadingValues) {
    // A key that exists never gives the default: with no digits after the equals sign it reads as
    // 0, and "12abc" stops at 12. Numbers keep their low sixteen bits, so -25536 reads as 65536 -
    // 25536 = 40000 and 65537 as 1. Of two sections with one name the first counts. A key above
    // the first header, or below a header that lacks its closing bracket, belongs to no section
    // and is not found.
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
    // Three mebibytes without a line break, used below as a single line, as a header that never
    // closes, and as both key and value.
    std::string huge(3 << 20, 'x');
    std::string binary;
    // 7919 is odd, so the low byte passes through all 256 values before it repeats, NUL and line
    // breaks among them. The largest product, 99999 * 7919, still fits an int.
    for (int i = 0; i < 100000; ++i)
        binary += char(i * 7919 % 256);
    for (const std::string &junk : {huge, binary, std::string(100000, '\n'), "[" + huge, huge + "=" + huge}) {
        freshSettings(junk);
        EXPECT_EQ(readInt("MIDI Setup", "InputDevice"), 7u);
    }
}

TEST(Profile, WritingChangesOnlyItsOwnLine) {
    // Mixes what a rewrite could easily tidy away: CRLF breaks, spaces round an equals sign, an
    // indented key and bytes that are no text. The expected strings compare the whole file, so a
    // change to any other line fails.
    const std::string before = "; Vantrel settings\r\n[MIDI Setup]\r\nInputDevice = 1\r\n  OutputDevice=2\r\n\r\n"
                               "[Split Setup]\r\nSplitPoint0=60\r\n\x01 junk \xff\r\n";
    // A replaced value keeps its line's indentation. A new key goes after the last line of its
    // section that is not blank, so the empty line before the next header stays where it was. A
    // section not yet there is added at the end after an empty line. Added lines take the CRLF
    // that the file uses.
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
        // Each case starts from the same text again, so the edits do not pile up.
        std::string ini = freshSettings(before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "vantrel.ini"));
        EXPECT_EQ(readFileText(ini), c.expected) << c.key;
    }
}

TEST(Profile, AValueWrittenOverKeepsTheRestOfItsLine) {
    // The value ends before the blanks that lead up to the first semicolon; those blanks and all
    // that follows stay. In the second case the tab and ";the synth ; really" survive, second
    // semicolon included. Where the value is empty, 14 goes straight after the equals sign and a
    // blank before the comment is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"OutputDevice=2 ; the synth", "OutputDevice=14 ; the synth"},
        {"OutputDevice = 2\t;the synth ; really", "OutputDevice = 14\t;the synth ; really"},
        {"OutputDevice=;nothing yet", "OutputDevice=14;nothing yet"},
        {"OutputDevice= ; nothing yet", "OutputDevice=14 ; nothing yet"},
        {"OutputDevice=2", "OutputDevice=14"},
    };
    for (const auto &[before, after] : cases) {
        std::string ini = freshSettings("[MIDI Setup]\n" + before + "\nInputDevice=1 ; keys\n");
        // The neighbouring line shows the reading side of the same rule: "1 ; keys" reads as 1.
        EXPECT_EQ(readInt("MIDI Setup", "InputDevice"), 1u);
        EXPECT_TRUE(WritePrivateProfileString("MIDI Setup", "OutputDevice", "14", "vantrel.ini"));
        EXPECT_EQ(readFileText(ini), "[MIDI Setup]\n" + after + "\nInputDevice=1 ; keys\n") << before;
        EXPECT_EQ(readInt("MIDI Setup", "OutputDevice"), 14u);
    }
}

TEST(Profile, AFileEndingWithoutALineBreakGetsOneBeforeTheNewLine) {
    // A lone CR at the end counts as half a line break and gets just the LF it lacks, not a whole
    // CRLF after it. In the second case the new line then follows the CRLF of the lines above. In
    // the third no complete line break existed before, so the empty line and the new section end
    // in plain LF.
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
    // A mode unlike the usual 0644 or 0600 shows that the new file takes it from the old one, not
    // from a fixed value or the umask.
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
    // Counts visible names and those starting with ".vantrel.ini.", which is how a leftover
    // temporary file would show. Other dot names, such as "." and ".." or the writers' lock file,
    // are left out, so the expected 1 is the settings file itself.
    while (dirent *entry = readdir(listing))
        entries += entry->d_name[0] != '.' || std::string(entry->d_name).rfind(".vantrel.ini.", 0) == 0;
    closedir(listing);
    EXPECT_EQ(entries, 1);
}

TEST(Profile, NegativeValuesReadBackAsTheirSixteenBits) {
    freshSettings("");
    char text[16];
    // Here %d takes its argument as a signed sixteen-bit number, so 40000 prints as 40000 - 65536
    // = -25536. Reading brings the same sixteen bits back as 40000, which makes the round trip
    // lossless though the text is negative.
    wsprintf(text, "%d", WORD(40000));
    WritePrivateProfileString("Split Setup", "SplitPoint0", text, "vantrel.ini");
    EXPECT_STREQ(text, "-25536");
    EXPECT_EQ(readInt("Split Setup", "SplitPoint0"), 40000u);
    EXPECT_EQ(parseInt16("+12"), 12);
    EXPECT_EQ(parseInt16("-0"), 0);
}

// What the settings file's name may lead to, what reading it gives, and what
// a write does to every file involved.
TEST(Profile, ReadingAndWritingFollowOnlyToRegularFilesTheUserMayWrite) {
    const std::string settings = "[MIDI Setup]\nInputDevice=3\n";
    struct TargetCase {
        const char *what;
        // Sets up what stands under the settings file's name before anything is read. `elsewhere`
        // is a second path, free for a link's target; a case that needs a FIFO there adds ".fifo"
        // to it.
        std::function<void(const std::string &ini, const std::string &elsewhere)> make;
        UINT reads;                // InputDevice, default 7
        bool writes;               // OutputDevice=2 is stored
        std::string fileAfterward; // the regular file involved, if any ("" for none)
    } cases[] = {
        {"a link to a character device", [](auto &ini, auto &) { symlink("/dev/null", ini.c_str()); }, 7, false, ""},
        {"a link to /dev/zero", [](auto &ini, auto &) { symlink("/dev/zero", ini.c_str()); }, 7, false, ""},
        {"a link to a FIFO",
         [](auto &ini, auto &elsewhere) {
             // A plain open of a FIFO waits for the other end, and none ever comes here, so a read
             // or write that opened it that way would hang the test.
             mkfifo((elsewhere + ".fifo").c_str(), 0600);
             symlink((elsewhere + ".fifo").c_str(), ini.c_str());
         },
         7, false, ""},
        {"a FIFO", [](auto &ini, auto &) { mkfifo(ini.c_str(), 0600); }, 7, false, ""},
        {"a dangling link", [](auto &ini, auto &elsewhere) { symlink(elsewhere.c_str(), ini.c_str()); }, 7, false, ""},
        {"a link to a file elsewhere",
         [&](auto &ini, auto &elsewhere) {
             // The write must land in the linked file and leave the link a link, so people who
             // keep their settings elsewhere do not end up with two copies.
             std::ofstream(elsewhere) << settings;
             symlink(elsewhere.c_str(), ini.c_str());
         },
         3, true, settings + "OutputDevice=2\n"},
        {"a read-only file",
         [&](auto &ini, auto &) {
             std::ofstream(ini) << settings;
             // Putting a new file in place of this one needs rights on the directory, not on the
             // file. The refusal therefore has to come from looking at the file's own mode.
             chmod(ini.c_str(), 0444);
         },
         3, false, settings},
        {"a file over the size limit",
         [&](auto &ini, auto &) { std::ofstream(ini) << settings << std::string(platform::profile::kLargestFile, '\n'); },
         7, false, settings + std::string(platform::profile::kLargestFile, '\n')},
        {"a file with a byte order mark",
         [&](auto &ini, auto &) { std::ofstream(ini) << "\xEF\xBB\xBF" << settings; },
         3, true, "\xEF\xBB\xBF" + settings + "OutputDevice=2\n"},
    };
    // The file over the limit holds the 27 bytes of `settings` plus kLargestFile line breaks. Its
    // InputDevice=3 stands at the very top and still reads as the default, so such a file is
    // passed over whole and not read in part. With a byte order mark, the first header must still
    // be recognised and the mark stays in front after the write.
    for (const TargetCase &c : cases) {
        std::string ini = freshSettings("", false);
        std::string elsewhere = scratchPath("elsewhere");
        // A target left from an earlier case would make mkfifo fail or give the dangling link
        // something to point at.
        unlink(elsewhere.c_str());
        unlink((elsewhere + ".fifo").c_str());
        c.make(ini, elsewhere);
        struct stat before;
        // lstat looks at the name itself and not at what it leads to. That is how the check after
        // the write can tell a kept link from a regular file put in its place.
        lstat(ini.c_str(), &before);
        EXPECT_EQ(readInt("MIDI Setup", "InputDevice"), c.reads) << c.what;
        EXPECT_EQ(WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", "vantrel.ini"), c.writes) << c.what;
        struct stat after;
        ASSERT_EQ(lstat(ini.c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.what << ": the name changed its kind";
        bool linked = S_ISLNK(before.st_mode);
        // The content to compare is at the link's target if the name is a link, otherwise under
        // the name itself.
        std::string regular = linked ? elsewhere : ini;
        struct stat file;
        if (c.fileAfterward.empty()) {
            // For the dangling link this is the main check: a write must not create the missing
            // target. The other links without a regular file do not point at `elsewhere`, so
            // nothing may turn up there either.
            if (linked) {
                bool appeared = stat(elsewhere.c_str(), &file) == 0 && S_ISREG(file.st_mode);
                EXPECT_FALSE(appeared) << c.what << ": a file appeared";
            }
        } else {
            EXPECT_EQ(readFileText(regular), c.fileAfterward) << c.what;
        }
        // Besides its content, the file must keep its 0444, so the refused write did not loosen
        // the mode on the way.
        if (std::string(c.what) == "a read-only file") {
            stat(ini.c_str(), &file);
            EXPECT_EQ(file.st_mode & 0777, 0444u);
        }
        unlink(elsewhere.c_str());
        unlink((elsewhere + ".fifo").c_str());
    }
}

TEST(Profile, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    std::string ini = freshSettings("[MIDI Setup]\nInputDevice=3\n");
    // A file newly made by root would belong to root, so these ids survive a replacement only if
    // the write hands the new file to the old owner and group.
    ASSERT_EQ(chown(ini.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", "vantrel.ini"));
    struct stat info;
    stat(ini.c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(readFileText(ini), "[MIDI Setup]\nInputDevice=3\nOutputDevice=2\n");
}

TEST(Profile, ReadingMakesNoDirectory) {
    std::string ini = freshSettings("", false);
    // Two missing levels, as in the first test, but here nothing is written: a read must give the
    // default and leave the disk as it was.
    std::string dir = ini.substr(0, ini.rfind('/')) + "/not/yet";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(readInt("MIDI Setup", "InputDevice"), 7u);
    struct stat info;
    EXPECT_NE(stat(dir.c_str(), &info), 0);
}

TEST(Profile, AnUnreadableFileIsNeverReplaced) {
    std::string ini = freshSettings("[MIDI Setup]\nInputDevice=1\n");
    std::string dir = ini.substr(0, ini.rfind('/'));
    ASSERT_EQ(unlink(ini.c_str()), 0);
    ASSERT_EQ(mkdir(ini.c_str(), 0700), 0); // a directory where the file should be
    // The name is taken by something that cannot be read as a file, so the write reports failure,
    // and the directory must still be there afterwards.
    EXPECT_FALSE(WritePrivateProfileString("MIDI Setup", "InputDevice", "2", "vantrel.ini"));
    struct stat info;
    stat(ini.c_str(), &info);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

} // namespace

namespace {

// Runs `body` in a child process as a user with no name and no rights of its
// own, and gives the child's exit code.
int asAnotherUser(uid_t uid, const std::function<int()> &body) {
    pid_t child = fork();
    if (child == 0) {
        // The order matters: groups go first and the user id last, because once the user id is
        // given up the process may no longer change its groups. Setting real, effective and saved
        // ids together leaves no way back to root. The code 99 stands apart from the 0 and 1 that
        // the bodies here return.
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(99);
        // _exit ends the child without running the exit handlers or flushing the stdio buffers it
        // copied from the test program, which would otherwise print their content twice.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus the signal's number, as shells do, so a crash
    // cannot pass for the 0 the tests hope for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Must not be 0: root passes the permission checks these tests need to see fail.
constexpr uid_t kOtherUser = 64123;

// Whether that user can reach the scratch directory at all (the directories
// above it are not the test's to open up).
bool otherUserReachesScratch() {
    // 0711 lets others pass through the directory to a path they know, but not list it.
    chmod(scratchDirectory().c_str(), 0711);
    // access judges by the real user id, which asAnotherUser changes along with the others. A
    // child that could not change user gives 99 and so counts as not reaching the directory, which
    // makes the tests skip and not fail.
    return asAnotherUser(kOtherUser, [] { return access(scratchDirectory().c_str(), X_OK) == 0 ? 0 : 1; }) == 0;
}

} // namespace

// Other users, and other processes of the same user, can delay a write by
// at most a moment, never stop the program, and never get a file of theirs
// taken over.
TEST(Profile, NoOtherUserOrHeldLockStopsAWriteForLong) {
    std::string ini = freshSettings("[MIDI Setup]\nInputDevice=3\n");
    std::string dir = ini.substr(0, ini.rfind('/'));

    // A lock on the directory itself, as anyone who may read it can take.
    int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // The write below succeeds while this is held, so writers must not depend on a lock on the
    // directory.
    ASSERT_EQ(flock(directory, LOCK_EX), 0);
    EXPECT_TRUE(WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", "vantrel.ini"));
    close(directory);

    // The writers' own lock held for long by a stopped writer: this write is
    // given up after a bounded wait, said, and the file stays as it was.
    std::string lock = dir + "/.vantrel-settings.lock";
    // Opened without O_CREAT: the file has to be there already, left by the write above, so the
    // two halves of this test cannot be swapped.
    int held = open(lock.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file and not to the process. A second open of the same file
    // in this very process is therefore shut out too, and the test can stand in for another writer
    // without a fork.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto start = std::chrono::steady_clock::now();
    StderrCapture capture;
    EXPECT_FALSE(WritePrivateProfileString("MIDI Setup", "OutputDevice", "5", "vantrel.ini"));
    auto waited = std::chrono::steady_clock::now() - start;
    // Five seconds is the test's upper limit, not the length of the wait itself.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_NE(capture.take().find("settings are not saved"), std::string::npos);
    close(held);
    // Still 2, from the first write: the 5 that was given up has left no trace.
    EXPECT_EQ(readFileText(ini), "[MIDI Setup]\nInputDevice=3\nOutputDevice=2\n");

    struct stat info;
    stat(lock.c_str(), &info);
    // Whoever can open a file can flock it, even if just for reading. With 0600 other users cannot
    // open this one and so cannot hold up the writers.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the writers' lock is open to other users";
}

TEST(Profile, AFileOfAnotherUsersIsNeverTakenOver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    if (!otherUserReachesScratch())
        GTEST_SKIP() << "a second user cannot reach " << scratchDirectory();
    std::string ini = freshSettings("", false);
    std::string dir = ini.substr(0, ini.rfind('/'));
    std::string theirs = scratchPath("theirs.ini");
    std::ofstream(theirs) << "[MIDI Setup]\nInputDevice=3\n";
    chmod(theirs.c_str(), 0666); // writable by anyone, owned by root
    symlink(theirs.c_str(), ini.c_str());
    // The second user owns the directory with the link and may write the target, so permissions
    // alone would not stop it. The owner of the target is what has to make the write refuse.
    ASSERT_EQ(chown(dir.c_str(), kOtherUser, kOtherUser), 0);
    StderrCapture capture; // the child writes into it too
    int code = asAnotherUser(kOtherUser, [&] {
        return WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", ini.c_str()) ? 1 : 0;
    });
    // Also rules out 99, the code for a child that failed to change user and would have proved
    // nothing.
    EXPECT_EQ(code, 0) << "the file was replaced";
    EXPECT_NE(capture.take().find("belongs to another user"), std::string::npos);
    struct stat info;
    stat(theirs.c_str(), &info);
    // A replacement would show as a new owner even if the content happened to match.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(readFileText(theirs), "[MIDI Setup]\nInputDevice=3\n");
}

// What a write could not do is said once, with the reason, and what was
// stored stays whole.
TEST(Profile, AFailedWriteIsSaidOnceWithItsReason) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    if (!otherUserReachesScratch())
        GTEST_SKIP() << "a second user cannot reach " << scratchDirectory();
    std::string ini = freshSettings("[MIDI Setup]\nInputDevice=3\n");
    std::string dir = ini.substr(0, ini.rfind('/'));
    // A directory the writer cannot write, a file in it that it may.
    ASSERT_EQ(chown(ini.c_str(), kOtherUser, kOtherUser), 0);
    // Others may enter and read the directory but create nothing in it, and a write needs to make
    // a new file there. Owning the settings file does not help.
    chmod(dir.c_str(), 0755);
    StderrCapture capture; // the child writes into it too
    // Both writes run in one child, because memory of having said the failure once would be lost
    // between two processes. The child shares the captured stderr, so its words reach the parent's
    // capture.
    int code = asAnotherUser(kOtherUser, [&] {
        bool first = WritePrivateProfileString("MIDI Setup", "OutputDevice", "2", ini.c_str());
        bool second = WritePrivateProfileString("MIDI Setup", "OutputDevice", "4", ini.c_str());
        return first || second ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << "it wrote";
    std::string said = capture.take();
    // Two failed writes, one line. The whole output is added to the message, so a failure shows
    // which lines came.
    EXPECT_EQ(linesStartingWith(said, "Vantrel: ").size(), 1u) << said;
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    EXPECT_EQ(readFileText(ini), "[MIDI Setup]\nInputDevice=3\n");
}

// Many keys set in one pass give what setting them one at a time gives.
TEST(Profile, SettingManyKeysAtOnceIsSettingThemOneByOne) {
    using platform::profile::writeValue;
    using platform::profile::writeValues;
    // Awkward starting points: no text at all, a section followed by several empty lines, a key in
    // another section that has the section's name, a header in other case with no final line
    // break, a byte order mark with the section twice, and an end in a lone CR.
    const char *texts[] = {
        "",
        "[Outputs]\n2=a ; kept comment\n3=b\n",
        "; head\n[Inputs]\n1=x\n\n[Outputs]\n2=a\n\n\n[Kept]\nOutputs=2\n",
        "[outputs]\r\n2 = a\r\n4=d",
        "\xEF\xBB\xBF[Other]\nk=v\n[Outputs]\n2=a\n[Outputs]\n2=second\n",
        "[Outputs]\n2=a\r",
    };
    // An empty optional removes the key. Key 2 stands in all the texts but the empty one, while 7
    // is in none, so removing something absent is covered too. Key 3 is replaced in the second
    // text and new in the others, and 5 is new throughout.
    std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
        {"2", std::nullopt}, {"3", std::string("c")}, {"5", std::string("e")}, {"7", std::nullopt}};
    for (const char *text : texts) {
        std::string one = text;
        // Each call gets the text the last one returned, in the order of `changes`. That chain
        // defines the right answer, so the test holds whatever layout rules writeValue follows, as
        // long as both functions share them.
        for (auto &[key, value] : changes)
            one = writeValue(one, "Outputs", &key, value ? &*value : nullptr);
        EXPECT_EQ(writeValues(text, "Outputs", changes), one) << text;
    }
}
