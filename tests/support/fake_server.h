// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A server for the graph follower's tests, in the process and without a
// real one: a graph of ports and links the test changes, and a server that
// answers, refuses, stops answering, goes away, hangs in a call or no longer
// wakes our client, as the test says. What it tells the follower it tells
// from the test's thread, as a server's notification thread would.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/server.h"

class FakeServer final : public midi::Server {
public:
    using Ends = std::pair<std::string, std::string>;

    FakeServer(midi::ServerListener &listener, const char *name) : listener_(listener), name_(name) {}

    // ---- What the test does.

    // The server starts or stops answering (a stopped one neither joins nor
    // says it went); went() is a server that dies and says so.
    void answer(bool answers);
    void went();
    void refuse(MMRESULT why) { refusal_ = why; }
    // Calls that do not return until hang(false).
    void hang(bool hangs);
    // Our client can no longer be woken; or the server's cycles go on
    // without ours.
    void wakeable(bool wakeable) { wakeable_ = wakeable; }
    void runsWithoutUs(bool runs) { runsWithoutUs_ = runs; }
    // Our cycles run (each look at them sees one more) or stop; the
    // server's own frames (two periods of 64 each look) run or stop; our
    // thread is starved of its CPU.
    void cyclesRun(bool run) { cyclesRun_ = run; }
    void framesRun(bool run) { framesRun_ = run; }
    void starve(bool starved) { starved_ = starved; }
    // Another client's port comes, goes or is renamed.
    void appear(midi::Direction direction, const std::string &port);
    void vanish(midi::Direction direction, const std::string &port);
    // Someone makes or removes a link (a patchbay).
    void patch(const std::string &from, const std::string &to, bool linked);

    bool linked(const std::string &from, const std::string &to);
    bool isJoined() const { return joined_.load(); }
    int joins() const { return joins_.load(); }

    // ---- The server, as the follower calls it.

    const char *name() const override { return name_; }
    bool mayAnswer() override { return answers_.load(); }
    bool join(MMRESULT &failure) override;
    bool leave(bool went) override;
    void unload() override { (void)leave(false); }
    // A close that does not let go (the library holds on for good).
    void stickAtLeave(bool sticks) { sticks_ = sticks; }
    bool clientWakeable() override { return wakeable_.load(); }
    midi::PortLists listPorts() override;
    std::string ourPort(midi::Direction direction) override {
        return direction == midi::Direction::Input ? "Vantrel:midi_in" : "Vantrel:midi_out";
    }
    midi::Server::Link link(const std::string &from, const std::string &to) override;
    void unlink(const std::string &from, const std::string &to) override;
    std::vector<Ends> links() override;
    bool stillAnswers() override { return answers_.load(); }
    bool runsWithoutUs() override { return runsWithoutUs_.load(); }
    uint64_t cycles() override { return cyclesRun_ ? ++cycles_ : cycles_.load(); }
    std::optional<uint32_t> serverFrames() override {
        if (!framesRun_)
            return std::nullopt;
        return frames_ += 128; // two periods a look
    }
    uint32_t period() override { return 64; }
    bool starved() override { return starved_.load(); }
    uint64_t nowMicros() override { return 0; }
    MMRESULT send(unsigned, DWORD) override { return MMSYSERR_NOERROR; }
    bool listOnce(midi::PortLists &ports, MMRESULT &) override {
        ports = listPorts();
        return true;
    }

private:
    void waitWhileHanging();
    bool present(const std::string &port);

    midi::ServerListener &listener_;
    const char *name_;
    std::atomic<bool> answers_{true}, joined_{false}, wakeable_{true}, runsWithoutUs_{false}, cyclesRun_{true};
    std::atomic<bool> framesRun_{false}, starved_{false}, sticks_{false};
    std::atomic<uint32_t> frames_{0};
    std::atomic<MMRESULT> refusal_{MMSYSERR_NOERROR};
    std::atomic<int> joins_{0};
    std::atomic<uint64_t> cycles_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool hangs_ = false;
    std::vector<std::string> ports_[2]; // the other clients' ports, by direction, in the order they came
    std::set<Ends> links_;
};
