// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The driver: devices numbered for good by the device table, absent
// devices, following the ports as they come, go and come back, and the
// server itself as it comes late, goes and comes back, whichever server it
// is. The servers (server.h) give only their own calls; while none is
// joined, each is tried in turn, JACK first.
//
// One thread, the follower, does everything that talks to the server outside
// the real-time path and the service's own calls: joining (tried every
// kJoinInterval while no server answers), the graph's notices, connections
// that could not be made yet, and watching for a server that went without a
// word.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "follower/device_table.h"
#include "service/driver.h"
#include "server/server.h"

namespace midi {

class GraphFollower final : public Driver, private ServerListener {
public:
    // `tableFile` is the device table's name in the configuration directory.
    explicit GraphFollower(const std::string &tableFile);
    ~GraphFollower() override;

    bool alive() const override { return joined_.load(std::memory_order_acquire); }
    MMRESULT send(unsigned id, DWORD message) override { return sending_.load(std::memory_order_relaxed)->send(id, message); }
    uint64_t nowMicros() override;
    unsigned inputCount() override;
    unsigned outputCount() override;
    bool inputName(unsigned id, std::string &name) override;
    bool outputName(unsigned id, std::string &name) override;
    MMRESULT openInput(unsigned id) override { return openDevice(Direction::Input, id); }
    void closeInput(unsigned id) override { closeDevice(Direction::Input, id); }
    MMRESULT openOutput(unsigned id) override;
    void closeOutput(unsigned id) override;
    void retire() override;
    ServiceState state() override;

    // How often a server is looked for while none answers, and how long the
    // cycles may stop before the server is asked whether it is still there.
    static constexpr auto kJoinInterval = std::chrono::milliseconds(250);
    static constexpr auto kRetryInterval = std::chrono::milliseconds(100);
    static constexpr auto kSilenceLimit = std::chrono::milliseconds(1500);
    // How often a first server that answers but refused us is asked again
    // while another is joined.
    static constexpr auto kPreferredRetry = std::chrono::seconds(2);

private:
    using Device = std::pair<Direction, unsigned>;

    // What the servers tell, from their threads.
    void notice(GraphNotice notice) override;
    void serverGone() override;
    bool joined() const override { return alive(); }

    MMRESULT openDevice(Direction direction, unsigned id);
    void closeDevice(Direction direction, unsigned id);
    bool nameOf(Direction direction, unsigned id, std::string &name);
    std::map<unsigned, int> &users(Direction direction) { return direction == Direction::Input ? inputUsers_ : outputUsers_; }
    std::pair<std::string, std::string> ends(Direction direction, const std::string &port);

    void startFollowing();
    void stopFollowing();
    void follow();
    void tryToJoin();
    void adopt(Server *server);
    void linkOpenDevices();
    bool clientUnsound();
    void joinAgain(const char *why);
    void preferFirst();
    void leave(const char *why);
    void applyNotices(std::deque<GraphNotice> notices);
    void linkDevice(Direction direction, unsigned id);
    void linkOpenDevicesOf(Direction direction, const std::set<std::string> &ports);
    void retryLinks();
    void watchTheCycles();
    void say(const std::string &line);
    struct DroppedSoFar {
        uint64_t messages, noteOffs, trimmed;
    };
    DroppedSoFar droppedSoFar() const;
    void sayDropped(bool atTheEnd);

    // Every server there is, in the order they are tried, and the one joined
    // (or the first, while none is): sends go to it.
    std::vector<std::unique_ptr<Server>> servers_;
    std::atomic<Server *> sending_{nullptr};
    // Makes `server` the one sent to, for the follower and for the service.
    void sendVia(Server *server) {
        sending_.store(server, std::memory_order_relaxed);
        sendTo(server);
    }

    // Guarded by mutex_.
    std::mutex mutex_;
    DeviceTable table_;
    std::map<unsigned, int> inputUsers_, outputUsers_; // open devices, by id
    int patchbayUsers_ = 0;                             // opens of the patchbay output
    std::set<Device> toLink_;                          // open, their ports there, not linked yet
    MMRESULT refusedFor_ = MMSYSERR_NOERROR;           // why a server that answered refused us, while not joined
    Server *joinedServer_ = nullptr; // joined and not yet let go of
    bool joinedOnce_ = false;
    bool waitingSaid_ = false;
    bool dropsSaid_ = false, trimSaid_ = false, endSaid_ = false;
    bool rejoin_ = false; // our client must be made anew
    std::chrono::steady_clock::time_point nextPreferredTry_;
    std::atomic<bool> joined_{false}; // joinedServer_, and the server has not said it went

    // The follower and what wakes it.
    std::thread follower_;
    std::mutex wakeMutex_;
    std::condition_variable woken_;
    std::deque<GraphNotice> notices_;
    bool gone_ = false;
    bool stopping_ = false;

    // Follower thread only.
    uint64_t lastCycles_ = 0;
    std::chrono::steady_clock::time_point cyclesMoved_;
};

} // namespace midi
