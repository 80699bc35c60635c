// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "options.h"

#include "kernel/profile_file.h"

namespace program {

// Turns the command line into an Options value and builds the usage, help and version texts.
// Reading only records what was asked; the caller acts on it, or prints the problem and the usage
// when the action is BadUsage. Words are taken left to right, and the first that makes no sense
// ends the reading.
Options readOptions(int argc, char **argv) {
    Options options;
    // Run is the starting value, so it doubles as "nothing asked yet". The same request twice is
    // fine (-h --help), but --version after --help finds Help already set and becomes BadUsage.
    auto ask = [&options](Options::Action wanted) {
        if (options.action != Options::Action::Run && options.action != wanted) {
            options.action = Options::Action::BadUsage;
            options.problem = "choose one of --help, --version and --list-devices";
            return;
        }
        options.action = wanted;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc && options.action != Options::Action::BadUsage; ++i) {
        std::string option = argv[i];
        // Once -- was seen, even --help lands here. The size test makes operands of the empty word
        // and a lone dash too.
        if (optionsEnded || option.size() < 2 || option[0] != '-') {
            // A file manager's "Open with" passes a file, say.
            options.operands.push_back(option);
        } else if (option == "--") {
            optionsEnded = true;
        } else if (option == "--headless") {
            options.headless = true;
        } else if (option == "-h" || option == "--help") {
            ask(Options::Action::Help);
        } else if (option == "-V" || option == "--version") {
            ask(Options::Action::Version);
        } else if (option == "--list-devices") {
            ask(Options::Action::List);
        } else if (option == "-s" || option == "--server" || option.rfind("--server=", 0) == 0) {
            bool joined = option.rfind("--server=", 0) == 0;
            // Cuts off the nine characters of --server=, so --server=studio gives studio. In the
            // other form the next word is the name, whatever it begins with, and ++i keeps the
            // loop from reading it again; with no word left the name is empty.
            std::string name = joined ? option.substr(9) : i + 1 < argc ? argv[++i] : "";
            // To the code that acts on the options an empty server means none was named, so an
            // empty name is refused here rather than passed over in silence.
            if (name.empty()) {
                options.action = Options::Action::BadUsage;
                options.problem = (joined ? std::string("--server") : option) + " needs the name of a JACK server";
            }
            // The last name wins: -s a -s b leaves b.
            options.server = name;
        } else {
            // Short options cannot be bundled: -hV matches nothing above and ends here.
            options.action = Options::Action::BadUsage;
            options.problem = "unknown option " + option;
        }
    }
    return options;
}

std::string usage() {
    return "Usage: vantrel [-s NAME] [--headless]\n"
           "       vantrel [-s NAME] --list-devices\n"
           "       vantrel -h | --help | -V | --version\n";
}

std::string help() {
    return usage() +
           "\n"
           "Vantrel is a MIDI thru box on JACK or PipeWire: every short message from the\n"
           "chosen input is passed on at once to the chosen output, and notes below a\n"
           "channel's split point move to another channel. On a desktop it lives as an\n"
           "icon whose menu chooses the devices and the split map; without a display (or\n"
           "with --headless) it runs from its stored settings. It needs no server to\n"
           "start: it joins a JACK server, or else PipeWire, as soon as one answers, and\n"
           "again when it returns.\n"
           "\n"
           "  -s, --server NAME  use the JACK server NAME (as JACK_DEFAULT_SERVER does),\n"
           "                     and no other\n"
           "      --headless     run without the desktop, even on a display\n"
           "      --list-devices list the MIDI devices as vantrel.ini names them\n"
           "                     (InputDevice=N, OutputDevice=N), whether or not a\n"
           "                     Vantrel runs; registers no ports\n"
           "  -h, --help         show this text\n"
           "  -V, --version      show the version and the licence\n"
           "  --                 end of the options\n"
           "\n"
           "Files:\n"
           "  " + platform::profile::profilePath("vantrel.ini") + "  the settings\n"
           "  " + platform::profile::profilePath("vantrel-devices.ini") + "  the port each device number stands for\n"
           "\n"
           "SIGTERM, SIGINT and SIGHUP close it in order (exit status 0). See vantrel(1).\n";
}

// VANTREL_VERSION is joined to the literals beside it at compile time, so it must be defined as a
// quoted string.
std::string versionText() {
    return "Vantrel " VANTREL_VERSION "\n"
           "Copyright (C) 2026 The Vantrel developers\n"
           "License GPL-2.0-or-later: GNU GPL version 2 or later <https://www.gnu.org/licenses/>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace program
