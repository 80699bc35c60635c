// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The profile reader and writer on any file text: reading never fails, and
// writing one key changes that key alone: every other line stays, in order,
// and every other key reads as before.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/profile_text.h"

using namespace platform::profile;

namespace {

const std::string byteOrderMark = "\xEF\xBB\xBF";

bool startsWithMark(const std::string &text) { return text.compare(0, byteOrderMark.size(), byteOrderMark) == 0; }

// The lines of a text, without its byte order mark (not part of a line).
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    size_t begin = startsWithMark(text) ? byteOrderMark.size() : 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
        begin = end + 1;
    }
    return result;
}

// A name as the program writes one: no line break, '=', brackets or ';',
// and no spaces at its ends.
std::string name(FuzzedDataProvider &data) {
    std::string s = data.ConsumeRandomLengthString(12), clean;
    for (char c : s)
        if (c != '\n' && c != '\r' && c != '=' && c != '[' && c != ']' && c != ';' && c != ' ' && c != '\t' &&
            c != '\0' && c != '\v' && c != '\f')
            clean += c;
    return clean.empty() ? "K" : clean;
}

bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    std::string section = name(data), key = name(data), value = name(data);
    std::string text = data.ConsumeRemainingBytesAsString();

    std::string written = writeValue(text, section, &key, &value);
    if (readValue(written, section, key) != value)
        std::abort();
    if (startsWithMark(written) != startsWithMark(text)) // a byte order mark stays
        std::abort();

    // Either one line changed, the key's own, which keeps what it had before
    // its value and its comment with the spacing before it; or lines were
    // added in one place, every old line staying as it was, in order.
    std::vector<std::string> before = lines(text), after = lines(written);
    size_t k = 0;
    while (k < before.size() && k < after.size() && before[k] == after[k])
        ++k;
    if (k < before.size()) {
        bool replaced = before.size() == after.size() &&
                        std::equal(before.begin() + long(k) + 1, before.end(), after.begin() + long(k) + 1);
        if (replaced) {
            const std::string &line = before[k], &now = after[k];
            size_t equals = line.find('=');
            if (equals == std::string::npos)
                std::abort();
            size_t keep = line.find(';', equals + 1);
            if (keep == std::string::npos)
                keep = line.size();
            else
                while (keep > equals + 1 && (line[keep - 1] == ' ' || line[keep - 1] == '\t'))
                    --keep;
            std::string head = line.substr(0, equals + 1), tail = line.substr(keep);
            if (now.size() < head.size() + tail.size() || now.compare(0, head.size(), head) != 0 ||
                now.compare(now.size() - tail.size(), tail.size(), tail) != 0 ||
                now.find(value, head.size()) == std::string::npos)
                std::abort();
        } else {
            size_t added = after.size() - before.size();
            if (after.size() <= before.size() || !std::equal(before.begin() + long(k), before.end(), after.begin() + long(k + added)))
                std::abort();
        }
    }

    // Every other key (of the names that occur in the file) reads as before.
    std::vector<std::string> sections{section}, keys;
    for (const std::string &line : before) {
        size_t open = line.find('['), close = line.find(']');
        if (open != std::string::npos && close != std::string::npos && close > open && sections.size() < 8)
            sections.push_back(line.substr(open + 1, close - open - 1));
        size_t equals = line.find('=');
        if (equals != std::string::npos && keys.size() < 8)
            keys.push_back(line.substr(0, equals));
    }
    for (std::string &s : sections)
        s.erase(0, s.find_first_not_of(" \t")), s.erase(s.find_last_not_of(" \t") + 1);
    for (std::string &k : keys)
        k.erase(0, k.find_first_not_of(" \t")), k.erase(k.find_last_not_of(" \t") + 1);
    for (const std::string &s : sections)
        for (const std::string &k : keys)
            if (!(sameName(s, section) && sameName(k, key)) && readValue(written, s, k) != readValue(text, s, k))
                std::abort();
    parseInt16(value);
    return 0;
}
