// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The JACK driver on a real jackd (dummy backend, a private server name),
// with JACK's example clients and a peer of the test's own at the ends.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "capture.h"
#include "service/driver.h"
#include "jack_harness.h"
#include "scratch.h"
#include "vantlib.h"

// Allocations made on the thread that delivers input (JACK's process thread).
// A sanitizer brings its own allocator, so there the count is not taken.
static std::atomic<pthread_t> deliveryThread{};
static std::atomic<long> deliveryAllocations{0};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COUNTS_ALLOCATIONS 0
// A sanitizer slows the process thread enough to miss a cycle now and then.
#define KEEPS_TIME 0
#else
#define COUNTS_ALLOCATIONS 1
#define KEEPS_TIME 1
extern "C" void *__libc_malloc(size_t);
extern "C" void *malloc(size_t size) {
    pthread_t watched = deliveryThread.load(std::memory_order_relaxed);
    if (watched && pthread_equal(pthread_self(), watched))
        deliveryAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
#endif

namespace {

int findDevice(bool input, const std::string &name) {
    UINT n = input ? midiInGetNumDevs() : midiOutGetNumDevs();
    for (UINT i = 0; i < n; ++i) {
        MIDIOUTCAPS caps{};
        if (input)
            midiInGetDevCaps(i, reinterpret_cast<MIDIINCAPS *>(&caps), sizeof(MIDIINCAPS));
        else
            midiOutGetDevCaps(i, &caps, sizeof caps);
        if (name == caps.szPname)
            return int(i);
    }
    return -1;
}

int waitForDevice(bool input, const std::string &name) {
    int id = -1;
    waitUntil([&] { return (id = findDevice(input, name)) >= 0; }, 5000);
    return id;
}

struct Seen {
    WORD wMsg;
    DWORD message;
};
std::mutex seenMutex;
std::vector<Seen> seen;
std::vector<DWORD> stamps; // the time stamps of what `seen` holds

void CALLBACK recordAndPass(HMIDIIN h, WORD wMsg, DWORD instance, DWORD p1, DWORD p2) {
    if (wMsg == MIM_DATA || wMsg == MIM_ERROR) {
        if (!deliveryThread.load())
            deliveryThread.store(pthread_self());
        if (instance == 1) {
            std::lock_guard lock(seenMutex);
            seen.push_back({wMsg, p1});
            stamps.push_back(p2);
        }
    }
    midiInputHandler(h, wMsg, instance, p1, p2);
}

// One process talks to one JACK server at a time, so the tests of a process
// share one server; only the test that kills it starts another.
std::unique_ptr<JackServer> sharedServer;

class Jack : public testing::Test {
protected:
    void SetUp() override {
        if (!sharedServer) {
            // The device table of this process's service lives here.
            std::string config = scratchPath("config");
            mkdir(config.c_str(), 0700);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            sharedServer = std::make_unique<JackServer>();
        }
        ASSERT_TRUE(sharedServer->ready()) << "jackd did not start";
        server = sharedServer.get();
    }
    void TearDown() override {
        SetOutDev(0);
        if (in)
            midiInClose(in);
        if (out)
            midiOutClose(out);
        in = 0;
        out = 0;
    }
    void openThrough(const std::string &from, const std::string &to, DWORD instance = 0) {
        int source = waitForDevice(true, from), sink = waitForDevice(false, to);
        ASSERT_GE(source, 0) << from;
        ASSERT_GE(sink, 0) << to;
        ASSERT_EQ(midiOutOpen(&out, UINT(sink), 0, 0, 0), MMSYSERR_NOERROR);
        SetOutDev(out);
        ASSERT_EQ(midiInOpen(&in, UINT(source), recordAndPass, instance, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        midiInStart(in);
        // A port whose client is not active yet is connected a moment later.
        ASSERT_TRUE(waitUntil([&] { return server->connected(from, "Vantrel:midi_in") && server->connected("Vantrel:midi_out", to); }, 3000));
    }
    jack_client_t *observerClient() { return server->observer(); }
    JackServer *server = nullptr;
    HMIDIIN in = 0;
    HMIDIOUT out = 0;
};

// The callback's time stamp counts milliseconds from midiInStart on the
// server's clock.
TEST_F(Jack, TimeStampsCountMillisecondsFromTheStart) {
    JackPeer peer("vt_stamps");
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
        stamps.clear();
    }
    auto before = std::chrono::steady_clock::now();
    openThrough(peer.port("out"), peer.port("in"), 1);
    auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    peer.send({{0, {0x90, 60, 100}}});
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(seenMutex);
        return !stamps.empty();
    }, 3000));
    auto arrived = std::chrono::steady_clock::now();
    auto ms = [](auto d) { return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    std::lock_guard lock(seenMutex);
    EXPECT_GE(long(stamps[0]) + 2, ms(arrived - started) - 30) << "the note came " << ms(arrived - started) << " ms after the start";
    EXPECT_LE(long(stamps[0]), ms(arrived - before) + 2);
    EXPECT_GE(long(stamps[0]), 690);
}

TEST_F(Jack, DevicesAreTheOtherClientsPortsAndOpeningConnectsThem) {
    JackPeer peer("vt_peer");
    ASSERT_GE(waitForDevice(true, peer.port("out")), 0);
    EXPECT_EQ(findDevice(true, "Vantrel:midi_out"), -1); // our own ports are no devices
    MIDIOUTCAPS mapper;
    midiOutGetDevCaps(MIDI_MAPPER, &mapper, sizeof mapper);
    EXPECT_STREQ(mapper.szPname, "Vantrel:midi_out (patchbay)");

    openThrough(peer.port("out"), peer.port("in"));
    EXPECT_TRUE(waitUntil([&] { return server->connected(peer.port("out"), "Vantrel:midi_in"); }, 2000));
    EXPECT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", peer.port("in")); }, 2000));
    midiInClose(in);
    midiOutClose(out);
    in = 0;
    out = 0;
    EXPECT_TRUE(waitUntil([&] { return !server->connected(peer.port("out"), "Vantrel:midi_in"); }, 2000));
    EXPECT_TRUE(waitUntil([&] { return !server->connected("Vantrel:midi_out", peer.port("in")); }, 2000));

    // The mapper connects nothing and leaves what the user wired alone.
    ASSERT_TRUE(server->connect("Vantrel:midi_out", peer.port("in")));
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, 0), MMSYSERR_NOERROR);
    midiOutClose(out);
    out = 0;
    EXPECT_TRUE(server->connected("Vantrel:midi_out", peer.port("in")));
}

// jack_midiseq plays notes 48 and 60 on channel 1; jack_midi_dump hears the
// sequencer directly and through Vantrel, so each event and its copy must
// carry the same frame.
TEST_F(Jack, ExampleClientsSeeNotesBelowTheSplitReChannelledAtTheSameFrame) {
    std::string dumpFile = scratchPath("dump.txt");
    ChildProcess sequencer({"jack_midiseq", "vt_seq", "4800", "0", "60", "1200", "2400", "48", "1200"});
    ChildProcess dump({"jack_midi_dump", "-a", "vt_dump"}, dumpFile);
    ASSERT_TRUE(server->waitForPort("vt_seq:out"));
    ASSERT_TRUE(server->waitForPort("vt_dump:input"));
    // The ports exist a moment before their clients are active and connectable.
    ASSERT_TRUE(waitUntil([&] { return server->connect("vt_seq:out", "vt_dump:input"); }, 5000));
    AddSplit(1, 50, 2);
    openThrough("vt_seq:out", "vt_dump:input");
    // Until the dump has heard at least four notes below the split, both ways.
    auto copies = [&] {
        std::ifstream in(dumpFile);
        std::stringstream text;
        text << in.rdbuf();
        std::string all = text.str();
        size_t n = 0;
        for (size_t at = all.find(": 91 30"); at != std::string::npos; at = all.find(": 91 30", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return copies() >= 6; }, 20000)) << copies() << " copies heard";
    dump.stop(SIGINT);

    std::map<long, std::multiset<std::string>> byFrame;
    std::ifstream in(dumpFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        long frame;
        char colon;
        std::string a, b;
        if (words >> frame >> colon >> a >> b)
            byFrame[frame].insert(a + " " + b);
    }
    // Before the first frame heard both ways, and after the last, only one of
    // the two connections was in place.
    long first = -1, last = -1;
    for (auto &[frame, events] : byFrame)
        if (events.count("90 30") && events.count("91 30")) {
            if (first < 0)
                first = frame;
            last = frame;
        }
    int pairs = 0;
    for (auto &[frame, events] : byFrame) {
        EXPECT_EQ(events.count("91 3c"), 0u) << "frame " << frame;
        pairs += int(events.count("91 30"));
        if (frame < first || frame > last || !KEEPS_TIME)
            continue;
        EXPECT_EQ(events.count("90 30"), events.count("91 30")) << "frame " << frame;
        EXPECT_EQ(events.count("80 30"), events.count("81 30")) << "frame " << frame;
        EXPECT_EQ(events.count("90 3c") % 2, 0u) << "frame " << frame;
    }
    EXPECT_GE(pairs, 4) << "too few notes came through";
}

TEST_F(Jack, EventsLeaveOnePeriodLaterAtTheFrameTheyCameIn) {
    JackPeer peer("vt_peer");
    openThrough(peer.port("out"), peer.port("in"), 1);
    AddSplit(1, 60, 2);
    peer.send({{5, {0x90, 48, 100}}, {77, {0x90, 72, 100}}, {200, {0xB0, 64, 127}}});
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 3; }, 3000));
    std::vector<ReceivedEvent> got = peer.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0x91, 48, 100}));
    EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0x90, 72, 100}));
    EXPECT_EQ(got[2].bytes, (std::vector<uint8_t>{0xB0, 64, 127}));
    EXPECT_EQ(got[0].frame % 256, 5u);
    EXPECT_EQ(got[1].frame - got[0].frame, 72u);
    EXPECT_EQ(got[2].frame - got[0].frame, 195u);
}

TEST_F(Jack, SystemExclusiveGoesNowhereAndMalformedArrivesAsError) {
    JackPeer peer("vt_peer");
    openThrough(peer.port("out"), peer.port("in"), 1);
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
    }
    AddSplit(1, 60, 2);
    peer.send({{0, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, {1, {0x90, 0x30}}, {2, {0x90, 0x30, 0x40}}});
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 2; }, 3000));
    std::vector<ReceivedEvent> got = peer.received();
    EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0x91, 0x30})); // filtered, and as short as it came in
    EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0x91, 0x30, 0x40}));
    std::lock_guard lock(seenMutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wMsg, MIM_ERROR);
    EXPECT_EQ(seen[0].message, 0x3090u);
    EXPECT_EQ(seen[1].wMsg, MIM_DATA);
    EXPECT_EQ(seen[1].message, 0x403090u);
}

// Events that are not one message, each between two markers: a real-time
// byte inside a message leaves by itself and the message whole; of an event
// longer than its message only the message leaves. Every marker arrives,
// the split applied, and nothing else.
TEST_F(Jack, RealTimeBytesInsideAMessageLeaveApartAndTheMessageWhole) {
    JackPeer peer("vt_raw");
    openThrough(peer.port("out"), peer.port("in"), 1);
    AddSplit(1, 60, 2);
    using Bytes = std::vector<uint8_t>;
    const Bytes bad[] = {{0x90, 0x30, 0xF8, 0x40}, {0x90, 0xF8, 0x30, 0x40}, {0x90, 0x30, 0x40, 0, 0, 0},
                         {0x90, 0x30, 0x40, 0x80, 0x30, 0x40}, {0x90, 0x30, 0x40, 0xF0, 0x01, 0xF7}};
    const Bytes expected[][2] = {{{0xF8}, {0x91, 0x30, 0x40}}, {{0xF8}, {0x91, 0x30, 0x40}},
                                 {{0x91, 0x30, 0x40}, {}}, {{0x91, 0x30, 0x40}, {}}, {{0x91, 0x30, 0x40}, {}}};
    std::vector<std::pair<uint32_t, Bytes>> cycle;
    uint32_t frame = 0;
    uint8_t marker = 1;
    for (const Bytes &event : bad) {
        cycle.push_back({frame++, {0x90, 0x48, marker++}});
        cycle.push_back({frame++, event});
    }
    cycle.push_back({frame, {0x90, 0x48, marker}});
    peer.send(cycle);
    std::vector<Bytes> want;
    marker = 1;
    for (const auto &parts : expected) {
        want.push_back({0x90, 0x48, marker++});
        for (const Bytes &part : parts)
            if (!part.empty())
                want.push_back(part);
    }
    want.push_back({0x90, 0x48, marker});
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= want.size(); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Bytes> got;
    for (const ReceivedEvent &event : peer.received())
        got.push_back(event.bytes);
    EXPECT_EQ(got, want);
}

TEST_F(Jack, SendsFromAnotherThreadGoOutInTheNextCycle) {
    JackPeer peer("vt_peer");
    ASSERT_GE(waitForDevice(false, peer.port("in")), 0);
    ASSERT_EQ(midiOutOpen(&out, UINT(findDevice(false, peer.port("in"))), 0, 0, 0), MMSYSERR_NOERROR);
    // (The open returns at once; the graph's thread links the port a moment
    // later, and what leaves before that reaches no one.)
    ASSERT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", peer.port("in")); }, 3000));
    for (DWORD note = 40; note < 50; ++note)
        EXPECT_EQ(midiOutShortMsg(out, 0x400090 | note << 8), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x3C), MIDIERR_BADMSG); // no status byte
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 10; }, 3000));
    std::vector<ReceivedEvent> got = peer.received();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[9].bytes, (std::vector<uint8_t>{0x90, 49, 0x40}));
}

TEST_F(Jack, TheRealTimePathAllocatesNothing) {
    if (!COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    JackPeer peer("vt_peer");
    openThrough(peer.port("out"), peer.port("in"));
    AddSplit(1, 60, 2);
    constexpr int kCycles = 100, kPerCycle = 100;
    peer.send({{0, {0x90, 1, 1}}}); // the first delivery names the thread to watch
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 1; }, 3000));
    deliveryAllocations = 0;
    for (int c = 0; c < kCycles; ++c) {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> burst;
        for (int i = 0; i < kPerCycle; ++i)
            burst.push_back({uint32_t(i * 2), {uint8_t(0x90 | (i % 16)), uint8_t(i), 100}});
        peer.send(burst);
    }
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 1 + kCycles * kPerCycle; }, 10000))
        << peer.received().size();
    EXPECT_EQ(deliveryAllocations.load(), 0);
    deliveryThread = pthread_t{};
}

// Three synthesizers that were there once come back in another order: each
// number still means its own port, and while they are gone the devices are
// listed all the same, marked.
TEST_F(Jack, DevicesKeepTheirNumbersWhenTheirPortsComeBackInAnotherOrder) {
    std::map<std::string, int> numbers;
    {
        JackPeer a("vt_synthA"), b("vt_synthB"), c("vt_synthC");
        for (JackPeer *peer : {&a, &b, &c})
            numbers[peer->port("in")] = waitForDevice(false, peer->port("in"));
    }
    for (auto &[port, id] : numbers) {
        ASSERT_GE(id, 0) << port;
        std::string absent = port + " (absent)";
        int number = id; // (a lambda may not take a structured binding before C++20's clang)
        EXPECT_TRUE(waitUntil([&] { return findDevice(false, absent) == number; }, 3000)) << absent;
    }
    JackPeer b("vt_synthB"), c("vt_synthC"), a("vt_synthA");
    for (JackPeer *peer : {&a, &b, &c})
        EXPECT_EQ(waitForDevice(false, peer->port("in")), numbers[peer->port("in")]) << peer->port("in");
}

// A synthesizer restarted while Vantrel runs, and one that was not there yet
// when it was chosen: each is connected as soon as its port is there.
TEST_F(Jack, AnOpenDeviceIsConnectedWheneverItsPortIsThere) {
    int keys, synth;
    {
        JackPeer first("vt_keys"), second("vt_synth");
        keys = waitForDevice(true, first.port("out"));
        synth = waitForDevice(false, second.port("in"));
    }
    ASSERT_TRUE(waitUntil([&] { return findDevice(false, "vt_synth:in (absent)") == synth; }, 3000));
    // Chosen while both are gone: the opens succeed.
    ASSERT_EQ(midiOutOpen(&out, UINT(synth), 0, 0, 0), MMSYSERR_NOERROR);
    SetOutDev(out);
    ASSERT_EQ(midiInOpen(&in, UINT(keys), recordAndPass, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    midiInStart(in);
    AddSplit(1, 60, 2);
    auto passes = [&](JackPeer &keysPeer, JackPeer &synthPeer) {
        size_t before = synthPeer.received().size();
        return waitUntil([&] {
            keysPeer.send({{0, {0x90, 48, 100}}});
            return synthPeer.received().size() > before && synthPeer.received().back().bytes[0] == 0x91;
        }, 3000);
    };
    {
        JackPeer keysPeer("vt_keys"), synthPeer("vt_synth");
        EXPECT_TRUE(waitUntil([&] { return server->connected(keysPeer.port("out"), "Vantrel:midi_in"); }, 3000));
        EXPECT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", synthPeer.port("in")); }, 3000));
        EXPECT_TRUE(passes(keysPeer, synthPeer));
    }
    // The synthesizer restarts.
    JackPeer keysPeer("vt_keys");
    {
        JackPeer synthPeer("vt_synth");
        EXPECT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", synthPeer.port("in")); }, 3000));
        EXPECT_TRUE(passes(keysPeer, synthPeer));
    }
    JackPeer synthPeer("vt_synth");
    EXPECT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", synthPeer.port("in")); }, 3000));
    EXPECT_TRUE(passes(keysPeer, synthPeer));
}

// A connection the person removed in a patchbay is not put back because
// something else happened in the graph.
TEST_F(Jack, AConnectionRemovedInAPatchbayStaysRemoved) {
    JackPeer peer("vt_peer");
    openThrough(peer.port("out"), peer.port("in"));
    ASSERT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", peer.port("in")); }, 2000));
    ASSERT_EQ(jack_disconnect(observerClient(), "Vantrel:midi_out", peer.port("in").c_str()), 0);
    JackPeer another("vt_another"); // ports come and go elsewhere
    waitForDevice(false, another.port("in"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(server->connected("Vantrel:midi_out", peer.port("in")));
    EXPECT_TRUE(server->connected(peer.port("out"), "Vantrel:midi_in"));
}

// The list a person chose from keeps its meaning while ports come and go.
TEST_F(Jack, APositionChosenMeansThePortThatWasShownThere) {
    auto peer = std::make_unique<JackPeer>("vt_first");
    JackPeer second("vt_second");
    int shown = waitForDevice(false, second.port("in"));
    ASSERT_GE(shown, 0);
    UINT count = midiOutGetNumDevs();
    peer.reset(); // while the list is on screen, one goes
    JackPeer third("vt_third"); // and one comes
    waitForDevice(false, third.port("in"));
    EXPECT_GE(midiOutGetNumDevs(), count);
    ASSERT_EQ(midiOutOpen(&out, UINT(shown), 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(waitUntil([&] { return server->connected("Vantrel:midi_out", second.port("in")); }, 2000));
    EXPECT_FALSE(server->connected("Vantrel:midi_out", third.port("in")));
}

// The server dies: the handles stay valid and close as ever, sends say the
// server has gone, and a device opened meanwhile waits for a server, as
// every open one does. (Its coming back is tried on the real program, in a
// process with no other JACK clients: see live_graph_jack.sh.)
// A cycle that holds more than the output buffer takes (the keyboard's own
// burst, and as many messages sent from another thread for that cycle):
// what fits passes, only what does not is dropped, and the note-offs among
// them are counted and said.
TEST_F(Jack, AFullOutputBufferDropsOnlyWhatDoesNotFitAndSaysSo) {
    JackPeer peer("vt_full");
    openThrough(peer.port("out"), peer.port("in"));
    StderrCapture capture;
    constexpr int kBurst = 2000, kCycles = 40;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> burst;
    for (int i = 0; i < kBurst; ++i)
        burst.push_back({0, {0x80, uint8_t(i % 128), 0x40}});
    for (int cycle = 0; cycle < kCycles; ++cycle)
        peer.send(burst);
    // Well inside the bursts (40 cycles, 213 ms).
    ASSERT_TRUE(waitUntil([&] { return !peer.received().empty(); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < kBurst; ++i)
        midiOutShortMsg(out, 0x400080 | DWORD(i % 128) << 8);
    size_t received = 0;
    ASSERT_TRUE(waitUntil([&] { return peer.sentAll(); }, 3000));
    waitUntil([&] {
        size_t now = peer.received().size();
        bool still = now == received;
        received = now;
        return still;
    }, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<ReceivedEvent> got = peer.received();
    std::map<uint64_t, size_t> perCycle; // by the cycle they arrived in (256 frames)
    for (const ReceivedEvent &event : got)
        ++perCycle[event.frame / 256];
    size_t most = 0;
    for (auto &[cycle, count] : perCycle)
        most = std::max(most, count);
    midiInClose(in);
    in = 0;
    midi::installDriver(nullptr); // the box ends: it says the count in all
    std::string said = capture.take();
    unsigned dropped = 0, noteOffs = 0;
    size_t at = said.find("Vantrel: in all ");
    ASSERT_NE(at, std::string::npos) << "received " << got.size() << ": " << said;
    ASSERT_EQ(std::sscanf(said.c_str() + at, "Vantrel: in all %u messages, %u note-offs", &dropped, &noteOffs), 2) << said;
    EXPECT_NE(said.find("a cycle held more than the output buffer takes"), std::string::npos) << said;
    // The full cycle passed more than one burst: what fitted of the rest
    // went out too. Only what did not fit was dropped, each counted. (The
    // totals are not compared: a cycle that JACK skips under such a load
    // loses a burst, or hands the last one on again.)
    EXPECT_GT(most, size_t(kBurst));
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(dropped, unsigned(kBurst));
    EXPECT_EQ(noteOffs, dropped);
}

TEST_F(Jack, ServerGoingAwayLeavesHandlesThatStillClose) {
    JackPeer peer("vt_peer");
    openThrough(peer.port("out"), peer.port("in"));
    server->kill(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return midiOutShortMsg(out, 0x403C90) == MIDIERR_SERVERGONE; }, 5000));
    HMIDIOUT another = 0;
    EXPECT_EQ(midiOutOpen(&another, MIDI_MAPPER, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(another, 0x403C90), MIDIERR_SERVERGONE);
    EXPECT_EQ(midiOutClose(another), MMSYSERR_NOERROR);
    // Every device is listed absent while no server answers (a number whose
    // port was forgotten at a join stays a hole: unused).
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPS caps;
        midiOutGetDevCaps(id, &caps, sizeof caps);
        std::string name = caps.szPname;
        EXPECT_TRUE(name.find("(absent)") != std::string::npos || name == "(unused)") << name;
    }
    EXPECT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    SetOutDev(0);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    in = 0;
    out = 0;
}

} // namespace
