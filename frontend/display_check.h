// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Whether the display Qt would run on answers, asked of the display itself
// (the Wayland compositor, the X server) rather than by starting Qt: a
// connection and one round trip, which take a millisecond where Qt's start
// takes tens. Call it in a child process: a display that accepts and never
// answers blocks it.
#pragma once

#include <string>

namespace platform {

// An environment variable's value, empty where it is not set.
std::string environment(const char *name);

enum class DisplayAnswer {
    Answers,
    Silent,   // what Qt would use does not answer
    AskQt,    // a platform of Qt's that only Qt can try (QT_QPA_PLATFORM=offscreen, vnc, ...)
};

DisplayAnswer checkDisplay();

} // namespace platform
