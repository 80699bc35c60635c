// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Private profile files ("name.ini"): reading values and changing lines, on
// the text of the file. Kept apart from the file system for testing.
//
// A line "[name]" opens a section; "key = value" lines below it hold values;
// lines starting with ';' are comments, and so is the rest of a value line
// from its first ';' on. Names compare without regard to the case of their
// letters A-Z; spaces around names and values do not count (letters and
// spaces as the C locale has them, whatever the process's locale). A UTF-8
// byte order mark at the start of the text is not part of its first line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::profile {

// Whether two names are one name, as the file compares them.
bool sameName(std::string_view a, std::string_view b);

// The value of `key` in the first section named `section`, trimmed, or none.
std::optional<std::string> readValue(std::string_view text, std::string_view section, std::string_view key);

// The keys and values of the first section named `section`, in file order
// (a key that occurs twice counts once, as reading it gives the first), as
// parts of `text`.
std::vector<std::pair<std::string_view, std::string_view>> readSection(std::string_view text, std::string_view section);

// The text with `key` in `section` set to `value` (nullptr removes the key,
// and a null key removes the section). Every other line keeps its bytes; a
// value written over keeps the rest of its line, its comment and the spacing
// before it.
std::string writeValue(const std::string &text, const std::string &section, const std::string *key,
                       const std::string *value);

// The text with many keys of `section` set at once, in one pass: each key
// in `changes` gets its value (none removes it), as writeValue would give it
// one at a time; keys not in the section yet are added at its end, in the
// order of `changes`. Keys compare without regard to case; of a key given
// twice, the first change counts.
std::string writeValues(const std::string &text, const std::string &section,
                        const std::vector<std::pair<std::string, std::optional<std::string>>> &changes);

// An optional sign and the leading digits, as a 16-bit value (wrapping), so
// "-25536" reads as 40000. No digits read as 0.
unsigned short parseInt16(std::string_view value);

} // namespace platform::profile
