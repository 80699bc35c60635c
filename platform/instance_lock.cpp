// One instance per user: an advisory lock on a file in the user's runtime
// directory, which the system releases when the process ends, however it ends.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "instance_lock.h"

namespace platform {
namespace {

// $XDG_RUNTIME_DIR, else a private directory of our own under /tmp.
std::string runtimeDirectory() {
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string dir = "/tmp/vantrel-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat info;
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return "";
    return dir;
}

} // namespace

bool anotherInstanceRuns() {
    std::string dir = runtimeDirectory();
    if (dir.empty())
        return false;
    int fd = open((dir + "/vantrel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return true;
    }
    return false; // the descriptor stays open: the lock lasts as long as we do
}

} // namespace platform
