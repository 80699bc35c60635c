// The JACK driver: one client "Vantrel" with the ports midi_in and midi_out.
// Input devices are the other clients' MIDI output ports, output devices
// their MIDI input ports, numbered for good by the device table. An open
// device is connected to our port whenever its port is there: at the open,
// when the port appears later or comes back, and when the server itself
// comes back. The MIDI mapper is midi_out left to the patchbay.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device_table.h"
#include "driver.h"
#include "input_slots.h"
#include "kernel/profile_file.h"
#include "send_queue.h"
#include "short_message.h"

namespace midi {
namespace {

constexpr const char *kClientName = "Vantrel";
constexpr const char *kTableFile = "vantrel-devices.ini";
// How often a server that went away is looked for again, and a connection
// that could not be made yet is tried again.
constexpr auto kReconnectInterval = std::chrono::milliseconds(500);
constexpr auto kRetryInterval = std::chrono::milliseconds(100);

// True on JACK's process thread while it delivers a cycle's input: a send
// made then joins that cycle. (Initial-exec: one load from the thread's block.)
__attribute__((tls_model("initial-exec"))) thread_local bool deliveringCycle = false;

void quiet(const char *) {}

// Why a client could not be opened, as one of the service's codes.
MMRESULT reasonOf(jack_status_t status) {
    if (status & JackServerFailed)
        return MIDIERR_NOSERVER;
    if (status & JackVersionError)
        return MIDIERR_SERVERVERSION;
    if (status & JackShmFailure)
        return MIDIERR_SERVERMEMORY;
    return MIDIERR_SERVERREFUSED;
}

jack_client_t *openClient(const char *name, MMRESULT &failure) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t *client = jack_client_open(name, JackNoStartServer, &status);
    if (!client)
        failure = reasonOf(status);
    return client;
}

// The other clients' MIDI ports, leaving out our own and any box's.
PortLists listPorts(jack_client_t *client, const std::string &ownPrefix) {
    PortLists lists;
    for (auto [direction, out] : {std::pair{JackPortIsOutput, &lists.inputs}, std::pair{JackPortIsInput, &lists.outputs}}) {
        const char **names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, direction);
        for (const char **p = names; p && *p; ++p) {
            std::string name = *p;
            if (name.rfind(ownPrefix, 0) != 0 && name.rfind(std::string(kClientName) + ":", 0) != 0)
                out->push_back(name);
        }
        jack_free(names);
    }
    return lists;
}

std::string tablePath() { return platform::profile::profilePath(kTableFile); }

class JackDriver final : public Driver {
public:
    static std::unique_ptr<Driver> connect(MMRESULT &failure) {
        jack_client_t *client = openClient(kClientName, failure);
        if (!client)
            return nullptr;
        auto driver = std::unique_ptr<JackDriver>(new JackDriver());
        if (!driver->start(client, failure))
            return nullptr;
        return driver;
    }

    ~JackDriver() override { retire(); }

    void retire() override {
        {
            std::lock_guard lock(wakeMutex_);
            stopping_ = true;
        }
        woken_.notify_all();
        if (patchbay_.joinable())
            patchbay_.join();
        std::lock_guard lock(mutex_);
        closeClient();
    }

    bool alive() const override { return alive_.load(std::memory_order_acquire); }

    unsigned inputCount() override {
        std::lock_guard lock(mutex_);
        return table_.count(Direction::Input);
    }

    unsigned outputCount() override {
        std::lock_guard lock(mutex_);
        return table_.count(Direction::Output);
    }

    bool inputName(unsigned id, std::string &name) override { return deviceNameOf(Direction::Input, id, name); }

    bool outputName(unsigned id, std::string &name) override {
        if (id != kMapperId)
            return deviceNameOf(Direction::Output, id, name);
        std::lock_guard lock(mutex_);
        name = outName_ + " (patchbay)";
        return true;
    }

    MMRESULT openInput(unsigned id) override { return openDevice(Direction::Input, id); }
    void closeInput(unsigned id) override { closeDevice(Direction::Input, id); }

    MMRESULT openOutput(unsigned id) override {
        if (id != kMapperId)
            return openDevice(Direction::Output, id);
        return alive() ? MMSYSERR_NOERROR : MIDIERR_SERVERGONE;
    }

    void closeOutput(unsigned id) override {
        if (id != kMapperId)
            closeDevice(Direction::Output, id);
    }

    // From inside the callback the message joins this cycle's output at the
    // frame of the message that came in; from anywhere else, the next cycle.
    MMRESULT send(unsigned, DWORD message) override {
        if (!deliveringCycle)
            return sendNextCycle(message);
        // Most are three-byte messages that came in as three bytes: written
        // straight into the event JACK keeps for them.
        if (cycle_.size != 3 || kShortMessageLength[message & 0xFF] != 3)
            return sendInCycle(message);
        jack_midi_data_t *event = jack_midi_event_reserve(cycle_.out, cycle_.frame, 3);
        if (!event)
            return MMSYSERR_NOMEM;
        event[0] = jack_midi_data_t(message);
        event[1] = jack_midi_data_t(message >> 8);
        event[2] = jack_midi_data_t(message >> 16);
        return MMSYSERR_NOERROR;
    }

    uint64_t nowMicros() override { return jack_get_time(); }

private:
    JackDriver() : table_(tablePath()) {}

    // Any other size in the cycle. A malformed event that came in short
    // leaves as short as it came, rather than with data bytes made up for it.
    [[gnu::noinline]] MMRESULT sendInCycle(DWORD message) {
        uint32_t size = std::min<uint32_t>(kShortMessageLength[message & 0xFF], cycle_.size);
        if (size == 0)
            return MIDIERR_BADMSG;
        jack_midi_data_t *event = jack_midi_event_reserve(cycle_.out, cycle_.frame, size);
        if (!event)
            return MMSYSERR_NOMEM;
        for (uint32_t i = 0; i < size; ++i)
            event[i] = jack_midi_data_t(message >> (8 * i));
        return MMSYSERR_NOERROR;
    }

    // Kept out of the way of the real-time path's own.
    [[gnu::noinline]] MMRESULT sendNextCycle(DWORD message) {
        if (!alive())
            return MIDIERR_SERVERGONE;
        if (kShortMessageLength[message & 0xFF] == 0)
            return MIDIERR_BADMSG;
        return queue_.push(message) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
    }

    // Caller holds mutex_ (or runs before the driver is shared).
    bool start(jack_client_t *client, MMRESULT &failure) {
        std::lock_guard lock(mutex_);
        if (!join(client, failure))
            return false;
        table_.update(listPorts(client_, ownPrefix_), true);
        patchbay_ = std::thread([this] { followThePatchbay(); });
        return true;
    }

    // Registers our ports on a client that is open and activates it.
    // Caller holds mutex_.
    bool join(jack_client_t *client, MMRESULT &failure) {
        jack_port_t *in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_port_t *out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!in || !out) {
            failure = MIDIERR_NOPORTS;
            jack_client_close(client);
            return false;
        }
        client_ = client;
        in_ = in;
        out_ = out;
        inName_ = jack_port_name(in);
        outName_ = jack_port_name(out);
        ownPrefix_ = std::string(jack_get_client_name(client)) + ":";
        sampleRate_ = jack_get_sample_rate(client);
        jack_set_thread_init_callback(client, &JackDriver::threadStarts, this);
        jack_set_sample_rate_callback(client, &JackDriver::sampleRateThunk, this);
        jack_set_process_callback(client, &JackDriver::processThunk, this);
        // A client that closes takes its ports along with a client's notice.
        jack_set_port_registration_callback(client, &JackDriver::portRegistered, this);
        jack_set_client_registration_callback(client, &JackDriver::clientRegistered, this);
        jack_on_info_shutdown(client, &JackDriver::serverGone, this);
        if (jack_activate(client) != 0) {
            failure = MIDIERR_SERVERREFUSED;
            closeClient();
            return false;
        }
        alive_.store(true, std::memory_order_release);
        return true;
    }

    // Caller holds mutex_.
    void closeClient() {
        alive_.store(false, std::memory_order_release);
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
        in_ = out_ = nullptr;
    }

    bool deviceNameOf(Direction direction, unsigned id, std::string &name) {
        std::lock_guard lock(mutex_);
        if (id >= table_.count(direction))
            return false;
        name = deviceName(table_.port(direction, id), table_.present(direction, id));
        return true;
    }

    std::map<unsigned, int> &users(Direction direction) { return direction == Direction::Input ? inputUsers_ : outputUsers_; }

    // Our port and theirs, in the direction MIDI flows.
    std::pair<std::string, std::string> ends(Direction direction, const std::string &port) {
        return direction == Direction::Input ? std::pair{port, inName_} : std::pair{outName_, port};
    }

    // Caller holds mutex_. An existing connection is as good as a new one.
    // A port whose client is not active yet cannot be connected: it is tried
    // again shortly.
    void connectPort(Direction direction, unsigned id) {
        auto [from, to] = ends(direction, table_.port(direction, id));
        int result = jack_connect(client_, from.c_str(), to.c_str());
        if (result == 0 || result == EEXIST)
            toConnect_.erase({direction, id});
        else
            toConnect_.insert({direction, id});
    }

    // Caller holds mutex_. Brings the table up to date with the ports there
    // now, and connects each open device whose port has just appeared (with
    // `everything`, whose port is there at all: the server is a new one), and
    // those that could not be connected yet. Nothing else is touched: a
    // connection the person removed in a patchbay stays removed.
    void follow(bool everything) {
        std::set<std::pair<Direction, unsigned>> wasThere;
        for (Direction direction : {Direction::Input, Direction::Output})
            for (auto &[id, count] : users(direction))
                if (table_.present(direction, id))
                    wasThere.insert({direction, id});
        table_.update(listPorts(client_, ownPrefix_), false);
        for (Direction direction : {Direction::Input, Direction::Output})
            for (auto &[id, count] : users(direction)) {
                std::pair<Direction, unsigned> device{direction, id};
                if (!table_.present(direction, id))
                    toConnect_.erase(device);
                else if (everything || !wasThere.count(device) || toConnect_.count(device))
                    connectPort(direction, id);
            }
        std::lock_guard flags(wakeMutex_);
        retrying_ = !toConnect_.empty();
    }

    MMRESULT openDevice(Direction direction, unsigned id) {
        std::lock_guard lock(mutex_);
        if (!alive())
            return MIDIERR_SERVERGONE;
        std::string port = table_.port(direction, id);
        if (port.empty())
            return MMSYSERR_BADDEVICEID;
        if (users(direction)[id]++ == 0) {
            table_.keep(direction, id);
            if (table_.present(direction, id))
                connectPort(direction, id);
            if (!toConnect_.empty())
                wake(false, true);
        }
        return MMSYSERR_NOERROR;
    }

    void closeDevice(Direction direction, unsigned id) {
        std::lock_guard lock(mutex_);
        auto it = users(direction).find(id);
        if (it == users(direction).end() || --it->second > 0)
            return;
        users(direction).erase(it);
        toConnect_.erase({direction, id});
        if (alive() && table_.present(direction, id)) {
            auto [from, to] = ends(direction, table_.port(direction, id));
            jack_disconnect(client_, from.c_str(), to.c_str());
        }
    }

    // The patchbay thread: follows the ports as they come and go, and the
    // server when it goes and comes back. JACK's own threads only wake it:
    // they may make no requests of the server.
    void followThePatchbay() {
        std::unique_lock wait(wakeMutex_);
        for (;;) {
            if (!alive())
                woken_.wait_for(wait, kReconnectInterval, [&] { return stopping_; });
            else if (retrying_)
                woken_.wait_for(wait, kRetryInterval, [&] { return stopping_ || portsChanged_ || !alive(); });
            else
                woken_.wait(wait, [&] { return stopping_ || portsChanged_ || !alive(); });
            if (stopping_)
                return;
            bool changed = portsChanged_ || retrying_;
            portsChanged_ = false;
            wait.unlock();
            if (!alive())
                comeBack();
            else if (changed)
                followPorts();
            wait.lock();
        }
    }

    void followPorts() {
        std::lock_guard lock(mutex_);
        if (alive())
            follow(false);
    }

    // The server went away: let go of it (a process talks to one server at a
    // time), and once one answers again, join it as before.
    void comeBack() {
        {
            std::lock_guard lock(mutex_);
            if (client_)
                closeClient();
        }
        MMRESULT failure = 0;
        jack_client_t *client = openClient(kClientName, failure);
        if (!client)
            return;
        std::lock_guard lock(mutex_);
        // What other threads sent for the old server is not played seconds
        // later to the new one. (No cycle runs now to take from the queue.)
        for (uint32_t stale; queue_.pop(stale);) {
        }
        if (join(client, failure))
            follow(true);
    }

    static void threadStarts(void *) { pthread_setname_np(pthread_self(), "vantrel-jack"); }

    static int processThunk(jack_nframes_t frames, void *self) {
        return static_cast<JackDriver *>(self)->process(frames);
    }

    static int sampleRateThunk(jack_nframes_t rate, void *self) {
        static_cast<JackDriver *>(self)->sampleRate_.store(rate, std::memory_order_relaxed);
        return 0;
    }

    static void portRegistered(jack_port_id_t, int, void *self) { static_cast<JackDriver *>(self)->wake(true); }
    static void clientRegistered(const char *, int, void *self) { static_cast<JackDriver *>(self)->wake(true); }

    static void serverGone(jack_status_t, const char *, void *self) {
        auto *driver = static_cast<JackDriver *>(self);
        driver->alive_.store(false, std::memory_order_release);
        driver->wake(false);
    }

    void wake(bool portsChanged, bool retry = false) {
        {
            std::lock_guard lock(wakeMutex_);
            portsChanged_ = portsChanged_ || portsChanged;
            retrying_ = retrying_ || retry;
        }
        woken_.notify_all();
    }

    // The real-time path: no allocation, no lock, no system call, no wait.
    int process(jack_nframes_t frames) {
        void *out = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(out);
        for (uint32_t queued; queue_.pop(queued);) {
            uint8_t bytes[3];
            if (size_t size = encodeShortMessage(queued, bytes))
                jack_midi_event_write(out, 0, bytes, size);
        }
        void *in = jack_port_get_buffer(in_, frames);
        uint32_t count = jack_midi_get_event_count(in);
        if (count == 0)
            return 0;
        Delivery started[HandleTable<InputSlot, 0>::kSlots];
        if (unsigned n = beginCycle(started)) {
            // Time stamps: the cycle's start on JACK's clock, read once, and
            // each event's offset in the cycle.
            uint32_t cycleMillis = uint32_t(jack_frames_to_time(client_, jack_last_frame_time(client_)) / 1000);
            uint32_t millisPerFrame16 = uint32_t((uint64_t(1000) << 16) / sampleRate_.load(std::memory_order_relaxed));
            cycle_.out = out;
            deliveringCycle = true;
            for (uint32_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, in, i) != 0)
                    continue;
                DecodedEvent decoded = decodeEvent(event.buffer, event.size);
                if (decoded.kind == EventKind::Ignored)
                    continue;
                cycle_.frame = event.time;
                cycle_.size = uint32_t(event.size);
                WORD wMsg = decoded.kind == EventKind::Short ? MIM_DATA : MIM_ERROR;
                uint32_t millis = cycleMillis + uint32_t((uint64_t(event.time) * millisPerFrame16) >> 16);
                deliverInCycle(started, n, wMsg, decoded.packed, millis);
            }
            deliveringCycle = false;
        }
        endCycle();
        return 0;
    }

    // State of the cycle being delivered: valid on the process thread while
    // deliveringCycle is true, and only there.
    struct Cycle {
        void *out = nullptr;      // this cycle's midi_out buffer
        jack_nframes_t frame = 0; // the frame of the event being delivered
        uint32_t size = 0;        // its size in bytes
    };
    Cycle cycle_;
    std::atomic<bool> alive_{false};
    std::atomic<jack_nframes_t> sampleRate_{48000};
    SendQueue<4096> queue_;

    // Everything below is guarded by mutex_ (the process thread reads the
    // port handles, which change only while the client is not active).
    std::mutex mutex_;
    jack_client_t *client_ = nullptr;
    jack_port_t *in_ = nullptr, *out_ = nullptr;
    std::string inName_ = std::string(kClientName) + ":midi_in", outName_ = std::string(kClientName) + ":midi_out";
    std::string ownPrefix_;
    DeviceTable table_;
    std::map<unsigned, int> inputUsers_, outputUsers_; // open devices, by id
    std::set<std::pair<Direction, unsigned>> toConnect_; // open, their ports there, not connected yet

    // The patchbay thread and what wakes it.
    std::thread patchbay_;
    std::mutex wakeMutex_;
    std::condition_variable woken_;
    bool portsChanged_ = false;
    bool retrying_ = false; // connections wait to be made
    bool stopping_ = false;
};

} // namespace

std::unique_ptr<Driver> connectJackDriver(MMRESULT &failure) { return JackDriver::connect(failure); }

MMRESULT listDevices(DeviceListing &listing) {
    MMRESULT failure = 0;
    jack_client_t *client = openClient("vantrel-list", failure);
    if (!client)
        return failure;
    PortLists present = listPorts(client, std::string(jack_get_client_name(client)) + ":");
    jack_client_close(client);
    DeviceTable table(tablePath());
    table.update(present, false);
    table.keepAll(); // a person reads them, and may store any of them
    for (Direction direction : {Direction::Input, Direction::Output}) {
        auto &out = direction == Direction::Input ? listing.inputs : listing.outputs;
        for (unsigned id = 0; id < table.count(direction); ++id)
            out.emplace_back(table.port(direction, id), table.present(direction, id));
    }
    listing.patchbay = std::string(kClientName) + ":midi_out (patchbay)";
    return MMSYSERR_NOERROR;
}

} // namespace midi
