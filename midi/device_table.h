// The numbers the MIDI service gives its devices, each standing for one JACK
// port for good, kept in a small text file beside the settings
// ($XDG_CONFIG_HOME/vantrel-devices.ini) so that a number stored in
// vantrel.ini keeps meaning the port it meant, whatever order JACK lists its
// ports in today.
//
//   [Inputs]               InputDevice=1 in vantrel.ini is input device 0
//   1=keys:out
//   [Outputs]              OutputDevice=2 is output device 0 (1 is the
//   2=synth:input          patchbay, which has no port of its own here)
//   [Kept]
//   Inputs=1
//   Outputs=2
//
// Ports are numbered in the order they are first seen; the first start takes
// JACK's order. A number stays with its port while the table holds it.
// [Kept] lists the numbers someone may have chosen: those Vantrel opened and
// those `vantrel --list-devices` showed. They are kept for good. When the
// program starts, a port that is gone and was never kept is forgotten (a
// client that came and went once does not stay in the list), and its number
// goes to a new port: no one could have chosen it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace midi {

enum class Direction { Input, Output };

// The MIDI ports of the other clients, in JACK's order: their outputs are
// our input devices, their inputs our output devices.
struct PortLists {
    std::vector<std::string> inputs, outputs;
};

class DeviceTable {
public:
    explicit DeviceTable(std::string path);

    // Reads the file and brings it up to date with the ports present now:
    // new ports get numbers, and are written down. With `tidy` (the
    // program's start), ports gone and never opened are forgotten first, and
    // new ports take the numbers that freed. Several processes may do this
    // at once; they take turns on the file.
    void update(const PortLists &present, bool tidy);
    // The device is opened or shown to a person: its number is kept for good.
    void keep(Direction direction, unsigned id);
    void keepAll();

    // Device ids count from 0: the file's number less 1 (inputs) or 2.
    unsigned count(Direction direction) const;
    // The port a device stands for, or "" for a number that stands for none.
    std::string port(Direction direction, unsigned id) const;
    // Whether that port was there at the last update.
    bool present(Direction direction, unsigned id) const;

private:
    struct List {
        std::map<unsigned, std::string> ports; // device id -> port
        std::set<unsigned> kept;
        std::set<std::string> present;
    };
    struct Table {
        List inputs, outputs;
    };

    List &list(Table &table, Direction direction) { return direction == Direction::Input ? table.inputs : table.outputs; }
    const List &list(Direction direction) const { return direction == Direction::Input ? table_.inputs : table_.outputs; }
    // Applies `change` to the table as the file now holds it, and writes what
    // changed; without a usable file, to the table in memory alone.
    template <class Change> void change(Change &&change);

    std::string path_;
    bool fileUsable_ = true;
    Table table_;
};

// A device's name as the lists show it: the port's name, shortened in the
// middle to fit 31 bytes without splitting a character, marked when its
// port is not there.
std::string deviceName(const std::string &port, bool present);

} // namespace midi
