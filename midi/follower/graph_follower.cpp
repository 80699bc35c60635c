// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "follower/graph_follower.h"

#include <pthread.h>

#include "kernel/profile_file.h"
#include "windows.h"

namespace midi {

namespace {
std::atomic<bool> jackOnly{false};

// The servers in the order they are tried: JACK, then PipeWire.
std::vector<std::unique_ptr<Server>> makeServers(ServerListener &listener) {
    std::vector<std::unique_ptr<Server>> servers;
    servers.push_back(makeJackServer(listener));
    if (!jackOnly.load())
        servers.push_back(makePipeWireServer(listener));
    return servers;
}
} // namespace

void useJackOnly() { jackOnly.store(true); }

GraphFollower::GraphFollower(const std::string &tableFile)
    : servers_(makeServers(*this)), table_(platform::profile::profilePath(tableFile)) {
    sendVia(servers_.front().get());
    startFollowing();
}

GraphFollower::~GraphFollower() { stopFollowing(); }

void GraphFollower::say(const std::string &line) { OutputDebugString(("Vantrel: " + line + "\n").c_str()); }

void GraphFollower::startFollowing() {
    {
        std::lock_guard lock(mutex_);
        // The numbers stored before: known even while no server answers.
        table_.update({}, false);
    }
    {
        std::lock_guard lock(mutex_);
        tryToJoin();
    }
    follower_ = std::thread([this] { follow(); });
}

void GraphFollower::stopFollowing() {
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    woken_.notify_all();
    if (follower_.joinable())
        follower_.join();
    std::lock_guard lock(mutex_);
    joined_.store(false, std::memory_order_release);
    if (joinedServer_)
        joinedServer_->leave();
    joinedServer_ = nullptr;
    sayDropped(true);
}

void GraphFollower::retire() { stopFollowing(); }

// What the servers' real-time parts dropped: messages for want of room, and
// what followed the first message of an event.
GraphFollower::DroppedSoFar GraphFollower::droppedSoFar() const {
    DroppedSoFar so{};
    for (auto &server : servers_) {
        so.messages += server->dropped().events();
        so.noteOffs += server->dropped().noteOffs();
        so.trimmed += server->trimmed().events();
    }
    return so;
}

// Said the first time each happens, and the counts again when the box ends.
void GraphFollower::sayDropped(bool atTheEnd) {
    DroppedSoFar so = droppedSoFar();
    auto plural = [](uint64_t n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    if (so.messages && ((!dropsSaid_ && !atTheEnd) || (atTheEnd && !endSaid_))) {
        std::string what = plural(so.messages, "message", "messages") + ", " + plural(so.noteOffs, "note-off", "note-offs") +
                           " among them";
        say(atTheEnd ? "in all " + what + ", did not fit the output buffer of their cycle and were dropped"
                     : "a cycle held more than the output buffer takes: " + what +
                           ", were dropped (counted on, and said again at the end)");
        dropsSaid_ = true;
    }
    if (so.trimmed && ((!trimSaid_ && !atTheEnd) || (atTheEnd && !endSaid_))) {
        say(atTheEnd ? "in all " + plural(so.trimmed, "event", "events") +
                           " held more than one message; what followed the first was dropped"
                     : "an event held more than one message: its first was passed, the rest dropped (counted on, and "
                       "said again at the end)");
        trimSaid_ = true;
    }
    endSaid_ = endSaid_ || atTheEnd;
}

void GraphFollower::notice(GraphNotice notice) {
    {
        std::lock_guard lock(wakeMutex_);
        notices_.push_back(std::move(notice));
    }
    woken_.notify_all();
}

void GraphFollower::serverGone() {
    joined_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(wakeMutex_);
        gone_ = true;
    }
    woken_.notify_all();
}

// Under the lock: the server's clock may go with its library.
uint64_t GraphFollower::nowMicros() {
    std::lock_guard lock(mutex_);
    return sending_.load(std::memory_order_relaxed)->nowMicros();
}

unsigned GraphFollower::inputCount() {
    std::lock_guard lock(mutex_);
    return table_.count(Direction::Input);
}

unsigned GraphFollower::outputCount() {
    std::lock_guard lock(mutex_);
    return table_.count(Direction::Output);
}

bool GraphFollower::nameOf(Direction direction, unsigned id, std::string &name) {
    std::lock_guard lock(mutex_);
    if (id >= table_.count(direction))
        return false;
    name = deviceName(table_.port(direction, id), joined_ && table_.present(direction, id));
    return true;
}

bool GraphFollower::inputName(unsigned id, std::string &name) { return nameOf(Direction::Input, id, name); }

bool GraphFollower::outputName(unsigned id, std::string &name) {
    if (id != kMapperId)
        return nameOf(Direction::Output, id, name);
    std::lock_guard lock(mutex_);
    name = sending_.load(std::memory_order_relaxed)->ourPort(Direction::Output) + " (patchbay)";
    return true;
}

MMRESULT GraphFollower::openOutput(unsigned id) {
    if (id != kMapperId)
        return openDevice(Direction::Output, id);
    // The patchbay's output connects nothing: it waits for a server as any
    // device does, unless the server there refused us.
    std::lock_guard lock(mutex_);
    MMRESULT status = joined_ ? MMSYSERR_NOERROR : refusedFor_;
    if (!status)
        ++patchbayUsers_;
    return status;
}

void GraphFollower::closeOutput(unsigned id) {
    if (id != kMapperId) {
        closeDevice(Direction::Output, id);
        return;
    }
    std::lock_guard lock(mutex_);
    if (patchbayUsers_ > 0)
        --patchbayUsers_;
}

ServiceState GraphFollower::state() {
    std::lock_guard lock(mutex_);
    ServiceState state;
    if (joined_)
        state.server = joinedServer_->name();
    for (Direction direction : {Direction::Input, Direction::Output})
        for (auto &[id, count] : users(direction))
            (direction == Direction::Input ? state.inputs : state.outputs)
                .emplace_back(table_.port(direction, id), joined_ && table_.present(direction, id));
    state.patchbay = patchbayUsers_ > 0;
    for (auto &server : servers_)
        state.cyclesWithInput += server->cycles() / kCycleWithInput;
    return state;
}

std::pair<std::string, std::string> GraphFollower::ends(Direction direction, const std::string &port) {
    auto ourPort = [this](Direction end) { return sending_.load(std::memory_order_relaxed)->ourPort(end); };
    return direction == Direction::Input ? std::pair{port, ourPort(Direction::Input)}
                                         : std::pair{ourPort(Direction::Output), port};
}

// Caller holds mutex_, and the server is joined. An existing connection is
// as good as a new one; a port whose client is not active yet is tried
// again shortly.
void GraphFollower::linkDevice(Direction direction, unsigned id) {
    if (clientUnsound()) {
        toLink_.insert({direction, id}); // linked once the client is made anew
        return;
    }
    auto [from, to] = ends(direction, table_.port(direction, id));
    if (joinedServer_->link(from, to) == Server::Link::Made)
        toLink_.erase({direction, id});
    else
        toLink_.insert({direction, id}); // the follower tries again
}

MMRESULT GraphFollower::openDevice(Direction direction, unsigned id) {
    std::lock_guard lock(mutex_);
    if (!table_.readable())
        return MMSYSERR_BADDEVICEID; // said once why: no number can be trusted
    bool joined = joined_;
    if (!joined && refusedFor_)
        return refusedFor_;
    if (table_.port(direction, id).empty())
        return joined ? MMSYSERR_BADDEVICEID : MIDIERR_NOSERVER;
    if (users(direction)[id]++ == 0) {
        table_.keep(direction, id);
        if (joined && table_.present(direction, id))
            linkDevice(direction, id);
    }
    return MMSYSERR_NOERROR;
}

void GraphFollower::closeDevice(Direction direction, unsigned id) {
    std::lock_guard lock(mutex_);
    auto it = users(direction).find(id);
    if (it == users(direction).end() || --it->second > 0)
        return;
    users(direction).erase(it);
    toLink_.erase({direction, id});
    if (joined_ && table_.present(direction, id)) {
        auto [from, to] = ends(direction, table_.port(direction, id));
        joinedServer_->unlink(from, to);
    }
}

// Caller holds mutex_. Links each open device whose port is among `ports`:
// that port has just come (or come back, however briefly it was away).
void GraphFollower::linkOpenDevicesOf(Direction direction, const std::set<std::string> &ports) {
    for (auto &[id, count] : users(direction))
        if (ports.count(table_.port(direction, id)))
            linkDevice(direction, id);
}

// Caller holds mutex_. Each notice costs look-ups in the table and among the
// open devices, whatever the table's size. Nothing is linked but a device
// whose port has just come: a connection the person removed in a patchbay
// stays removed.
void GraphFollower::applyNotices(std::deque<GraphNotice> notices) {
    std::map<Direction, std::vector<std::string>> appeared;
    auto flush = [&] {
        for (auto &[direction, ports] : appeared) {
            table_.appeared(direction, ports);
            linkOpenDevicesOf(direction, {ports.begin(), ports.end()});
        }
        appeared.clear();
    };
    for (GraphNotice &n : notices) {
        if (n.kind == GraphNotice::Kind::Appeared) {
            appeared[n.direction].push_back(n.port);
            continue;
        }
        flush();
        switch (n.kind) {
        case GraphNotice::Kind::Vanished:
            table_.vanished(n.direction, n.port);
            if (auto id = table_.idOf(n.direction, n.port))
                toLink_.erase({n.direction, *id});
            break;
        case GraphNotice::Kind::Renamed:
            table_.renamed(n.direction, n.port, n.newName);
            linkOpenDevicesOf(n.direction, {n.newName}); // a port that took a chosen name
            break;
        default: { // look at the whole graph: link what has come since the last look
            std::set<Device> wasThere;
            for (Direction direction : {Direction::Input, Direction::Output})
                for (auto &[id, count] : users(direction))
                    if (table_.present(direction, id))
                        wasThere.insert({direction, id});
            table_.update(joinedServer_->listPorts(), false);
            for (Direction direction : {Direction::Input, Direction::Output})
                for (auto &[id, count] : users(direction))
                    if (table_.present(direction, id) && !wasThere.count({direction, id}))
                        linkDevice(direction, id);
        }
        }
    }
    flush();
}

// Caller holds mutex_.
void GraphFollower::retryLinks() {
    std::set<Device> waiting = toLink_;
    for (auto [direction, id] : waiting)
        if (table_.present(direction, id))
            linkDevice(direction, id);
        else
            toLink_.erase({direction, id});
}

// Caller holds mutex_, and holds no server. The servers that may answer are
// tried in turn; the first that takes us is the one joined.
void GraphFollower::tryToJoin() {
    MMRESULT failure = MIDIERR_NOSERVER;
    const char *refusing = nullptr;
    for (auto &server : servers_) {
        MMRESULT why = MIDIERR_NOSERVER;
        if (!server->mayAnswer())
            continue;
        if (server->join(why)) {
            adopt(server.get());
            return;
        }
        if (why != MIDIERR_NOSERVER && !refusing) {
            failure = why;
            refusing = server->name();
        }
    }
    if (!waitingSaid_ || failure != (refusedFor_ ? refusedFor_ : MIDIERR_NOSERVER))
        say(refusing ? std::string("the ") + refusing + " refused Vantrel; trying again"
                     : servers_.size() > 1 ? "no JACK or PipeWire server answers; waiting for one"
                                           : std::string("no ") + servers_.front()->name() + " answers; waiting for one");
    waitingSaid_ = true;
    refusedFor_ = failure == MIDIERR_NOSERVER ? MMSYSERR_NOERROR : failure;
}

// Caller holds mutex_: `server` has just taken us. The others let go of
// everything they hold; the open devices there are linked.
void GraphFollower::adopt(Server *server) {
    joinedServer_ = server;
    for (auto &other : servers_)
        if (other.get() != server)
            other->letGo();
    {
        // Notices from before this join tell of another graph.
        std::lock_guard flags(wakeMutex_);
        notices_.clear();
        gone_ = false;
    }
    sendVia(joinedServer_);
    joined_.store(true, std::memory_order_release);
    refusedFor_ = MMSYSERR_NOERROR;
    if (waitingSaid_)
        say(std::string("joined the ") + joinedServer_->name());
    waitingSaid_ = false;
    // At the program's first join, ports gone and never chosen are forgotten.
    table_.update(joinedServer_->listPorts(), !joinedOnce_);
    joinedOnce_ = true;
    toLink_.clear();
    rejoin_ = false;
    if (!clientUnsound())
        linkOpenDevices();
    lastCycles_ = joinedServer_->cycles();
    cyclesMoved_ = std::chrono::steady_clock::now();
}

// Caller holds mutex_, and a server is joined.
void GraphFollower::linkOpenDevices() {
    for (Direction direction : {Direction::Input, Direction::Output})
        for (auto &[id, count] : users(direction))
            if (table_.present(direction, id))
                linkDevice(direction, id);
}

// Caller holds mutex_, and a server is joined. Whether our client must be
// made anew before it links anything: checked after each join, before each
// link, and when the graph changed.
bool GraphFollower::clientUnsound() {
    if (!rejoin_ && !joinedServer_->sound())
        rejoin_ = true;
    return rejoin_;
}

// Caller holds mutex_. Our client can no longer serve the graph: it joins
// the same server again, which makes the client anew (each device is
// linked again once the new client is sound). `why` follows the server's
// name in what is said.
void GraphFollower::joinAgain(const char *why) {
    Server *server = joinedServer_;
    rejoin_ = false;
    say(std::string("the ") + server->name() + " " + why + "; joining it again");
    joined_.store(false, std::memory_order_release);
    server->leave();
    joinedServer_ = nullptr;
    server->forgetQueued();
    table_.noneThere();
    toLink_.clear();
    MMRESULT failure = MIDIERR_NOSERVER;
    if (server->join(failure)) {
        adopt(server);
    } else {
        waitingSaid_ = true;
        tryToJoin();
    }
}

// Caller holds mutex_, and a server other than the first is joined: the
// first (JACK) is the one to use whenever it answers, so the box moves back
// to it (it joins there before it leaves here). A server that answers but
// refuses us is asked again only now and then.
void GraphFollower::preferFirst() {
    Server *first = servers_.front().get();
    auto now = std::chrono::steady_clock::now();
    if (first == joinedServer_ || now < nextPreferredTry_ || !first->mayAnswer())
        return;
    MMRESULT why = MIDIERR_NOSERVER;
    if (!first->join(why)) {
        nextPreferredTry_ = now + kPreferredRetry;
        return;
    }
    Server *was = joinedServer_;
    say(std::string("the ") + first->name() + " answers; leaving the " + was->name() + " for it");
    joined_.store(false, std::memory_order_release);
    was->leave();
    was->forgetQueued();
    table_.noneThere();
    joinedServer_ = nullptr;
    waitingSaid_ = true;
    adopt(first);
}

// Caller holds mutex_. Lets go of a server that went (a process talks to one
// server at a time); every device is absent until one answers again.
void GraphFollower::leave(const char *why) {
    joined_.store(false, std::memory_order_release);
    Server *server = joinedServer_;
    server->leave();
    joinedServer_ = nullptr;
    server->forgetQueued();
    table_.noneThere();
    toLink_.clear();
    refusedFor_ = MMSYSERR_NOERROR;
    say(std::string("the ") + server->name() + " " + why + "; waiting for it to come back");
    waitingSaid_ = true;
}

// Caller holds mutex_. A server may go without a word (PipeWire's JACK does
// not always say): when no cycle has run for a while, it is asked.
void GraphFollower::watchTheCycles() {
    auto now = std::chrono::steady_clock::now();
    uint64_t ran = joinedServer_->cycles();
    if (ran != lastCycles_) {
        lastCycles_ = ran;
        cyclesMoved_ = now;
        return;
    }
    if (now - cyclesMoved_ < kSilenceLimit)
        return;
    cyclesMoved_ = now;
    if (!joinedServer_->stillAnswers())
        leave("went away");
    else if (joinedServer_->runsWithoutUs())
        joinAgain("runs its cycles but no longer wakes Vantrel (a client before it in the graph kept a closed "
                  "client's wake-up for Vantrel's place)");
}

void GraphFollower::follow() {
    pthread_setname_np(pthread_self(), "vantrel-graph");
    bool retrying = false;
    std::unique_lock wait(wakeMutex_);
    for (;;) {
        auto interval = retrying ? kRetryInterval : kJoinInterval;
        woken_.wait_for(wait, interval, [&] { return stopping_ || gone_ || !notices_.empty(); });
        if (stopping_)
            return;
        bool gone = gone_;
        gone_ = false;
        std::deque<GraphNotice> notices;
        notices.swap(notices_);
        wait.unlock();
        {
            std::lock_guard lock(mutex_);
            if (joinedServer_ && (gone || !joined_))
                leave("went away");
            if (!joinedServer_) {
                tryToJoin();
            } else {
                // A new client may have taken a slot our client cannot wake.
                if (notices.empty() ? rejoin_ : clientUnsound())
                    joinAgain("client library kept the wake-up of a client that closed");
                if (joinedServer_) {
                    applyNotices(std::move(notices));
                    retryLinks();
                    watchTheCycles();
                }
                if (joinedServer_)
                    preferFirst();
                sayDropped(false);
            }
            retrying = !toLink_.empty() || rejoin_;
        }
        wait.lock();
    }
}

namespace {
constexpr const char *kTableFile = "vantrel-devices.ini";

// For listing only: no server hears from it.
struct Deaf final : ServerListener {
    void notice(GraphNotice) override {}
    void serverGone() override {}
    bool joined() const override { return false; }
};
} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<GraphFollower>(kTableFile); }

MMRESULT listDevices(DeviceListing &listing) {
    Deaf deaf;
    std::vector<std::unique_ptr<Server>> servers = makeServers(deaf);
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
    table.listAll(); // a person reads them, and may store any of them
    for (Direction direction : {Direction::Input, Direction::Output}) {
        table.listInto(direction, direction == Direction::Input ? listing.inputs : listing.outputs);
    }
    listing.patchbay = answered->ourPort(Direction::Output) + " (patchbay)";
    listing.server = answered->name();
    return MMSYSERR_NOERROR;
}

} // namespace midi
