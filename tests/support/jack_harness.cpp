// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "jack_harness.h"

#include <jack/midiport.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <thread>

// Runs a private jackd as a child process and lets a test act on it through an observer client,
// which looks up and connects ports, and through peers, which send and record MIDI events. The
// server has to be constructed before the peers, because its constructor sets the environment by
// which later clients in this process find it. JACK runs a peer's process callback on a thread of
// its own, so the queue and the record are guarded by one mutex. Shutdown callbacks set atomic
// flags that the destructors read before closing a client.
extern char **environ;

// The condition is tested before the clock, so it gets one try even with a timeout of 0.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &outputPath) {
    // Built before the fork, so the child allocates nothing here; the pointers stay good because
    // argv outlives the call to execvp.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Dies with the test, however the test ends, so no server outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // running() also reaps the child, so SIGKILL follows only if SIGTERM has not ended it within
    // three seconds.
    if (!waitUntil([&] { return !running(); }, 3000))
        stop(SIGKILL);
}

bool ChildProcess::running() {
    if (pid_ <= 0)
        return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the process id may be reused by the system; -1 keeps later calls from
        // signalling a stranger.
        pid_ = -1;
        return false;
    }
    return true;
}

// Waits without a time limit, so the signal has to be one that ends the child.
void ChildProcess::stop(int signal) {
    if (pid_ <= 0)
        return;
    ::kill(pid_, signal);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

static void quiet(const char *) {}

JackServer::JackServer(int period) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // The process id keeps test programs that run side by side on different servers.
    name_ = "vantrel-test-" + std::to_string(getpid()) + "-" + std::to_string(rand() % 100000);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // With the private server gone, the box must not find a PipeWire
    // daemon of the machine's instead.
    setenv("PIPEWIRE_REMOTE", "vantrel-test-no-such-daemon", 1);
    process_ = new ChildProcess({"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", std::to_string(period)});
    // jackd needs time to start accepting clients, so the open is retried until it succeeds or ten
    // seconds pass; ready() tells the test which.
    ready_ = waitUntil([&] {
        observer_ = jack_client_open("vantrel-test-observer", JackNoStartServer, nullptr);
        return observer_ != nullptr;
    }, 10000);
    if (ready_) {
        jack_on_shutdown(observer_, [](void *gone) { static_cast<std::atomic<bool> *>(gone)->store(true); }, &gone_);
        jack_activate(observer_);
    }
}

// A client whose server died is left unclosed: closing it can crash libjack.
JackServer::~JackServer() {
    if (observer_ && !gone_ && !killed_)
        jack_client_close(observer_);
    delete process_;
}

// Until the observer has noticed, closing it would still talk to the server.
void JackServer::kill(int signal) {
    // Set before the signal, so the destructor leaves the observer unclosed even if the shutdown
    // callback does not come within the five seconds below.
    killed_ = true;
    process_->stop(signal);
    waitUntil([&] { return gone_.load(); }, 5000);
}

bool JackServer::waitForPort(const std::string &port, int timeoutMs) {
    return waitUntil([&] { return jack_port_by_name(observer_, port.c_str()) != nullptr; }, timeoutMs);
}

// A source port that does not exist counts as not connected.
bool JackServer::connected(const std::string &from, const std::string &to) {
    jack_port_t *port = jack_port_by_name(observer_, from.c_str());
    return port && jack_port_connected_to(port, to.c_str());
}

bool JackServer::connect(const std::string &from, const std::string &to) {
    return jack_connect(observer_, from.c_str(), to.c_str()) == 0;
}

JackPeer::JackPeer(const std::string &name) : name_(name) {
    client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    if (!client_)
        return;
    name_ = jack_get_client_name(client_); // JACK may have had to number it
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // Room for 65536 events, so that up to there the callback does not have to move the whole
    // record to grow it.
    received_.reserve(1 << 16);
    jack_set_process_callback(client_, &JackPeer::process, this);
    jack_on_shutdown(client_, [](void *gone) { static_cast<std::atomic<bool> *>(gone)->store(true); }, &gone_);
    jack_activate(client_);
}

JackPeer::~JackPeer() {
    if (client_ && !gone_)
        jack_client_close(client_);
}

// Each call is one cycle's worth: two calls leave in two successive cycles, in order.
void JackPeer::send(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &events) {
    std::lock_guard lock(mutex_);
    pending_.push_back(events);
}

// True once the last batch has been taken up by the callback, which does not yet mean that a
// receiver has seen it.
bool JackPeer::sentAll() {
    std::lock_guard lock(mutex_);
    return pending_.empty();
}

std::vector<ReceivedEvent> JackPeer::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

// Test code: a lock here is fine, it is not the system's real-time path.
int JackPeer::process(jack_nframes_t frames, void *arg) {
    auto *self = static_cast<JackPeer *>(arg);
    void *out = jack_port_get_buffer(self->out_, frames);
    void *in = jack_port_get_buffer(self->in_, frames);
    // JACK wants the output buffer cleared in every cycle before events are written to it.
    jack_midi_clear_buffer(out);
    uint64_t start = jack_last_frame_time(self->client_);
    std::lock_guard lock(self->mutex_);
    if (!self->pending_.empty()) {
        // JACK accepts events only in order of frame and with offsets below the cycle's length, so
        // a batch must be given that way.
        for (auto &[frame, bytes] : self->pending_.front())
            jack_midi_event_write(out, frame, bytes.data(), bytes.size());
        self->pending_.erase(self->pending_.begin());
    }
    for (uint32_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
        // Event times count from the start of the cycle: offset 10 in a cycle that starts at frame
        // 48000 is recorded as 48010.
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) == 0)
            self->received_.push_back({start + event.time, {event.buffer, event.buffer + event.size}});
    }
    return 0;
}
