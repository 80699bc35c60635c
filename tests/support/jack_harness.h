// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A private JACK server for a test, the example clients as peers, and a
// small peer client of the test's own for exact events and frames.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A child process whose output goes to a file.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &argv, const std::string &outputPath = "/dev/null");
    ~ChildProcess();
    void stop(int signal = 15); // and wait for it
    bool running();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
};

// jackd with the dummy backend under a name of its own; JACK_DEFAULT_SERVER
// points this process at it.
class JackServer {
public:
    explicit JackServer(int period = 256);
    ~JackServer();
    bool ready() const { return ready_; }
    const std::string &name() const { return name_; }
    void kill(int signal);
    // Waits until a port with this full name exists.
    bool waitForPort(const std::string &port, int timeoutMs = 5000);
    bool connected(const std::string &from, const std::string &to);
    bool connect(const std::string &from, const std::string &to);
    jack_client_t *observer() { return observer_; }

private:
    std::string name_;
    ChildProcess *process_ = nullptr;
    jack_client_t *observer_ = nullptr;
    std::atomic<bool> gone_{false};
    bool killed_ = false;
    bool ready_ = false;
};

struct ReceivedEvent {
    uint64_t frame; // absolute frame time
    std::vector<uint8_t> bytes;
};

// A JACK client with ports "out" and "in": sends what it is given at chosen
// frames of its next cycle, and records everything it receives.
class JackPeer {
public:
    explicit JackPeer(const std::string &name);
    ~JackPeer();
    std::string port(const char *which) const { return name_ + ":" + which; }
    // Queues events to leave in one cycle, each at its frame offset.
    void send(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &events);
    bool sentAll();
    std::vector<ReceivedEvent> received();

private:
    static int process(jack_nframes_t frames, void *self);
    std::string name_;
    jack_client_t *client_ = nullptr;
    jack_port_t *in_ = nullptr, *out_ = nullptr;
    std::atomic<bool> gone_{false};
    std::mutex mutex_;
    std::vector<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> pending_;
    std::vector<ReceivedEvent> received_;
};

bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
