// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The servers there are, the driver the service makes, and the devices listed for a person on the
// command line, numbered as the driver numbers them.
#include <atomic>

#include "follower/device_table.h"
#include "follower/graph_follower.h"
#include "kernel/profile_file.h"

namespace midi {

namespace {
constexpr const char *kTableFile = "vantrel-devices.ini";
std::atomic<bool> jackOnly{false};

// For listing only: no server tells it anything.
struct NoListener final : ServerListener {
    void notice(GraphNotice) override {}
    void serverGone() override {}
    bool joined() const override { return false; }
};
} // namespace

void useJackOnly() { jackOnly.store(true); }

// The servers in the order they are tried: JACK, then PipeWire.
std::vector<std::unique_ptr<Server>> makeServers(ServerListener &listener) {
    std::vector<std::unique_ptr<Server>> servers;
    servers.push_back(makeJackServer(listener));
    if (!jackOnly.load())
        servers.push_back(makePipeWireServer(listener));
    return servers;
}

std::unique_ptr<Driver> makeDriver() {
    return std::make_unique<GraphFollower>(platform::profile::profilePath(kTableFile), makeServers);
}

MMRESULT listDevices(DeviceListing &listing) {
    NoListener listener;
    std::vector<std::unique_ptr<Server>> servers = makeServers(listener);
    PortLists present;
    Server *answered = nullptr;
    MMRESULT failure = MIDIERR_NOSERVER;
    for (auto &server : servers) {
        MMRESULT why = MIDIERR_NOSERVER;
        if (server->listOnce(present, why)) {
            answered = server.get();
            break;
        }
        if (failure == MIDIERR_NOSERVER)
            failure = why;
    }
    if (!answered)
        return failure;
    DeviceTable table(platform::profile::profilePath(kTableFile));
    table.update(present, false);
    if (!table.readable())
        return MIDIERR_NOTABLE; // (said why) no number it would list could be trusted
    table.listAll(); // a person reads them, and may store any of them
    for (Direction direction : {Direction::Input, Direction::Output})
        table.listInto(direction, direction == Direction::Input ? listing.inputs : listing.outputs);
    listing.patchbay = answered->ourPort(Direction::Output) + " (patchbay)";
    listing.server = answered->name();
    return MMSYSERR_NOERROR;
}

} // namespace midi
