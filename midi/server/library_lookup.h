// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Which file the dynamic loader would take for a soname, found without
// loading it: the one already loaded, else the first of our machine's kind
// on the loader's own search list (LD_LIBRARY_PATH, our run path), in its
// cache (/etc/ld.so.cache), in its default directories. So a server's
// library is known before it is loaded.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace midi {

// The path, or empty where none is found.
std::string libraryPath(const char *soname);

// Which of `texts` the file holds (names it uses, libraries it needs): bit
// i for texts[i]. The file is read once.
unsigned fileHolds(const std::string &path, std::initializer_list<std::string_view> texts);

} // namespace midi
