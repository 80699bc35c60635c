// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Text formatting with the platform's widths: %d, %u, %x and %c take a 16-bit
// value, %ld, %lu and %lx a 32-bit one, %s a text. Never writes more than
// 1024 bytes, the terminating zero included.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "windows.h"

namespace {

constexpr size_t kLimit = 1024;

struct Output {
    char *buffer;
    size_t used = 0;

    void append(const char *text, size_t n) {
        size_t room = kLimit - 1 - used;
        if (n > room)
            n = room;
        std::memcpy(buffer + used, text, n);
        used += n;
    }
};

} // namespace

int wsprintf(LPSTR lpOutput, LPCSTR lpFormat, ...) {
    if (!lpOutput || !lpFormat)
        return 0;
    Output out{lpOutput};
    va_list args;
    va_start(args, lpFormat);
    for (const char *p = lpFormat; *p;) {
        if (*p != '%') {
            const char *next = std::strchr(p, '%');
            size_t n = next ? size_t(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        // Keep flags, width and precision; decide the argument's size ourselves.
        char directive[32] = "%";
        size_t s = 1;
        ++p;
        while (*p && std::strchr("-+ #0123456789.", *p) && s < sizeof directive - 4)
            directive[s++] = *p++;
        bool isLong = *p == 'l';
        if (isLong)
            ++p;
        char conversion = *p ? *p++ : '\0';
        char piece[kLimit];
        int n = 0;
        switch (conversion) {
        case 'd':
        case 'i':
            directive[s++] = 'l';
            directive[s++] = 'd';
            directive[s] = '\0';
            n = std::snprintf(piece, sizeof piece, directive,
                              isLong ? long(int32_t(va_arg(args, int))) : long(int16_t(va_arg(args, int))));
            break;
        case 'u':
        case 'x':
        case 'X':
            directive[s++] = 'l';
            directive[s++] = conversion;
            directive[s] = '\0';
            n = std::snprintf(piece, sizeof piece, directive,
                              isLong ? (unsigned long)uint32_t(va_arg(args, unsigned))
                                     : (unsigned long)uint16_t(va_arg(args, unsigned)));
            break;
        case 'c':
            piece[0] = char(va_arg(args, int));
            n = 1;
            break;
        case 's': {
            const char *text = va_arg(args, const char *);
            directive[s++] = 's';
            directive[s] = '\0';
            n = std::snprintf(piece, sizeof piece, directive, text ? text : "(null)");
            break;
        }
        case '%':
            piece[0] = '%';
            n = 1;
            break;
        default: // not a conversion: keep the text as it stands
            out.append(directive, s);
            if (conversion)
                out.append(&conversion, 1);
            continue;
        }
        if (n > 0)
            out.append(piece, std::min<size_t>(size_t(n), sizeof piece - 1));
    }
    va_end(args);
    lpOutput[out.used] = '\0';
    return int(out.used);
}
