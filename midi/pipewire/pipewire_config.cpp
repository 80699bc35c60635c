// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "pipewire/pipewire_config.h"

#include <pipewire/keys.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "pipewire/pipewire_library.h"

namespace midi {
namespace {

constexpr const char kConfig[] = R"(context.properties = {
    log.level = 0
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt
        args = { }
        flags = [ ifexists nofail ]
    }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
]
)";

// The configuration as a file of its own: its path, or "" where none can be
// made. In the runtime folder, else the temporary one (a box whose runtime
// folder is read-only to it has a private /tmp).
std::string writeConfig() {
    for (const char *folder : {(const char *)getenv("XDG_RUNTIME_DIR"), (const char *)getenv("TMPDIR"), "/tmp"}) {
        if (!folder || folder[0] != '/')
            continue;
        std::string path = std::string(folder) + "/vantrel-pipewire-XXXXXX.conf";
        // (mkstemps: a new file, O_EXCL, mode 0600, whatever else is there.)
        int fd = mkstemps(path.data(), 5);
        if (fd < 0)
            continue;
        size_t size = sizeof kConfig - 1;
        bool written = write(fd, kConfig, size) == ssize_t(size);
        close(fd);
        if (written)
            return path;
        unlink(path.c_str());
    }
    return "";
}

} // namespace

pw_context *makeFilterContext(pw_loop *loop) {
    std::string path = writeConfig();
    // Where no file can be made, PipeWire's own client configuration.
    const char *own = std::strncmp(pipewire.pw_get_library_version(), "0.", 2) == 0 ? "client-rt.conf" : "client.conf";
    pw_context *context =
        pipewire.pw_context_new(loop, pipewire.pw_properties_new(PW_KEY_CONFIG_NAME, path.empty() ? own : path.c_str(), nullptr), 0);
    if (!path.empty())
        unlink(path.c_str());
    return context;
}

} // namespace midi
