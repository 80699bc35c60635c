// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The program's real entry. Before anything else runs, the process is made
// safe to live in (standard streams, signals); then main() reads the few
// options the platform itself answers, chooses the front end, holds the
// instance lock, turns SIGINT, SIGTERM and SIGHUP into the main window's
// Close, and calls WinMain.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "frontend/desktop.h"
#include "kernel/instance_lock.h"
#include "options.h"
#include "user/front_end.h"
#include "vantmidi.h"
#include "windows.h"

namespace {

// How long an orderly close may take once a signal asked for it, before the
// program ends without it (a JACK server that stopped answering blocks its
// clients' requests). The settings are on disk by then.
constexpr int kCloseSeconds = 3;

sigset_t closingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Runs before every library's initialisation: a closed standard stream would
// otherwise become the next file opened (and the debug output would write
// into it), and a signal would end the process before main() can turn it into
// the window's Close.
void prepareProcess(int, char **, char **) {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    sigset_t closing = closingSignals();
    pthread_sigmask(SIG_BLOCK, &closing, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

__attribute__((section(".preinit_array"), used)) void (*const preparesProcess)(int, char **, char **) = prepareProcess;

void say(FILE *stream, const std::string &text) {
    fputs(text.c_str(), stream);
    fflush(stream);
}

// The JACK server the command line named (-s), if any.
std::string namedServer;

// The devices one a line, numbered as vantrel.ini stores the choices.
int listDevices() {
    midi::DeviceListing listing;
    if (MMRESULT failure = midi::listDevices(listing)) {
        char text[MAXERRORLENGTH];
        midiInGetErrorText(failure, text, sizeof text);
        // The text is written for the dialogs; here nothing is chosen. With
        // a JACK server named, only that one was asked.
        std::string line = text;
        if (failure == MIDIERR_NOSERVER && !namedServer.empty())
            line = "No JACK server " + namedServer + " is running, so there are no MIDI devices. Start it (jackd -n " +
                   namedServer + ") and choose the devices again.";
        size_t choose = line.find("choose the devices again");
        if (choose != std::string::npos)
            line.replace(choose, std::string::npos, "list them again.");
        say(stderr, "Vantrel: " + line + "\n");
        return 1;
    }
    // Which server's they are, as a comment in vantrel.ini's own form.
    std::string lines = "; the devices of the " + listing.server + "\n"
                        "InputDevice=0\t<none>\n";
    auto add = [&lines](const char *key, size_t number, const std::pair<std::string, bool> &device) {
        lines.append(key).append(std::to_string(number)).append("\t");
        if (device.first.empty())
            lines.append("(unused)");
        else
            lines.append(device.first).append(device.second ? "" : " (absent)");
        lines.append("\n");
    };
    for (size_t i = 0; i < listing.inputs.size(); ++i)
        add("InputDevice=", i + 1, listing.inputs[i]);
    lines += "OutputDevice=0\t<none>\nOutputDevice=1\t" + listing.patchbay + "\n";
    for (size_t i = 0; i < listing.outputs.size(); ++i)
        add("OutputDevice=", i + 2, listing.outputs[i]);
    say(stdout, lines);
    return 0;
}

// How long a listing may wait for a server: one that accepts a connection and
// then does not answer (stopped, or JACK's client library stuck in a close)
// must not hold the command for good.
constexpr int kListSeconds = 5;

// The listing, bounded in time.
int listDevicesInTime() {
    // A watch that ends the command when the server does not answer in
    // time: a call blocked inside a server's library cannot be called off.
    static std::atomic<bool> listed{false};
    auto watch = [] {
        for (int tenth = 0; tenth < kListSeconds * 10; ++tenth) {
            timespec tick{0, 100 * 1000 * 1000};
            nanosleep(&tick, nullptr);
            if (listed.load())
                return;
        }
        say(stderr, "Vantrel: the server did not answer within " + std::to_string(kListSeconds) +
                        " s; no devices are listed\n");
        _exit(1);
    };
    try {
        std::thread(watch).detach();
    } catch (const std::system_error &) {
        say(stderr, "Vantrel: no thread can be had to bound the listing in time (ulimit -u?); listing without it\n");
    }
    int status = listDevices();
    listed.store(true);
    return status;
}

// The box, JACK's client library and the desktop each want a few
// descriptors; with fewer than this the process could not run, and JACK's
// library crashes rather than say so.
constexpr rlim_t kFewestDescriptors = 64;

// Raises the soft descriptor limit to the hard one (a session's default soft
// limit can be low); false, said why, when even the hard limit is too low.
bool enoughDescriptors() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur >= kFewestDescriptors)
        return true;
    say(stderr, "Vantrel: it may open only " + std::to_string(limit.rlim_cur) + " files (ulimit -n), and needs " +
                    std::to_string(kFewestDescriptors) + "; not starting\n");
    return false;
}

// Exit code 2 and the usage, as for any command line that makes no sense.
int badUsage(const std::string &problem) {
    say(stderr, "Vantrel: " + problem + "\n" + program::usage() + "Try 'vantrel --help' for more.\n");
    return 2;
}

// What the options ask that is done before the box starts, or at once
// instead: an exit code when they ask for no thru box, else -1.
int actOnOptions(const program::Options &options) {
    using Action = program::Options::Action;
    if (options.action == Action::BadUsage)
        return badUsage(options.problem);
    for (const std::string &word : options.operands)
        say(stderr, "Vantrel: '" + word + "' on the command line is not used\n");
    if (!options.server.empty()) {
        // Before JACK's library is touched: it reads the name from there.
        setenv("JACK_DEFAULT_SERVER", options.server.c_str(), 1);
        namedServer = options.server;
        // A JACK server named is the one meant: PipeWire is not tried.
        midi::useJackOnly();
    }
    switch (options.action) {
    case Action::Help:
        say(stdout, program::help());
        return 0;
    case Action::Version:
        say(stdout, program::versionText());
        return 0;
    case Action::List:
        return enoughDescriptors() ? listDevicesInTime() : 1;
    default:
        return -1;
    }
}

// The signal thread: the first closing signal closes the main window; if the
// close does not finish in time, the program ends anyway.
std::atomic<bool> mainEnding{false};

void *watchSignals(void *) {
    sigset_t closing = closingSignals();
    int signal = 0;
    if (sigwait(&closing, &signal) != 0 || mainEnding.load())
        return nullptr;
    platform::requestMainWindowClose();
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kCloseSeconds;
    for (;;) {
        timespec now, left;
        clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = deadline.tv_sec - now.tv_sec;
        left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (left.tv_sec < 0)
            break;
        int got = sigtimedwait(&closing, nullptr, &left);
        if (mainEnding.load())
            return nullptr;
        if (got < 0 && errno == EAGAIN)
            break;
    }
    OutputDebugString("Vantrel: the close did not finish in time (does the JACK server still answer?); "
                      "ending now\n");
    _exit(0);
}

// The MIDI service starts while the desktop does (opening a JACK client takes
// tens of milliseconds): WinMain's first MIDI call then finds the box joined,
// or waiting for a server. The service waits for its first try at a server
// only a moment: a server that does not answer holds nothing up.
pthread_t joiningThread;
bool joining = false;

void *joinTheServer(void *) {
    midiInGetNumDevs();
    return nullptr;
}

// A server's library that holds on to the box's old client for good opens no
// new one in this process: the program closes in order and starts again in
// its place, a process whose library is whole.
std::atomic<bool> startingAgain{false};

void startAgain() {
    startingAgain.store(true);
    platform::requestMainWindowClose();
}

// What the desktop shows of the box at a glance.
platform::BoxState boxState() {
    midi::ServiceState state = midi::serviceState();
    return {state.server, state.inputs, state.outputs, state.patchbay, state.cyclesWithNotesIn, state.cyclesWithNotesOut};
}

void startJoining() { joining = pthread_create(&joiningThread, nullptr, joinTheServer, nullptr) == 0; }

} // namespace

int main(int argc, char **argv) {
    program::Options options = program::readOptions(argc, argv);
    if (int exitCode = actOnOptions(options); exitCode >= 0)
        return exitCode;
    if (!enoughDescriptors())
        return 1;

    bool another = false;
    if (!platform::takeInstanceLock(another))
        return 1; // it has said why
    HINSTANCE previous = another ? reinterpret_cast<HINSTANCE>(1) : nullptr;

    // From here on a closing signal closes the box, whatever it is doing.
    pthread_t signalThread;
    if (int error = pthread_create(&signalThread, nullptr, watchSignals, nullptr)) {
        say(stderr, std::string("Vantrel: it cannot start a thread (") + strerror(error) +
                        "; are ulimit -u or ulimit -v too low?); not starting\n");
        return 1;
    }
    midi::whenALibraryIsStuck(startAgain);

    std::unique_ptr<platform::FrontEnd> desktop;
    if (!options.headless && !another)
        desktop = platform::loadDesktopFrontEnd(argc, argv, boxState, startJoining);
    else if (!another)
        startJoining();
    if (joining)
        pthread_join(joiningThread, nullptr);
    platform::setFrontEnd(desktop ? std::move(desktop) : platform::makeHeadlessFrontEnd());
    platform::watchForUnexpectedExit();

    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += std::string(i > 1 ? " " : "") + argv[i];
    int exitCode = WinMain(reinterpret_cast<HINSTANCE>(1), previous, commandLine.data(), SW_SHOWNORMAL);
    platform::stopWatchingForUnexpectedExit();
    // The devices are closed: the server is let go of. A server's library
    // that does not let go in time is not waited for (nor would its own exit
    // handlers be): the settings are on disk.
    bool letGo = midi::closeService();
    if (startingAgain.load()) {
        fflush(nullptr);
        execv("/proc/self/exe", argv);
        OutputDebugString("Vantrel: it could not start again; ending\n");
        _exit(1);
    }
    if (!letGo) {
        OutputDebugString("Vantrel: the server did not answer as Vantrel left it; ending without waiting\n");
        fflush(nullptr);
        _exit(exitCode);
    }

    mainEnding.store(true);
    pthread_kill(signalThread, SIGTERM);
    pthread_join(signalThread, nullptr);
    // The desktop goes while main() still runs: Qt's own statics end after it.
    platform::setFrontEnd(platform::makeHeadlessFrontEnd());
    return exitCode;
}
