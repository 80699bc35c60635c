// The JACK driver: one client "Vantrel" with the ports midi_in and midi_out.
// Input devices are the other clients' MIDI output ports, output devices
// their MIDI input ports, in the order JACK lists them. Opening a device
// connects it to our port; the MIDI mapper is midi_out left to the patchbay.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "driver.h"
#include "send_queue.h"
#include "short_message.h"

namespace midi {
namespace {

constexpr const char *kClientName = "Vantrel";
constexpr size_t kNameBytes = MAXPNAMELEN - 1;

void quiet(const char *) {}

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutToCharacter(const std::string &text, size_t limit) {
    if (text.size() <= limit)
        return text;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

class JackDriver final : public Driver {
public:
    static std::unique_ptr<Driver> connect() {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        jack_status_t status;
        jack_client_t *client = jack_client_open(kClientName, JackNoStartServer, &status);
        if (!client)
            return nullptr;
        auto driver = std::unique_ptr<JackDriver>(new JackDriver(client));
        if (!driver->start())
            return nullptr;
        return driver;
    }

    ~JackDriver() override { retire(); }

    void retire() override {
        if (!client_)
            return;
        alive_.store(false, std::memory_order_release);
        jack_client_close(client_);
        client_ = nullptr;
    }

    bool alive() const override { return alive_.load(std::memory_order_acquire); }

    unsigned inputCount() override { return unsigned(ports(JackPortIsOutput).size()); }
    unsigned outputCount() override { return unsigned(ports(JackPortIsInput).size()); }

    bool inputName(unsigned id, std::string &name) override { return portName(JackPortIsOutput, id, name); }

    bool outputName(unsigned id, std::string &name) override {
        if (id == kMapperId) {
            if (!alive())
                return false;
            name = cutToCharacter(std::string(jack_port_name(out_)) + " (patchbay)", kNameBytes);
            return true;
        }
        return portName(JackPortIsInput, id, name);
    }

    MMRESULT openInput(unsigned id) override {
        return connectDevice(JackPortIsOutput, id, inputs_, [&](const std::string &port) {
            return jack_connect(client_, port.c_str(), jack_port_name(in_));
        });
    }

    void closeInput(unsigned id) override {
        disconnectDevice(id, inputs_, [&](const std::string &port) {
            jack_disconnect(client_, port.c_str(), jack_port_name(in_));
        });
    }

    MMRESULT openOutput(unsigned id) override {
        if (!alive())
            return MIDIERR_SERVERGONE;
        if (id == kMapperId)
            return MMSYSERR_NOERROR;
        return connectDevice(JackPortIsInput, id, outputs_, [&](const std::string &port) {
            return jack_connect(client_, jack_port_name(out_), port.c_str());
        });
    }

    void closeOutput(unsigned id) override {
        if (id == kMapperId)
            return;
        disconnectDevice(id, outputs_, [&](const std::string &port) {
            jack_disconnect(client_, jack_port_name(out_), port.c_str());
        });
    }

    // From inside the callback the message joins this cycle's output at the
    // frame of the message that came in; from anywhere else, the next cycle.
    MMRESULT send(unsigned, DWORD message) override {
        if (!alive_.load(std::memory_order_acquire))
            return MIDIERR_SERVERGONE;
        uint8_t bytes[3];
        size_t size = encodeShortMessage(message, bytes);
        if (size == 0)
            return MIDIERR_BADMSG;
        if (pthread_equal(pthread_self(), processThread_.load(std::memory_order_relaxed)) && cycleOut_) {
            // A malformed event that came in short leaves as short as it came,
            // rather than with data bytes made up for it.
            if (cycleSize_ < size)
                size = cycleSize_;
            uint8_t *event = jack_midi_event_reserve(cycleOut_, cycleFrame_, size);
            if (!event)
                return MMSYSERR_NOMEM;
            for (size_t i = 0; i < size; ++i)
                event[i] = bytes[i];
            return MMSYSERR_NOERROR;
        }
        return queue_.push(message) ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
    }

    uint64_t nowMicros() override { return jack_get_time(); }

private:
    struct Connection {
        std::string port;
        int users = 0;
    };

    explicit JackDriver(jack_client_t *client) : client_(client) {}

    bool start() {
        in_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!in_ || !out_)
            return false;
        ownPrefix_ = std::string(jack_get_client_name(client_)) + ":";
        sampleRate_ = jack_get_sample_rate(client_);
        jack_set_sample_rate_callback(client_, &JackDriver::sampleRateThunk, this);
        jack_set_process_callback(client_, &JackDriver::processThunk, this);
        jack_on_info_shutdown(client_, &JackDriver::shutdownThunk, this);
        if (jack_activate(client_) != 0)
            return false;
        alive_.store(true, std::memory_order_release);
        return true;
    }

    static int processThunk(jack_nframes_t frames, void *self) {
        return static_cast<JackDriver *>(self)->process(frames);
    }

    static int sampleRateThunk(jack_nframes_t rate, void *self) {
        static_cast<JackDriver *>(self)->sampleRate_ = rate;
        return 0;
    }

    static void shutdownThunk(jack_status_t, const char *, void *self) {
        static_cast<JackDriver *>(self)->alive_.store(false, std::memory_order_release);
    }

    // The real-time path: no allocation, no lock, no system call, no wait.
    int process(jack_nframes_t frames) {
        processThread_.store(pthread_self(), std::memory_order_relaxed);
        void *out = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(out);
        uint32_t queued;
        while (queue_.pop(queued)) {
            uint8_t bytes[3];
            if (size_t size = encodeShortMessage(queued, bytes))
                jack_midi_event_write(out, 0, bytes, size);
        }

        void *in = jack_port_get_buffer(in_, frames);
        // The cycle's start on JACK's clock, once; each event adds its offset.
        uint64_t cycleMicros = jack_frames_to_time(client_, jack_last_frame_time(client_));
        uint64_t rate = sampleRate_.load(std::memory_order_relaxed);
        cycleOut_ = out;
        uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) != 0)
                continue;
            DecodedEvent decoded = decodeEvent(event.buffer, event.size);
            if (decoded.kind == EventKind::Ignored)
                continue;
            cycleFrame_ = event.time;
            cycleSize_ = event.size;
            deliverShortMessage(kAnyInput, decoded.kind == EventKind::Short ? MIM_DATA : MIM_ERROR,
                                decoded.packed, cycleMicros + uint64_t(event.time) * 1000000 / rate);
        }
        cycleOut_ = nullptr;
        return 0;
    }

    std::vector<std::string> ports(unsigned long direction) {
        std::vector<std::string> names;
        if (!alive())
            return names;
        const char **list = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, direction);
        for (const char **p = list; p && *p; ++p)
            if (std::string(*p).rfind(ownPrefix_, 0) != 0)
                names.emplace_back(*p);
        jack_free(list);
        return names;
    }

    bool portName(unsigned long direction, unsigned id, std::string &name) {
        std::vector<std::string> names = ports(direction);
        if (id >= names.size())
            return false;
        name = cutToCharacter(names[id], kNameBytes);
        return true;
    }

    template <class Connect>
    MMRESULT connectDevice(unsigned long direction, unsigned id, std::map<unsigned, Connection> &open,
                           Connect connect) {
        if (!alive())
            return MIDIERR_SERVERGONE;
        auto existing = open.find(id);
        if (existing != open.end()) {
            ++existing->second.users;
            return MMSYSERR_NOERROR;
        }
        std::vector<std::string> names = ports(direction);
        if (id >= names.size())
            return MMSYSERR_BADDEVICEID;
        int result = connect(names[id]);
        if (result != 0 && result != EEXIST)
            return MIDIERR_NODEVICE;
        open[id] = Connection{names[id], 1};
        return MMSYSERR_NOERROR;
    }

    template <class Disconnect>
    void disconnectDevice(unsigned id, std::map<unsigned, Connection> &open, Disconnect disconnect) {
        auto existing = open.find(id);
        if (existing == open.end() || --existing->second.users > 0)
            return;
        if (alive())
            disconnect(existing->second.port);
        open.erase(existing);
    }

    jack_client_t *client_;
    jack_port_t *in_ = nullptr;
    jack_port_t *out_ = nullptr;
    std::string ownPrefix_;
    std::atomic<bool> alive_{false};
    std::atomic<pthread_t> processThread_{};
    void *cycleOut_ = nullptr;
    std::atomic<jack_nframes_t> sampleRate_{48000};
    jack_nframes_t cycleFrame_ = 0;
    size_t cycleSize_ = 0; // bytes of the event being delivered
    SendQueue<4096> queue_;
    std::map<unsigned, Connection> inputs_, outputs_;
};

} // namespace

std::unique_ptr<Driver> connectJackDriver() { return JackDriver::connect(); }

} // namespace midi
