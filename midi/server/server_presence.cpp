// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "server/server_presence.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "server/library_lookup.h"

namespace midi {
namespace {

// A connection to the socket is accepted. A path too long to name is
// taken for one that answers, so the server's own library is asked.
bool socketAnswers(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return true;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    bool answers = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// Where jackd listens, as its client library names the place: the server's
// name (JACK_DEFAULT_SERVER, else "default") with '/' and '\' made '_', and
// the user's id unless the server is shared by all (JACK_PROMISCUOUS_SERVER).
std::string jackdSocket() {
    const char *named = getenv("JACK_DEFAULT_SERVER");
    std::string name = named && *named ? named : "default";
    for (char &c : name)
        if (c == '/' || c == '\\')
            c = '_';
    if (getenv("JACK_PROMISCUOUS_SERVER"))
        return "/dev/shm/jack_" + name + "_0";
    return "/dev/shm/jack_" + name + "_" + std::to_string(geteuid()) + "_0";
}

} // namespace

// The loader's choice does not change while the process runs.
JackKind jackLibraryKind() {
    static const JackKind kind = [] {
        std::string path = libraryPath("libjack.so.0");
        if (path.empty())
            return JackKind::None;
        // PipeWire's needs PipeWire's library; jackd2's names its server's
        // socket so.
        unsigned holds = fileHolds(path, {"libpipewire-0.3.so.0", "%s/jack_%s_%d_%d"});
        if (holds & 1)
            return JackKind::PipeWire;
        return holds & 2 ? JackKind::Jackd : JackKind::Other;
    }();
    return kind;
}

bool pipewireAnswers() {
    const char *remote = getenv("PIPEWIRE_REMOTE");
    std::string name = remote && *remote ? remote : "pipewire-0";
    if (name[0] == '/')
        return socketAnswers(name);
    for (const char *variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"})
        if (const char *dir = getenv(variable); dir && *dir)
            return socketAnswers(std::string(dir) + "/" + name);
    return false; // PipeWire's library finds no daemon either
}

bool jackMayAnswer() {
    switch (jackLibraryKind()) {
    case JackKind::None:
        return false;
    case JackKind::Jackd:
        return socketAnswers(jackdSocket());
    case JackKind::PipeWire:
        return pipewireAnswers();
    case JackKind::Other:
        break;
    }
    return true;
}

} // namespace midi
