// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// myatoi on any text: the value of the leading digits, modulo 65536.
#include <cstdlib>
#include <string>

#include "vantrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    std::string text(reinterpret_cast<const char *>(bytes), size);
    unsigned long expected = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        expected = (expected * 10 + unsigned(c - '0')) % 65536;
    }
    if (myatoi(text.c_str()) != expected)
        std::abort();
    return 0;
}
