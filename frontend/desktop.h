// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The desktop front end lives in a module of its own (Qt Widgets), which the
// program loads only when it runs on a display that answers, so a headless
// box never maps Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "user/front_end.h"

namespace platform {

// What the box does now, for the desktop to show at a glance. The program
// hands the module a function that tells it: the module knows nothing of
// the MIDI service.
struct BoxState {
    std::string server;                                        // whose: "JACK server"; empty while none is joined
    std::vector<std::pair<std::string, bool>> inputs, outputs; // the open devices: port, there now
    bool patchbay = false;                                     // the patchbay output is open
    // So far, counted on round: the cycles in which a note came in, and
    // those in which one left for the output.
    uint64_t cyclesWithNotesIn = 0, cyclesWithNotesOut = 0;
};
using BoxStateSource = BoxState (*)();

// The desktop front end when a display is named in the environment, answers,
// and the module loads; otherwise nullptr, having said on standard error why
// a named display is not used. `meanwhile`, when given, is called once, as
// soon as no child of the loader's can inherit what it starts (right after
// the display's probe has forked, or at once when there is none), so that
// it runs while the display answers and Qt loads. `state` tells what the
// box does now.
std::unique_ptr<FrontEnd> loadDesktopFrontEnd(int &argc, char **argv, BoxStateSource state,
                                              void (*meanwhile)() = nullptr);

} // namespace platform

// The module's entry points.
extern "C" {
// Whether Qt can start on the display the environment names. Run in a child
// process of its own, which ends (or aborts, as Qt does) right after.
typedef int (*DesktopProbe)(int argc, char **argv);
int vantrelDesktopProbe(int argc, char **argv);
// The front end; `argc` must outlive it.
typedef platform::FrontEnd *(*DesktopFactory)(int &argc, char **argv, platform::BoxStateSource state);
platform::FrontEnd *vantrelDesktopFrontEnd(int &argc, char **argv, platform::BoxStateSource state);
}
