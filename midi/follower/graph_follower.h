// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The driver: devices numbered for good by the device table, absent
// devices, following the ports as they come, go and come back, and the
// server itself as it comes late, goes and comes back, whichever server it
// is. The servers (server.h) give only their own calls; while none is
// joined, each is tried in turn, JACK first.
//
// The follower is a state machine on a thread of its own, the only one that
// calls a server outside the real-time path: it joins, leaves, lists and
// links. Everything else (the service's calls from the program, the
// desktop's look at the state, a signal's close) only reads and writes the
// book, the follower's record of the devices, under a lock that no server's
// call is ever made under, and wakes the follower for what must be done on
// the server. Nothing a person does waits for a server, whatever it does.
//
//   Waiting --join--> Joined --the server went / no longer wakes us /
//      ^                |       the first server answers again--> leave
//      +----------------+
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "follower/device_table.h"
#include "server/server.h"
#include "service/driver.h"

namespace midi {

// How often and how long the follower does what it does in time.
struct FollowerTiming {
    using ms = std::chrono::milliseconds;
    ms join{250};             // a server is looked for, while none answers
    ms retry{100};            // a link that could not be made yet is tried again
    ms silence{1500};         // cycles may stop before the server is asked whether it is still there
    ms preferredRetry{2000};  // a first server that answers but refused us is asked again
    ms firstTry{1000};        // the start waits for the first try to join at most this long
    ms stop{1500};            // stop() waits for the follower to leave its server at most this long
    ms burst{20};             // the graph is quiet this long before its notices are taken (at most 5 times as long)
    ms firstCycles{500};      // just joined, or the graph changed: our cycles are watched closely this long
    ms fresh{5};              // how often, meanwhile
};

// What the program does when a server's library will not let go of our
// client (whenALibraryIsStuck, vantmidi.h).
extern void (*stuckLibrary)();

// Every server there is, in the order they are tried, each telling `listener`.
using MakeServers = std::function<std::vector<std::unique_ptr<Server>>(ServerListener &listener)>;
// JACK's, and (unless only JACK is to be tried) PipeWire's.
std::vector<std::unique_ptr<Server>> makeServers(ServerListener &listener);

class GraphFollower final : public Driver, private ServerListener {
public:
    // `tablePath` is the device table's file.
    GraphFollower(std::string tablePath, const MakeServers &make, FollowerTiming timing = {});
    ~GraphFollower() override;

    bool alive() const override { return joined_.load(std::memory_order_acquire); }
    MMRESULT send(unsigned id, DWORD message) override { return sending_.load(std::memory_order_relaxed)->send(id, message); }
    uint64_t nowMicros() override { return sending_.load(std::memory_order_relaxed)->nowMicros(); }
    unsigned inputCount() override;
    unsigned outputCount() override;
    bool inputName(unsigned id, std::string &name) override;
    bool outputName(unsigned id, std::string &name) override;
    std::string tableProblem() override;
    MMRESULT openInput(unsigned id) override { return openDevice(Direction::Input, id); }
    void closeInput(unsigned id) override { closeDevice(Direction::Input, id); }
    MMRESULT openOutput(unsigned id) override;
    void closeOutput(unsigned id) override;
    bool stop() override;
    ServiceState state() override;

private:
    using Device = std::pair<Direction, unsigned>;
    using Link = std::pair<std::string, std::string>; // from, to

    // What the follower does: its whole state. Only its thread changes it.
    enum class State { Waiting, Joined };
    // Why a server is left.
    enum class Leaving {
        Went,     // it went away, or no longer answers
        Again,    // our client can no longer be woken: the same server is joined again
        ForFirst, // the first server answers again: the box moves to it
        Ending,   // the box ends
    };

    // What the servers tell, from their threads.
    void notice(GraphNotice notice) override;
    void serverGone() override;
    bool joined() const override { return alive(); }

    // The service's calls: the book only.
    MMRESULT openDevice(Direction direction, unsigned id);
    void closeDevice(Direction direction, unsigned id);
    bool nameOf(Direction direction, unsigned id, std::string &name);
    std::map<unsigned, int> &users(Direction direction) { return direction == Direction::Input ? inputUsers_ : outputUsers_; }
    Link ends(Direction direction, const std::string &port) const;
    void wake();

    // The follower's thread.
    void follow();
    State step(State state);
    bool tryToJoin();
    void adopt(Server *server);
    void leave(Leaving why, const std::string &said);
    State rejoin(const std::string &why);
    bool followTheGraph();
    void watchOurCycles(Server &server);
    void applyNotices(std::deque<GraphNotice> notices);
    void makeTheLinks();
    // The server's cycles within which a client just joined runs its first.
    static constexpr uint32_t kFirstCycles = 8; // a client the server no longer wakes misses this many cycles
    // What the cycles tell when they have stopped for a while.
    enum class Cycles { Run, ServerWent, NotWoken };
    Cycles watchTheCycles();
    void moveToTheFirst();
    void say(const std::string &line);
    void sayDropped(bool atTheEnd);

    // Every server there is, in the order they are tried; the one joined,
    // and the one sent to (the joined one, or the first while none is).
    std::vector<std::unique_ptr<Server>> servers_;
    std::atomic<Server *> sending_{nullptr};
    const FollowerTiming timing_;

    // The book, guarded by mutex_: never held across a server's call.
    std::mutex mutex_;
    DeviceTable table_;
    std::map<unsigned, int> inputUsers_, outputUsers_; // open devices, by id
    int patchbayUsers_ = 0;                            // opens of the patchbay output
    std::map<Device, uint64_t> toLink_;                // to link, by the request's number
    uint64_t requests_ = 0;
    std::vector<Link> toUnlink_;                       // closed devices' links
    std::string ourPorts_[2] = {std::string(kClientName) + ":midi_in", std::string(kClientName) + ":midi_out"};
    std::string serverName_;                            // the joined server's, for the state
    MMRESULT refusedFor_ = MMSYSERR_NOERROR;            // why a server that answered refused us, while none is joined
    bool tried_ = false;                                // a first try to join has been made
    std::condition_variable triedOnce_;
    std::atomic<bool> joined_{false};                   // and the server has not said it went

    // What wakes the follower, guarded by wakeMutex_.
    std::mutex wakeMutex_;
    std::condition_variable woken_;
    std::deque<GraphNotice> notices_;
    std::chrono::steady_clock::time_point lastNotice_;
    bool gone_ = false, stopping_ = false, work_ = false, ended_ = false;
    std::condition_variable ended;

    // The follower thread's own.
    Server *server_ = nullptr; // joined
    std::vector<Link> kept_;   // the links our ports had when the same server is joined again
    bool joinedOnce_ = false, waitingSaid_ = false;
    bool rejoin_ = false; // our client must be made anew
    bool stuck_ = false;  // a server's library held on to our old client: nothing more is done
    bool again_ = false;  // the next step comes at once
    bool dropsSaid_ = false, trimSaid_ = false, lyingSaid_ = false, endSaid_ = false;
    uint64_t lastCycles_ = 0;
    // Our cycles are watched closely for a while (watching_, since
    // watchedSince_): just joined, or the graph changed. framesAtMove_: the
    // server's frame count when our cycles last moved, or the watch began.
    bool watching_ = false;
    uint32_t framesAtMove_ = 0;
    std::chrono::steady_clock::time_point watchedSince_;
    bool starvedSaid_ = false;
    std::chrono::steady_clock::time_point cyclesMoved_, nextPreferredTry_;
    std::thread follower_;
};

} // namespace midi
