// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The debug output: standard error, one write per text so that every trace
// line arrives whole even when other threads write too.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "windows.h"

void OutputDebugString(LPCSTR lpOutputString) {
    if (!lpOutputString)
        return;
    size_t length = std::strlen(lpOutputString);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, lpOutputString, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        lpOutputString += written;
        length -= size_t(written);
    }
}
