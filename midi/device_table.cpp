/*
 * Keeps a lasting number for each MIDI port name, in memory and in a text file that other
 * processes may also change. Every modification goes through one routine, which rebuilds the table
 * from the file's current text, adds what this process already numbered, applies the caller's
 * change and writes back the differences. Lookups read the in-memory copy alone, so they show the
 * file as it stood at this process's last change. Ids count from 0 in memory and are shifted by a
 * per-direction first number in the file. If the file can't be written, the table lives on in
 * memory.
 */
#include "device_table.h"

#include <algorithm>
#include <sstream>

#include "kernel/profile_file.h"
#include "kernel/profile_text.h"
#include "mmsystem.h"

namespace midi {
namespace {

// The file counts as vantrel.ini does: inputs from 1, outputs from 2.
unsigned firstNumber(Direction direction) { return direction == Direction::Input ? 1 : 2; }
const char *sectionOf(Direction direction) { return direction == Direction::Input ? "Inputs" : "Outputs"; }

constexpr const char *kHeading =
    "; Vantrel's MIDI devices: the JACK port each number stands for. InputDevice=N\n"
    "; and OutputDevice=N in vantrel.ini are the numbers here (OutputDevice=1 is\n"
    "; Vantrel's own midi_out, left to the patchbay). A number keeps its port;\n"
    "; [Kept] lists those Vantrel opened or listed, which it keeps for good. Edit\n"
    "; this file only while Vantrel is not running.\n";

// Turns file numbers into ids from 0. Reading stops at the first word that is not a number, and
// numbers out of range are dropped: with first 2, "1 2 5 x 7" gives ids 0 and 3.
std::set<unsigned> parseNumbers(const std::string &text, unsigned first) {
    std::set<unsigned> numbers;
    std::istringstream words(text);
    for (long n; words >> n;)
        if (n >= long(first) && n < long(first) + 0xFFFE)
            numbers.insert(unsigned(n) - first);
    return numbers;
}

std::string formatNumbers(const std::set<unsigned> &ids, unsigned first) {
    std::string text;
    for (unsigned id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id + first);
    return text;
}

} // namespace

DeviceTable::DeviceTable(std::string path) : path_(std::move(path)) {}

// The change passed in may run twice, on the file's table and again on the one in memory if
// writing fails, so it must work from the table it is given and leave no other effects.
template <class Change> void DeviceTable::change(Change &&change) {
    auto apply = [&](Table &table) {
        // The ports present are what this process saw, not what the file says.
        table.inputs.present = table_.inputs.present;
        table.outputs.present = table_.outputs.present;
        change(table);
    };
    if (!fileUsable_) {
        apply(table_);
        return;
    }
    // Filled inside the callback and copied to the member after a successful write, so a failed
    // write leaves the table in memory as it was.
    Table result;
    bool written = platform::profile::updateFile(path_, [&](const std::string &old) {
        Table table;
        for (Direction direction : {Direction::Input, Direction::Output}) {
            List &l = list(table, direction);
            unsigned first = firstNumber(direction);
            for (auto &[key, port] : platform::profile::readSection(old, sectionOf(direction))) {
                long number = std::atol(key.c_str());
                // A key that is not a number becomes 0 through atol and fails this test, as does
                // number 1 under the outputs. Accepted ids run from 0 to 0xFFFD.
                if (number >= long(first) && number < long(first) + 0xFFFE && !port.empty())
                    l.ports[unsigned(number) - first] = port;
            }
            if (auto opened = platform::profile::readValue(old, "Kept", sectionOf(direction)))
                l.kept = parseNumbers(*opened, first);
        }
        // What this process numbered stays numbered, even if the file lost it.
        for (Direction direction : {Direction::Input, Direction::Output})
            for (auto &[id, port] : list(table_, direction).ports)
                list(table, direction).ports.emplace(id, port);
        // Taken after the merge, so the comparison below finds what the change itself did. Ports
        // merged from memory but lacking in the file look unchanged here, which is why the write
        // loop also checks the text for each key.
        Table before = table;
        apply(table);
        result = table;

        std::string text = old.empty() ? kHeading : old;
        for (Direction direction : {Direction::Input, Direction::Output}) {
            const List &was = list(before, direction), &now = list(table, direction);
            unsigned first = firstNumber(direction);
            std::string section = sectionOf(direction);
            for (auto &[id, port] : was.ports)
                if (!now.ports.count(id)) {
                    // A null value takes the key out, so a forgotten number does not come back at
                    // the next read.
                    std::string key = std::to_string(id + first);
                    text = platform::profile::writeValue(text, section, &key, nullptr);
                }
            for (auto &[id, port] : now.ports) {
                auto old = was.ports.find(id);
                if (old == was.ports.end() || old->second != port ||
                    !platform::profile::readValue(text, section, std::to_string(id + first))) {
                    std::string key = std::to_string(id + first);
                    text = platform::profile::writeValue(text, section, &key, &port);
                }
            }
            if (was.kept != now.kept || (!now.kept.empty() && !platform::profile::readValue(text, "Kept", section))) {
                std::string value = formatNumbers(now.kept, first);
                text = platform::profile::writeValue(text, "Kept", &section, &value);
            }
        }
        return text;
    });
    if (written) {
        table_ = result;
    } else {
        // Not written (the file is not one Vantrel may change, as said on
        // standard error): numbered for this run alone.
        fileUsable_ = false;
        // Starts from this process's earlier table, without anything read from the file in the
        // attempt.
        apply(table_);
    }
}

void DeviceTable::update(const PortLists &present, bool tidy) {
    // The present ports must be set before the change runs: it copies them into the table it works
    // on, and tidying decides by them which ports are gone.
    table_.inputs.present = {present.inputs.begin(), present.inputs.end()};
    table_.outputs.present = {present.outputs.begin(), present.outputs.end()};
    change([&](Table &table) {
        for (Direction direction : {Direction::Input, Direction::Output}) {
            List &l = list(table, direction);
            if (tidy)
                for (auto it = l.ports.begin(); it != l.ports.end();)
                    it = !l.present.count(it->second) && !l.kept.count(it->first) ? l.ports.erase(it) : std::next(it);
            std::set<std::string> known;
            for (auto &[id, port] : l.ports)
                known.insert(port);
            // Worked out after tidying, so forgotten numbers at the end are free again. With ids 0
            // and 2 taken, two new ports get 3 and 4, or 1 and 3 when tidying, which fills the
            // gaps first.
            unsigned next = l.ports.empty() ? 0 : l.ports.rbegin()->first + 1;
            unsigned hole = 0;
            for (const std::string &port : direction == Direction::Input ? present.inputs : present.outputs) {
                if (known.count(port))
                    continue;
                unsigned id = next;
                if (tidy) {
                    while (l.ports.count(hole))
                        ++hole;
                    id = std::min(hole, next);
                }
                l.ports[id] = port;
                // A port listed twice in the same update thus gets one number.
                known.insert(port);
                next = std::max(next, id + 1);
            }
        }
    });
}

void DeviceTable::keep(Direction direction, unsigned id) {
    // Skips the pass over the file when the number is already kept or stands for no port.
    if (list(direction).kept.count(id) || !list(direction).ports.count(id))
        return;
    change([&](Table &table) {
        if (list(table, direction).ports.count(id))
            list(table, direction).kept.insert(id);
    });
}

void DeviceTable::keepAll() {
    // Covers the merged table, so numbers that another process wrote to the file are kept too.
    change([&](Table &table) {
        for (Direction direction : {Direction::Input, Direction::Output})
            for (auto &[id, port] : list(table, direction).ports)
                list(table, direction).kept.insert(id);
    });
}

unsigned DeviceTable::count(Direction direction) const {
    const List &l = list(direction);
    // One past the highest id, not the number of ports: ids 0 and 2 give 3, and asking for the
    // port of id 1 gives an empty string.
    return l.ports.empty() ? 0 : l.ports.rbegin()->first + 1;
}

std::string DeviceTable::port(Direction direction, unsigned id) const {
    const List &l = list(direction);
    auto it = l.ports.find(id);
    return it == l.ports.end() ? "" : it->second;
}

bool DeviceTable::present(Direction direction, unsigned id) const {
    std::string name = port(direction, id);
    return !name.empty() && list(direction).present.count(name);
}

namespace {

// At most `limit` bytes of `text`: its start and its end with an ellipsis
// between, cut on character boundaries.
std::string shortenInTheMiddle(const std::string &text, size_t limit) {
    if (text.size() <= limit)
        return text;
    static const std::string ellipsis = "\xE2\x80\xA6";
    // The limit must be at least the ellipsis's 3 bytes, or this unsigned subtraction wraps. For
    // 40 bytes and a limit of 31, room is 28: the first 14 bytes stay, and the tail starts at byte
    // 26.
    size_t room = limit - ellipsis.size();
    size_t head = (room + 1) / 2, tail = text.size() - (room - head);
    auto continuation = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    // Bytes of the form 10xxxxxx continue a UTF-8 character. The head moves back and the tail
    // forward, so a character cut in two is dropped whole and the result can only get shorter.
    while (head > 0 && continuation(head))
        --head;
    while (continuation(tail))
        ++tail;
    return text.substr(0, head) + ellipsis + text.substr(tail);
}

} // namespace

std::string deviceName(const std::string &port, bool present) {
    // One byte of the name field is left for the terminating null.
    const size_t limit = MAXPNAMELEN - 1;
    if (port.empty())
        return "(unused)";
    if (present)
        return shortenInTheMiddle(port, limit);
    static const std::string mark = " (absent)";
    // The mark's 9 bytes come off the limit first, so it stays whole however long the port's name
    // is: 22 bytes of name and 9 of mark make 31.
    return shortenInTheMiddle(port, limit - mark.size()) + mark;
}

} // namespace midi
