// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "device_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "kernel/profile_file.h"
#include "kernel/profile_text.h"
#include "mmsystem.h"
#include "windows.h"

namespace midi {
namespace {

// The file counts as vantrel.ini does: inputs from 1, outputs from 2.
unsigned firstNumber(Direction direction) { return direction == Direction::Input ? 1 : 2; }
// Each name serves twice: as the section that holds a direction's ports, and as the key under
// which [Kept] and [Listed] store that direction's numbers.
const char *sectionOf(Direction direction) { return direction == Direction::Input ? "Inputs" : "Outputs"; }
const char *aliasSectionOf(Direction direction) { return direction == Direction::Input ? "Input aliases" : "Output aliases"; }

// A port's aliases as the table writes them: each escaped, a tab between.
std::string aliasText(const Aliases &aliases) {
    // A tab inside an alias is escaped to \x09, so a bare tab can only be a separator and
    // aliasesIn() splits the text where it was joined.
    std::string text;
    for (const std::string &alias : aliases)
        text += (text.empty() ? "" : "\t") + escapePortName(alias);
    return text;
}

Aliases aliasesIn(std::string_view text) {
    // Reverses aliasText(). Empty pieces are skipped, so an empty value or doubled tabs yield no
    // empty aliases. At the last piece `tab` is the text's size, which puts `start` past the end
    // and stops the loop.
    Aliases aliases;
    for (size_t start = 0; start <= text.size();) {
        size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos)
            tab = text.size();
        if (tab > start)
            aliases.push_back(unescapePortName(text.substr(start, tab - start)));
        start = tab + 1;
    }
    return aliases;
}

// A bridge's port name without the number the bridge gives its client, which
// changes when devices are plugged in another order or after a reboot:
// a2jmidid's "a2j:CLIENT [N] (capture): PORT" is "a2j:CLIENT (capture): PORT".
// "" for a name of no such form.
std::string withoutBridgeNumber(const std::string &port) {
    if (port.rfind("a2j:", 0) != 0)
        return "";
    size_t open = port.find(" [", 4);
    // A client's own name may hold brackets, so a group that is not all digits is passed over and
    // the search goes on. For "a2j:Synth [20] (capture): Out", `open` is 9 and `close` is 13,
    // giving "a2j:Synth" and " (capture): Out" joined.
    while (open != std::string::npos) {
        size_t close = port.find("] (", open + 2);
        if (close != std::string::npos && close > open + 2 &&
            std::all_of(port.begin() + long(open + 2), port.begin() + long(close), [](char c) { return c >= '0' && c <= '9'; }))
            return port.substr(0, open) + port.substr(close + 1);
        open = port.find(" [", open + 2);
    }
    return "";
}

// render() starts from this text only when the file is empty, and it reaches the file only along
// with a real change.
constexpr const char *kHeading =
    "; Vantrel's MIDI devices: the port each number stands for. InputDevice=N\n"
    "; and OutputDevice=N in vantrel.ini are the numbers here (OutputDevice=1 is\n"
    "; Vantrel's own midi_out, left to the patchbay). A number keeps its port;\n"
    "; [Kept] and [Listed] name those Vantrel opened or listed, which it keeps.\n"
    "; Edit this file only while Vantrel is not running.\n";

// The largest number vantrel.ini can store for a device.
constexpr unsigned kLargestNumber = 0xFFFE;

// A key's number as atol reads it: a sign and digits (as many as fit).
long numberIn(std::string_view key) {
    size_t i = 0;
    // Either sign is stepped over, but only a minus sets `negative`. A key without digits gives 0,
    // which parse() rejects since no direction starts below 1.
    bool negative = i < key.size() && (key[i] == '-' || key[i] == '+') && key[i++] == '-';
    long number = 0;
    // The bound is tested before each multiplication, so the result is at most 999999999 and fits
    // a 32-bit long. Such a number is still far above kLargestNumber, so a key that is too long is
    // refused rather than wrapped round to a valid number.
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9' && number < 100000000; ++i)
        number = number * 10 + (key[i] - '0');
    return negative ? -number : number;
}

// The value of `key` among a section's entries.
std::optional<std::string_view> valueIn(const std::vector<std::pair<std::string_view, std::string_view>> &entries,
                                        std::string_view key) {
    for (auto &[name, value] : entries)
        if (platform::profile::sameName(name, key))
            return value;
    return std::nullopt;
}

std::vector<unsigned> parseNumbers(std::string_view text, unsigned first) {
    // Turns the file's numbers into ids, which count from 0 in both directions: for outputs, where
    // `first` is 2, "2 5 1" gives ids 0 and 3, and the 1 is dropped as out of range. Reading stops
    // at the first word that is not a number or does not fit a long; what came before it is kept.
    std::vector<unsigned> numbers;
    std::istringstream words{std::string(text)};
    for (long n; words >> n;)
        if (n >= long(first) && n <= long(kLargestNumber))
            numbers.push_back(unsigned(n) - first);
    return numbers;
}

std::string formatNumbers(const std::vector<unsigned> &ids, unsigned first) {
    // The way back from parseNumbers(): ids 0 and 3 with `first` 2 become "2 5".
    std::string text;
    for (unsigned id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id + first);
    return text;
}

// Most recent last, each once, only numbers that stand for a port, at most
// `limit` of them.
void tidyRecent(std::vector<unsigned> &ids, const std::map<unsigned, std::string> &ports, size_t limit) {
    // Walking from the newest end means the latest mention of a repeated id is the one that
    // counts, and the limit cuts off the oldest. With ids 4 7 4 9, all having ports, and a limit
    // of 2, the walk takes 9 and 4, and the reversal leaves 4 9.
    std::vector<unsigned> kept;
    std::set<unsigned> seen;
    for (auto it = ids.rbegin(); it != ids.rend() && kept.size() < limit; ++it)
        if (ports.count(*it) && seen.insert(*it).second)
            kept.push_back(*it);
    ids.assign(kept.rbegin(), kept.rend());
}

void sayOnce(bool &said, const std::string &line) {
    if (!said)
        OutputDebugString(("Vantrel: " + line + "\n").c_str());
    said = true;
}

} // namespace

// Escapes what would not survive as a plain value on one line, including the control bytes
// damaged() refuses. Spaces are escaped only at the ends, so " Out;1" becomes "\x20Out\x3B1". The
// backslash is escaped too; otherwise a port whose real name contains "\x41" would come back from
// unescapePortName() as a different name.
std::string escapePortName(const std::string &port) {
    std::string text;
    for (size_t i = 0; i < port.size(); ++i) {
        // Without the cast, bytes of 0x80 and above could be negative where char is signed, and
        // would count as control characters. As it is, UTF-8 names are stored readable.
        unsigned char c = static_cast<unsigned char>(port[i]);
        bool atAnEnd = i == 0 || i + 1 == port.size();
        if (c < 0x20 || c == 0x7F || c == ';' || c == '\\' || (atAnEnd && c == ' ')) {
            // Room for the backslash, the x, two hex digits and the terminating NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else {
            text += char(c);
        }
    }
    return text;
}

std::string unescapePortName(std::string_view text) {
    if (text.find('\\') == std::string_view::npos)
        return std::string(text);
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string port;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash, an x and two hex digits make an escape. Anything else is taken
        // literally, so a backslash typed by hand, or a sequence cut short at the end of the text,
        // stays in the name.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3])) {
            port += char(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            port += text[i];
        }
    }
    return port;
}

DeviceTable::DeviceTable(std::string path, std::string settingsPath)
    : path_(std::move(path)), settingsPath_(std::move(settingsPath)) {
    // The settings are looked for beside the table. For a path without a slash, rfind() gives
    // npos, adding 1 wraps to 0, and the name stands alone, relative to the current directory.
    if (settingsPath_.empty())
        settingsPath_ = path_.substr(0, path_.rfind('/') + 1) + "vantrel.ini";
}

std::set<unsigned> DeviceTable::storedIds(Direction direction) const {
    // The settings are read again at each call, so a device chosen since the last one is protected
    // from removal. There is at most one id in the result; a missing file or value gives none, and
    // so does OutputDevice=1, which is below the first output number. OutputDevice=5 gives id 3.
    std::set<unsigned> ids;
    std::optional<std::string> settings = platform::profile::readFile(settingsPath_);
    if (!settings)
        return ids;
    std::optional<std::string> value =
        platform::profile::readValue(*settings, "MIDI Setup", direction == Direction::Input ? "InputDevice" : "OutputDevice");
    unsigned number = value ? platform::profile::parseInt16(*value) : 0;
    if (number >= firstNumber(direction))
        ids.insert(number - firstNumber(direction));
    return ids;
}

// What no writer of the table writes: NUL and the other control bytes.
bool DeviceTable::damaged(const std::string &text) {
    // Bytes of 0x80 and above pass, as port names may be UTF-8. Besides answering, this clears
    // readable_ when it finds a bad byte, and from then on change() works in memory only and
    // leaves the file alone.
    bool bad = std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
    });
    if (bad) {
        readable_ = false;
        whyUnreadable_ = path_ + " is damaged (it holds bytes no table holds)";
        sayOnce(unreadableSaid_, path_ + " is damaged (it holds bytes no table holds), so what a device number means is "
                                         "not known; no device is opened by its number, and it is left as it is");
    }
    return bad;
}

// Fills a table from the file's text. When `held` is given, it also records the values as they are
// written, which render() later compares with the new table to write only the differences. Those
// values are views rather than copies, so `text` has to outlive `held`.
void DeviceTable::parse(const std::string &text, Table &table, Held *held) const {
    const std::vector<std::pair<std::string_view, std::string_view>> recent[] = {
        platform::profile::readSection(text, "Kept"), platform::profile::readSection(text, "Listed")};
    for (Direction direction : {Direction::Input, Direction::Output}) {
        List &l = list(table, direction);
        unsigned first = firstNumber(direction);
        auto entries = platform::profile::readSection(text, sectionOf(direction));
        l.ids.reserve(entries.size());
        for (auto &[key, value] : entries) {
            long number = numberIn(key);
            if (number < long(first) || number > long(kLargestNumber) || value.empty())
                continue;
            unsigned id = unsigned(number) - first; // a number or a port given twice: the first stands
            // The two maps must mirror each other, one name for one id. A port seen before fails
            // to go in here; if instead the number is taken, the name just added is removed again.
            // After "3=A" and "3=B", only A is known, under number 3.
            auto [port, added] = l.ids.emplace(unescapePortName(value), id);
            if (!added)
                continue;
            if (l.ports.count(id)) {
                l.ids.erase(port);
                continue;
            }
            // The end is a hint for a file in rising order, where it saves the search. Any other
            // order still gives the right map.
            l.ports.emplace_hint(l.ports.end(), id, port->first);
            if (held)
                held->ports[size_t(direction)].emplace_back(id, value);
        }
        // Aliases come after the ports because an alias line counts only if its number has a port.
        // If a number has two such lines, the first stands, as with ports.
        for (auto &[key, value] : platform::profile::readSection(text, aliasSectionOf(direction))) {
            long number = numberIn(key);
            if (number < long(first) || number > long(kLargestNumber) || !l.ports.count(unsigned(number) - first))
                continue;
            unsigned id = unsigned(number) - first;
            if (l.aliases.emplace(id, aliasesIn(value)).second && held)
                held->aliases[size_t(direction)].emplace_back(id, value);
        }
        if (auto kept = valueIn(recent[0], sectionOf(direction)))
            l.kept = parseNumbers(*kept, first);
        if (auto listed = valueIn(recent[1], sectionOf(direction)))
            l.listed = parseNumbers(*listed, first);
        tidyRecent(l.kept, l.ports, kKeptLimit);
        tidyRecent(l.listed, l.ports, kListedLimit);
        if (held) {
            // render() finds entries by binary search, so they must be in order of id. A file
            // edited by hand may list its numbers in any order.
            for (auto *sorted : {&held->ports[size_t(direction)], &held->aliases[size_t(direction)]})
                if (!std::is_sorted(sorted->begin(), sorted->end()))
                    std::sort(sorted->begin(), sorted->end());
            // These are the lists after tidying, so numbers that parse() itself dropped do not
            // count as a change and do not cause a write on their own.
            held->kept[size_t(direction)] = l.kept;
            held->listed[size_t(direction)] = l.listed;
        }
    }
}

// The text of the file with the table `now` in it, where it held `before`.
std::string DeviceTable::render(const std::string &old, const Held &before, const Table &now) {
    std::string text = old.empty() ? kHeading : old;
    bool changed = false;
    for (Direction direction : {Direction::Input, Direction::Output}) {
        const List &is = direction == Direction::Input ? now.inputs : now.outputs;
        const auto &was = before.ports[size_t(direction)];
        unsigned first = firstNumber(direction);
        std::vector<std::pair<std::string, std::optional<std::string>>> changes;
        for (auto &[id, written] : was)
            if (!is.ports.count(id))
                changes.emplace_back(std::to_string(id + first), std::nullopt);
        for (auto &[id, port] : is.ports) {
            // An empty view sorts before any other text, so the search lands on the entry for this
            // id if there is one.
            auto held = std::lower_bound(was.begin(), was.end(), std::pair<unsigned, std::string_view>(id, {}));
            // Names are compared by meaning, not spelling: a line that uses an unneeded escape or
            // lower-case hex digits still matches and is not rewritten. Unescaping is skipped when
            // there is no backslash, as the text is then the name itself.
            bool same = held != was.end() && held->first == id &&
                        (held->second.find('\\') == std::string_view::npos ? held->second == port
                                                                            : unescapePortName(held->second) == port);
            if (!same)
                changes.emplace_back(std::to_string(id + first), escapePortName(port));
        }
        changed = changed || !changes.empty();
        text = platform::profile::writeValues(text, sectionOf(direction), changes);
        const auto &wasAliases = before.aliases[size_t(direction)];
        std::vector<std::pair<std::string, std::optional<std::string>>> aliasChanges;
        for (auto &[id, written] : wasAliases)
            if (!is.aliases.count(id))
                aliasChanges.emplace_back(std::to_string(id + first), std::nullopt);
        for (auto &[id, aliases] : is.aliases) {
            // This `now` is the alias line as it would be written, and hides the table of the same
            // name. Unlike ports, aliases are compared by spelling, so a line spelled another way
            // is replaced.
            std::string now = aliasText(aliases);
            auto held = std::lower_bound(wasAliases.begin(), wasAliases.end(), std::pair<unsigned, std::string_view>(id, {}));
            if (held == wasAliases.end() || held->first != id || held->second != now)
                aliasChanges.emplace_back(std::to_string(id + first), now);
        }
        changed = changed || !aliasChanges.empty();
        if (!aliasChanges.empty())
            text = platform::profile::writeValues(text, aliasSectionOf(direction), aliasChanges);
        std::string key = sectionOf(direction);
        for (auto [section, ids, wasIds] : {std::tuple{"Kept", &is.kept, &before.kept[size_t(direction)]},
                                            std::tuple{"Listed", &is.listed, &before.listed[size_t(direction)]}})
            if (*ids != *wasIds) {
                changed = true;
                std::string value = formatNumbers(*ids, first);
                // An emptied list is passed as a null value instead of an empty string.
                text = platform::profile::writeValue(text, section, &key, ids->empty() ? nullptr : &value);
            }
    }
    // With nothing changed the old text is returned exactly, whatever the calls above made of
    // `text`. That also keeps an empty file from gaining a heading and nothing else.
    return changed ? text : old;
}

// The way changes reach both the table and its file. The file is read afresh, this process's
// numbers are merged in, `change` is run, surplus devices are dropped, and the differences are
// written. `change` may run twice, once for the write and again if that fails, so it must work on
// the table it is handed, not on table_, and must bear being repeated.
template <class Change> void DeviceTable::change(Change &&change) {
    auto apply = [&](Table &table) {
        // What this process numbered stays numbered, even if the file lost it.
        for (Direction direction : {Direction::Input, Direction::Output}) {
            // The file wins over this process: if table_ has number 5 for A but the file now gives
            // 5 to B, A is not carried over, and can only get another number. When `table` is
            // table_ itself, this step does nothing.
            List &l = list(table, direction);
            for (auto &[id, port] : list(direction).ports)
                if (!l.ports.count(id) && !l.ids.count(port)) {
                    l.ports[id] = port;
                    l.ids[port] = id;
                }
        }
        // It runs after the merge, so it sees the numbers already in use here, and before the
        // trimming below, so an id it has just added to the kept or listed ones counts as chosen.
        change(table);
        for (Direction direction : {Direction::Input, Direction::Output}) {
            List &l = list(table, direction);
            tidyRecent(l.kept, l.ports, kKeptLimit);
            tidyRecent(l.listed, l.ports, kListedLimit);
            // Ports neither there nor chosen, shown or stored: the oldest
            // numbers go.
            std::set<unsigned> chosen = storedIds(direction);
            chosen.insert(l.kept.begin(), l.kept.end());
            chosen.insert(l.listed.begin(), l.listed.end());
            std::vector<std::map<unsigned, std::string>::iterator> idle;
            for (auto it = l.ports.begin(); it != l.ports.end(); ++it)
                if (!chosen.count(it->first) && !thereNow(direction).count(it->second))
                    idle.push_back(it);
            // `idle` is in order of id, so the front holds the lowest numbers: with 5 idle ports
            // and a limit of 3, the first two go. Adding the limit to `i`, rather than subtracting
            // it from the size, avoids wrapping below zero when few are idle.
            for (size_t i = 0; i + kAbsentLimit < idle.size(); ++i) {
                // The port's entry goes last because the other two lines read through its
                // iterator. The remaining iterators stay valid, as erasing from a std::map affects
                // only the erased element.
                l.ids.erase(idle[i]->second);
                l.aliases.erase(idle[i]->first);
                l.ports.erase(idle[i]);
            }
        }
    };
    if (!readable_) {
        apply(table_);
        return;
    }
    // Built inside the callback but put into table_ only once the file is known to be written, so
    // that a failed write does not leave numbers in memory that the file may contradict.
    Table result;
    bool written = platform::profile::updateFile(path_, [&](const std::string &old) {
        if (damaged(old))
            return old; // left as it is
        Table table;
        Held before;
        parse(old, table, &before);
        apply(table);
        std::string text = render(old, before, table);
        result = std::move(table);
        return text;
    });
    // This has to come before the test of `written`. The callback may have just found the file
    // damaged and handed it back untouched; `result` is then still empty, and moving it into
    // table_ would lose every number.
    if (!readable_) {
        apply(table_);
        return;
    }
    if (written) {
        table_ = std::move(result);
        return;
    }
    // Not written (said why on standard error): the numbers are still those
    // the file holds, and new ones last for this run.
    std::optional<std::string> text = platform::profile::readFile(path_);
    if (!text) {
        readable_ = false;
        std::string problem = platform::profile::lastProblem(path_);
        whyUnreadable_ = path_ + " " + (problem.empty() ? "cannot be read" : problem);
        sayOnce(unreadableSaid_, path_ + " cannot be read, so what a device number means is not known; "
                                         "no device is opened by its number");
        apply(table_);
        return;
    }
    // The callback's table is dropped and the change made again on what the file holds now. New
    // numbers then live in table_ alone, and the merge in `apply` carries them from one call to
    // the next.
    Table table;
    parse(*text, table);
    apply(table);
    table_ = std::move(table);
    sayOnce(unwritableSaid_, "the numbers of new devices are not kept after this run");
}

// A number no other port has: with `tidy`, the lowest free one (from
// `hole` on); else the next after the highest, or the lowest free where
// that would pass what vantrel.ini can store.
unsigned DeviceTable::newId(List &l, Direction direction, bool tidy, unsigned &lowestFree) {
    // Ids are file numbers less the first one, so the largest is 65533 for inputs and 65532 for
    // outputs.
    unsigned largest = kLargestNumber - firstNumber(direction);
    // With ids 0, 1 and 4 in use, the next is 5, while `tidy` would give 2. Going past the highest
    // keeps a number that was just given up from soon meaning another device.
    unsigned next = l.ports.empty() ? 0 : l.ports.rbegin()->first + 1;
    if (!tidy && next <= largest)
        return next;
    // `lowestFree` belongs to the caller, who starts it at 0 and passes it to each call of a
    // batch, so a run of new ports does not search the low numbers again each time. When all are
    // taken it ends one past the largest, which number() refuses.
    while (l.ports.count(lowestFree))
        ++lowestFree;
    return std::min(lowestFree, next);
}

void DeviceTable::number(List &l, Direction direction, const std::string &port, bool tidy, unsigned &lowestFree) {
    // A port that has a number keeps it, so callers can pass all their ports without sorting out
    // the new ones.
    if (l.ids.count(port))
        return;
    unsigned id = newId(l, direction, tidy, lowestFree);
    if (id > kLargestNumber - firstNumber(direction))
        return; // every number is taken
    l.ports[id] = port;
    l.ids[port] = id;
}

void DeviceTable::update(const PortLists &present, bool tidy) {
    // What is present must be set before change(), since matching, tidying and the removal of idle
    // ports all consult it.
    presentInputs_ = {present.inputs.begin(), present.inputs.end()};
    presentOutputs_ = {present.outputs.begin(), present.outputs.end()};
    change([&](Table &table) {
        for (Direction direction : {Direction::Input, Direction::Output}) {
            List &l = list(table, direction);
            const std::vector<std::string> &ports = direction == Direction::Input ? present.inputs : present.outputs;
            // Matching comes first, so a device that returned under another name takes its old
            // number along before tidying could remove it. Numbering comes last, so it can fill
            // the gaps. With 0=A and 1=B, where B is absent and not chosen, and a new port C
            // unrelated to B, tidying gives C id 1; otherwise C gets 2.
            identify(l, direction, ports, present.aliases);
            if (tidy) {
                std::set<unsigned> chosen = storedIds(direction);
                chosen.insert(l.kept.begin(), l.kept.end());
                chosen.insert(l.listed.begin(), l.listed.end());
                for (auto it = l.ports.begin(); it != l.ports.end();)
                    if (!thereNow(direction).count(it->second) && !chosen.count(it->first)) {
                        l.ids.erase(it->second);
                        l.aliases.erase(it->first);
                        it = l.ports.erase(it);
                    } else {
                        ++it;
                    }
            }
            unsigned lowestFree = 0;
            for (const std::string &port : ports)
                number(l, direction, port, tidy, lowestFree);
        }
    });
}

// Caller: inside change(). Each present port is matched against the numbered
// devices that are not there now: one whose aliases share one of the port's
// names, whose name is one of the port's aliases, or whose name is the
// port's but for a bridge's number; a numbered device of the port's own name
// is it unless both have aliases and they name different devices. A port
// that is one device, and a device that is one port, is given its number
// (the device takes the port's name); where two could be one, neither is.
void DeviceTable::identify(List &l, Direction direction, const std::vector<std::string> &names,
                           const std::map<std::string, Aliases> &aliases) {
    auto aliasesOf = [&](const std::string &port) -> const Aliases & {
        // The lookup returns a reference, so ports without aliases share this one empty list,
        // which outlives the call.
        static const Aliases none;
        auto it = aliases.find(port);
        return it == aliases.end() ? none : it->second;
    };
    // Only devices and ports with something to go by beyond an exact name
    // need a look: the common case costs one look-up a port.
    std::unordered_map<std::string, std::set<unsigned>> byAlias, byBridge;
    for (auto &[id, known] : l.aliases)
        for (const std::string &alias : known)
            byAlias[alias].insert(id);
    bool bridges = std::any_of(names.begin(), names.end(), [](const std::string &n) { return n.rfind("a2j:", 0) == 0; });
    if (bridges)
        for (auto &[id, port] : l.ports)
            if (std::string key = withoutBridgeNumber(port); !key.empty())
                byBridge[key].insert(id);
    if (byAlias.empty() && byBridge.empty() && aliases.empty())
        return;
    // A port is the device of its own name unless both have aliases and
    // they name different devices.
    auto contradicts = [&](const std::string &port, unsigned id) {
        // True only when both sides have aliases and share none. If either has none there is
        // nothing to compare, and the matching name is enough.
        const Aliases &mine = aliasesOf(port);
        auto theirs = l.aliases.find(id);
        return !mine.empty() && theirs != l.aliases.end() && !theirs->second.empty() &&
               std::none_of(mine.begin(), mine.end(), [&](const std::string &a) {
                   return std::find(theirs->second.begin(), theirs->second.end(), a) != theirs->second.end();
               });
    };
    // Devices whose port is there under their own name: those of `names`,
    // and those there before.
    std::set<unsigned> held;
    for (const std::string &port : names)
        if (auto named = l.ids.find(port); named != l.ids.end() && !contradicts(port, named->second))
            held.insert(named->second);
    // appeared() passes only the ports that have just come, so devices of other present ports are
    // added here; otherwise a new port could take the number of one in use. From update(), `names`
    // is everything present and this adds nothing.
    std::set<std::string> inNames(names.begin(), names.end());
    for (const std::string &port : thereNow(direction))
        if (auto named = l.ids.find(port); named != l.ids.end() && !inNames.count(port))
            held.insert(named->second);
    // The matches are noted in both directions, ids for each port and ports for each id, since a
    // pairing is made only if it is the sole one from either side.
    std::map<std::string, std::set<unsigned>> candidates;
    std::map<unsigned, std::set<std::string>> claimants;
    for (const std::string &port : names) {
        auto named = l.ids.find(port);
        if (named != l.ids.end() && held.count(named->second))
            continue; // it is the device of its name, as ever
        const Aliases &mine = aliasesOf(port);
        std::vector<std::string> goesBy(mine.begin(), mine.end());
        goesBy.push_back(port);
        std::set<unsigned> found;
        for (const std::string &name : goesBy) {
            if (auto it = byAlias.find(name); it != byAlias.end())
                found.insert(it->second.begin(), it->second.end());
            // The port's own name is left out here because `named` already covers it, and a device
            // of that name which got this far is known to be a different one.
            if (name != port)
                if (auto it = l.ids.find(name); it != l.ids.end())
                    found.insert(it->second);
        }
        if (bridges)
            if (std::string key = withoutBridgeNumber(port); !key.empty())
                if (auto it = byBridge.find(key); it != byBridge.end())
                    found.insert(it->second.begin(), it->second.end());
        for (unsigned id : held)
            found.erase(id);
        if (named != l.ids.end())
            found.erase(named->second); // of its name, but another device
        // A port with no match but with a device of its name still gets an entry, an empty one, so
        // that the next loop moves that device off the name.
        if (found.empty() && named == l.ids.end())
            continue;
        candidates[port] = found;
        for (unsigned id : found)
            claimants[id].insert(port);
    }
    for (auto &[port, found] : candidates) {
        const Aliases &mine = aliasesOf(port);
        // Looked up again, not remembered from the loop above: an earlier turn may have given that
        // device to another port, and the name is then already free.
        auto named = l.ids.find(port);
        // The same name with the aliases of another device: the number of its
        // name is that device's, which keeps it under its first alias.
        if (named != l.ids.end() && !found.count(named->second)) {
            // Say number 3 is "Synth" with alias "usb-A", and a "Synth" with alias "usb-B" turns
            // up. Number 3 is renamed "usb-A", and the new port, if it matches no other device, is
            // left for number() to give one of its own.
            unsigned other = named->second;
            l.ids.erase(named);
            std::string moved = l.aliases.count(other) && !l.aliases[other].empty() ? l.aliases[other].front() : port + " (before)";
            l.ports[other] = moved;
            l.ids[moved] = other;
        }
        // An empty `found` also ends here: the size is tested first, so begin() is not
        // dereferenced. A port left unmatched gets a number later from number(), while the devices
        // in doubt keep theirs.
        if (found.size() != 1 || claimants[*found.begin()].size() != 1) {
            // doubtsSaid_ remembers the device's name, so the message comes once for each, even
            // when change() runs this twice.
            for (unsigned id : found)
                if (doubtsSaid_.insert(l.ports[id]).second) {
                    std::string who;
                    for (const std::string &claimant : claimants[id])
                        who += (who.empty() ? "" : " and ") + claimant;
                    OutputDebugString(("Vantrel: " + who + " could each be the device that was " + l.ports[id] +
                                       " (number " + std::to_string(id + firstNumber(direction)) +
                                       "); neither is taken for it\n").c_str());
                }
            continue;
        }
        unsigned id = *found.begin();
        // The old name must go while l.ports still holds it; once overwritten, its entry in the
        // other map could not be found and would go on pointing at this id.
        l.ids.erase(l.ports[id]);
        l.ports[id] = port;
        l.ids[port] = id;
        // A port that brings no aliases leaves the recorded ones in place, to match by another
        // time.
        if (!mine.empty())
            l.aliases[id] = mine;
    }
    // What each present port goes by now, for the next time.
    for (const std::string &port : names)
        if (auto it = l.ids.find(port); it != l.ids.end() && !aliasesOf(port).empty())
            l.aliases[it->second] = aliasesOf(port);
}

void DeviceTable::appeared(Direction direction, const std::vector<std::string> &ports,
                           const std::map<std::string, Aliases> &aliases) {
    // Checks against the table in memory first, so a known device coming back with the same
    // aliases costs no access to the file. The loop does not stop at the first unknown port,
    // because each one must be marked as present before change() runs.
    List &mine = direction == Direction::Input ? table_.inputs : table_.outputs;
    bool unknown = false;
    for (const std::string &port : ports) {
        thereNow(direction).insert(port);
        auto it = mine.ids.find(port);
        auto seen = it == mine.ids.end() ? mine.aliases.end() : mine.aliases.find(it->second);
        auto now = aliases.find(port);
        // New, or with aliases other than those the table has for it.
        unknown = unknown || it == mine.ids.end() ||
                  (now != aliases.end() && (seen == mine.aliases.end() || seen->second != now->second));
    }
    if (!unknown)
        return;
    change([&](Table &table) {
        List &l = list(table, direction);
        identify(l, direction, ports, aliases);
        // Numbers are given without tidying: while running, a new port goes after the highest
        // number and gaps are used only once the range is exhausted.
        unsigned lowestFree = 0;
        for (const std::string &port : ports)
            number(l, direction, port, false, lowestFree);
    });
}

void DeviceTable::vanished(Direction direction, const std::string &port) {
    // Only presence changes; the number stays with the name for when the port returns, and the
    // file is not touched.
    thereNow(direction).erase(port);
}

void DeviceTable::renamed(Direction direction, const std::string &from, const std::string &to) {
    // Both names are updated before change(), or its trimming could take the renamed port for an
    // absent one.
    thereNow(direction).erase(from);
    thereNow(direction).insert(to);
    change([&](Table &table) {
        List &l = list(table, direction);
        auto was = l.ids.find(from);
        if (was == l.ids.end()) {
            unsigned lowestFree = 0;
            number(l, direction, to, false, lowestFree);
            return;
        }
        // The id is copied because the next line invalidates `was`. If the new name already had a
        // number, that one is given up and the renamed port's own stands: with A as 2 and B as 5,
        // renaming A to B leaves B as 2.
        unsigned id = was->second;
        l.ids.erase(was);
        if (auto other = l.ids.find(to); other != l.ids.end()) {
            l.ports.erase(other->second);
            l.ids.erase(other);
        }
        l.ports[id] = to;
        l.ids[to] = id;
    });
}

void DeviceTable::noneThere() {
    // Numbers and names remain, so present() answers false for each id while port() still gives
    // its name.
    presentInputs_.clear();
    presentOutputs_.clear();
}

void DeviceTable::keep(Direction direction, unsigned id) {
    const List &l = list(direction);
    // An id without a port is ignored, and one that is already the most recent needs no write. Any
    // other is appended even if it is in the list, as the tidying in change() drops the earlier
    // mention.
    if (!l.ports.count(id) || (!l.kept.empty() && l.kept.back() == id))
        return;
    change([&](Table &table) { list(table, direction).kept.push_back(id); });
}

void DeviceTable::listAll() {
    change([&](Table &table) {
        for (Direction direction : {Direction::Input, Direction::Output}) {
            List &l = list(table, direction);
            // Those there now last: they are the likeliest to be chosen.
            for (bool there : {false, true})
                for (auto &[id, port] : l.ports)
                    if (thereNow(direction).count(port) == there)
                        l.listed.push_back(id);
        }
    });
}

unsigned DeviceTable::count(Direction direction) const {
    const List &l = list(direction);
    // One past the highest id, not the number of devices: ids 0, 1 and 4 give 5. Callers that go
    // through the range must expect gaps.
    return l.ports.empty() ? 0 : l.ports.rbegin()->first + 1;
}

std::string DeviceTable::port(Direction direction, unsigned id) const {
    const List &l = list(direction);
    auto it = l.ports.find(id);
    return it == l.ports.end() ? "" : it->second;
}

bool DeviceTable::present(Direction direction, unsigned id) const {
    const List &l = list(direction);
    auto it = l.ports.find(id);
    return it != l.ports.end() && thereNow(direction).count(it->second);
}

void DeviceTable::listInto(Direction direction, std::vector<std::pair<std::string, bool>> &devices) const {
    // The vector is indexed by id, so gaps stay as an empty name marked absent, which deviceName()
    // shows as "(unused)".
    devices.assign(count(direction), {});
    for (auto &[id, port] : list(direction).ports)
        devices[id] = {port, thereNow(direction).count(port) != 0};
}

std::optional<unsigned> DeviceTable::idOf(Direction direction, const std::string &port) const {
    const List &l = list(direction);
    auto it = l.ids.find(port);
    return it == l.ids.end() ? std::nullopt : std::optional<unsigned>(it->second);
}

namespace {

// At most `limit` bytes of `text`: its start and its end with an ellipsis
// between, cut on character boundaries.
std::string shortenInTheMiddle(const std::string &text, size_t limit) {
    if (text.size() <= limit)
        return text;
    static const std::string ellipsis = "\xE2\x80\xA6";
    // `limit` must be at least the ellipsis's 3 bytes, or this would wrap round. The head takes
    // the odd byte: a limit of 30 leaves 27, shared as 14 and 13.
    size_t room = limit - ellipsis.size();
    size_t head = (room + 1) / 2, tail = text.size() - (room - head);
    auto continuation = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    // The head can only move back and the tail only forward, so the result may be a little under
    // the limit but not over it.
    while (head > 0 && continuation(head))
        --head;
    while (continuation(tail))
        ++tail;
    return text.substr(0, head) + ellipsis + text.substr(tail);
}

} // namespace

std::string deviceName(const std::string &port, bool present) {
    // One less than the array size, to leave room for the terminating NUL.
    const size_t limit = MAXPNAMELEN - 1;
    if (port.empty())
        return "(unused)";
    if (present)
        return shortenInTheMiddle(port, limit);
    static const std::string mark = " (absent)";
    // The name is shortened to make room for the 9 bytes of the mark, so the mark itself is not
    // cut, however long the name.
    return shortenInTheMiddle(port, limit - mark.size()) + mark;
}

} // namespace midi
