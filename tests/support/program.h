// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Runs the real WinMain in this process with the headless front end, the
// virtual MIDI driver and a script of what a person does: each step runs
// when the program waits for input. When the steps are used up, the person
// closes the icon.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "user/window_model.h"
#include "windows.h"

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> messageBoxes;
    int beeps = 0;
    std::string debugOutput; // trace lines and anything else on standard error
};

using Step = std::function<void()>;
ProgramRun runProgram(const std::vector<Step> &steps, HINSTANCE previousInstance = nullptr);

// A fresh, empty configuration directory for this test; returns the path of
// vantrel.ini in it.
std::string freshSettings(const std::string &contents = "", bool create = true);
std::string readFileText(const std::string &path);

// A fresh virtual driver with two keyboards ("Keyboard A", "Keyboard B") and
// two synthesizers ("Synth A", "Synth B") besides the mapper.
void installTwoKeyboardsAndTwoSynths();
// The trace lines in a run's debug output.
size_t traceLines(const ProgramRun &run);

// What the person sees.
HWND openDialog();
HWND control(int id);
std::string textOf(HWND window);
std::vector<std::string> menuTexts(HMENU menu);

// Command numbers a person chooses from the icon's system menu.
void chooseFromIcon(UINT command);
