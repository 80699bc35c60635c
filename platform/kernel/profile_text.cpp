// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "profile_text.h"

#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace platform::profile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
    size_t begin; // first byte
    size_t end;   // one past the last byte before the line break
    size_t next;  // first byte of the next line
};

// The lines of a text, one at a time: nothing is kept that grows with it.
class LineScanner {
public:
    explicit LineScanner(std::string_view text)
        : text_(text), at_(text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0) {}

    bool next(Line &line) {
        if (at_ >= text_.size())
            return false;
        size_t newline = text_.find('\n', at_);
        line.begin = at_;
        line.end = newline == std::string_view::npos ? text_.size() : newline;
        line.next = newline == std::string_view::npos ? text_.size() : newline + 1;
        if (line.end > line.begin && text_[line.end - 1] == '\r')
            --line.end;
        at_ = line.next;
        return true;
    }

    std::string_view textOf(const Line &line) const { return text_.substr(line.begin, line.end - line.begin); }

private:
    std::string_view text_;
    size_t at_;
};

// The spaces of the C locale, whatever the locale of the process: what a
// file means does not change with it.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Letters compare as in the C locale, whatever the locale of the process.
char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Names hashed and compared as sameName compares them.
struct FoldedHash {
    size_t operator()(std::string_view name) const {
        size_t hash = 14695981039346656037ull;
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(folded(c))) * 1099511628211ull;
        return hash;
    }
};
struct SameName {
    bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
};

} // namespace

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

namespace {

// A section header's name, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    size_t first = 0;
    while (first < line.size() && blank(line[first]))
        ++first;
    if (first == line.size() || line[first] != '[')
        return std::nullopt;
    line = trim(line);
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// A key line's name, or nothing (comments, blank lines, lines without '=').
std::optional<std::string_view> keyName(std::string_view line) {
    size_t first = 0;
    while (first < line.size() && blank(line[first]))
        ++first;
    if (first == line.size() || line[first] == ';' || line[first] == '[')
        return std::nullopt;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(0, equals));
}

// Where a value line's value lies: after '=' and its spaces, up to the spaces
// before a comment or the end. An empty value lies right after '='.
std::pair<size_t, size_t> valueSpan(std::string_view line) {
    size_t equals = line.find('=');
    size_t start = equals + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    size_t end = line.find(';', start);
    if (end == std::string_view::npos)
        end = line.size();
    while (end > start && blank(line[end - 1]))
        --end;
    if (end == start)
        start = end = equals + 1;
    return {start, end};
}

std::string_view valueOf(std::string_view line) {
    auto [start, end] = valueSpan(line);
    return line.substr(start, end - start);
}

struct Location {
    std::optional<Line> header;  // the section's header line
    std::optional<Line> next;    // the header of the section after it
    std::optional<Line> filled;  // its last line that is not blank
    std::optional<Line> keyLine; // the key's line in it
};

// One pass, which stops at the key or at the section's end.
Location locate(std::string_view text, std::string_view section, const std::string_view *key) {
    Location where;
    LineScanner lines(text);
    Line line;
    while (lines.next(line)) {
        std::string_view content = lines.textOf(line);
        std::optional<std::string_view> name = sectionName(content);
        if (where.header) {
            if (name) {
                where.next = line;
                return where;
            }
            if (!trim(content).empty())
                where.filled = line;
            std::optional<std::string_view> k = keyName(content);
            if (key && k && sameName(*k, *key)) {
                where.keyLine = line;
                return where;
            }
        } else if (name && sameName(*name, section)) {
            where.header = line;
            where.filled = line;
        }
    }
    return where;
}

std::string lineBreakOf(std::string_view text) {
    size_t newline = text.find('\n');
    return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// A file may end without a line break, or with a carriage return alone:
// finish its last line before another is added.
void endLine(std::string &text, size_t bodyStart, const std::string &lineBreak) {
    if (text.size() == bodyStart || text.back() == '\n')
        return;
    text += text.back() == '\r' ? "\n" : lineBreak;
}

} // namespace

std::optional<std::string> readValue(std::string_view text, std::string_view section, std::string_view key) {
    Location where = locate(text, section, &key);
    if (!where.keyLine)
        return std::nullopt;
    LineScanner lines(text);
    return std::string(trim(valueOf(lines.textOf(*where.keyLine))));
}

std::vector<std::pair<std::string_view, std::string_view>> readSection(std::string_view text, std::string_view section) {
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    std::unordered_set<std::string_view, FoldedHash, SameName> seen; // so that a long section reads in one pass
    LineScanner lines(text);
    Line line;
    bool inside = false;
    while (lines.next(line)) {
        std::string_view content = lines.textOf(line);
        if (std::optional<std::string_view> name = sectionName(content)) {
            if (inside)
                break;
            inside = sameName(*name, section);
            continue;
        }
        std::optional<std::string_view> key = inside ? keyName(content) : std::nullopt;
        if (key && seen.insert(*key).second)
            entries.emplace_back(*key, trim(valueOf(content)));
    }
    return entries;
}

std::string writeValue(const std::string &text, const std::string &section, const std::string *key,
                       const std::string *value) {
    std::string_view keyView = key ? std::string_view(*key) : std::string_view();
    Location where = locate(text, section, key ? &keyView : nullptr);
    std::string lineBreak = lineBreakOf(text);
    size_t bodyStart = std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;

    if (!key) { // remove the whole section
        if (!where.header)
            return text;
        size_t to = where.next ? where.next->begin : text.size();
        return text.substr(0, where.header->begin) + text.substr(to);
    }
    if (where.keyLine) {
        const Line &line = *where.keyLine;
        if (!value)
            return text.substr(0, line.begin) + text.substr(line.next);
        // Only the value changes: the key, its spacing, the comment and the
        // line break stay.
        auto [start, end] = valueSpan(std::string_view(text).substr(line.begin, line.end - line.begin));
        return text.substr(0, line.begin + start) + *value + text.substr(line.begin + end);
    }
    if (!value)
        return text;
    std::string entry = *key + "=" + *value;
    if (where.header) {
        std::string head = text.substr(0, where.filled->next);
        endLine(head, bodyStart, lineBreak);
        return head + entry + lineBreak + text.substr(where.filled->next);
    }
    std::string result = text;
    endLine(result, bodyStart, lineBreak);
    if (result.size() > bodyStart)
        result += lineBreak;
    return result + "[" + section + "]" + lineBreak + entry + lineBreak;
}

std::string writeValues(const std::string &text, const std::string &section,
                        const std::vector<std::pair<std::string, std::optional<std::string>>> &changes) {
    // The changes not made yet, by key.
    std::unordered_map<std::string_view, const std::optional<std::string> *, FoldedHash, SameName> pending;
    pending.reserve(changes.size());
    for (const auto &change : changes)
        pending.emplace(change.first, &change.second);
    if (pending.empty())
        return text;
    std::string lineBreak = lineBreakOf(text);
    size_t bodyStart = std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;

    // The keys the section does not have yet, in the order given.
    auto additions = [&] {
        std::string lines;
        for (const auto &change : changes)
            if (auto at = pending.find(change.first); at != pending.end() && at->second == &change.second && change.second)
                lines += change.first + "=" + *change.second + lineBreak;
        return lines;
    };
    std::string_view all = text;
    std::string result;
    result.reserve(text.size() + 64 * changes.size());
    LineScanner lines(text);
    Line line;
    bool inside = false, done = false;
    size_t copied = 0, filledEnd = 0; // what of the text is in result; the end of the section's last filled line
    while (lines.next(line)) {
        std::string_view content = lines.textOf(line);
        std::optional<std::string_view> name = sectionName(content);
        if (inside && name) {
            // The section ends here: its new keys go after its last filled line.
            result += all.substr(copied, filledEnd - copied);
            endLine(result, bodyStart, lineBreak);
            result += additions();
            copied = filledEnd;
            inside = false;
            done = true;
        }
        if (done)
            continue;
        if (!inside) {
            if (name && sameName(*name, section)) {
                inside = true;
                filledEnd = line.next;
            }
            continue;
        }
        if (!trim(content).empty())
            filledEnd = line.next;
        std::optional<std::string_view> key = keyName(content);
        auto change = key ? pending.find(*key) : pending.end();
        if (change == pending.end())
            continue;
        result += all.substr(copied, line.begin - copied);
        if (const std::optional<std::string> &value = *change->second) {
            auto [start, end] = valueSpan(content);
            result.append(content.substr(0, start)).append(*value).append(content.substr(end));
            result += all.substr(line.end, line.next - line.end);
        }
        copied = line.next;
        pending.erase(change);
    }
    if (inside) { // the section runs to the end of the text
        result += all.substr(copied, filledEnd - copied);
        endLine(result, bodyStart, lineBreak);
        result += additions();
        copied = filledEnd;
        done = true;
    }
    result += all.substr(copied);
    if (done)
        return result;
    std::string added = additions();
    if (added.empty())
        return result;
    endLine(result, bodyStart, lineBreak);
    if (result.size() > bodyStart)
        result += lineBreak;
    return result + "[" + section + "]" + lineBreak + added;
}

unsigned short parseInt16(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    unsigned short number = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
        number = static_cast<unsigned short>(number * 10 + (value[i] - '0'));
    return negative ? static_cast<unsigned short>(-number) : number;
}

} // namespace platform::profile
