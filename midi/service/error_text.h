// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the text of an open's failure says of its device.
#pragma once

#include <string>

#include "mmsystem.h"

namespace midi {

struct FailedOpen {
    MMRESULT code = MMSYSERR_NOERROR;
    bool input = false;
    bool mapper = false;      // the output to the patchbay (the mapper)
    std::string port;         // the device's port, where its number has one
    std::string tableProblem; // why the table of numbers cannot be read
};

// Kept for this thread: the text of `code` asked for next names the device.
void rememberFailedOpen(FailedOpen failed);

} // namespace midi
