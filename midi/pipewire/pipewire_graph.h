// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// PipeWire's graph as its registry tells it: the nodes, their ports and the
// links, kept so that a port can be named, found by its name and linked
// without asking the daemon.
//
// A port is named as PipeWire's JACK clients see it, "client:port": the
// node's description (else its nick, else its name), a colon, the port's
// name; a node whose name another has already is named apart by its id
// ("synth-42"). So JACK's clients under pw-jack and this box natively call every
// port alike ("keys:out", "Midi-Bridge:…"), and a device table made one way
// keeps meaning the same ports the other.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/ports.h"

struct spa_dict;

namespace midi {

class PipeWireGraph {
public:
    // A MIDI port of another client: the device it is, and its name.
    struct Device {
        Direction direction;
        std::string port;
        Aliases aliases; // what PipeWire's ALSA bridge also calls it
    };

    // The registry announced a global of `type` (PW_TYPE_INTERFACE_…).
    std::optional<Device> added(uint32_t id, const char *type, const spa_dict *props);
    // The registry removed a global.
    std::optional<Device> removed(uint32_t id);
    void clear();

    // The devices there now, in the order their ports came.
    PortLists devices() const;
    // A port by its name, at the given end of a link (output: the end the
    // link leaves from).
    std::optional<uint32_t> port(bool output, const std::string &name) const;
    // The port `name` ("midi_in") of node `node`.
    std::optional<uint32_t> portOfNode(uint32_t node, const std::string &name) const;
    std::optional<uint32_t> nodeOf(uint32_t port) const;
    std::optional<uint32_t> linkBetween(uint32_t output, uint32_t input) const;
    // Every link at a port, by the names of its ends (from, to).
    std::vector<std::pair<std::string, std::string>> linksAt(uint32_t port) const;

private:
    struct Port {
        uint32_t node;
        bool output;
        bool midi;
        std::string portName; // its own name, without the client's
        std::string name;     // client:port
        Aliases aliases;      // its port.alias, where that says more
    };
    std::optional<Device> deviceOf(const Port &port) const;

    std::map<uint32_t, std::string> nodes_;                  // id → client name
    std::map<uint32_t, Port> ports_;                         // by id: the order they came
    std::multimap<std::pair<bool, std::string>, uint32_t> byName_;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> links_; // id → output port, input port
};

} // namespace midi
