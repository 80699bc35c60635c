// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// GetPrivateProfileInt and WritePrivateProfileString on real files. A write
// replaces the file atomically: a crash leaves the old file or the new one.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "profile_file.h"
#include "profile_text.h"
#include "windows.h"

namespace platform::profile {
namespace {

// Each problem with a file is said once per process, however often the
// program reads or writes it.
std::mutex saidMutex;
std::map<std::string, std::string> lastProblems; // path: what was last said of it

void sayOnce(const std::string &path, const std::string &problem) {
    static std::set<std::string> said;
    std::lock_guard lock(saidMutex);
    lastProblems[path] = problem;
    if (said.insert(path + "\n" + problem).second)
        OutputDebugString(("Vantrel: " + path + " " + problem + "\n").c_str());
}

void makeDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

std::string directoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A group of the user's alone: named after the user and with no other
// members (the private group many systems give each user, with a umask
// that lets it write).
bool groupOfOurOwn(gid_t gid) {
    const passwd *user = getpwuid(geteuid());
    const group *owners = getgrgid(gid);
    return user && owners && std::strcmp(owners->gr_name, user->pw_name) == 0 && (!owners->gr_mem || !owners->gr_mem[0]);
}

// Whether a user other than us (and root) may put something else in the
// place of a name in the folder: its owner may, and so may whoever may
// write it, unless it is sticky (then only an entry's owner may replace it).
bool othersMayReplace(const struct stat &folder) {
    if (folder.st_uid != geteuid() && folder.st_uid != 0)
        return true;
    if (folder.st_mode & S_ISVTX)
        return false;
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && !groupOfOurOwn(folder.st_gid));
}

// A folder of settings that other users can write is said once; what stands
// there is then trusted only if it is ours and no one else can replace it.
bool folderIsOpen(const std::string &folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !othersMayReplace(info))
        return false;
    sayOnce(folder, "can be written by other users: a link there is not followed, nor a file of another user's used");
    return true;
}

// A link is followed only where it is our own (or root's) and stands in a
// folder where no one else could have put it or could swap it. Empty when
// it may be followed, else why not.
std::string distrustedLink(const std::string &path, const struct stat &link) {
    if (link.st_uid != geteuid() && link.st_uid != 0)
        return "is a link made by another user";
    struct stat folder;
    if (stat(directoryOf(path).c_str(), &folder) != 0 || othersMayReplace(folder))
        return "is a link in a folder other users can write";
    return "";
}

// Where a name leads, every link on the way judged as distrustedLink judges
// one: the link at the name itself, any link it leads to, and any link among
// the folders on the way. Empty (and why not in `why`) when one may not be
// followed or the way goes nowhere; the name itself where it is no link.
std::string followLinks(const std::string &path, std::string &why) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        // The folders on the way first: each component that is a link.
        std::string resolved = current[0] == '/' ? "" : ".";
        bool redone = false;
        for (size_t start = current[0] == '/' ? 1 : 0; start < current.size();) {
            size_t slash = current.find('/', start);
            std::string part = current.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            start = slash == std::string::npos ? current.size() : slash + 1;
            if (part.empty() || part == ".")
                continue;
            std::string next = (resolved == "/" ? "" : resolved) + "/" + part;
            bool last = start >= current.size();
            struct stat link;
            if (lstat(next.c_str(), &link) != 0) {
                if ((errno == ENOENT || errno == ENOTDIR) && hops == 0)
                    return current; // not made yet (where a link leads, there must be something)
                why = hops == 0 ? std::string("cannot be looked at (") + strerror(errno) + ")" : "is a link that leads nowhere";
                return "";
            }
            if (!S_ISLNK(link.st_mode)) {
                resolved = next;
                continue;
            }
            if (std::string distrust = distrustedLink(next, link); !distrust.empty()) {
                why = next == path ? distrust : "leads through " + next + ", which " + distrust;
                return "";
            }
            std::vector<char> target(size_t(link.st_size) + 2);
            ssize_t length = readlink(next.c_str(), target.data(), target.size() - 1);
            if (length <= 0) {
                why = "is a link that leads nowhere";
                return "";
            }
            std::string to(target.data(), size_t(length));
            std::string rest = last ? "" : current.substr(start - 1);
            current = (to[0] == '/' ? to : (resolved.empty() ? "." : resolved) + "/" + to) + rest;
            redone = true;
            break;
        }
        if (!redone)
            return resolved;
    }
    why = "is a link that leads round in circles";
    return "";
}

// Reads an open regular file of at most kLargestFile bytes.
std::optional<std::string> readOpen(int fd, const std::string &path) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        sayOnce(path, std::string("cannot be read (") + strerror(errno) + "); its settings are not used");
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        sayOnce(path, "is not a regular file; its settings are not used");
        return std::nullopt;
    }
    if (size_t(info.st_size) > kLargestFile) {
        sayOnce(path, "is larger than " + std::to_string(kLargestFile / 1024) +
                          " kB, which no settings file is; its settings are not used, nor is it changed");
        return std::nullopt;
    }
    std::string text;
    text.resize(size_t(info.st_size) + 1);
    size_t done = 0;
    for (;;) {
        ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sayOnce(path, std::string("cannot be read (") + strerror(errno) + "); its settings are not used");
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += size_t(n);
        if (done == text.size()) { // it grew while being read
            if (text.size() > kLargestFile) {
                sayOnce(path, "grows while it is read; its settings are not used");
                return std::nullopt;
            }
            text.resize(std::min(text.size() * 2, kLargestFile + 1));
        }
    }
    text.resize(done);
    return text;
}

bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Temporary files are named after the writing process, so one left by a
// writer that died (its process is gone) can be recognised and removed.
std::string temporaryName(const std::string &directory, const std::string &file, long pid) {
    return directory + "/." + file + "." + std::to_string(pid) + ".tmp";
}

void removeAbandonedTemporaries(const std::string &directory, const std::string &file) {
    DIR *listing = opendir(directory.c_str());
    if (!listing)
        return;
    std::string prefix = "." + file + ".";
    while (dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 || name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        long pid = std::atol(name.c_str() + prefix.size());
        struct stat info;
        std::string leftover = directory + "/" + name;
        // Only a file of our own: one another user put there is not ours to remove.
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH && lstat(leftover.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == geteuid())
            unlink(leftover.c_str());
    }
    closedir(listing);
}

// The file a write changes: the name itself, or the regular file a link
// leads to. Empty (and said why) when the write must not happen. `existing`
// tells whether there is a file to replace, and its status.
std::string writeTarget(const std::string &path, bool &existing, struct stat &info) {
    existing = false;
    // Every link on the way, the folders' too, judged.
    std::string why;
    std::string target = followLinks(path, why);
    if (target.empty()) {
        sayOnce(path, why + "; its settings are not used, nor is it changed");
        return "";
    }
    if (lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return target;
        sayOnce(path, std::string("cannot be looked at (") + strerror(errno) + "); settings are not saved");
        return "";
    }
    if (!S_ISREG(info.st_mode)) {
        sayOnce(path, target == path ? "is not a regular file; settings are not saved"
                                     : "is a link to " + target + ", which is not a regular file; settings are not saved");
        return "";
    }
    // Root may write anything: a file without a write bit is still the
    // user's word that it stays as it is.
    bool writable = geteuid() == 0 ? (info.st_mode & 0222) != 0 : access(target.c_str(), W_OK) == 0;
    if (!writable) {
        sayOnce(target, "is read-only; settings are not saved");
        return "";
    }
    // Only root can give a file to another user: a file of someone else's
    // would become the writer's.
    if (geteuid() != 0 && info.st_uid != geteuid()) {
        sayOnce(target, "belongs to another user; settings are not saved");
        return "";
    }
    existing = true;
    return target;
}

// Says why the write failed, once, and gives false.
bool notSaved(const std::string &path, const std::string &what) {
    sayOnce(path, what + " (" + strerror(errno) + "); settings are not saved");
    return false;
}

// Files this process holds a lock on by their identity (the settings, one box
// each): the lock moves to each file that replaces one of them.
std::mutex heldMutex;
std::map<std::string, int> heldFiles; // path -> descriptor of the file there, locked

bool replaceAtomically(const std::string &path, const std::string &text, bool existing, const struct stat &info) {
    std::string directory = directoryOf(path);
    std::string file = path.substr(path.rfind('/') + 1);
    removeAbandonedTemporaries(directory, file);
    std::string temporary = temporaryName(directory, file, long(getpid()));
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return notSaved(path, "cannot be replaced: no new file can be made beside it");
    mode_t mode;
    if (existing) {
        mode = info.st_mode & 07777;
        if (fchown(fd, info.st_uid, info.st_gid) != 0 && (geteuid() == 0 || info.st_uid != geteuid())) {
            int error = errno;
            close(fd);
            unlink(temporary.c_str());
            errno = error;
            return notSaved(path, "cannot be replaced keeping its owner");
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool written = writeAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int error = errno;
    // A held file's lock is taken on the new one before it takes the name.
    std::unique_lock held(heldMutex);
    auto holding = heldFiles.find(path);
    int kept = -1;
    if (written && holding != heldFiles.end()) {
        kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept >= 0 && flock(kept, LOCK_EX | LOCK_NB) != 0) {
            close(kept);
            kept = -1;
        }
    }
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        if (kept >= 0)
            close(kept);
        unlink(temporary.c_str());
        errno = error;
        return notSaved(path, "could not be written");
    }
    if (kept >= 0) {
        if (holding->second >= 0)
            close(holding->second);
        holding->second = kept;
    }
    held.unlock();
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// Writers of one directory take turns on a lock file of the user's own in
// it, which no other user may open. The wait is bounded: a writer that
// holds it for longer (stopped, or not ours) costs this write, never the
// program's progress.
class WritersTurn {
public:
    explicit WritersTurn(const std::string &directory) : path_(directory + "/" + kLockName) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd_ < 0) {
            problem_ = std::string("cannot be opened (") + (errno == ELOOP ? "it is a link" : strerror(errno)) + ")";
            return;
        }
        struct stat info;
        if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077)) {
            problem_ = "is not a lock file of this user's own";
            return;
        }
        timespec tick{0, 10 * 1000 * 1000};
        for (int tries = 0; tries < kTries; ++tries) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                problem_ = std::string("cannot be locked (") + strerror(errno) + ")";
                return;
            }
            nanosleep(&tick, nullptr);
        }
        problem_ = "is held by another process for more than " + std::to_string(kTries / 100) + " s";
    }
    ~WritersTurn() {
        if (fd_ >= 0)
            close(fd_);
    }
    WritersTurn(const WritersTurn &) = delete;
    WritersTurn &operator=(const WritersTurn &) = delete;

    bool held() const { return held_; }
    const std::string &path() const { return path_; }
    const std::string &problem() const { return problem_; }

private:
    static constexpr const char *kLockName = ".vantrel-settings.lock";
    static constexpr int kTries = 200; // 2 s in 10 ms steps
    std::string path_, problem_;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace

std::string configDirectory() {
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = getenv("HOME");
    if (!home || !*home) {
        const passwd *user = getpwuid(getuid());
        home = user ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config";
}

std::string profilePath(const std::string &fileName) {
    if (fileName.find('/') != std::string::npos)
        return fileName;
    return configDirectory() + "/" + fileName;
}

LockOutcome holdLock(const std::string &path) {
    std::string why;
    std::string target = followLinks(path, why);
    if (target.empty())
        return LockOutcome::Unusable;
    std::lock_guard held(heldMutex);
    int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT)
            return LockOutcome::Unusable;
        heldFiles[target] = -1; // locked once a write makes it
        return LockOutcome::Held;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return LockOutcome::Unusable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool taken = errno == EWOULDBLOCK;
        close(fd);
        return taken ? LockOutcome::HeldByAnother : LockOutcome::Unusable;
    }
    heldFiles[target] = fd;
    return LockOutcome::Held;
}

std::string lastProblem(const std::string &path) {
    std::lock_guard lock(saidMutex);
    auto it = lastProblems.find(path);
    if (it == lastProblems.end())
        return "";
    return it->second.substr(0, it->second.find(';'));
}

std::optional<std::string> readFile(const std::string &path) {
    struct stat link;
    bool linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    bool open_ = folderIsOpen(directoryOf(path));
    // Every link on the way, the folders' too, judged.
    std::string why;
    if (followLinks(path, why).empty()) {
        sayOnce(path, why + "; its settings are not used, nor is it changed");
        return std::nullopt;
    }
    // Without blocking: a FIFO in the file's place must not stop the program.
    // In a folder others can write, a name that was no link is not followed
    // if one took its place since.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (linked ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::string();
        sayOnce(path, std::string("cannot be read (") + (errno == ELOOP ? "a link took its place" : strerror(errno)) +
                          "); its settings are not used");
        return std::nullopt;
    }
    struct stat info;
    if (open_ && fstat(fd, &info) == 0 && info.st_uid != geteuid() && info.st_uid != 0) {
        close(fd);
        sayOnce(path, "belongs to another user, in a folder other users can write; its settings are not used");
        return std::nullopt;
    }
    std::optional<std::string> text = readOpen(fd, path);
    close(fd);
    return text;
}

bool updateFile(const std::string &path, const std::function<std::string(const std::string &)> &change) {
    makeDirectories(directoryOf(path));
    bool existing;
    struct stat info;
    std::string target = writeTarget(path, existing, info);
    if (target.empty())
        return false;
    WritersTurn turn(directoryOf(target));
    if (!turn.held()) {
        sayOnce(target, "cannot be changed: its lock, " + turn.path() + ", " + turn.problem() + "; settings are not saved");
        return false;
    }
    target = writeTarget(path, existing, info); // as it is now that others wait
    if (target.empty())
        return false;
    std::optional<std::string> old = existing ? readFile(target) : std::string();
    if (!old)
        return false; // never replace a file that could not be read
    std::string text = change(*old);
    if (text == *old)
        return true; // nothing to write (and no empty file made)
    return replaceAtomically(target, text, existing, info);
}

} // namespace platform::profile

using namespace platform::profile;

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName || !lpFileName)
        return UINT(nDefault);
    std::optional<std::string> text = readFile(profilePath(lpFileName));
    if (!text)
        return UINT(nDefault);
    std::optional<std::string> value = readValue(*text, lpAppName, lpKeyName);
    return value ? parseInt16(*value) : UINT(nDefault);
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || !lpFileName)
        return FALSE;
    std::string section = lpAppName, key = lpKeyName ? lpKeyName : "", value = lpString ? lpString : "";
    return updateFile(profilePath(lpFileName), [&](const std::string &old) {
        return writeValue(old, section, lpKeyName ? &key : nullptr, lpString ? &value : nullptr);
    });
}
