// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "pipewire/pipewire_graph.h"

#include <pipewire/keys.h>
#include <pipewire/link.h>
#include <pipewire/node.h>
#include <pipewire/port.h>
#include <pipewire/type.h>
#include <spa/utils/dict.h>

#include <cstdlib>
#include <cstring>

#include "server/server.h"

namespace midi {
namespace {

const char *lookup(const spa_dict *props, const char *key) { return props ? spa_dict_lookup(props, key) : nullptr; }

std::optional<uint32_t> number(const spa_dict *props, const char *key) {
    const char *text = lookup(props, key);
    if (!text || !*text)
        return std::nullopt;
    char *end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end || value > UINT32_MAX)
        return std::nullopt;
    return uint32_t(value);
}

// The name PipeWire's JACK gives a node's client.
std::string clientName(const spa_dict *props) {
    for (const char *key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK, PW_KEY_NODE_NAME})
        if (const char *name = lookup(props, key); name && *name)
            return name;
    return "node";
}

} // namespace

std::optional<PipeWireGraph::Device> PipeWireGraph::deviceOf(const Port &port) const {
    if (!port.midi || oneOfOurs(port.name, std::string(kClientName) + ":"))
        return std::nullopt;
    return Device{port.output ? Direction::Input : Direction::Output, port.name, port.aliases};
}

std::optional<PipeWireGraph::Device> PipeWireGraph::added(uint32_t id, const char *type, const spa_dict *props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        // A second node of a name already there is told apart by its id, as
        // PipeWire's JACK does ("synth-42").
        std::string name = clientName(props);
        for (auto &[other, taken] : nodes_)
            if (taken == name) {
                name += "-" + std::to_string(id);
                break;
            }
        nodes_[id] = name;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        auto node = number(props, PW_KEY_NODE_ID);
        const char *direction = lookup(props, PW_KEY_PORT_DIRECTION);
        const char *portName = lookup(props, PW_KEY_PORT_NAME);
        auto client = node ? nodes_.find(*node) : nodes_.end();
        if (client == nodes_.end() || !direction || !portName)
            return std::nullopt;
        const char *format = lookup(props, PW_KEY_FORMAT_DSP);
        Port port{*node, std::strcmp(direction, "out") == 0, format && std::strcmp(format, "8 bit raw midi") == 0,
                  portName, client->second + ":" + portName, {}};
        // (A JACK client's port.alias is its name: no more to go by. The
        // object.path of a bridge's port holds the ALSA client's number,
        // which changes at a replug: nothing to know a device by.)
        if (const char *alias = lookup(props, PW_KEY_PORT_ALIAS); alias && *alias && port.name != alias)
            port.aliases.emplace_back(alias);
        byName_.emplace(std::pair{port.output, port.name}, id);
        auto device = deviceOf(port);
        ports_[id] = std::move(port);
        return device;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        auto output = number(props, PW_KEY_LINK_OUTPUT_PORT), input = number(props, PW_KEY_LINK_INPUT_PORT);
        if (output && input)
            links_[id] = {*output, *input};
    }
    return std::nullopt;
}

std::optional<PipeWireGraph::Device> PipeWireGraph::removed(uint32_t id) {
    nodes_.erase(id);
    links_.erase(id);
    auto it = ports_.find(id);
    if (it == ports_.end())
        return std::nullopt;
    auto device = deviceOf(it->second);
    auto [first, last] = byName_.equal_range({it->second.output, it->second.name});
    for (auto named = first; named != last; ++named)
        if (named->second == id) {
            byName_.erase(named);
            break;
        }
    ports_.erase(it);
    // Another port by the same name (a client that came back before the old
    // one was gone) is still there: it is no device that vanished.
    if (device && byName_.count({device->direction == Direction::Input, device->port}))
        return std::nullopt;
    return device;
}

void PipeWireGraph::clear() {
    nodes_.clear();
    ports_.clear();
    byName_.clear();
    links_.clear();
}

PortLists PipeWireGraph::devices() const {
    PortLists lists;
    for (auto &[id, port] : ports_)
        if (auto device = deviceOf(port)) {
            (device->direction == Direction::Input ? lists.inputs : lists.outputs).push_back(device->port);
            if (!device->aliases.empty())
                lists.aliases[device->port] = device->aliases;
        }
    return lists;
}

std::optional<uint32_t> PipeWireGraph::port(bool output, const std::string &name) const {
    auto [first, last] = byName_.equal_range({output, name});
    std::optional<uint32_t> lowest;
    for (auto it = first; it != last; ++it)
        if (!lowest || it->second < *lowest)
            lowest = it->second;
    return lowest;
}

std::optional<uint32_t> PipeWireGraph::portOfNode(uint32_t node, const std::string &name) const {
    for (auto &[id, port] : ports_)
        if (port.node == node && port.portName == name)
            return id;
    return std::nullopt;
}

std::optional<uint32_t> PipeWireGraph::nodeOf(uint32_t port) const {
    auto it = ports_.find(port);
    if (it == ports_.end())
        return std::nullopt;
    return it->second.node;
}

std::optional<uint32_t> PipeWireGraph::linkBetween(uint32_t output, uint32_t input) const {
    for (auto &[id, ends] : links_)
        if (ends == std::pair{output, input})
            return id;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> PipeWireGraph::linksAt(uint32_t port) const {
    std::vector<std::pair<std::string, std::string>> found;
    auto name = [this](uint32_t id) {
        auto it = ports_.find(id);
        return it == ports_.end() ? std::string() : it->second.name;
    };
    for (auto &[id, ends] : links_)
        if (ends.first == port || ends.second == port)
            if (std::string from = name(ends.first), to = name(ends.second); !from.empty() && !to.empty())
                found.emplace_back(from, to);
    return found;
}

} // namespace midi
