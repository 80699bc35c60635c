// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the program asks of the MIDI service beyond the calls the system
// makes (mmsystem.h): which servers to try, the devices listed for a person
// on the command line, and what the service does now.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mmsystem.h"

namespace midi {

// From now on only JACK is tried (the command line named a JACK server).
void useJackOnly();

// What the service does now, for a person to see at a glance.
struct ServiceState {
    std::string server;                                        // whose: "JACK server"; empty while none is joined
    std::vector<std::pair<std::string, bool>> inputs, outputs; // the open devices: port, there now
    bool patchbay = false;                                     // the patchbay output is open
    // So far, counted on round: the cycles in which a note came in, and
    // those in which one left for the output.
    uint64_t cyclesWithNotesIn = 0, cyclesWithNotesOut = 0;
};
ServiceState serviceState();

// The devices as the service numbers them, for a listing on the command line:
// the full port names, whether each is there. Registers no ports.
struct DeviceListing {
    std::vector<std::pair<std::string, bool>> inputs, outputs; // port, present
    std::string patchbay;                                      // the mapper's name
    std::string server;                                        // whose ports: "JACK server"
};
MMRESULT listDevices(DeviceListing &listing);

// Called (on the service's own thread) when a server's client library holds
// on to the box's old client for good and will open no new one in this
// process: the program starts again in place, so that the box keeps following
// the graph.
void whenALibraryIsStuck(void (*startAgain)());

// Lets go of the server and every device, as the program ends. False when the
// server's library did not let go in time: the program then ends without
// waiting for it (its library's own exit would wait too).
bool closeService();

} // namespace midi
