// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the real drivers share: devices numbered for good by the device
// table, absent devices, following the ports as they come, go and come back,
// and the server itself as it comes late, goes and comes back. A driver
// derives from it and gives only its server's calls; its real-time part is
// its own.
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

#include "device_table.h"
#include "driver.h"

namespace midi {

// A change in the server's graph, as the server's notification thread tells
// it: names only, so the follower need not ask the server.
struct GraphNotice {
    enum class Kind {
        Appeared, // `port` was registered
        Vanished, // `port` was unregistered
        Renamed,  // `port` is now called `newName`
        Unknown,  // something changed that could not be told: look at the whole graph
    };
    GraphNotice(Kind kind, Direction direction = Direction::Input, std::string port = {}, std::string newName = {})
        : kind(kind), direction(direction), port(std::move(port)), newName(std::move(newName)) {}
    Kind kind;
    Direction direction;
    std::string port, newName;
};

class GraphFollower : public Driver {
public:
    ~GraphFollower() override;

    bool alive() const override { return joined_.load(std::memory_order_acquire); }
    unsigned inputCount() override;
    unsigned outputCount() override;
    bool inputName(unsigned id, std::string &name) override;
    bool outputName(unsigned id, std::string &name) override;
    MMRESULT openInput(unsigned id) override { return openDevice(Direction::Input, id); }
    void closeInput(unsigned id) override { closeDevice(Direction::Input, id); }
    MMRESULT openOutput(unsigned id) override;
    void closeOutput(unsigned id) override;
    void retire() override;

    // How often a server is looked for while none answers, and how long the
    // cycles may stop before the server is asked whether it is still there.
    static constexpr auto kJoinInterval = std::chrono::milliseconds(250);
    static constexpr auto kRetryInterval = std::chrono::milliseconds(100);
    static constexpr auto kSilenceLimit = std::chrono::milliseconds(1500);

protected:
    // `server` names it in what is said ("JACK server"); `tableFile` is the
    // device table's name in the configuration directory.
    GraphFollower(std::string server, const std::string &tableFile);

    // Tries the server once and starts the follower. Call at the end of the
    // derived driver's construction; stopFollowing() at the start of its
    // destruction.
    void startFollowing();
    void stopFollowing();

    // From the server's own threads: a notice, or the server gone.
    void notice(GraphNotice notice);
    void serverGone();

    // The server's calls, made by the follower (joinServer, leaveServer,
    // listServerPorts) or under its lock (link, unlink).
    // Opens our client and its ports, activates it; `failure` says why not.
    virtual bool joinServer(MMRESULT &failure) = 0;
    virtual void leaveServer() = 0;
    virtual PortLists listServerPorts() = 0;
    // Our own port at the device's end: midi_in for inputs, midi_out for outputs.
    virtual std::string ourPort(Direction direction) = 0;
    enum class Link { Made, NotYet };
    virtual Link link(const std::string &from, const std::string &to) = 0;
    virtual void unlink(const std::string &from, const std::string &to) = 0;
    // The cycles run so far (the real-time part counts them), and, when they
    // have stopped, whether the server still answers.
    virtual uint64_t cycles() = 0;
    virtual bool stillAnswers() = 0;
    // Called once the server has gone: sends queued for it are not played
    // later to another.
    virtual void forgetQueued() {}

private:
    using Device = std::pair<Direction, unsigned>;

    MMRESULT openDevice(Direction direction, unsigned id);
    void closeDevice(Direction direction, unsigned id);
    bool nameOf(Direction direction, unsigned id, std::string &name);
    std::map<unsigned, int> &users(Direction direction) { return direction == Direction::Input ? inputUsers_ : outputUsers_; }
    std::pair<std::string, std::string> ends(Direction direction, const std::string &port);

    void follow();
    void tryToJoin();
    void leave(const char *why);
    void applyNotices(std::deque<GraphNotice> notices);
    void linkDevice(Direction direction, unsigned id);
    void linkOpenDevicesOf(Direction direction, const std::set<std::string> &ports);
    void retryLinks();
    void watchTheCycles();
    void say(const std::string &line);

    const std::string server_;

    // Guarded by mutex_.
    std::mutex mutex_;
    DeviceTable table_;
    std::map<unsigned, int> inputUsers_, outputUsers_; // open devices, by id
    std::set<Device> toLink_;                          // open, their ports there, not linked yet
    MMRESULT refusedFor_ = MMSYSERR_NOERROR;           // why a server that answered refused us, while not joined
    bool holding_ = false; // a server is joined and not yet let go of
    bool joinedOnce_ = false;
    bool waitingSaid_ = false;
    std::atomic<bool> joined_{false}; // holding_, and the server has not said it went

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
