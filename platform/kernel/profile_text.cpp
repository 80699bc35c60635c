#include "profile_text.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace platform::profile {
namespace {

struct Line {
    size_t begin; // first byte
    size_t end;   // one past the last byte before the line break
    size_t next;  // first byte of the next line
};

std::vector<Line> splitLines(const std::string &text) {
    std::vector<Line> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t newline = text.find('\n', begin);
        size_t next = newline == std::string::npos ? text.size() : newline + 1;
        size_t end = newline == std::string::npos ? text.size() : newline;
        if (end > begin && text[end - 1] == '\r')
            --end;
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view lineText(const std::string &text, const Line &line) {
    return std::string_view(text).substr(line.begin, line.end - line.begin);
}

// A section header's name, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// A key line's name, or nothing (comments, blank lines, lines without '=').
std::optional<std::string_view> keyName(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return std::nullopt;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(0, equals));
}

struct Location {
    std::optional<size_t> header;  // the section's header line
    size_t sectionEnd = 0;         // one past its last line
    size_t lastFilled = 0;         // its last line that is not blank
    std::optional<size_t> keyLine; // the key's line in it
};

Location locate(const std::string &text, const std::vector<Line> &lines, std::string_view section,
                const std::string *key) {
    Location where;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lineText(text, lines[i]);
        std::optional<std::string_view> name = sectionName(line);
        if (where.header) {
            if (name) {
                where.sectionEnd = i;
                return where;
            }
            if (!trim(line).empty())
                where.lastFilled = i;
            std::optional<std::string_view> k = keyName(line);
            if (key && !where.keyLine && k && sameName(*k, *key))
                where.keyLine = i;
        } else if (name && sameName(*name, section)) {
            where.header = i;
            where.lastFilled = i;
        }
    }
    where.sectionEnd = lines.size();
    return where;
}

std::string lineBreakOf(const std::string &text) {
    size_t newline = text.find('\n');
    return newline != std::string::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// A file may end without a line break, or with a carriage return alone:
// finish its last line before another is added.
void endLine(std::string &text, const std::string &lineBreak) {
    if (text.empty() || text.back() == '\n')
        return;
    text += text.back() == '\r' ? "\n" : lineBreak;
}

} // namespace

std::optional<std::string> readValue(const std::string &text, const std::string &section, const std::string &key) {
    std::vector<Line> lines = splitLines(text);
    Location where = locate(text, lines, section, &key);
    if (!where.keyLine)
        return std::nullopt;
    std::string_view line = lineText(text, lines[*where.keyLine]);
    return std::string(trim(line.substr(line.find('=') + 1)));
}

std::string writeValue(const std::string &text, const std::string &section, const std::string *key,
                       const std::string *value) {
    std::vector<Line> lines = splitLines(text);
    Location where = locate(text, lines, section, key);
    std::string lineBreak = lineBreakOf(text);

    if (!key) { // remove the whole section
        if (!where.header)
            return text;
        size_t from = lines[*where.header].begin;
        size_t to = where.sectionEnd < lines.size() ? lines[where.sectionEnd].begin : text.size();
        return text.substr(0, from) + text.substr(to);
    }
    if (where.keyLine) {
        const Line &line = lines[*where.keyLine];
        if (!value)
            return text.substr(0, line.begin) + text.substr(line.next);
        // Only the value changes: the key, its spacing and the line break stay.
        std::string_view old = lineText(text, line);
        size_t valueStart = old.find('=') + 1;
        while (valueStart < old.size() && (old[valueStart] == ' ' || old[valueStart] == '\t'))
            ++valueStart;
        return text.substr(0, line.begin + valueStart) + *value + text.substr(line.end);
    }
    if (!value)
        return text;
    std::string entry = *key + "=" + *value;
    if (where.header) {
        const Line &after = lines[where.lastFilled];
        std::string head = text.substr(0, after.next);
        endLine(head, lineBreak);
        return head + entry + lineBreak + text.substr(after.next);
    }
    std::string result = text;
    endLine(result, lineBreak);
    if (!result.empty())
        result += lineBreak;
    return result + "[" + section + "]" + lineBreak + entry + lineBreak;
}

unsigned short parseInt16(const std::string &value) {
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
