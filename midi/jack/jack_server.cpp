// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The JACK server: one client "Vantrel" with the ports midi_in and midi_out.
// Input devices are the other clients' MIDI output ports, output devices
// their MIDI input ports; the graph follower numbers them and keeps open
// devices connected. Here are only JACK's calls: the client and its
// notices (the graph part) and the process callback (the real-time part).
// The MIDI mapper is midi_out left to the patchbay.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "service/input_slots.h"
#include "jack/jack_library.h"
#include "jack/jack_wake_ups.h"
#include "server/server_presence.h"
#include "server/cycle.h"
#include "server/server.h"
#include "server/short_message.h"

namespace midi {
namespace {

// How long a close of our client is waited for.
constexpr int kCloseSeconds = 2;

// Whether this process is short of what a JACK client needs (its library's
// threads and shared memory), as low limits make it (ulimit -v, -u): its
// open then fails in ways that look like a server's refusal.
bool shortOfResources() {
    // (Its threads' stacks alone take tens of megabytes of address space.)
    rlimit space;
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY && space.rlim_cur < (rlim_t(1) << 30))
        return true;
    constexpr size_t kRoom = size_t(64) << 20;
    void *room = mmap(nullptr, kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return true;
    munmap(room, kRoom);
    pthread_t probe;
    if (pthread_create(&probe, nullptr, [](void *) -> void * { return nullptr; }, nullptr) != 0)
        return true;
    pthread_join(probe, nullptr);
    return false;
}

// Why a client could not be opened, as one of the service's codes.
MMRESULT reasonOf(jack_status_t status) {
    if (status & JackServerFailed)
        return shortOfResources() ? MIDIERR_NORESOURCES : MIDIERR_NOSERVER;
    if (status & JackVersionError)
        return MIDIERR_SERVERVERSION;
    if (shortOfResources())
        return MIDIERR_NORESOURCES;
    if (status & JackShmFailure)
        return MIDIERR_SERVERMEMORY;
    return MIDIERR_SERVERREFUSED;
}

// Caller holds a user of JACK's library.
jack_client_t *openClient(const char *name, MMRESULT &failure) {
    jack_status_t status{};
    jack_client_t *client = jack.jack_client_open(name, JackNoStartServer, &status);
    if (!client)
        failure = reasonOf(status);
    return client;
}

// A port's aliases (jackd's ALSA ports carry the device's name there).
Aliases aliasesOf(jack_port_t *port) {
    Aliases aliases;
    if (!port)
        return aliases;
    std::vector<char> storage(2 * size_t(jack.jack_port_name_size()));
    char *names[2] = {storage.data(), storage.data() + storage.size() / 2};
    int count = jack.jack_port_get_aliases(port, names);
    for (int i = 0; i < count && i < 2; ++i)
        if (*names[i])
            aliases.emplace_back(names[i]);
    return aliases;
}

// The other clients' MIDI ports, leaving out our own and any box's.
PortLists portsOf(jack_client_t *client, const std::string &ownPrefix) {
    PortLists lists;
    for (auto [direction, out] : {std::pair{JackPortIsOutput, &lists.inputs}, std::pair{JackPortIsInput, &lists.outputs}}) {
        const char **names = jack.jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, direction);
        for (const char **p = names; p && *p; ++p) {
            std::string name = *p;
            if (oneOfOurs(name, ownPrefix))
                continue;
            if (Aliases aliases = aliasesOf(jack.jack_port_by_name(client, *p)); !aliases.empty())
                lists.aliases[name] = std::move(aliases);
            out->push_back(std::move(name));
        }
        jack.jack_free(names);
    }
    return lists;
}

class JackServer final : public Server {
public:
    explicit JackServer(ServerListener &listener) : rt_(listener, dropped_, trimmed_), listener_(listener) {}
    ~JackServer() override { unload(); }

    const char *name() const override { return "JACK server"; }

    MMRESULT send(unsigned, DWORD message) override { return rt_.send(message); }

    // JACK's clock (jackd's is the raw monotonic clock) while its library
    // is held and a client of it has opened (JACK's library sets its clock
    // up then); until then the monotonic clock.
    uint64_t nowMicros() override { return clockSet_.load(std::memory_order_acquire) ? jack.jack_get_time() : monotonicMicros(); }

private:
    // ---- The graph part: JACK's calls for the follower.

    bool mayAnswer() override { return jackMayAnswer(); }

    // On the follower's thread, as all of the graph part.
    bool holdLibrary(MMRESULT &failure) {
        if (!held_ && !(held_ = jackLibrary.acquire()))
            failure = MIDIERR_NOSERVER; // no JACK library: no JACK server
        return held_;
    }

    bool join(MMRESULT &failure) override {
        if (!holdLibrary(failure))
            return false;
        jack_client_t *client = openClient(kClientName, failure);
        if (!client)
            return false;
        clockSet_.store(true, std::memory_order_release);
        jack_port_t *in = jack.jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_port_t *out = jack.jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!in || !out) {
            failure = MIDIERR_NOPORTS;
            jack.jack_client_close(client);
            return false;
        }
        client_ = client;
        in_ = in;
        out_ = out;
        inName_ = jack.jack_port_name(in);
        outName_ = jack.jack_port_name(out);
        ownPrefix_ = std::string(jack.jack_get_client_name(client)) + ":";
        rate_.store(jack.jack_get_sample_rate(client), std::memory_order_relaxed);
        period_ = jack.jack_get_buffer_size(client);
        processThread_.store(0, std::memory_order_relaxed);
        inputBytes_ = jack.jack_port_type_get_buffer_size(client, JACK_DEFAULT_MIDI_TYPE);
        bool pipewires = jackLibraryKind() == JackKind::PipeWire;
        mostEvents_ = uint32_t(inputBytes_ > 32 ? (inputBytes_ - (pipewires ? 24 : 32)) / (pipewires ? 8 : 12) : 0);
        clock_.rate = 0;
        jack.jack_set_thread_init_callback(client, &JackServer::threadStarts, this);
        jack.jack_set_sample_rate_callback(client, &JackServer::sampleRateThunk, this);
        jack.jack_set_xrun_callback(client, &JackServer::xrunThunk, this);
        jack.jack_set_process_callback(client, &JackServer::processThunk, this);
        jack.jack_set_port_registration_callback(client, &JackServer::portRegistered, this);
        jack.jack_set_port_rename_callback(client, &JackServer::portRenamed, this);
        // jackd tells a client's loss with the one, PipeWire's JACK with the other.
        jack.jack_on_info_shutdown(client, &JackServer::infoShutdown, this);
        jack.jack_on_shutdown(client, &JackServer::shutdown, this);
        if (jack.jack_activate(client) != 0) {
            failure = MIDIERR_SERVERREFUSED;
            (void)leave(false);
            return false;
        }
        return true;
    }

    // PipeWire's JACK library (1.4) frees memory twice in jack_client_close
    // once its daemon has died: a client whose server went is dropped there,
    // with its threads, which wait on a connection that is gone. jackd's
    // library keeps its state for the whole process and must be closed.
    //
    // jackd2's library now and then waits for good inside jack_client_close
    // once its server went: the close is made on a thread of its own, and
    // not waited for past a bound. (Then the library, which holds its own
    // lock across that wait, opens no client again in this process.)
    bool leave(bool went) override {
        jack_client_t *client = std::exchange(client_, nullptr);
        in_ = out_ = nullptr;
        if (!client || (went && jackLibraryKind() == JackKind::PipeWire))
            return true;
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        try {
            std::thread([client, closed] {
                pthread_setname_np(pthread_self(), "vantrel-close");
                jack.jack_client_close(client);
                closed->set_value();
            }).detach();
        } catch (const std::system_error &) {
            jack.jack_client_close(client); // no thread to be had: closed here
            return true;
        }
        return done.wait_for(std::chrono::seconds(kCloseSeconds)) == std::future_status::ready;
    }

    // The box uses another server: no client of ours is left open, so no
    // thread of JACK's runs; its clock is not read again until a join.
    void unload() override {
        (void)leave(false);
        if (held_)
            jackLibrary.release();
        held_ = false;
        clockSet_.store(false, std::memory_order_release);
    }

    // jackd2's client library can keep the wake-up of a client that closed
    // while ours was opening, and a client that later takes its place
    // downstream of us is never woken: joining again (our client is the
    // process's only one) lets it go. One that outlives that is another
    // client's of this process, which joining again cannot mend. Only jackd's
    // library keeps its wake-ups in files; PipeWire's has none to keep.
    bool clientWakeable() override {
        if (!client_ || jackLibraryKind() != JackKind::Jackd)
            return true;
        std::set<std::string> kept = closedClientWakeUps();
        bool outlived = std::includes(triedToMend_.begin(), triedToMend_.end(), kept.begin(), kept.end());
        triedToMend_ = kept;
        return kept.empty() || outlived;
    }

    PortLists listPorts() override { return portsOf(client_, ownPrefix_); }

    bool listOnce(PortLists &ports, MMRESULT &failure) override {
        if (!mayAnswer() || !holdLibrary(failure))
            return false;
        jack_client_t *client = openClient("vantrel-list", failure);
        if (client) {
            ports = portsOf(client, std::string(jack.jack_get_client_name(client)) + ":");
            jack.jack_client_close(client);
        }
        unload();
        return client;
    }

    std::string ourPort(Direction direction) override { return direction == Direction::Input ? inName_ : outName_; }

    Link link(const std::string &from, const std::string &to) override {
        int result = jack.jack_connect(client_, from.c_str(), to.c_str());
        return result == 0 || result == EEXIST ? Link::Made : Link::NotYet;
    }

    void unlink(const std::string &from, const std::string &to) override {
        jack.jack_disconnect(client_, from.c_str(), to.c_str());
    }

    std::vector<std::pair<std::string, std::string>> links() override {
        std::vector<std::pair<std::string, std::string>> all;
        for (auto [port, ours] : {std::pair{in_, inName_}, std::pair{out_, outName_}}) {
            const char **names = port ? jack.jack_port_get_all_connections(client_, port) : nullptr;
            for (const char **p = names; p && *p; ++p)
                all.push_back(port == in_ ? std::pair{std::string(*p), ours} : std::pair{ours, std::string(*p)});
            jack.jack_free(names);
        }
        return all;
    }

    uint64_t cycles() override { return cycles_.load(std::memory_order_relaxed); }

    bool stillAnswers() override {
        MMRESULT failure = 0;
        jack_client_t *probe = openClient("vantrel-probe", failure);
        if (probe)
            jack.jack_client_close(probe);
        return probe || failure != MIDIERR_NOSERVER;
    }

    // The server's frame count moves on while our process thread sleeps.
    // (PipeWire's JACK leaves a client it does not schedule out of the graph:
    // there no cycle of its own runs either.)
    bool runsWithoutUs() override {
        jack_nframes_t before = jack.jack_last_frame_time(client_);
        uint64_t ours = cycles_.load(std::memory_order_relaxed);
        timespec tick{0, 50 * 1000 * 1000};
        nanosleep(&tick, nullptr);
        return jack.jack_last_frame_time(client_) != before && cycles_.load(std::memory_order_relaxed) == ours;
    }

    // No cycle runs now to take from the queue.
    void forgetQueued() override { rt_.forgetQueued(); }

    // ---- JACK's notification threads: they tell the follower, and ask the
    // server nothing (reading a port's name and flags is the client's own).

    // (The process thread's: its id tells the watch whether it waits to be
    // woken or waits for the CPU.)
    static void threadStarts(void *self) {
        pthread_setname_np(pthread_self(), "vantrel-jack");
        auto *server = static_cast<JackServer *>(self);
        if (server->client_ && pthread_equal(pthread_self(), jack.jack_client_thread_id(server->client_)))
            server->processThread_.store(pid_t(syscall(SYS_gettid)), std::memory_order_relaxed);
    }

    std::optional<uint32_t> serverFrames() override { return jack.jack_last_frame_time(client_); }
    uint32_t period() override { return period_; }

    // The thread's state in /proc: R, running or ready to run; S, waiting.
    bool starved() override {
        pid_t thread = processThread_.load(std::memory_order_relaxed);
        if (!thread)
            return false;
        char path[64], text[512];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        if (got <= 0)
            return false;
        text[got] = 0;
        // "tid (comm) S ...": the state follows the last ')'.
        const char *paren = std::strrchr(text, ')');
        return paren && paren[1] == ' ' && paren[2] == 'R';
    }

    // The process thread works its clock out anew at its next cycle.
    static int sampleRateThunk(jack_nframes_t rate, void *self) {
        auto *server = static_cast<JackServer *>(self);
        server->rate_.store(rate, std::memory_order_relaxed);
        server->clock_.resync.store(true, std::memory_order_release);
        return 0;
    }

    // JACK's count of frames has run on without our cycles.
    static int xrunThunk(void *self) {
        static_cast<JackServer *>(self)->clock_.resync.store(true, std::memory_order_relaxed);
        return 0;
    }

    // The port's direction as a device, if it is another client's MIDI port.
    std::optional<Direction> deviceDirection(jack_port_t *port, const char *name) {
        const char *type = jack.jack_port_type(port);
        if (!type || std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) != 0 || oneOfOurs(name, ownPrefix_))
            return std::nullopt;
        return jack.jack_port_flags(port) & JackPortIsOutput ? Direction::Input : Direction::Output;
    }

    static void portRegistered(jack_port_id_t id, int registered, void *self) {
        auto *driver = static_cast<JackServer *>(self);
        jack_port_t *port = jack.jack_port_by_id(driver->client_, id);
        const char *name = port ? jack.jack_port_name(port) : nullptr;
        // A port that went before it could be looked at; or, for one that
        // went, a number JACK gave to a later port before this notice was
        // read (a replugged device's, say): which port went is not known here.
        if (!name || !*name || (!registered && jack.jack_port_by_name(driver->client_, name))) {
            driver->listener_.notice({GraphNotice::Kind::Unknown});
            return;
        }
        if (auto direction = driver->deviceDirection(port, name))
            driver->listener_.notice({registered ? GraphNotice::Kind::Appeared : GraphNotice::Kind::Vanished, *direction,
                                      name, {}, registered ? aliasesOf(port) : Aliases{}});
    }

    static void portRenamed(jack_port_id_t id, const char *from, const char *to, void *self) {
        auto *driver = static_cast<JackServer *>(self);
        jack_port_t *port = jack.jack_port_by_id(driver->client_, id);
        if (!port || !from || !to) {
            driver->listener_.notice({GraphNotice::Kind::Unknown});
            return;
        }
        if (auto direction = driver->deviceDirection(port, to))
            driver->listener_.notice({GraphNotice::Kind::Renamed, *direction, from, to});
    }

    static void infoShutdown(jack_status_t, const char *, void *self) { static_cast<JackServer *>(self)->listener_.serverGone(); }
    static void shutdown(void *self) { static_cast<JackServer *>(self)->listener_.serverGone(); }

    // ---- The real-time part: no allocation, no lock, no system call, no wait.

    static int processThunk(jack_nframes_t frames, void *self) {
        return static_cast<JackServer *>(self)->process(frames);
    }

    int process(jack_nframes_t frames) {
        // Counted once a cycle, with the cycles in which notes came and left
        // (one store).
        uint64_t counted = cycles_.load(std::memory_order_relaxed) + 1;
        // This cycle's first frame, counted on from the last cycle's.
        jack_nframes_t frame = clock_.next;
        clock_.next = frame + frames;
        rt_.out.buffer = jack.jack_port_get_buffer(out_, frames);
        jack.jack_midi_clear_buffer(rt_.out.buffer);
        rt_.writeQueued();
        void *in = jack.jack_port_get_buffer(in_, frames);
        uint32_t count = jack.jack_midi_get_event_count(in);
        if (count == 0) {
            cycles_.store(counted, std::memory_order_relaxed);
            return 0;
        }
        if (rt_.begin(frames)) {
            // Time stamps: the cycle's start, as frames since the clock's
            // anchor, and each event's offset in the cycle.
            if (frame - clock_.frame >= clock_.rate || clock_.resync.load(std::memory_order_acquire))
                frame = anchorClock(frames);
            uint32_t millisPerFrame16 = clock_.millisPerFrame16;
            uint32_t cycleMillis = clock_.millis + (((frame - clock_.frame) * millisPerFrame16 + clock_.fraction16) >> 16);
            if (count > mostEvents_)
                count = lied();
            auto &to = rt_.to(cycleMillis);
            if (to.one)
                deliverEvents<true>(in, count, to, millisPerFrame16);
            else
                deliverEvents<false>(in, count, to, millisPerFrame16);
        }
        counted += rt_.end();
        cycles_.store(counted, std::memory_order_relaxed);
        return 0;
    }

    // The input buffer's events. It is another client's writing, in memory
    // we share: what it says of its events is bounded by its size (an
    // event's data of up to four bytes is held in the event itself).
    template <bool One, class To> void deliverEvents(void *in, uint32_t count, const To &to, uint32_t millisPerFrame16) {
        const uint8_t *start = static_cast<const uint8_t *>(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack.jack_midi_event_get(&event, in, i) != 0)
                continue;
            if (event.size > 4 && (event.size > inputBytes_ || size_t(event.buffer - start) > inputBytes_ - event.size)) {
                lied();
                return;
            }
            uint32_t at = rt_.inOrder(event.time);
            rt_.deliver<One>(to, event.buffer, uint32_t(event.size), at, uint32_t((uint64_t(at) * millisPerFrame16) >> 16));
        }
    }

    // Off the common path: an input buffer that says more than it can hold
    // is dropped whole, with what the cycle wrote for it so far.
    [[gnu::noinline]] uint32_t lied() {
        jack.jack_midi_clear_buffer(rt_.out.buffer);
        lying_.count();
        return 0;
    }

    // The cycle's output: our midi_out buffer, written through JACK's reserve.
    struct Output {
        void *buffer = nullptr;
        bool put(uint32_t frame, uint32_t packed, uint32_t size) {
            jack_midi_data_t *event = jack.jack_midi_event_reserve(buffer, frame, size);
            if (!event)
                return false;
            event[0] = jack_midi_data_t(packed);
            if (size > 1)
                event[1] = jack_midi_data_t(packed >> 8);
            if (size > 2)
                event[2] = jack_midi_data_t(packed >> 16);
            return true;
        }
        bool writable() const { return true; }
    };
    Cycle<Output> rt_;
    std::atomic<uint64_t> cycles_{0}; // written by the process thread alone
    // Off the common path: an anchor on JACK's clock at this cycle's first
    // frame, which the count of frames takes on from, and what a frame is
    // worth at the rate now.
    [[gnu::noinline]] jack_nframes_t anchorClock(jack_nframes_t frames) {
        clock_.resync.store(false, std::memory_order_relaxed);
        jack_nframes_t frame = jack.jack_last_frame_time(client_);
        clock_.next = frame + frames;
        clock_.rate = std::max<jack_nframes_t>(rate_.load(std::memory_order_relaxed), 1);
        clock_.millisPerFrame16 = uint32_t((uint64_t(1000) << 16) / clock_.rate);
        uint64_t micros = jack.jack_frames_to_time(client_, frame);
        clock_.millis = uint32_t(micros / 1000);
        clock_.fraction16 = uint32_t(micros % 1000 * 65536 / 1000);
        clock_.frame = frame;
        return frame;
    }

    // The process thread's own clock (also reset while the client is not
    // active): milliseconds on JACK's clock at an anchor frame, taken again
    // once a second's frames have passed, so the sound card's clock never
    // drifts far from JACK's. The frames are counted cycle by cycle; an
    // xrun, after which JACK's count runs ahead, has the anchor taken anew.
    struct Clock {
        uint32_t millis = 0, fraction16 = 0; // JACK's time at `frame`: milliseconds, and the rest << 16
        jack_nframes_t frame = 0;
        jack_nframes_t next = 0;             // the next cycle's first frame
        jack_nframes_t rate = 0;             // 0: not anchored yet
        uint32_t millisPerFrame16 = 0;       // milliseconds per frame << 16
        std::atomic<bool> resync{false};     // set by JACK's xrun and rate notices
    };
    Clock clock_;
    std::atomic<jack_nframes_t> rate_{48000}; // the server's rate, as its notice tells
    // The size of a MIDI port's buffer, and the most events one can hold
    // in the library's layout (jackd's: 12 bytes an event after a header of
    // less than 32; PipeWire's: 8 after 24).
    size_t inputBytes_ = 0;
    uint32_t mostEvents_ = 0;
    uint32_t period_ = 0;
    std::atomic<pid_t> processThread_{0};

    // Set while joining, on the follower's thread; the process thread and
    // the notification threads read them only while the client is active.
    ServerListener &listener_;
    std::set<std::string> triedToMend_; // stale wake-ups a join again was to let go of
    bool held_ = false;                // a user of JACK's library
    std::atomic<bool> clockSet_{false}; // and a client of it has opened (read by any thread)
    jack_client_t *client_ = nullptr;
    jack_port_t *in_ = nullptr, *out_ = nullptr;
    std::string inName_ = std::string(kClientName) + ":midi_in", outName_ = std::string(kClientName) + ":midi_out";
    std::string ownPrefix_ = std::string(kClientName) + ":";
};

} // namespace

std::unique_ptr<Server> makeJackServer(ServerListener &listener) { return std::make_unique<JackServer>(listener); }

} // namespace midi
