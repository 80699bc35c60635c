// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "follower/graph_follower.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "windows.h"

namespace midi {

void (*stuckLibrary)() = nullptr;

void whenALibraryIsStuck(void (*startAgain)()) { stuckLibrary = startAgain; }

GraphFollower::GraphFollower(std::string tablePath, const MakeServers &make, FollowerTiming timing)
    : servers_(make(*this)), timing_(timing), table_(std::move(tablePath)) {
    sending_.store(servers_.front().get(), std::memory_order_relaxed);
    sendTo(servers_.front().get());
    {
        // The numbers stored before: known even while no server answers.
        std::lock_guard lock(mutex_);
        table_.update({}, false);
    }
    try {
        follower_ = std::thread([this] { follow(); });
    } catch (const std::system_error &error) {
        // Without the thread that follows the graph no device could ever be
        // reached: the box cannot run here.
        say(std::string("it cannot start a thread of its own (") + error.code().message() +
            "; are ulimit -u or ulimit -v too low?); ending");
        _exit(1);
    }
    // A server that answers is joined before the program opens its devices,
    // unless it takes longer than a moment.
    std::unique_lock lock(mutex_);
    triedOnce_.wait_for(lock, timing_.firstTry, [this] { return tried_; });
}

GraphFollower::~GraphFollower() {
    stop();
    if (follower_.joinable())
        follower_.join();
}

bool GraphFollower::stop() {
    std::unique_lock lock(wakeMutex_);
    stopping_ = true;
    woken_.notify_all();
    // The follower leaves its server; a call into the server's library that
    // does not return (a server that stopped answering) is not waited for.
    if (!ended.wait_for(lock, timing_.stop, [this] { return ended_; }))
        return false;
    lock.unlock();
    if (follower_.joinable())
        follower_.join();
    return true;
}

void GraphFollower::say(const std::string &line) { OutputDebugString(("Vantrel: " + line + "\n").c_str()); }

void GraphFollower::wake() {
    {
        std::lock_guard lock(wakeMutex_);
        work_ = true;
    }
    woken_.notify_all();
}

// ---- What the servers tell, from their threads.

void GraphFollower::notice(GraphNotice notice) {
    {
        std::lock_guard lock(wakeMutex_);
        notices_.push_back(std::move(notice));
        lastNotice_ = std::chrono::steady_clock::now();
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

// ---- The service's calls: the book only, never the server.

unsigned GraphFollower::inputCount() {
    std::lock_guard lock(mutex_);
    return table_.count(Direction::Input);
}

unsigned GraphFollower::outputCount() {
    std::lock_guard lock(mutex_);
    return table_.count(Direction::Output);
}

std::string GraphFollower::tableProblem() {
    std::lock_guard lock(mutex_);
    return table_.readable() ? "" : table_.whyUnreadable();
}

// With a table that cannot be read, no number's device is known: each is
// shown without a name, as one that cannot be opened.
bool GraphFollower::nameOf(Direction direction, unsigned id, std::string &name) {
    std::lock_guard lock(mutex_);
    if (!table_.readable() || id >= table_.count(direction))
        return false;
    name = deviceName(table_.port(direction, id), joined_ && table_.present(direction, id));
    return true;
}

bool GraphFollower::inputName(unsigned id, std::string &name) { return nameOf(Direction::Input, id, name); }

bool GraphFollower::outputName(unsigned id, std::string &name) {
    if (id != kMapperId)
        return nameOf(Direction::Output, id, name);
    std::lock_guard lock(mutex_);
    name = ourPorts_[1] + " (patchbay)";
    return true;
}

// Caller holds mutex_.
GraphFollower::Link GraphFollower::ends(Direction direction, const std::string &port) const {
    return direction == Direction::Input ? Link{port, ourPorts_[0]} : Link{ourPorts_[1], port};
}

MMRESULT GraphFollower::openDevice(Direction direction, unsigned id) {
    bool toLink = false;
    {
        std::lock_guard lock(mutex_);
        if (!table_.readable())
            return MIDIERR_NOTABLE; // no number can be trusted
        bool joined = joined_;
        if (!joined && refusedFor_)
            return refusedFor_;
        if (table_.port(direction, id).empty())
            return joined ? MMSYSERR_BADDEVICEID : MIDIERR_NOSERVER;
        if (users(direction)[id]++ == 0) {
            table_.keep(direction, id);
            if (joined && table_.present(direction, id)) {
                toLink_[{direction, id}] = ++requests_;
                toLink = true;
            }
        }
    }
    if (toLink)
        wake();
    return MMSYSERR_NOERROR;
}

void GraphFollower::closeDevice(Direction direction, unsigned id) {
    {
        std::lock_guard lock(mutex_);
        auto it = users(direction).find(id);
        if (it == users(direction).end() || --it->second > 0)
            return;
        users(direction).erase(it);
        toLink_.erase({direction, id});
        if (!joined_ || !table_.present(direction, id))
            return;
        toUnlink_.push_back(ends(direction, table_.port(direction, id)));
    }
    wake();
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
        state.server = serverName_;
    for (Direction direction : {Direction::Input, Direction::Output})
        for (auto &[id, count] : users(direction))
            (direction == Direction::Input ? state.inputs : state.outputs)
                .emplace_back(table_.port(direction, id), joined_ && table_.present(direction, id));
    state.patchbay = patchbayUsers_ > 0;
    for (auto &server : servers_) {
        uint64_t cycles = server->cycles();
        state.cyclesWithNotesIn += cyclesWithNotesIn(cycles);
        state.cyclesWithNotesOut += cyclesWithNotesOut(cycles);
    }
    return state;
}

// ---- The follower's thread: the state machine.

void GraphFollower::follow() {
    pthread_setname_np(pthread_self(), "vantrel-graph");
    State state = State::Waiting;
    for (;;) {
        if (!stuck_)
            state = step(state);
        // Just joined, the next step comes at once: the devices are linked.
        if (std::exchange(again_, false))
            continue;
        bool linksWait;
        {
            std::lock_guard lock(mutex_);
            linksWait = !toLink_.empty();
        }
        auto interval = state == State::Joined && watching_ ? timing_.fresh
                        : state == State::Joined && linksWait ? timing_.retry
                                                              : timing_.join;
        std::unique_lock wait(wakeMutex_);
        woken_.wait_for(wait, interval, [this] { return stopping_ || gone_ || work_ || !notices_.empty(); });
        // A client's ports come in a burst: they are taken together (two
        // alike are seen as two), once the graph has been quiet a moment.
        for (auto first = std::chrono::steady_clock::now();
             !notices_.empty() && !stopping_ && !gone_ && std::chrono::steady_clock::now() - first < timing_.burst * 5;)
            if (!woken_.wait_until(wait, lastNotice_ + timing_.burst, [this] { return stopping_ || gone_; }) &&
                std::chrono::steady_clock::now() >= lastNotice_ + timing_.burst)
                break;
        work_ = false;
        if (stopping_)
            break;
    }
    if (server_)
        leave(Leaving::Ending, "");
    sayDropped(true);
    std::lock_guard lock(wakeMutex_);
    ended_ = true;
    ended.notify_all();
}

// The one transition: what the follower does in `state`, and the state it
// is in afterwards.
GraphFollower::State GraphFollower::step(State state) {
    if (state == State::Waiting)
        return tryToJoin() ? State::Joined : State::Waiting;
    bool gone;
    {
        std::lock_guard lock(wakeMutex_);
        gone = std::exchange(gone_, false);
    }
    if (gone || !joined_) {
        leave(Leaving::Went, "went away; waiting for it to come back");
        return State::Waiting;
    }
    // A new client may have taken a slot our client cannot wake.
    if (!followTheGraph())
        return rejoin("client library kept the wake-up of a client that closed");
    switch (watchTheCycles()) {
    case Cycles::Run:
        break;
    case Cycles::ServerWent:
        leave(Leaving::Went, "went away; waiting for it to come back");
        return State::Waiting;
    case Cycles::NotWoken:
        return rejoin("runs its cycles but no longer wakes Vantrel, whose thread waits to be woken (a client before it "
                      "in the graph kept a closed client's wake-up for Vantrel's place)");
    }
    moveToTheFirst();
    sayDropped(false);
    return State::Joined;
}

// Waiting: the servers that may answer are tried in turn; the first that
// takes us is the one joined.
bool GraphFollower::tryToJoin() {
    MMRESULT failure = MIDIERR_NOSERVER;
    const char *refusing = nullptr;
    bool joined = false;
    for (auto &server : servers_) {
        MMRESULT why = MIDIERR_NOSERVER;
        if (!server->mayAnswer())
            continue;
        if (server->join(why)) {
            adopt(server.get());
            joined = true;
            break;
        }
        if (why != MIDIERR_NOSERVER && !refusing) {
            failure = why;
            refusing = server->name();
        }
    }
    std::lock_guard lock(mutex_);
    if (!joined) {
        if (!waitingSaid_ || failure != (refusedFor_ ? refusedFor_ : MIDIERR_NOSERVER))
            say(failure == MIDIERR_NORESOURCES
                    ? std::string("it cannot have the memory or the threads a client of the ") + refusing +
                          " needs here (are ulimit -v or ulimit -u too low?); trying again"
                : refusing ? std::string("the ") + refusing + " refused Vantrel; trying again"
                         : servers_.size() > 1 ? "no JACK or PipeWire server answers; waiting for one"
                                               : std::string("no ") + servers_.front()->name() + " answers; waiting for one");
        waitingSaid_ = true;
        refusedFor_ = failure == MIDIERR_NOSERVER ? MMSYSERR_NOERROR : failure;
    }
    tried_ = true;
    triedOnce_.notify_all();
    return joined;
}

// `server` has just taken us: the others let go of everything they hold,
// the book learns the graph, and every open device there is to be linked
// (and, when the same server was joined again, every link our ports had).
void GraphFollower::adopt(Server *server) {
    for (auto &other : servers_)
        if (other.get() != server)
            other->unload();
    {
        // Notices from before this join tell of another graph.
        std::lock_guard lock(wakeMutex_);
        notices_.clear();
        gone_ = false;
    }
    server_ = server;
    sending_.store(server, std::memory_order_relaxed);
    sendTo(server);
    PortLists ports = server->listPorts();
    rejoin_ = !server->clientWakeable();
    {
        std::lock_guard lock(mutex_);
        ourPorts_[0] = server->ourPort(Direction::Input);
        ourPorts_[1] = server->ourPort(Direction::Output);
        serverName_ = server->name();
        // At the program's first join, ports gone and never chosen are forgotten.
        table_.update(ports, !joinedOnce_);
        joinedOnce_ = true;
        refusedFor_ = MMSYSERR_NOERROR;
        toLink_.clear();
        toUnlink_.clear();
        for (Direction direction : {Direction::Input, Direction::Output})
            for (auto &[id, count] : users(direction))
                if (table_.present(direction, id))
                    toLink_[{direction, id}] = ++requests_;
        joined_.store(true, std::memory_order_release);
    }
    for (auto &[from, to] : std::exchange(kept_, {}))
        server->link(from, to);
    if (waitingSaid_)
        say(std::string("joined the ") + server->name());
    waitingSaid_ = false;
    lastCycles_ = server->cycles();
    cyclesMoved_ = std::chrono::steady_clock::now();
    watchOurCycles(*server);
    again_ = true;
}

// The one way a server is left. Every device is absent until a server is
// joined again.
void GraphFollower::leave(Leaving why, const std::string &said) {
    joined_.store(false, std::memory_order_release);
    Server *server = std::exchange(server_, nullptr);
    if (why == Leaving::Again)
        kept_ = server->links(); // a patchbay's among them
    bool letGo = server->leave(why == Leaving::Went);
    server->forgetQueued();
    {
        std::lock_guard lock(mutex_);
        table_.noneThere();
        toLink_.clear();
        toUnlink_.clear();
        serverName_.clear();
    }
    if (!said.empty())
        say(std::string("the ") + server->name() + " " + said);
    rejoin_ = false;
    waitingSaid_ = why != Leaving::Ending;
    if (!letGo && why != Leaving::Ending) {
        // The library holds on to the old client for good, and opens no new
        // one in this process: the box starts again, where one will.
        say(std::string("the ") + server->name() + "'s client library does not let go of Vantrel's old client (it "
            "waits inside its close for good); Vantrel starts again to join with a client that works");
        stuck_ = true;
        if (midi::stuckLibrary)
            midi::stuckLibrary();
    }
}

// Our client can no longer serve the graph: the same server is joined
// again, which makes the client anew, with every link our ports had.
GraphFollower::State GraphFollower::rejoin(const std::string &why) {
    Server *server = server_;
    leave(Leaving::Again, why + "; joining it again");
    MMRESULT failure = MIDIERR_NOSERVER;
    if (server->join(failure)) {
        adopt(server);
        return State::Joined;
    }
    kept_.clear();
    return tryToJoin() ? State::Joined : State::Waiting;
}

// Joined: the graph's notices applied and the links made. False when our
// client must be made anew first.
bool GraphFollower::followTheGraph() {
    std::deque<GraphNotice> notices;
    {
        std::lock_guard lock(wakeMutex_);
        notices.swap(notices_);
    }
    bool linksWait;
    {
        std::lock_guard lock(mutex_);
        linksWait = !toLink_.empty();
    }
    // Checked after each join, before links are made, and when the graph
    // changed.
    if (rejoin_ || ((linksWait || !notices.empty()) && !server_->clientWakeable())) {
        rejoin_ = true;
        return false;
    }
    // A client that came or went may leave ours without its wake-up.
    if (!notices.empty())
        watchOurCycles(*server_);
    applyNotices(std::move(notices));
    makeTheLinks();
    return true;
}

void GraphFollower::watchOurCycles(Server &server) {
    watching_ = true;
    watchedSince_ = std::chrono::steady_clock::now();
    framesAtMove_ = server.serverFrames().value_or(0);
}

// Each notice costs look-ups in the table and among the open devices,
// whatever the table's size. Nothing is linked but a device whose port has
// just come: a connection the person removed in a patchbay stays removed.
void GraphFollower::applyNotices(std::deque<GraphNotice> notices) {
    if (notices.empty())
        return;
    bool unknown = std::any_of(notices.begin(), notices.end(),
                               [](const GraphNotice &n) { return n.kind == GraphNotice::Kind::Unknown; });
    PortLists ports;
    if (unknown)
        ports = server_->listPorts();
    std::lock_guard lock(mutex_);
    auto request = [this](Direction direction, unsigned id) { toLink_[{direction, id}] = ++requests_; };
    // Links each open device whose port is among `ports`: that port has just
    // come (or come back, however briefly it was away).
    auto linkOpenDevicesOf = [&](Direction direction, const std::set<std::string> &names) {
        for (auto &[id, count] : users(direction))
            if (names.count(table_.port(direction, id)))
                request(direction, id);
    };
    std::map<Direction, std::vector<std::string>> appeared;
    std::map<std::string, Aliases> aliases;
    auto flush = [&] {
        for (auto &[direction, names] : appeared) {
            table_.appeared(direction, names, aliases);
            linkOpenDevicesOf(direction, {names.begin(), names.end()});
        }
        appeared.clear();
        aliases.clear();
    };
    for (GraphNotice &n : notices) {
        if (n.kind == GraphNotice::Kind::Appeared) {
            appeared[n.direction].push_back(n.port);
            if (!n.aliases.empty())
                aliases[n.port] = std::move(n.aliases);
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
        default: { // the whole graph as it is now: link what has come since the last look
            std::set<Device> wasThere;
            for (Direction direction : {Direction::Input, Direction::Output})
                for (auto &[id, count] : users(direction))
                    if (table_.present(direction, id))
                        wasThere.insert({direction, id});
            table_.update(ports, false);
            for (Direction direction : {Direction::Input, Direction::Output})
                for (auto &[id, count] : users(direction))
                    if (table_.present(direction, id) && !wasThere.count({direction, id}))
                        request(direction, id);
        }
        }
    }
    flush();
}

// What the book asks of the server: the links of closed devices go, then
// the open devices' are made. A port whose client is not active yet is
// tried again shortly; an existing link is as good as a new one.
void GraphFollower::makeTheLinks() {
    std::vector<Link> unlinks;
    struct Job {
        Device device;
        Link ends;
        uint64_t request;
    };
    std::vector<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        unlinks.swap(toUnlink_);
        for (auto it = toLink_.begin(); it != toLink_.end();) {
            auto [direction, id] = it->first;
            if (!table_.present(direction, id)) {
                it = toLink_.erase(it);
                continue;
            }
            jobs.push_back({it->first, ends(direction, table_.port(direction, id)), it->second});
            ++it;
        }
    }
    for (auto &[from, to] : unlinks)
        server_->unlink(from, to);
    std::vector<Job> made;
    for (Job &job : jobs)
        if (server_->link(job.ends.first, job.ends.second) == Server::Link::Made)
            made.push_back(job);
    std::lock_guard lock(mutex_);
    // Done, unless the device was asked for again meanwhile (closed and
    // opened: its close's unlink comes first at the next step).
    for (Job &job : made)
        if (auto it = toLink_.find(job.device); it != toLink_.end() && it->second == job.request)
            toLink_.erase(it);
}

// A server may go without a word (PipeWire's JACK does not always say): when
// no cycle has run for a while, it is asked. Just joined, or the graph just
// changed, our cycles are watched closely: where they miss the server's
// next few while its frames run on, our thread is either not woken (our
// client is made anew) or ready and starved of its CPU by another real-time
// task (nothing a new client would mend: said, and waited out).
GraphFollower::Cycles GraphFollower::watchTheCycles() {
    auto now = std::chrono::steady_clock::now();
    uint64_t ran = server_->cycles();
    std::optional<uint32_t> frames = watching_ ? server_->serverFrames() : std::nullopt;
    if (watching_ && now - watchedSince_ >= timing_.firstCycles)
        watching_ = false;
    if (ran != lastCycles_) {
        lastCycles_ = ran;
        cyclesMoved_ = now;
        if (frames)
            framesAtMove_ = *frames;
        if (starvedSaid_)
            say("Vantrel's real-time thread runs again");
        starvedSaid_ = false;
        return Cycles::Run;
    }
    if (watching_) {
        uint32_t period = std::max<uint32_t>(server_->period(), 1);
        if (frames && *frames - framesAtMove_ >= kFirstCycles * period && !server_->starved()) {
            watching_ = false;
            return Cycles::NotWoken;
        }
        return Cycles::Run;
    }
    if (now - cyclesMoved_ < timing_.silence)
        return Cycles::Run;
    cyclesMoved_ = now;
    if (!server_->stillAnswers())
        return Cycles::ServerWent;
    if (!server_->runsWithoutUs())
        return Cycles::Run;
    if (!server_->starved())
        return Cycles::NotWoken;
    if (!starvedSaid_)
        say("Vantrel's real-time thread is ready to run but gets no CPU (another task of real-time priority holds "
            "its core); the " + std::string(server_->name()) + " runs on, and Vantrel waits for its turn");
    starvedSaid_ = true;
    return Cycles::Run;
}

// Joined to a server other than the first: the first (JACK) is the one to use
// whenever it answers, so the box moves back to it (it joins there before it
// leaves here). A server that answers but refuses us is asked again only now
// and then.
void GraphFollower::moveToTheFirst() {
    Server *first = servers_.front().get();
    auto now = std::chrono::steady_clock::now();
    if (first == server_ || now < nextPreferredTry_ || !first->mayAnswer())
        return;
    MMRESULT why = MIDIERR_NOSERVER;
    if (!first->join(why)) {
        nextPreferredTry_ = now + timing_.preferredRetry;
        return;
    }
    say(std::string("the ") + first->name() + " answers; leaving the " + server_->name() + " for it");
    leave(Leaving::ForFirst, "");
    waitingSaid_ = false;
    adopt(first);
}

// What the servers' real-time parts dropped: messages for want of room, and
// what followed the first message of an event. Said the first time each
// happens, and the counts again when the box ends.
void GraphFollower::sayDropped(bool atTheEnd) {
    uint64_t messages = 0, noteOffs = 0, trimmed = 0, lying = 0;
    for (auto &server : servers_) {
        messages += server->dropped().events();
        noteOffs += server->dropped().noteOffs();
        trimmed += server->trimmed().events();
        lying += server->lying().events();
    }
    auto plural = [](uint64_t n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    if (messages && ((!dropsSaid_ && !atTheEnd) || (atTheEnd && !endSaid_))) {
        std::string what = plural(messages, "message", "messages") + ", " + plural(noteOffs, "note-off", "note-offs") +
                           " among them";
        say(atTheEnd ? "in all " + what + ", did not fit the output buffer of their cycle and were dropped"
                     : "a cycle held more than the output buffer takes: " + what +
                           ", were dropped (counted on, and said again at the end)");
        dropsSaid_ = true;
    }
    if (trimmed && ((!trimSaid_ && !atTheEnd) || (atTheEnd && !endSaid_))) {
        say(atTheEnd ? "in all " + plural(trimmed, "event", "events") +
                           " held more than one message; what followed the first was dropped"
                     : "an event held more than one message: its first was passed, the rest dropped (counted on, and "
                       "said again at the end)");
        trimSaid_ = true;
    }
    if (lying && ((!lyingSaid_ && !atTheEnd) || (atTheEnd && !endSaid_))) {
        say(atTheEnd ? "in all " + plural(lying, "cycle's input", "cycles' input") +
                           " lied about its events, and was dropped whole"
                     : "the input of a cycle lied about its events (sizes or places past its buffer): it was dropped "
                       "whole (counted on, and said again at the end)");
        lyingSaid_ = true;
    }
    endSaid_ = endSaid_ || atTheEnd;
}

} // namespace midi
