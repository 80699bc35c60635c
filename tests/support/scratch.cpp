// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "scratch.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string made;
pid_t maker = 0; // a forked child that exits leaves the directory alone

// Removes only what is inside the directory this process made: a link in it
// is removed, never followed.
void removeScratch() {
    if (made.empty() || getpid() != maker)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
}

} // namespace

const std::string &scratchDirectory() {
    if (made.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vantrel-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            perror("mkdtemp");
            abort();
        }
        made = pattern;
        maker = getpid();
        atexit(removeScratch);
    }
    return made;
}

std::string scratchPath(const std::string &name) { return scratchDirectory() + "/" + name; }
