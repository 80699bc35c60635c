// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Catches what the code under test writes to standard error (the debug
// output and the headless message boxes), for the test to read back.
#pragma once

#include <string>
#include <vector>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    // Everything written since the capture began (or since the last take).
    std::string take();
    std::vector<std::string> lines();

private:
    int saved_;
    int file_;
    long readSoFar_ = 0;
};

// Lines of `text` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string &text, const std::string &prefix);
