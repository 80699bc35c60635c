// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The filter library's start-up and exit: lock its code and data in memory,
// then run its initialisation routine; run its exit routine on unload.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "memory_lock.h"
#include "windows.h"

namespace {

__attribute__((constructor)) void libraryLoaded() {
    if (!platform::lockObjectContaining(reinterpret_cast<const void *>(&LibMain))) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "Vantrel: the filter library could not be locked in memory (%s); "
                      "a page fault may delay a message now and then\n",
                      std::strerror(errno));
        OutputDebugString(line);
    }
    LibMain(nullptr, 0, 0, nullptr);
}

__attribute__((destructor)) void libraryUnloaded() { WEP(0); }

} // namespace
