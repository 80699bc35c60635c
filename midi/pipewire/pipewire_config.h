// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The client configuration the box's PipeWire context reads: only what a
// filter node needs, real-time scheduling (module-rt, first, so that the
// data thread gets it), the native protocol and the client node. PipeWire's
// own client-rt.conf also loads the adapter, metadata, session-manager and
// client-device modules, which nothing here uses and which cost a client
// about 100 kB of written pages. PipeWire reads a configuration only from a
// file: it is handed one in memory, by its path under /proc.
#pragma once

#include <string>

namespace midi {

// The configuration's name for PW_KEY_CONFIG_NAME: a path that stays
// readable while the returned holder lives; PipeWire's client-rt.conf where
// no memory file can be made.
class PipeWireConfig {
public:
    PipeWireConfig();
    ~PipeWireConfig();
    PipeWireConfig(const PipeWireConfig &) = delete;
    PipeWireConfig &operator=(const PipeWireConfig &) = delete;
    const std::string &name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_ = "client-rt.conf";
};

} // namespace midi
