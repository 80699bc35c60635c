// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A server's MIDI ports as devices: which way each goes, and the lists of
// them a server gives.
#pragma once

#include <string>
#include <vector>

namespace midi {

// An input device is another client's output port, an output device its
// input port.
enum class Direction { Input, Output };

// The MIDI ports of the other clients, in the server's order: their outputs
// are our input devices, their inputs our output devices.
struct PortLists {
    std::vector<std::string> inputs, outputs;
};

} // namespace midi
