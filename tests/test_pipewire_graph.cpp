// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// PipeWire's graph as the registry tells it: ports named as PipeWire's JACK
// names them, found by name, and their going told only when no port of the
// same name is left.
#include <gtest/gtest.h>
#include <pipewire/type.h>
#include <pipewire/link.h>
#include <pipewire/node.h>
#include <pipewire/port.h>
#include <spa/utils/dict.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "pipewire/pipewire_graph.h"

using midi::Direction;
using midi::PipeWireGraph;

namespace {

// Adds a global with these properties.
std::optional<PipeWireGraph::Device> add(PipeWireGraph &graph, uint32_t id, const char *type,
                                         std::initializer_list<std::pair<const char *, const char *>> props) {
    // The dict only points at the items, so the vector has to outlive the call to added(). An
    // empty props list gives a dict of no items, which is how the nameless node below is made.
    std::vector<spa_dict_item> items;
    for (auto [key, value] : props)
        items.push_back(SPA_DICT_ITEM_INIT(key, value));
    spa_dict dict = SPA_DICT_INIT(items.data(), uint32_t(items.size()));
    return graph.added(id, type, &dict);
}

// Drops the result: a node matters here only for the name that its ports take from it later, so it
// has to be added before them.
void node(PipeWireGraph &graph, uint32_t id, std::initializer_list<std::pair<const char *, const char *>> props) {
    add(graph, id, PW_TYPE_INTERFACE_Node, props);
}

// The node's id is passed as text because registry properties are strings. The format defaults to
// MIDI, so only a port of another kind has to name one.
std::optional<PipeWireGraph::Device> port(PipeWireGraph &graph, uint32_t id, const char *node, const char *direction,
                                          const char *name, const char *format = "8 bit raw midi") {
    return add(graph, id, PW_TYPE_INTERFACE_Port,
               {{"node.id", node}, {"port.direction", direction}, {"port.name", name}, {"format.dsp", format}});
}

} // namespace

// The rows give the order in which a node's name is chosen: the description before the nick, the
// nick before node.name, and plain "node" when there is none. With all three set, alsa_card's
// capture_0 becomes "USB Keyboard:capture_0"; without the description, its playback port becomes
// "Nick:playback".
TEST(PipeWireGraph, NamesPortsAsPipeWiresJackClientsSeeThem) {
    struct Case {
        std::initializer_list<std::pair<const char *, const char *>> node;
        const char *port;
        const char *direction;
        // The direction as the MIDI device has it, the reverse of the port's: a port that puts out
        // data is an input to read from.
        Direction device;
        const char *name;
    } cases[] = {
        {{{"node.name", "keys"}, {"node.description", "keys"}}, "out", "out", Direction::Input, "keys:out"},
        {{{"node.name", "alsa_card"}, {"node.nick", "Nick"}, {"node.description", "USB Keyboard"}}, "capture_0", "out",
         Direction::Input, "USB Keyboard:capture_0"},
        {{{"node.name", "alsa_card"}, {"node.nick", "Nick"}}, "playback", "in", Direction::Output, "Nick:playback"},
        {{{"node.name", "Midi-Bridge"}}, "Midi Through Port-0 (playback)", "in", Direction::Output,
         "Midi-Bridge:Midi Through Port-0 (playback)"},
        {{}, "in", "in", Direction::Output, "node:in"},
    };
    for (auto &c : cases) {
        // A new graph for each row lets the ids 10 and 11 be used again, and no earlier node can
        // hold the name.
        PipeWireGraph graph;
        node(graph, 10, c.node);
        auto device = port(graph, 11, "10", c.direction, c.port);
        // Stops the test here when there is no device, since the next lines dereference it.
        ASSERT_TRUE(device) << c.name;
        EXPECT_EQ(device->direction, c.device) << c.name;
        EXPECT_EQ(device->port, c.name);
        // The name leads back to the port's own id, 11, not to its node's, 10. The first argument
        // picks the side to search: true for inputs.
        EXPECT_EQ(graph.port(device->direction == Direction::Input, c.name), 11u) << c.name;
    }
}

// The plain name goes to the first node that asks for it; while it is held, another node gets its
// id appended, so node 35 becomes "synth-35".
TEST(PipeWireGraph, ASecondNodeOfOneNameIsToldApartByItsId) {
    PipeWireGraph graph;
    node(graph, 30, {{"node.name", "synth"}});
    node(graph, 35, {{"node.name", "synth"}});
    EXPECT_EQ(port(graph, 31, "30", "in", "input")->port, "synth:input");
    EXPECT_EQ(port(graph, 36, "35", "in", "input")->port, "synth-35:input");
    // The first goes: the second keeps its name, and a third takes the plain one.
    graph.removed(31);
    // Removing the node is what frees the plain name, so node 40 can have it although node 35 is
    // still there.
    graph.removed(30);
    node(graph, 40, {{"node.name", "synth"}});
    EXPECT_EQ(port(graph, 41, "40", "in", "input")->port, "synth:input");
    // A name is settled when its node is added and is not worked out again, so a port known by
    // "synth-35:input" is still found after the first synth has gone.
    EXPECT_EQ(graph.port(false, "synth-35:input"), 36u);
}

// Each refused port fails for one reason alone: its node's name, its format or its unknown node.
// Port 6 differs from port 5 only in naming a node that was added.
TEST(PipeWireGraph, OnlyOtherClientsMidiPortsAreDevices) {
    PipeWireGraph graph;
    node(graph, 1, {{"node.name", "Vantrel"}});
    node(graph, 2, {{"node.name", "synth"}});
    EXPECT_FALSE(port(graph, 3, "1", "in", "midi_in"));                           // a box's own
    EXPECT_FALSE(port(graph, 4, "2", "in", "playback_FL", "32 bit float mono audio")); // audio
    EXPECT_FALSE(port(graph, 5, "99", "in", "input"));                            // of a node not known
    EXPECT_TRUE(port(graph, 6, "2", "in", "input"));
    // The lists must agree with what added() returned, so of the four ports only port 6 shows up.
    auto lists = graph.devices();
    EXPECT_TRUE(lists.inputs.empty());
    EXPECT_EQ(lists.outputs, std::vector<std::string>{"synth:input"});
    // A port that is no device is still kept and can be found by its node's id and its bare port
    // name.
    EXPECT_EQ(graph.portOfNode(1, "midi_in"), 3u);
}

// Two ports can share one name for a while, so removed() reports a device only when the last port
// of that name goes.
TEST(PipeWireGraph, APortGoesOnlyWhenNoneOfItsNameIsLeft) {
    PipeWireGraph graph;
    node(graph, 1, {{"node.name", "synth"}});
    port(graph, 2, "1", "in", "input");
    // The client made its port again before the old one was gone.
    port(graph, 4, "1", "in", "input");
    // Port 4 still bears the name, so nothing is reported, and the lookup has to give 4 rather
    // than the removed 2.
    EXPECT_FALSE(graph.removed(2));
    EXPECT_EQ(graph.port(false, "synth:input"), 4u);
    auto gone = graph.removed(4);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->port, "synth:input");
    EXPECT_FALSE(graph.port(false, "synth:input"));
}

// A link is looked up by the ids of its two ports, output first, so asking for 4 to 3 finds
// nothing. Neither port has been added: the link stands on its own properties.
TEST(PipeWireGraph, KnowsTheLinksBetweenPorts) {
    PipeWireGraph graph;
    add(graph, 7, PW_TYPE_INTERFACE_Link, {{"link.output.port", "3"}, {"link.input.port", "4"}});
    EXPECT_EQ(graph.linkBetween(3, 4), 7u);
    EXPECT_FALSE(graph.linkBetween(4, 3));
    graph.removed(7);
    EXPECT_FALSE(graph.linkBetween(3, 4));
}
