// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The graph follower against servers of the test's own (fake_server.h): it
// joins, links the open devices, leaves a server that goes or no longer
// answers, makes a client that can no longer be woken anew with every link
// it had, prefers the first server, follows devices as they come, go and
// come back, and nothing the service asks of it waits for a server.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "capture.h"
#include "fake_server.h"
#include "follower/graph_follower.h"
#include "scratch.h"
#include "vantmidi.h"

using midi::Direction;
using Clock = std::chrono::steady_clock;

namespace {

bool eventually(const std::function<bool()> &condition, int ms = 2000) {
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

long millisSince(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

const char *const keys = "keys:out", *const synth = "synth:input";

// A follower on one server ("JACK server"), or two ("PipeWire server"
// second), each made ready by `ready` before the first try to join.
struct Rig {
    FakeServer *first = nullptr, *second = nullptr;
    std::unique_ptr<midi::GraphFollower> follower;

    explicit Rig(int servers = 1, const std::function<void(FakeServer &, FakeServer *)> &ready = {},
                 std::chrono::milliseconds silence = std::chrono::milliseconds(60)) {
        midi::FollowerTiming quick;
        quick.join = quick.retry = std::chrono::milliseconds(5);
        quick.silence = silence;
        quick.preferredRetry = std::chrono::milliseconds(20);
        quick.firstTry = std::chrono::milliseconds(300);
        quick.stop = std::chrono::milliseconds(300);
        quick.firstCycles = std::chrono::milliseconds(30);
        auto make = [&](midi::ServerListener &listener) {
            std::vector<std::unique_ptr<midi::Server>> made;
            auto one = std::make_unique<FakeServer>(listener, "JACK server");
            first = one.get();
            made.push_back(std::move(one));
            if (servers > 1) {
                auto two = std::make_unique<FakeServer>(listener, "PipeWire server");
                second = two.get();
                made.push_back(std::move(two));
            }
            if (ready)
                ready(*first, second);
            else
                first->appear(Direction::Input, keys), first->appear(Direction::Output, synth);
            return made;
        };
        follower = std::make_unique<midi::GraphFollower>(scratchPath("devices-" + std::to_string(++made) + ".ini"), make,
                                                         quick);
    }
    // The keyboard and the synthesizer, opened.
    void openBoth() {
        ASSERT_EQ(follower->openInput(0), MMSYSERR_NOERROR);
        ASSERT_EQ(follower->openOutput(0), MMSYSERR_NOERROR);
    }
    bool linked(FakeServer *server = nullptr) {
        server = server ? server : first;
        return server->linked(keys, "Vantrel:midi_in") && server->linked("Vantrel:midi_out", synth);
    }
    static inline int made = 0;
};

} // namespace

TEST(Follower, JoinsLinksTheOpenDevicesAndFollowsTheServerAsItGoesAndComesBack) {
    StderrCapture said;
    Rig rig;
    ASSERT_TRUE(rig.follower->alive());
    EXPECT_EQ(rig.follower->inputCount(), 1u);
    EXPECT_EQ(rig.follower->outputCount(), 1u);
    rig.openBoth();
    EXPECT_TRUE(eventually([&] { return rig.linked(); }));
    EXPECT_EQ(rig.follower->state().server, "JACK server");

    rig.first->went();
    EXPECT_TRUE(eventually([&] { return !rig.follower->alive(); }));
    std::string name;
    rig.follower->outputName(0, name);
    EXPECT_EQ(name, "synth:input (absent)");
    EXPECT_TRUE(eventually([&] { return rig.follower->state().server.empty(); }));

    rig.first->answer(true);
    EXPECT_TRUE(eventually([&] { return rig.follower->alive() && rig.linked(); }));
    std::string text = said.take();
    EXPECT_NE(text.find("the JACK server went away; waiting for it to come back"), std::string::npos) << text;
    EXPECT_NE(text.find("joined the JACK server"), std::string::npos) << text;

    rig.follower->closeInput(0);
    EXPECT_TRUE(eventually([&] { return !rig.first->linked(keys, "Vantrel:midi_in"); }));
    EXPECT_TRUE(rig.first->linked("Vantrel:midi_out", synth));
}

// A server that is still there but stopped (SIGSTOP): it says nothing, and
// our cycles stop.
TEST(Follower, AServerWhoseCyclesStopAndThatNoLongerAnswersIsLeft) {
    StderrCapture said;
    Rig rig;
    rig.openBoth();
    ASSERT_TRUE(eventually([&] { return rig.linked(); }));
    rig.first->cyclesRun(false);
    rig.first->answer(false);
    EXPECT_TRUE(eventually([&] { return !rig.follower->alive(); }));
    EXPECT_NE(said.take().find("went away"), std::string::npos);
}

// The dead slot: a client that can no longer be woken is made anew, found
// when the graph changes or by the watch on the cycles, and keeps every
// link its ports had, a patchbay's among them.
TEST(Follower, AClientThatIsNoLongerWokenIsMadeAnewWithItsLinks) {
    struct Case {
        const char *how;
        std::function<void(FakeServer &)> happen;
        const char *said;
    };
    const Case cases[] = {
        {"the library kept a closed client's wake-up",
         [](FakeServer &s) { s.wakeable(false), s.appear(Direction::Output, "another:input"); },
         "client library kept the wake-up"},
        {"the server's cycles go on without ours", [](FakeServer &s) { s.cyclesRun(false), s.runsWithoutUs(true); },
         "no longer wakes Vantrel"},
    };
    for (const Case &c : cases) {
        StderrCapture said;
        Rig rig(1, [](FakeServer &s, FakeServer *) {
            s.appear(Direction::Input, keys), s.appear(Direction::Output, synth), s.appear(Direction::Output, "monitor:input");
        });
        rig.openBoth();
        ASSERT_TRUE(eventually([&] { return rig.linked(); })) << c.how;
        rig.first->patch("Vantrel:midi_out", "monitor:input", true); // the person's, in a patchbay
        int joins = rig.first->joins();
        c.happen(*rig.first);
        ASSERT_TRUE(eventually([&] { return rig.first->joins() > joins; })) << c.how;
        rig.first->wakeable(true), rig.first->runsWithoutUs(false), rig.first->cyclesRun(true);
        EXPECT_TRUE(eventually([&] { return rig.follower->alive() && rig.linked(); })) << c.how;
        EXPECT_TRUE(eventually([&] { return rig.first->linked("Vantrel:midi_out", "monitor:input"); })) << c.how;
        EXPECT_NE(said.take().find(c.said), std::string::npos) << c.how;
    }
}

// Just joined, a client the server does not wake is found within the
// server's first few cycles, long before the watch on a silence would.
TEST(Follower, AJoinThatIsNotWokenIsFoundInItsFirstCycles) {
    Rig rig(1, [](FakeServer &s, FakeServer *) {
        s.appear(Direction::Input, keys), s.appear(Direction::Output, synth);
        s.cyclesRun(false), s.framesRun(true);
    });
    ASSERT_TRUE(eventually([&] { return rig.first->joins() >= 2; }, 500)) << "not found in its first cycles";
    rig.first->cyclesRun(true);
    rig.openBoth();
    EXPECT_TRUE(eventually([&] { return rig.linked(); }));
}

// A client that came or went can leave ours without its wake-up: once the
// graph changed, our cycles are watched as closely as after a join.
TEST(Follower, CyclesThatStopAsTheGraphChangesAreFoundWithinTheServersNextFew) {
    Rig rig(1, {}, std::chrono::seconds(30)); // long past the test: the watch on a silence finds nothing here
    rig.openBoth();
    ASSERT_TRUE(eventually([&] { return rig.linked(); }));
    int joins = rig.first->joins();
    rig.first->cyclesRun(false), rig.first->framesRun(true);
    rig.first->appear(Direction::Output, "another:input");
    EXPECT_TRUE(eventually([&] { return rig.first->joins() > joins; }, 1000)) << "not found after the graph changed";
    rig.first->cyclesRun(true);
    EXPECT_TRUE(eventually([&] { return rig.follower->alive() && rig.linked(); }));
}

// Our cycles stop while the server's go on: a thread that waits to be
// woken is made anew; one starved of its CPU is waited out, and said.
TEST(Follower, AStarvedThreadIsToldFromOneThatIsNotWoken) {
    StderrCapture said;
    Rig rig;
    rig.openBoth();
    ASSERT_TRUE(eventually([&] { return rig.linked(); }));
    int joins = rig.first->joins();
    rig.first->starve(true), rig.first->runsWithoutUs(true), rig.first->cyclesRun(false);
    EXPECT_TRUE(eventually([&] { return said.take().find("gets no CPU") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rig.first->joins(), joins) << "a starved box joined again";
    rig.first->starve(false);
    EXPECT_TRUE(eventually([&] { return rig.first->joins() > joins; })) << "a box not woken did not join again";
}

// A library that holds on to our old client for good opens no new one:
// the program is asked to start again, and nothing more is tried here.
std::atomic<int> startsAgain{0};
TEST(Follower, ALibraryThatWillNotLetGoHasTheProgramStartAgain) {
    midi::whenALibraryIsStuck([] { ++startsAgain; });
    StderrCapture said;
    Rig rig;
    rig.openBoth();
    ASSERT_TRUE(eventually([&] { return rig.linked(); }));
    rig.first->stickAtLeave(true);
    rig.first->went();
    EXPECT_TRUE(eventually([&] { return startsAgain.load() == 1; }));
    int joins = rig.first->joins();
    rig.first->answer(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.first->joins(), joins) << "a stuck library was asked for a client again";
    EXPECT_NE(said.take().find("Vantrel starts again"), std::string::npos);
    midi::whenALibraryIsStuck(nullptr);
}

TEST(Follower, JackIsJoinedWheneverItAnswersAndPipeWireOtherwise) {
    StderrCapture said;
    Rig rig(2, [](FakeServer &jack, FakeServer *pipewire) {
        jack.answer(false);
        pipewire->appear(Direction::Input, keys), pipewire->appear(Direction::Output, synth);
        jack.appear(Direction::Input, keys), jack.appear(Direction::Output, synth);
    });
    rig.openBoth();
    EXPECT_TRUE(eventually([&] { return rig.second->isJoined() && rig.linked(rig.second); }));
    EXPECT_EQ(rig.follower->state().server, "PipeWire server");

    rig.first->answer(true);
    EXPECT_TRUE(eventually([&] { return rig.first->isJoined() && !rig.second->isJoined(); }));
    EXPECT_TRUE(eventually([&] { return rig.linked(rig.first); }));
    EXPECT_EQ(rig.follower->state().server, "JACK server");
    EXPECT_NE(said.take().find("the JACK server answers; leaving the PipeWire server for it"), std::string::npos);

    rig.first->went();
    EXPECT_TRUE(eventually([&] { return rig.second->isJoined() && rig.linked(rig.second); }));
}

TEST(Follower, AnOpenDeviceIsLinkedWheneverItsPortComesAndAPatchbaysRemovalStays) {
    Rig rig;
    rig.openBoth();
    ASSERT_TRUE(eventually([&] { return rig.linked(); }));
    for (int round = 0; round < 3; ++round) {
        rig.first->vanish(Direction::Output, synth);
        EXPECT_TRUE(eventually([&] {
            std::string name;
            return rig.follower->outputName(0, name) && name == "synth:input (absent)";
        }));
        rig.first->appear(Direction::Output, synth);
        EXPECT_TRUE(eventually([&] { return rig.linked(); })) << "round " << round;
    }
    // The person removes the link; another port coming changes nothing.
    rig.first->patch("Vantrel:midi_out", synth, false);
    rig.first->appear(Direction::Output, "later:input");
    EXPECT_TRUE(eventually([&] { return rig.follower->outputCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(rig.first->linked("Vantrel:midi_out", synth));
}

TEST(Follower, AServerThatRefusesUsIsSaidAndItsReasonGivenToAnOpen) {
    StderrCapture said;
    Rig rig(1, [](FakeServer &s, FakeServer *) { s.refuse(MIDIERR_SERVERMEMORY); });
    EXPECT_FALSE(rig.follower->alive());
    EXPECT_EQ(rig.follower->openOutput(midi::kMapperId), MIDIERR_SERVERMEMORY);
    EXPECT_NE(said.take().find("the JACK server refused Vantrel"), std::string::npos);
    rig.first->refuse(MMSYSERR_NOERROR);
    EXPECT_TRUE(eventually([&] { return rig.follower->alive(); }));
    EXPECT_EQ(rig.follower->openOutput(midi::kMapperId), MMSYSERR_NOERROR);
}

// A server that hangs in a call (jackd stopped, a library stuck in a close):
// the service's calls, the state a person looks at and the start all go on
// at once; stopping gives up waiting for the follower in its bound.
TEST(Follower, NothingTheServiceAsksWaitsForAServerThatHangs) {
    {
        auto start = Clock::now();
        Rig rig(1, [](FakeServer &s, FakeServer *) { s.hang(true); });
        EXPECT_LT(millisSince(start), 1000);
        EXPECT_FALSE(rig.follower->alive());
        rig.first->hang(false);
        EXPECT_TRUE(eventually([&] { return rig.follower->alive(); }));
    }
    Rig rig;
    rig.openBoth();
    ASSERT_TRUE(eventually([&] { return rig.linked(); }));
    rig.first->hang(true);
    rig.follower->closeInput(0); // the follower now hangs in the unlink
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        rig.follower->state();
        EXPECT_EQ(rig.follower->inputCount(), 1u);
        std::string name;
        EXPECT_TRUE(rig.follower->inputName(0, name));
        EXPECT_EQ(rig.follower->openInput(0), MMSYSERR_NOERROR);
        rig.follower->closeInput(0);
        EXPECT_LT(millisSince(start), 50) << "a service call waited";
    }
    auto start = Clock::now();
    EXPECT_FALSE(rig.follower->stop());
    EXPECT_LT(millisSince(start), 1000);
    rig.first->hang(false); // the follower ends; the rig can go
}
