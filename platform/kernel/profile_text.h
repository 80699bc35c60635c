// Private profile files ("name.ini"): reading a value and changing one line,
// on the text of the file. Kept apart from the file system for testing.
#pragma once

#include <optional>
#include <string>

namespace platform::profile {

// The value of `key` in the first section named `section`, trimmed, or none.
std::optional<std::string> readValue(const std::string &text, const std::string &section, const std::string &key);

// The text with `key` in `section` set to `value` (nullptr removes the key,
// and a null key removes the section). Every other line keeps its bytes.
std::string writeValue(const std::string &text, const std::string &section, const std::string *key,
                       const std::string *value);

// An optional sign and the leading digits, as a 16-bit value (wrapping), so
// "-25536" reads as 40000. No digits read as 0.
unsigned short parseInt16(const std::string &value);

} // namespace platform::profile
