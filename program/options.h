// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The command line as read: what it asks for, and nothing done yet.
#pragma once

#include <string>
#include <vector>

namespace program {

struct Options {
    enum class Action {
        Run,      // the thru box
        Help,     // -h, --help
        Version,  // -V, --version
        List,     // --list-devices
        BadUsage, // a command line that makes no sense: `problem` says why
    };
    Action action = Action::Run;
    std::string problem;
    bool headless = false;             // --headless
    std::string server;                // -s NAME: that JACK server, and no other
    std::vector<std::string> operands; // plain words, which the box has no use for
};

// Reads the options; "--" ends them, every word after it being an operand.
Options readOptions(int argc, char **argv);

std::string usage();
std::string help();
std::string versionText();

} // namespace program
