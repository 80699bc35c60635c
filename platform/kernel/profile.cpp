// GetPrivateProfileInt and WritePrivateProfileString on real files. A name
// without a directory lives in the user's configuration directory. A write
// replaces the file atomically: a crash leaves the old file or the new one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "profile_text.h"
#include "windows.h"

namespace {

void makeDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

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

std::string profilePath(LPCSTR fileName) {
    std::string name = fileName;
    if (name.find('/') != std::string::npos)
        return name;
    std::string directory = configDirectory();
    makeDirectories(directory);
    return directory + "/" + name;
}

// The file a link points to is the one to change, so the link stays.
std::string resolveLink(const std::string &path) {
    char resolved[PATH_MAX];
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

std::optional<std::string> readFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        text.append(buffer, size_t(n));
    }
    close(fd);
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
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            unlink((directory + "/" + name).c_str());
    }
    closedir(listing);
}

bool replaceAtomically(const std::string &path, const std::string &text) {
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    removeAbandonedTemporaries(directory, file);
    std::string temporary = temporaryName(directory, file, long(getpid()));
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat info;
    mode_t mode;
    if (stat(path.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool written = writeAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName || !lpFileName)
        return UINT(nDefault);
    std::optional<std::string> text = readFile(profilePath(lpFileName));
    if (!text)
        return UINT(nDefault);
    std::optional<std::string> value = platform::profile::readValue(*text, lpAppName, lpKeyName);
    return value ? platform::profile::parseInt16(*value) : UINT(nDefault);
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || !lpFileName)
        return FALSE;
    std::string path = resolveLink(profilePath(lpFileName));
    std::optional<std::string> old = readFile(path);
    if (!old && errno != ENOENT)
        return FALSE; // never replace a file that could not be read
    std::string key = lpKeyName ? lpKeyName : "", value = lpString ? lpString : "";
    std::string text = platform::profile::writeValue(old.value_or(""), lpAppName, lpKeyName ? &key : nullptr,
                                                     lpString ? &value : nullptr);
    if (old && text == *old)
        return TRUE;
    return replaceAtomically(path, text);
}
