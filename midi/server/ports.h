// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A server's MIDI ports as devices: which way each goes, and the lists of
// them a server gives.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace midi {

// An input device is another client's output port, an output device its
// input port.
enum class Direction { Input, Output };

// The other names a port goes by, which tell the device behind it where its
// own name does not (JACK's ALSA ports are named by the order the devices
// were found, and carry the device's name in their aliases).
using Aliases = std::vector<std::string>;

// The MIDI ports of the other clients, in the server's order: their outputs
// are our input devices, their inputs our output devices; and the aliases
// of those that have any.
struct PortLists {
    std::vector<std::string> inputs, outputs;
    std::map<std::string, Aliases> aliases = {};
};

} // namespace midi
