// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "fake_server.h"

#include <algorithm>

using midi::Direction;
using midi::GraphNotice;

void FakeServer::answer(bool answers) { answers_ = answers; }

// Answers are switched off before the listener is told, so a mayAnswer() or stillAnswers() call
// made from inside serverGone() already gets false. joined_ stays true until leave() clears it.
void FakeServer::went() {
    answers_ = false;
    if (joined_)
        listener_.serverGone();
}

void FakeServer::hang(bool hangs) {
    {
        std::lock_guard lock(mutex_);
        hangs_ = hangs;
    }
    released_.notify_all();
}

// Takes mutex_ itself, so callers must call it before they lock; a caller already holding the
// mutex would deadlock. The wait lets go of the mutex, so hang(false) can get in to end it.
void FakeServer::waitWhileHanging() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !hangs_; });
}

void FakeServer::appear(Direction direction, const std::string &port) {
    {
        std::lock_guard lock(mutex_);
        ports_[int(direction)].push_back(port);
    }
    // Sent after the lock is released: a listener that calls listPorts() or link() from the notice
    // can take the mutex, and finds the port already there.
    if (joined_)
        listener_.notice({GraphNotice::Kind::Appeared, direction, port});
}

void FakeServer::vanish(Direction direction, const std::string &port) {
    {
        std::lock_guard lock(mutex_);
        auto &ports = ports_[int(direction)];
        ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
        // A port's links go with it.
        for (auto it = links_.begin(); it != links_.end();)
            it = it->first == port || it->second == port ? links_.erase(it) : std::next(it);
    }
    if (joined_)
        listener_.notice({GraphNotice::Kind::Vanished, direction, port});
}

// Does not look whether the ports exist, does not wait on a hang and sends no notice; the follower
// finds the change only by asking links().
void FakeServer::patch(const std::string &from, const std::string &to, bool linked) {
    std::lock_guard lock(mutex_);
    if (linked)
        links_.insert({from, to});
    else
        links_.erase({from, to});
}

bool FakeServer::linked(const std::string &from, const std::string &to) {
    std::lock_guard lock(mutex_);
    return links_.count({from, to}) != 0;
}

// The order decides which failure is seen: with answer(false) and refuse() both in force, the
// caller gets MIDIERR_NOSERVER. Only a join that succeeds is counted, and failure is then left
// untouched.
bool FakeServer::join(MMRESULT &failure) {
    waitWhileHanging();
    if (!answers_) {
        failure = MIDIERR_NOSERVER;
        return false;
    }
    if (MMRESULT refused = refusal_.load()) {
        failure = refused;
        return false;
    }
    ++joins_;
    joined_ = true;
    return true;
}

// Our client's links go with it, as on a real server.
bool FakeServer::leave(bool) {
    waitWhileHanging();
    joined_ = false;
    std::lock_guard lock(mutex_);
    for (auto it = links_.begin(); it != links_.end();)
        it = it->first == "Vantrel:midi_out" || it->second == "Vantrel:midi_in" ? links_.erase(it) : std::next(it);
    // After stickAtLeave(true) the result is false, although joined_ and our links are already
    // cleared.
    return !sticks_;
}

midi::PortLists FakeServer::listPorts() {
    waitWhileHanging();
    std::lock_guard lock(mutex_);
    return {ports_[0], ports_[1], {}};
}

// Called with mutex_ held, since it reads ports_. Our own two ports are not in ports_; they exist
// just while we are joined.
bool FakeServer::present(const std::string &port) {
    if (port == "Vantrel:midi_in" || port == "Vantrel:midi_out")
        return joined_;
    for (auto &ports : ports_)
        if (std::find(ports.begin(), ports.end(), port) != ports.end())
            return true;
    return false;
}

midi::Server::Link FakeServer::link(const std::string &from, const std::string &to) {
    waitWhileHanging();
    std::lock_guard lock(mutex_);
    // A missing end stores nothing, so the caller has to try again once the port has appeared.
    // Linking a pair twice gives Made both times and keeps one entry.
    if (!present(from) || !present(to))
        return midi::Server::Link::NotYet;
    links_.insert({from, to});
    return midi::Server::Link::Made;
}

void FakeServer::unlink(const std::string &from, const std::string &to) {
    waitWhileHanging();
    std::lock_guard lock(mutex_);
    links_.erase({from, to});
}

std::vector<FakeServer::Ends> FakeServer::links() {
    waitWhileHanging();
    std::lock_guard lock(mutex_);
    std::vector<Ends> ours;
    // Links between other clients are left out: after patch("A:out", "B:in", true), linked()
    // reports that pair but this list does not.
    for (auto &link : links_)
        if (link.first == "Vantrel:midi_out" || link.second == "Vantrel:midi_in")
            ours.push_back(link);
    return ours;
}
