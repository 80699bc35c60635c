// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Text formatting with the platform's widths, and its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows.h"

namespace {

// Formats single values and compares the text, then overfills a large buffer to find where output
// stops. The table pairs a format and a value with the text expected when plain integers are 16
// bits wide.
struct FormatCase {
    const char *format;
    int value;
    const char *expected;
};

TEST(Wsprintf, NumbersHaveThePlatformsWidths) {
    // 40000 as a signed 16-bit number is 40000 - 65536 = -25536, and 65536 keeps only its low 16
    // bits, 0. With %ld the full value survives.
    FormatCase cases[] = {{"%d", 60, "60"},        {"%d", 40000, "-25536"}, {"%d", 65535, "-1"},
                          {"%u", 65535, "65535"},  {"%u", 65536, "0"},      {"%ld", 40000, "40000"},
                          {"[%3d]", 7, "[  7]"},   {"%x", 0xABCD, "abcd"},  {"100%%", 0, "100%"}};
    for (const FormatCase &c : cases) {
        char out[64];
        wsprintf(out, c.format, c.value);
        EXPECT_STREQ(out, c.expected) << c.format << " " << c.value;
    }
}

TEST(Wsprintf, NeverWritesPast1024Bytes) {
    std::string longText(5000, 'a');
    std::vector<char> out(2048, 'z');
    int n = wsprintf(out.data(), "%s%s", longText.c_str(), longText.c_str());
    // The result counts characters written, not the 10000 requested; the terminator takes the last
    // of the 1024 bytes.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], 'z');
}

} // namespace
