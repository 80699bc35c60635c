// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "capture.h"
#include "scratch.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

// Points file descriptor 2 at an unlinked scratch file, so writes through stdio and through the
// raw descriptor both land there, and puts the saved descriptor back on destruction. Reading goes
// by pread with an offset of its own, because the duplicated descriptor shares its file position
// with the writers.
StderrCapture::StderrCapture() {
    std::string path = scratchPath("stderr-XXXXXX");
    file_ = mkstemp(path.data());
    unlink(path.c_str());
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    // Text still buffered must reach the file before the descriptor is switched back.
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(file_);
}

std::string StderrCapture::take() {
    fflush(stderr);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(file_, buffer, sizeof buffer, readSoFar_)) > 0) {
        text.append(buffer, size_t(n));
        readSoFar_ += n;
    }
    return text;
}

// Uses up the text as take() does: a second call gives only lines written since.
std::vector<std::string> StderrCapture::lines() {
    std::vector<std::string> result;
    std::istringstream in(take());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> linesStartingWith(const std::string &text, const std::string &prefix) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            result.push_back(line);
    return result;
}
