// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The lock file is vantrel.lock in $XDG_RUNTIME_DIR and in a directory of our
// own under the home directory (never the shared /tmp, where another user
// could take the name first), and .vantrel.lock beside the settings; the
// lock is taken in each that can be used, so a start that finds only some of
// them usable (no runtime directory in its environment, as under cron or
// ssh, or something else at the lock's name) still meets a running instance
// in another, and two starts on the same settings meet there whatever their
// other directories. The settings file itself is locked too, by its
// identity, whatever path, hard link or folder of links leads to it.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "instance_lock.h"
#include "profile_file.h"
#include "windows.h"

namespace platform {
namespace {

struct Place {
    std::string directory;
    std::string problem; // empty when the directory can be used
    const char *file = "vantrel.lock";
};

Place runtimePlace() {
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    if (!xdg || !*xdg)
        return {"", "XDG_RUNTIME_DIR is not set"};
    struct stat info;
    if (xdg[0] != '/' || stat(xdg, &info) != 0 || !S_ISDIR(info.st_mode))
        return {xdg, std::string("the runtime directory ") + xdg + " does not exist"};
    if (info.st_uid != getuid())
        return {xdg, std::string("the runtime directory ") + xdg + " is not yours"};
    return {xdg, ""};
}

// Ours alone, under the user's own home, where no other user can make or
// take anything: ~/.local/state/vantrel, made with mode 0700, not a link.
Place homePlace() {
    const char *home = getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {"", "there is no home directory"};
    struct stat info;
    if (stat(home, &info) != 0 || !S_ISDIR(info.st_mode))
        return {home, std::string("the home directory ") + home + " does not exist"};
    if (info.st_uid != getuid() && info.st_uid != 0)
        return {home, std::string("the home directory ") + home + " is not yours"};
    std::string directory = home;
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    if (directory == "/")
        directory.clear(); // (HOME=/: /.local, not //.local)
    int madeNot = 0;
    for (const char *part : {"/.local", "/state", "/vantrel"}) {
        directory += part;
        if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST && !madeNot)
            madeNot = errno; // the first folder that could not be made says why
    }
    if (lstat(directory.c_str(), &info) != 0)
        return {directory, directory + " cannot be made (" + strerror(madeNot ? madeNot : errno) + ")"};
    if (!S_ISDIR(info.st_mode))
        return {directory, directory + " is not a directory"};
    if (info.st_uid != getuid())
        return {directory, directory + " belongs to another user"};
    if (info.st_mode & 077)
        return {directory, directory + " is open to other users"};
    return {directory, ""};
}

// The folder of the settings (made as the settings' writer makes it): a
// second box on the same vantrel.ini is refused there, whatever its home,
// state and runtime directories.
Place settingsPlace() {
    std::string directory = profile::configDirectory();
    for (size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1))
        mkdir(directory.substr(0, slash).c_str(), 0700);
    mkdir(directory.c_str(), 0700);
    struct stat info;
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {directory, "the settings directory " + directory + " does not exist", ".vantrel.lock"};
    return {directory, "", ".vantrel.lock"};
}

enum class Outcome { Held, HeldByAnother, Unusable };

Outcome lockIn(const Place &place, std::string &problem) {
    std::string path = place.directory + "/" + place.file;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat info;
    // Only a file of our own that no one else may open: another's could be
    // held (or let go of) by its owner.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077)) {
        problem = path + " cannot be a lock file (" +
                  (fd < 0 ? (errno == ELOOP ? std::string("it is a link") : strerror(errno))
                          : !S_ISREG(info.st_mode) ? "it is not a file" : "it is not a file of this user's own") + ")";
        if (fd >= 0)
            close(fd);
        return Outcome::Unusable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        if (errno == EWOULDBLOCK)
            return Outcome::HeldByAnother;
        problem = path + " cannot be locked (" + strerror(errno) + ")";
        return Outcome::Unusable;
    }
    return Outcome::Held; // the descriptor stays open: the lock lasts as long as we do
}

// On the debug output, which is standard error, in one write.
void say(const std::string &line) { OutputDebugString(("Vantrel: " + line + "\n").c_str()); }

} // namespace

bool takeInstanceLock(bool &another) {
    another = false;
    bool held = false;
    std::vector<std::string> problems;
    for (const Place &place : {runtimePlace(), homePlace(), settingsPlace()}) {
        std::string problem = place.problem;
        Outcome outcome = problem.empty() ? lockIn(place, problem) : Outcome::Unusable;
        held |= outcome == Outcome::Held;
        another |= outcome == Outcome::HeldByAnother;
        if (outcome == Outcome::Unusable)
            problems.push_back(problem);
    }
    // The settings file itself, by its identity: a second box on it is
    // refused whatever path, hard link or folder of links leads there.
    profile::LockOutcome settings = profile::holdLock(profile::profilePath("vantrel.ini"));
    another |= settings == profile::LockOutcome::HeldByAnother;
    if (another)
        return true;
    std::string why;
    for (const std::string &problem : problems)
        why += (why.empty() ? "" : "; ") + problem;
    if (!held) {
        say("cannot make sure that only one Vantrel runs (" + why + "); not starting");
        return false;
    }
    // Without a runtime directory (a cron job, a plain ssh login) the others
    // serve silently; anything else out of place is worth a line.
    if (!why.empty() && why != "XDG_RUNTIME_DIR is not set")
        say(why + "; the instance lock is held in the other places");
    return true;
}

} // namespace platform
