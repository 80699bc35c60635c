// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "pipewire/pipewire_config.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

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

} // namespace

PipeWireConfig::PipeWireConfig() {
    int fd = memfd_create("vantrel-pipewire-client.conf", MFD_CLOEXEC);
    if (fd < 0)
        return;
    size_t size = sizeof kConfig - 1;
    if (write(fd, kConfig, size) != ssize_t(size)) {
        close(fd);
        return;
    }
    fd_ = fd;
    name_ = "/proc/self/fd/" + std::to_string(fd);
}

PipeWireConfig::~PipeWireConfig() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace midi
