// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The PipeWire server, natively: a filter node "Vantrel" with the ports
// midi_in and midi_out, carrying raw MIDI as control sequences. Input
// devices are the other nodes' MIDI output ports, output devices their MIDI
// input ports, named as PipeWire's JACK names them (pipewire_graph.h); the
// graph follower numbers them, and the links to the chosen ones are ours
// (they go when the box goes). The node has no media class, so a session
// manager links nothing to it of its own accord.
//
// Here are only PipeWire's calls: the connection, the registry and the links
// on PipeWire's own thread (the graph part), and the process callback on its
// data thread (the real-time part).
#include <spa/control/control.h>
#include <spa/param/buffers.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/utils/result.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "pipewire/control_sequence.h"
#include "service/input_slots.h"
#include "pipewire/pipewire_config.h"
#include "pipewire/pipewire_graph.h"
#include "pipewire/pipewire_library.h"
#include "pipewire/ump.h"
#include "server/cycle.h"
#include "server/server_presence.h"
#include "server/server.h"
#include "server/short_message.h"

namespace midi {
namespace {

constexpr const char *kMidiFormat = "8 bit raw midi";
// How long a join may take: the daemon answers in milliseconds when it is well.
constexpr int64_t kJoinTimeoutNanos = 2'000'000'000;
constexpr int32_t kMidiBufferSize = 32768;

// The buffers a MIDI port asks for: 32 kB, as PipeWire's JACK ports do, so
// that a busy cycle from such a port (up to about 1,360 events) reaches our
// input whole. The size is one value: PipeWire's mixer in front of an input
// offers a range from 4 kB, with which a choice of sizes does not meet.
const spa_pod *midiBuffers(uint8_t *storage, uint32_t size, int32_t count) {
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage, size);
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_buffers, 0);
    if (count) {
        spa_pod_builder_int(&builder, count);
    } else {
        spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
        for (int32_t value : {2, 1, 32}) // default, least, most
            spa_pod_builder_int(&builder, value);
        spa_pod_builder_pop(&builder, &choice);
    }
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_blocks, 0);
    spa_pod_builder_int(&builder, 1);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_size, 0);
    spa_pod_builder_int(&builder, kMidiBufferSize);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_stride, 0);
    spa_pod_builder_int(&builder, 1);
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object));
}

class PipeWireServer final : public Server {
public:
    explicit PipeWireServer(ServerListener &listener) : rt_(listener, dropped_, trimmed_), listener_(listener) {}
    ~PipeWireServer() override { unload(); }

    const char *name() const override { return "PipeWire server"; }

    MMRESULT send(unsigned, DWORD message) override { return rt_.send(message); }

    // PipeWire's clock is the monotonic clock.
    uint64_t nowMicros() override { return monotonicMicros(); }

private:
    // ---- The graph part, on the follower's thread: each call takes
    // PipeWire's thread-loop lock, under which PipeWire's thread runs the
    // events below.

    bool mayAnswer() override { return pipewireAnswers(); }

    // The library, the thread loop and the context are made at the first try
    // and stay while the box tries or uses PipeWire; a try while the daemon
    // does not take us only fails to connect. Where PipeWire's client
    // library, configuration or modules are not installed there is no
    // context, and no daemon this box could reach: it is not tried again.
    bool haveContext() {
        if (context_)
            return true;
        if (noContext_)
            return false;
        noContext_ = true;
        if (!(libraryHeld_ = pipewireLibrary.acquire()))
            return false;
        loop_ = pipewire.pw_thread_loop_new("vantrel-pw", nullptr);
        context_ = loop_ ? makeFilterContext(pipewire.pw_thread_loop_get_loop(loop_)) : nullptr;
        if (!context_ || pipewire.pw_thread_loop_start(loop_) != 0) {
            unload();
            noContext_ = true;
            return false;
        }
        noContext_ = false;
        return true;
    }

    // The box uses another server: PipeWire's threads end, and its library goes.
    void unload() override {
        if (loop_) {
            (void)leave(false);
            pipewire.pw_thread_loop_stop(loop_);
            if (context_)
                pipewire.pw_context_destroy(context_);
            pipewire.pw_thread_loop_destroy(loop_);
        }
        context_ = nullptr;
        loop_ = nullptr;
        if (libraryHeld_)
            pipewireLibrary.release();
        libraryHeld_ = false;
    }

    // Caller holds the loop's lock. The connection to the daemon.
    bool connect(MMRESULT &failure) {
        core_ = pipewire.pw_context_connect(context_, pipewire.pw_properties_new(PW_KEY_APP_NAME, kClientName, nullptr), 0);
        if (!core_) {
            failure = MIDIERR_NOSERVER;
            return false;
        }
        broken_ = false;
        graph_.clear();
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.done = &PipeWireServer::coreDone;
            events.error = &PipeWireServer::coreError;
            return events;
        }();
        pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
        return true;
    }

    // Caller holds the loop's lock. The graph, as the registry tells it. (Asked
    // for after our node: the daemon makes our ports before it tells us a
    // graph of thousands.)
    void watchRegistry() {
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events events{};
            events.version = PW_VERSION_REGISTRY_EVENTS;
            events.global = &PipeWireServer::global;
            events.global_remove = &PipeWireServer::globalRemoved;
            return events;
        }();
        pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
    }

    // Caller holds the loop's lock. Waits, up to the join's bound, until
    // `ready` or the connection broke.
    template <typename Ready> bool waitFor(Ready ready) {
        timespec deadline;
        pipewire.pw_thread_loop_get_time(loop_, &deadline, kJoinTimeoutNanos);
        while (!ready()) {
            if (broken_ || pipewire.pw_thread_loop_timed_wait_full(loop_, &deadline) == -ETIMEDOUT)
                return ready();
        }
        return true;
    }

    // Caller holds the loop's lock: the registry has told all it had.
    bool roundTrip() {
        syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
        syncDone_ = false;
        return waitFor([this] { return syncDone_; }) && !broken_;
    }

    bool join(MMRESULT &failure) override {
        if (!haveContext()) {
            failure = MIDIERR_NOSERVER;
            return false;
        }
        pipewire.pw_thread_loop_lock(loop_);
        bool joined = connect(failure) && addFilter(failure);
        pipewire.pw_thread_loop_unlock(loop_);
        if (!joined)
            (void)leave(false);
        return joined;
    }

    // Caller holds the loop's lock.
    bool addFilter(MMRESULT &failure) {
        failure = MIDIERR_SERVERREFUSED;
        // Not always-process: a node with nothing linked is left out of the
        // graph's cycles, so an idle box wakes neither itself nor the daemon;
        // linked, it runs every cycle.
        filter_ = pipewire.pw_filter_new(core_, kClientName,
                                pipewire.pw_properties_new(PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY, "Filter",
                                                  PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME, kClientName,
                                                  PW_KEY_NODE_DESCRIPTION, kClientName, PW_KEY_NODE_AUTOCONNECT, "false",
                                                  nullptr));
        if (!filter_)
            return false;
        static const pw_filter_events filterEvents = [] {
            pw_filter_events events{};
            events.version = PW_VERSION_FILTER_EVENTS;
            events.state_changed = &PipeWireServer::stateChanged;
            events.process = &PipeWireServer::processThunk;
            return events;
        }();
        pipewire.pw_filter_add_listener(filter_, &filterListener_, &filterEvents, this);
        uint8_t inStorage[256], outStorage[256];
        const spa_pod *inBuffers[] = {midiBuffers(inStorage, sizeof inStorage, 1)};
        const spa_pod *outBuffers[] = {midiBuffers(outStorage, sizeof outStorage, 0)};
        in_ = pipewire.pw_filter_add_port(filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                 pipewire.pw_properties_new(PW_KEY_FORMAT_DSP, kMidiFormat, PW_KEY_PORT_NAME, "midi_in", nullptr),
                                 inBuffers, 1);
        out_ = pipewire.pw_filter_add_port(filter_, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                  pipewire.pw_properties_new(PW_KEY_FORMAT_DSP, kMidiFormat, PW_KEY_PORT_NAME, "midi_out", nullptr),
                                  outBuffers, 1);
        if (!in_ || !out_) {
            failure = MIDIERR_NOPORTS;
            return false;
        }
        filterState_ = PW_FILTER_STATE_CONNECTING;
        if (pipewire.pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0)
            return false;
        // The graph is read once our node is there, ports and all.
        bool there = waitFor([this] { return filterState_ == PW_FILTER_STATE_PAUSED || filterState_ == PW_FILTER_STATE_STREAMING; });
        if (there) {
            watchRegistry();
            // Joined once our node and its two ports are in the graph, so
            // that they can be linked at once.
            there = waitFor([this] {
                uint32_t node = pipewire.pw_filter_get_node_id(filter_);
                return node != SPA_ID_INVALID && graph_.portOfNode(node, "midi_in") && graph_.portOfNode(node, "midi_out");
            }) && roundTrip();
        }
        if (!there) {
            // Refused only when the daemon said no to our node; else it did
            // not answer in time, or went.
            failure = filterState_ == PW_FILTER_STATE_ERROR ? MIDIERR_SERVERREFUSED : MIDIERR_NOSERVER;
            return false;
        }
        joined_ = true;
        return true;
    }

    bool leave(bool) override {
        if (!loop_)
            return true;
        pipewire.pw_thread_loop_lock(loop_);
        joined_ = false;
        while (!made_.empty())
            pipewire.pw_proxy_destroy(made_.begin()->second); // its destroy event forgets it
        if (filter_)
            pipewire.pw_filter_destroy(filter_);
        filter_ = nullptr;
        in_ = out_ = nullptr;
        if (registry_) {
            spa_hook_remove(&registryListener_);
            pipewire.pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry_));
        }
        registry_ = nullptr;
        if (core_) {
            spa_hook_remove(&coreListener_);
            pipewire.pw_core_disconnect(core_);
        }
        core_ = nullptr;
        graph_.clear();
        pipewire.pw_thread_loop_unlock(loop_);
        return true;
    }

    PortLists listPorts() override {
        pipewire.pw_thread_loop_lock(loop_);
        PortLists lists = graph_.devices();
        pipewire.pw_thread_loop_unlock(loop_);
        return lists;
    }

    bool listOnce(PortLists &ports, MMRESULT &failure) override {
        if (!mayAnswer() || !haveContext()) {
            failure = MIDIERR_NOSERVER;
            return false;
        }
        pipewire.pw_thread_loop_lock(loop_);
        bool listed = connect(failure);
        if (listed) {
            watchRegistry();
            listed = roundTrip();
        }
        if (listed)
            ports = graph_.devices();
        else if (core_)
            failure = MIDIERR_SERVERREFUSED;
        pipewire.pw_thread_loop_unlock(loop_);
        unload();
        return listed;
    }

    std::string ourPort(Direction direction) override {
        return std::string(kClientName) + (direction == Direction::Input ? ":midi_in" : ":midi_out");
    }

    // Caller holds the loop's lock. A port by name; our own by our node,
    // whatever another box's node is called.
    std::optional<uint32_t> portNamed(bool output, const std::string &name) {
        if (name == ourPort(output ? Direction::Output : Direction::Input))
            return graph_.portOfNode(pipewire.pw_filter_get_node_id(filter_), output ? "midi_out" : "midi_in");
        return graph_.port(output, name);
    }

    Link link(const std::string &from, const std::string &to) override {
        pipewire.pw_thread_loop_lock(loop_);
        Link result = makeLink(from, to);
        pipewire.pw_thread_loop_unlock(loop_);
        return result;
    }

    // Caller holds the loop's lock.
    Link makeLink(const std::string &from, const std::string &to) {
        if (!joined_)
            return Link::NotYet;
        auto output = portNamed(true, from), input = portNamed(false, to);
        if (!output || !input)
            return Link::NotYet;
        if (graph_.linkBetween(*output, *input) || made_.count({*output, *input}))
            return Link::Made;
        pw_properties *props = pipewire.pw_properties_new(nullptr, nullptr);
        pipewire.pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", *graph_.nodeOf(*output));
        pipewire.pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", *output);
        pipewire.pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", *graph_.nodeOf(*input));
        pipewire.pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", *input);
        // Ours: it goes when the box goes, as a JACK connection does.
        pipewire.pw_properties_set(props, PW_KEY_OBJECT_LINGER, "false");
        auto *proxy = static_cast<pw_proxy *>(pw_core_create_object(core_, "link-factory", PW_TYPE_INTERFACE_Link,
                                                                    PW_VERSION_LINK, &props->dict, sizeof(MadeLink)));
        pipewire.pw_properties_free(props);
        if (!proxy)
            return Link::NotYet;
        auto *made = static_cast<MadeLink *>(pipewire.pw_proxy_get_user_data(proxy));
        *made = {this, {*output, *input}, proxy, {}};
        static const pw_proxy_events linkEvents = [] {
            pw_proxy_events events{};
            events.version = PW_VERSION_PROXY_EVENTS;
            events.destroy = &PipeWireServer::linkDestroyed;
            events.removed = &PipeWireServer::linkEnded;
            events.error = &PipeWireServer::linkFailed;
            return events;
        }();
        pipewire.pw_proxy_add_listener(proxy, &made->listener, &linkEvents, made);
        made_[made->ends] = proxy;
        return Link::Made;
    }

    void unlink(const std::string &from, const std::string &to) override {
        pipewire.pw_thread_loop_lock(loop_);
        if (joined_) {
            auto output = portNamed(true, from), input = portNamed(false, to);
            if (output && input) {
                if (auto id = graph_.linkBetween(*output, *input))
                    pw_registry_destroy(registry_, *id);
                if (auto it = made_.find({*output, *input}); it != made_.end())
                    pipewire.pw_proxy_destroy(it->second);
            }
        }
        pipewire.pw_thread_loop_unlock(loop_);
    }

    std::vector<std::pair<std::string, std::string>> links() override {
        std::vector<std::pair<std::string, std::string>> all;
        pipewire.pw_thread_loop_lock(loop_);
        if (joined_)
            for (const char *port : {"midi_in", "midi_out"})
                if (auto id = graph_.portOfNode(pipewire.pw_filter_get_node_id(filter_), port)) {
                    auto at = graph_.linksAt(*id);
                    all.insert(all.end(), at.begin(), at.end());
                }
        pipewire.pw_thread_loop_unlock(loop_);
        return all;
    }

    uint64_t cycles() override { return cycles_.load(std::memory_order_relaxed); }

    // The daemon's going breaks the connection, which PipeWire's thread
    // tells at once; a daemon that is there but stopped still answers.
    bool stillAnswers() override { return !broken_.load(std::memory_order_relaxed); }

    void forgetQueued() override { rt_.forgetQueued(); }

    // ---- PipeWire's thread, the loop's lock held: the graph's changes go
    // to the follower.

    static void coreDone(void *self, uint32_t id, int seq) {
        auto *server = static_cast<PipeWireServer *>(self);
        if (id == PW_ID_CORE && seq == server->syncSeq_) {
            server->syncDone_ = true;
            pipewire.pw_thread_loop_signal(server->loop_, false);
        }
    }

    static void coreError(void *self, uint32_t id, int, int res, const char *) {
        auto *server = static_cast<PipeWireServer *>(self);
        if (id != PW_ID_CORE || res != -EPIPE)
            return;
        server->broken_ = true;
        pipewire.pw_thread_loop_signal(server->loop_, false);
        if (server->joined_)
            server->listener_.serverGone();
    }

    static void global(void *self, uint32_t id, uint32_t, const char *type, uint32_t, const spa_dict *props) {
        auto *server = static_cast<PipeWireServer *>(self);
        if (auto device = server->graph_.added(id, type, props); device && server->joined_)
            server->listener_.notice({GraphNotice::Kind::Appeared, device->direction, device->port, {}, device->aliases});
        pipewire.pw_thread_loop_signal(server->loop_, false);
    }

    static void globalRemoved(void *self, uint32_t id) {
        auto *server = static_cast<PipeWireServer *>(self);
        if (auto device = server->graph_.removed(id); device && server->joined_)
            server->listener_.notice({GraphNotice::Kind::Vanished, device->direction, device->port});
    }

    // Our node failed or was taken away (a patchbay can destroy it): the
    // box joins again, as after a restart.
    static void stateChanged(void *self, pw_filter_state, pw_filter_state state, const char *) {
        auto *server = static_cast<PipeWireServer *>(self);
        server->filterState_ = state;
        pipewire.pw_thread_loop_signal(server->loop_, false);
        if ((state == PW_FILTER_STATE_ERROR || state == PW_FILTER_STATE_UNCONNECTED) && server->joined_) {
            server->broken_ = true;
            server->listener_.serverGone();
        }
    }

    // A link of ours: removed by someone (it stays removed), refused, or
    // let go of.
    struct MadeLink {
        PipeWireServer *server;
        std::pair<uint32_t, uint32_t> ends;
        pw_proxy *proxy;
        spa_hook listener;
    };
    static void linkEnded(void *data) { pipewire.pw_proxy_destroy(static_cast<MadeLink *>(data)->proxy); }
    static void linkFailed(void *data, int, int, const char *) { linkEnded(data); }
    static void linkDestroyed(void *data) {
        auto *made = static_cast<MadeLink *>(data);
        spa_hook_remove(&made->listener);
        made->server->made_.erase(made->ends);
    }

    // ---- The real-time part, on PipeWire's data thread: no allocation, no
    // lock, no system call, no wait.

    static void processThunk(void *self, spa_io_position *position) {
        static_cast<PipeWireServer *>(self)->process(position);
    }

    void process(spa_io_position *position) {
        // Counted once a cycle, with the cycles in which notes came and left
        // (one store).
        uint64_t counted = cycles_.load(std::memory_order_relaxed) + 1;
        pw_buffer *out = pipewire.pw_filter_dequeue_buffer(out_);
        spa_data *outData = out ? &out->buffer->datas[0] : nullptr;
        rt_.out.begin(outData ? outData->data : nullptr, outData ? outData->maxsize : 0);
        rt_.writeQueued();
        if (pw_buffer *in = pipewire.pw_filter_dequeue_buffer(in_)) {
            counted += deliver(in->buffer->datas[0], position->clock);
            pipewire.pw_filter_queue_buffer(in_, in);
        }
        cycles_.store(counted, std::memory_order_relaxed);
        if (out) {
            outData->chunk->offset = 0;
            outData->chunk->size = rt_.out.used();
            outData->chunk->stride = 1;
            outData->chunk->flags = 0;
            pipewire.pw_filter_queue_buffer(out_, out);
        }
    }

    // What the cycle adds to the count of cycles (Cycle::end()).
    uint64_t deliver(const spa_data &data, const spa_io_clock &clock) {
        auto *sequence = static_cast<spa_pod_sequence *>(
            spa_pod_from_data(data.data, data.maxsize, data.chunk->offset, data.chunk->size));
        if (!sequence || !spa_pod_is_sequence(&sequence->pod) ||
            SPA_POD_BODY_SIZE(&sequence->pod) <= sizeof(spa_pod_sequence_body))
            return 0;
        unsigned n = rt_.begin(uint32_t(std::max<uint64_t>(clock.duration, 1)));
        if (n) {
            // Time stamps: the cycle's start on the monotonic clock, and each
            // event's offset in the cycle at the graph's rate.
            if (clock.rate.denom != clock_.rate)
                rateChanged(clock.rate.denom);
            uint64_t cycleNanos = clock.nsec;
            uint32_t nanosPerFrame = clock_.nanosPerFrame;
            auto &to = rt_.to(uint32_t(cycleNanos / 1000000));
            uint32_t firstMillisNanos = uint32_t(cycleNanos % 1000000);
            spa_pod_control *control;
            SPA_POD_SEQUENCE_FOREACH(sequence, control) {
                // MIDI is a control of bytes (or of UMP words); another
                // value is no event.
                if (control->value.type != SPA_TYPE_Bytes)
                    continue;
                bool ump = control->type != SPA_CONTROL_Midi;
                if (ump && control->type != kControlUmp)
                    continue;
                uint32_t size = SPA_POD_BODY_SIZE(&control->value);
                const uint8_t *bytes = static_cast<const uint8_t *>(SPA_POD_BODY(&control->value));
                uint32_t at = rt_.inOrder(control->offset);
                // (Milliseconds into the cycle, counted from its first millisecond.)
                uint32_t millis = uint32_t((firstMillisNanos + uint64_t(at) * nanosPerFrame) / 1000000);
                if (ump)
                    rt_.deliverEach(to, [&](auto &&each) { readUmp(bytes, size, each); }, at, millis);
                else if (to.one)
                    rt_.deliver<true>(to, bytes, size, at, millis);
                else
                    rt_.deliver(to, bytes, size, at, millis);
            }
        }
        return rt_.end();
    }

    // Off the common path.
    [[gnu::noinline]] void rateChanged(uint32_t rate) {
        clock_.rate = rate;
        clock_.nanosPerFrame = rate ? uint32_t(1'000'000'000 / rate) : 0;
    }

    // The cycle's output: our midi_out buffer, a control sequence.
    struct Output : SequenceWriter {
        bool put(uint32_t offset, uint32_t packed, uint32_t size) { return add(offset, packed, size); }
    };
    Cycle<Output> rt_;
    struct Clock {
        uint32_t rate = 0, nanosPerFrame = 0;
    };
    Clock clock_; // the data thread's own
    std::atomic<uint64_t> cycles_{0}; // written by the data thread alone

    ServerListener &listener_;
    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    bool libraryHeld_ = false;
    bool noContext_ = false; // PipeWire's client side is not installed
    // Under the loop's lock.
    pw_core *core_ = nullptr;
    pw_registry *registry_ = nullptr;
    pw_filter *filter_ = nullptr;
    void *in_ = nullptr, *out_ = nullptr;
    spa_hook coreListener_{}, registryListener_{}, filterListener_{};
    PipeWireGraph graph_;
    std::map<std::pair<uint32_t, uint32_t>, pw_proxy *> made_; // our links, by their ports
    int syncSeq_ = 0;
    bool syncDone_ = false;
    bool joined_ = false;
    pw_filter_state filterState_ = PW_FILTER_STATE_UNCONNECTED;
    std::atomic<bool> broken_{false};
};

} // namespace

std::unique_ptr<Server> makePipeWireServer(ServerListener &listener) { return std::make_unique<PipeWireServer>(listener); }

} // namespace midi
