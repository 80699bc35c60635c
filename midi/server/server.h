// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// One sound server's calls, as the graph follower makes them: JACK's
// (jack_server.cpp) or PipeWire's (pipewire_server.cpp). A server joins,
// lists and links ports, and passes the messages in its real-time part; it
// tells the follower what changes in its graph from its own threads.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/ports.h"
#include "service/driver.h"
#include "mmsystem.h"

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
    GraphNotice(Kind kind, Direction direction = Direction::Input, std::string port = {}, std::string newName = {},
                Aliases aliases = {})
        : kind(kind), direction(direction), port(std::move(port)), newName(std::move(newName)), aliases(std::move(aliases)) {}
    Kind kind;
    Direction direction;
    std::string port, newName;
    Aliases aliases; // the port's, as it appeared
};

// What a server may tell its follower, from any of the server's threads.
class ServerListener {
public:
    virtual void notice(GraphNotice notice) = 0;
    virtual void serverGone() = 0;
    // A server is joined and has not gone.
    virtual bool joined() const = 0;

protected:
    ~ServerListener() = default;
};

// Messages the real-time part could not write, the output buffer being full,
// and how many of them were note-offs (a lost note-off leaves a note
// hanging); or events it passed only a part of. Counted off the common path;
// read by the follower.
class Dropped {
public:
    [[gnu::noinline]] void count() { events_.fetch_add(1, std::memory_order_relaxed); }
    [[gnu::noinline]] MMRESULT count(DWORD message) {
        bool noteOff = (message & 0xF0) == 0x80 || ((message & 0xF0) == 0x90 && !(message & 0xFF0000));
        events_.fetch_add(1, std::memory_order_relaxed);
        if (noteOff)
            noteOffs_.fetch_add(1, std::memory_order_relaxed);
        return MMSYSERR_NOMEM;
    }
    uint64_t events() const { return events_.load(std::memory_order_relaxed); }
    uint64_t noteOffs() const { return noteOffs_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> events_{0}, noteOffs_{0};
};

// The counts of cycles in which a note came in, and in which one left,
// kept in the high half of the count of cycles (16 bits each, counted on
// round: what is asked is whether they moved), so that the real-time part
// stores one word a cycle.
constexpr uint64_t kCycleWithNotesIn = uint64_t(1) << 32;
constexpr uint64_t kCycleWithNotesOut = uint64_t(1) << 48;
inline uint16_t cyclesWithNotesIn(uint64_t cycles) { return uint16_t(cycles >> 32); }
inline uint16_t cyclesWithNotesOut(uint64_t cycles) { return uint16_t(cycles >> 48); }

// The client name every box takes; ports of a client by that name are never
// devices.
constexpr const char *kClientName = "Vantrel";

class Server : public MessageSink {
public:
    virtual ~Server() = default;

    // As it is named in what is said: "JACK server".
    virtual const char *name() const = 0;

    // The follower's calls, all from the follower's thread, one at a time.
    // Whether the server may answer now, asked without its library.
    virtual bool mayAnswer() = 0;
    // Opens our client and its ports and starts them; `failure` says why
    // not (MIDIERR_NOSERVER: nothing answers).
    virtual bool join(MMRESULT &failure) = 0;
    // Our client goes. When the server went away (`went`), as far as its
    // library lets it go safely. False when the library did not let it go
    // in time, and will open no client again in this process.
    [[nodiscard]] virtual bool leave(bool went) = 0;
    // The box uses another server: its library and threads go too.
    virtual void unload() = 0;
    // False when our client, joined, can no longer be woken by the server
    // and must be made anew (jack_wake_ups.h).
    virtual bool clientWakeable() { return true; }
    virtual PortLists listPorts() = 0;
    // Our own port at the device's end: midi_in for inputs, midi_out for outputs.
    virtual std::string ourPort(Direction direction) = 0;
    enum class Link { Made, NotYet };
    virtual Link link(const std::string &from, const std::string &to) = 0;
    virtual void unlink(const std::string &from, const std::string &to) = 0;
    // Every link at our ports now, from and to, whoever made it.
    virtual std::vector<std::pair<std::string, std::string>> links() = 0;
    // Whether the server still answers, asked when our cycles have stopped.
    virtual bool stillAnswers() = 0;
    // Asked when ours have stopped and the server still answers: its cycles
    // go on without ours (our client is no longer woken, or gets no CPU).
    virtual bool runsWithoutUs() { return false; }
    // The frames the server has run so far (its own count, which moves only
    // as its cycles run), and its period; nothing where it does not tell.
    virtual std::optional<uint32_t> serverFrames() { return std::nullopt; }
    virtual uint32_t period() { return 0; }
    // Our real-time thread is ready to run but not running: starved of its
    // CPU (another task of real-time priority holds its core), rather than
    // not woken.
    virtual bool starved() { return false; }
    // Called once the server has gone: sends queued for it are not played
    // later to another.
    virtual void forgetQueued() {}

    // Any thread. The cycles run so far (the real-time part counts them:
    // kCycleWithNotesIn and kCycleWithNotesOut as notes came and left); what its real-time part
    // dropped so far, and the events of more than one message whose rest it
    // dropped.
    virtual uint64_t cycles() = 0;
    const Dropped &dropped() const { return dropped_; }
    const Dropped &trimmed() const { return trimmed_; }
    // Input buffers that lied about their events (another client wrote
    // them), dropped whole.
    const Dropped &lying() const { return lying_; }
    // Microseconds on the clock the input is stamped with.
    virtual uint64_t nowMicros() = 0;

    // The ports there now through a client of its own, which makes no ports
    // (--list-devices); false with `failure` when nothing answers.
    virtual bool listOnce(PortLists &ports, MMRESULT &failure) = 0;

protected:
    Dropped dropped_, trimmed_, lying_;
};

std::unique_ptr<Server> makeJackServer(ServerListener &listener);
std::unique_ptr<Server> makePipeWireServer(ServerListener &listener);

// Microseconds on the monotonic clock, which is JACK's and PipeWire's on Linux.
inline uint64_t monotonicMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

// Whether a port is a box's: ours, or another Vantrel's.
inline bool oneOfOurs(const std::string &name, const std::string &ownPrefix) {
    return name.rfind(ownPrefix, 0) == 0 || name.rfind(std::string(kClientName) + ":", 0) == 0;
}

} // namespace midi
