// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The numbers the MIDI service gives its devices, each standing for one port
// for good, kept in a small text file beside the settings
// ($XDG_CONFIG_HOME/vantrel-devices.ini) so that a number stored in
// vantrel.ini keeps meaning the port it meant, whatever order the server
// lists its ports in today.
//
//   [Inputs]               InputDevice=1 in vantrel.ini is input device 0
//   1=keys:out
//   [Outputs]              OutputDevice=2 is output device 0 (1 is the
//   2=synth:input          patchbay, which has no port of its own here)
//   [Kept]
//   Inputs=1
//   Outputs=2
//   [Listed]
//   Outputs=2 3
//
// Ports are numbered in the order they are first seen; the first start takes
// the server's order. A number stays with its device while the table holds
// it. [Kept] lists the numbers Vantrel opened, [Listed] those `vantrel
// --list-devices` showed, most recent last: someone may have stored them.
// Each is bounded, and so are the ports that are neither kept nor present,
// so the file stays small whatever clients come and go. When the program
// starts, a port that is gone and neither kept, listed nor stored in
// vantrel.ini is forgotten (a client that came and went once does not stay
// in the list), and its number goes to a new port: no one could have chosen
// it. A number vantrel.ini stores, or that names a port there now, keeps its
// port whatever the table's size.
//
// A device is known by what it is, not only by its port's name: a port whose
// name differs from a numbered one only by a bridge's number (a2jmidid's
// "a2j:Keys [20] (capture): Keys MIDI 1", [24] after a replug), or whose
// aliases name it as the numbered one did, is that device, and keeps its
// number ([Input aliases], [Output aliases] hold what each was last seen
// with). A port of the same name whose aliases name another device is not
// it. Where two ports could each be one device, neither is taken for it.
//
// Port names are stored exactly: bytes the file format would change (';',
// '\', control characters, spaces at either end) are written as \xHH. A file
// that holds what no writer of it writes (NUL or other control bytes) is
// damaged: no number in it is trusted, and it is not written.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/ports.h"

namespace midi {

class DeviceTable {
public:
    // `path` is the table's file, `settingsPath` the settings whose stored
    // numbers it keeps ("": vantrel.ini beside the table).
    explicit DeviceTable(std::string path, std::string settingsPath = {});

    // Reads the file and brings it up to date with the ports present now:
    // new ports get numbers, and are written down. With `tidy` (the
    // program's start), ports gone, never kept and never listed are
    // forgotten first, and new ports take the numbers that freed. Several
    // processes may do this at once; they take turns on the file.
    void update(const PortLists &present, bool tidy);
    // What the graph's notices tell, one port at a time: each costs a look-up
    // in the table, and a write only when a port is new.
    void appeared(Direction direction, const std::vector<std::string> &ports,
                  const std::map<std::string, Aliases> &aliases = {});
    void vanished(Direction direction, const std::string &port);
    void renamed(Direction direction, const std::string &from, const std::string &to);
    // The server went: no port is there.
    void noneThere();
    // The device is opened: its number is kept.
    void keep(Direction direction, unsigned id);
    // A person was shown every number: each is listed.
    void listAll();

    // Device ids count from 0: the file's number less 1 (inputs) or 2.
    unsigned count(Direction direction) const;
    // The port a device stands for, or "" for a number that stands for none.
    std::string port(Direction direction, unsigned id) const;
    // Whether that port is there, as far as the table was told.
    bool present(Direction direction, unsigned id) const;
    // Every device id's port ("" for none) and whether it is there.
    void listInto(Direction direction, std::vector<std::pair<std::string, bool>> &devices) const;
    // The device a port is, if it has a number.
    std::optional<unsigned> idOf(Direction direction, const std::string &port) const;
    // False when the file could not be read: the numbers in it, which
    // vantrel.ini may store, are unknown, and none may be trusted.
    bool readable() const { return readable_; }
    // Why not, in words that name the file: "/…/vantrel-devices.ini is not
    // a regular file".
    const std::string &whyUnreadable() const { return whyUnreadable_; }

    // How many numbers each list keeps, and how many ports neither kept nor
    // present stay numbered while the program runs.
    static constexpr size_t kKeptLimit = 16, kListedLimit = 64, kAbsentLimit = 32;

private:
    struct List {
        std::map<unsigned, std::string> ports;          // device id -> port
        std::unordered_map<std::string, unsigned> ids;  // port -> device id
        std::map<unsigned, Aliases> aliases;            // device id -> its port's aliases, when last seen
        std::vector<unsigned> kept, listed;             // most recent last
    };
    struct Table {
        List inputs, outputs;
    };

    static List &list(Table &table, Direction direction) { return direction == Direction::Input ? table.inputs : table.outputs; }
    // The ports there, as this process saw them (the file does not say).
    std::unordered_set<std::string> &thereNow(Direction direction) { return direction == Direction::Input ? presentInputs_ : presentOutputs_; }
    const std::unordered_set<std::string> &thereNow(Direction direction) const { return direction == Direction::Input ? presentInputs_ : presentOutputs_; }
    const List &list(Direction direction) const { return direction == Direction::Input ? table_.inputs : table_.outputs; }
    // Applies `change` to the table as the file now holds it, and writes what
    // changed; where the file cannot be written, to the table as read.
    template <class Change> void change(Change &&change);
    // What the file held, as written, for telling what changed: the numbers
    // of each list, by number, with their ports' text in the file.
    struct Held {
        std::vector<std::pair<unsigned, std::string_view>> ports[2], aliases[2];
        std::vector<unsigned> kept[2], listed[2];
    };
    void parse(const std::string &text, Table &table, Held *held = nullptr) const;
    static std::string render(const std::string &old, const Held &before, const Table &now);
    static unsigned newId(List &list, Direction direction, bool tidy, unsigned &lowestFree);
    static void number(List &list, Direction direction, const std::string &port, bool tidy, unsigned &lowestFree);
    // The present ports of `names` that are numbered devices under another
    // name, or under their own name with aliases that name another device,
    // each given its device's number.
    void identify(List &list, Direction direction, const std::vector<std::string> &names,
                  const std::map<std::string, Aliases> &aliases);
    // The numbers vantrel.ini stores: kept whatever comes.
    std::set<unsigned> storedIds(Direction direction) const;
    bool damaged(const std::string &text);

    std::string path_, settingsPath_;
    std::set<std::string> doubtsSaid_;
    bool readable_ = true;
    std::string whyUnreadable_;
    bool unreadableSaid_ = false, unwritableSaid_ = false;
    Table table_;
    std::unordered_set<std::string> presentInputs_, presentOutputs_;
};

// A device's name as the lists show it: the port's name, shortened in the
// middle to fit 31 bytes without splitting a character, marked when its
// port is not there.
std::string deviceName(const std::string &port, bool present);

// The escape form of port names in the table's file, and back. A text the
// writer did not make (a hand-edited name) reads as it stands, but for
// \xHH.
std::string escapePortName(const std::string &port);
std::string unescapePortName(std::string_view text);

} // namespace midi
