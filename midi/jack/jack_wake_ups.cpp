// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "jack/jack_wake_ups.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string_view>
#include <string>
#include <thread>

namespace midi {
namespace {

// This process's mappings of removed JACK semaphores: start address and inode.
std::set<std::string> removedSemaphores() {
    std::set<std::string> found;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return found;
    // The text is gathered whole before it is split, since a read may stop in the middle of a
    // line.
    std::string maps;
    char chunk[8192];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        maps.append(chunk, size_t(got));
    close(fd);
    for (size_t start = 0; start < maps.size();) {
        size_t end = maps.find('\n', start);
        if (end == std::string::npos)
            end = maps.size();
        std::string_view line(maps.data() + start, end - start);
        constexpr std::string_view removed = " (deleted)";
        // The kernel adds this suffix once a mapped file is unlinked; a semaphore whose file still
        // exists fails the test.
        if (line.find("/dev/shm/jack_sem.") != std::string_view::npos && line.size() > removed.size() &&
            line.substr(line.size() - removed.size()) == removed) {
            // "start-end perms offset device inode path (deleted)"
            std::string_view rest = line;
            // Splitting stops at the inode, so the padding before the path doesn't matter.
            std::string_view fields[5];
            for (std::string_view &field : fields) {
                size_t space = rest.find(' ');
                field = rest.substr(0, space);
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            // "7f10a000-7f10b000 rw-s 00000000 00:19 42 …" becomes "7f10a000 42".
            found.emplace(std::string(fields[0].substr(0, fields[0].find('-'))) + " " + std::string(fields[4]));
        }
        start = end + 1;
    }
    return found;
}

} // namespace

// Blocks the caller while it waits, for up to 20 rounds of 5 ms, but returns without sleeping if
// the first look finds nothing.
std::set<std::string> closedClientWakeUps() {
    std::set<std::string> held = removedSemaphores();
    for (int waited = 0; !held.empty() && waited < 100; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The set can only shrink: a semaphore first seen removed during the wait is left out, as
        // it hasn't been watched for the full time. One missing from any single look is dropped
        // for good.
        std::set<std::string> still = removedSemaphores(), kept;
        for (const std::string &address : held)
            if (still.count(address))
                kept.insert(address);
        held.swap(kept);
    }
    return held;
}

} // namespace midi
