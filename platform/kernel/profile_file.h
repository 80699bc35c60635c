// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Profile files on disk: where they live, how they are read (bounded, regular
// files only, never blocking) and how they are changed (atomically, under a
// lock, only ever a regular file the user may write).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::profile {

// Files larger than this read as empty and are never replaced.
constexpr size_t kLargestFile = 1 << 20;

// The user's configuration directory: $XDG_CONFIG_HOME, else ~/.config.
std::string configDirectory();
// A file name without a directory lives in the configuration directory.
std::string profilePath(const std::string &fileName);

// The text of the file, "" when it does not exist; nothing when it cannot be
// read as a profile (not a regular file, too large, unreadable), which is then
// said once on standard error.
std::optional<std::string> readFile(const std::string &path);
// What was last found wrong with the file at `path` (and said), as the
// words after its path: "is not a regular file"; "" when nothing was.
std::string lastProblem(const std::string &path);

// Replaces the file with change(its text), atomically and under a lock that
// other writers of the same directory take too, so a read, change and write
// is never interleaved with another's. A link is followed and kept; a link
// to anything but a regular file, a dangling link, something that is not a
// regular file, or a file the user may not write is refused (false, nothing
// touched, said once on standard error). Missing directories are made.
bool updateFile(const std::string &path, const std::function<std::string(const std::string &)> &change);

// A lock on the file at `path` itself, by its identity (its device and
// inode, whatever path or hard link leads there), held for the process's
// life and moved to each file that replaces it. Held also where the file is
// not made yet (it is locked once made).
enum class LockOutcome { Held, HeldByAnother, Unusable };
LockOutcome holdLock(const std::string &path);

} // namespace platform::profile
