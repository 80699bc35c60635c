// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The program's one front end, which the windowing layer talks to, and what
// happens when something ends the process while the program runs.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "front_end.h"
#include "window_model.h"

namespace platform {
namespace {

std::unique_ptr<FrontEnd> current;
std::atomic<bool> watching{false};

// A front end's toolkit may end the process from inside its event loop (Qt
// does when its display goes away). The main window is closed as Close does,
// so the MIDI devices close in order; the rest of the exit would destroy the
// toolkit's objects under a front end that still holds them, so the process
// ends here.
void closeInOrderOnExit() {
    if (!watching.exchange(false))
        return;
    (void)current.release(); // left to the process's end, unused
    current = makeHeadlessFrontEnd();
    OutputDebugString("Vantrel: the desktop went away; closing\n");
    if (HWND main = mainWindow())
        DestroyWindow(main);
    _exit(1);
}

} // namespace

void setFrontEnd(std::unique_ptr<FrontEnd> frontEnd) { current = std::move(frontEnd); }

FrontEnd &frontEnd() {
    if (!current)
        current = makeHeadlessFrontEnd();
    return *current;
}

void watchForUnexpectedExit() {
    static bool registered = false;
    if (!registered)
        registered = atexit(closeInOrderOnExit) == 0;
    watching = true;
}

void stopWatchingForUnexpectedExit() { watching = false; }

} // namespace platform
