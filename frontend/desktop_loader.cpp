// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Finding, trying and loading the desktop module. Whether a display really
// answers is asked in a child process, with a bound: of the display itself
// (display_check.h) where Qt would run on Wayland or X, else of Qt, which
// ends the process it runs in when its display is gone, unreachable or
// unknown.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "desktop.h"
#include "display_check.h"
#include "windows.h"

namespace platform {
namespace {

// The caller's work to run while the desktop loads: started once, at the
// latest when the loader returns.
class Meanwhile {
  public:
    explicit Meanwhile(void (*work)()) : work_(work) {}
    ~Meanwhile() { start(); }
    void start() {
        if (work_)
            std::exchange(work_, nullptr)();
    }

  private:
    void (*work_)();
};

bool displayNamed() {
    return !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty() ||
           !environment("QT_QPA_PLATFORM").empty();
}

// On the debug output, which is standard error, in one write.
void say(const std::string &line) { OutputDebugString(("Vantrel: " + line + "\n").c_str()); }

#ifndef VANTREL_WITHOUT_DESKTOP
constexpr const char *kModuleName = "vantrel-desktop.so";
// How long a display may take to answer before the box goes headless.
constexpr int kProbeMillis = 2000;

std::string displayDescription() {
    std::string text;
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        if (!environment(name).empty())
            text += std::string(text.empty() ? "" : ", ") + name + "=" + environment(name);
    return text;
}

// Beside the program's own libraries: in the build beside the program,
// installed in lib/…/vantrel.
std::string findModule() {
    Dl_info library{};
    if (!dladdr(reinterpret_cast<const void *>(&OutputDebugString), &library) || !library.dli_fname)
        return "";
    char resolved[PATH_MAX];
    if (!realpath(library.dli_fname, resolved))
        return "";
    std::string directory(resolved);
    directory.erase(directory.rfind('/'));
    std::string module = directory + "/" + kModuleName;
    return access(module.c_str(), R_OK) == 0 ? module : "";
}

// Whether a signal that closes the program waits for it (main() blocks them
// until its signal thread takes them): the probe then gives up at once, and
// the signal is left for that thread.
bool closingSignalWaits() {
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGHUP) == 1;
}

int millisSince(const timespec &start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Waits for the child within the bound, woken the moment it ends (its end
// of the report pipe closes with it), and looking for a closing signal every
// 10 ms.
bool waitBounded(pid_t child, int report, int &status) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (millisSince(start) < kProbeMillis && !closingSignalWaits()) {
        pollfd end{report, POLLIN, 0};
        if (poll(&end, 1, 10) > 0 && (end.revents & POLLHUP))
            return waitpid(child, &status, 0) == child; // every descriptor of its is closed: it is ending
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return true;
        if (done < 0)
            return false;
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

enum class Probe { Answers, ModuleBroken, NoDisplay };

// Tries the module and Qt in a child process. A module that does not load
// says why through `why`.
Probe tryTheDesktop(const std::string &module, int argc, char **argv, std::string &why, Meanwhile &meanwhile) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return Probe::NoDisplay;
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return Probe::NoDisplay;
    }
    if (child == 0) {
        // The probe dies with the program, and holds none of its
        // descriptors (the instance locks above all) for a moment longer.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        close(report[0]);
        if (report[1] != 3) {
            dup2(report[1], 3);
            report[1] = 3;
        }
        close_range(4, ~0U, 0);
        int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        switch (checkDisplay()) {
        case DisplayAnswer::Answers: _exit(0);
        case DisplayAnswer::Silent: _exit(1);
        case DisplayAnswer::AskQt: break;
        }
        void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto probe = handle ? reinterpret_cast<DesktopProbe>(dlsym(handle, "vantrelDesktopProbe")) : nullptr;
        if (!probe) {
            const char *error = dlerror();
            std::string text = error ? error : "no entry point";
            if (write(report[1], text.data(), text.size()) < 0) {
                // the parent says the module is broken all the same
            }
            _exit(3);
        }
        _exit(probe(argc, argv) == 0 ? 0 : 1);
    }
    close(report[1]);
    meanwhile.start(); // the child has its own copy of the process now
    int status = 0;
    bool ended = waitBounded(child, report[0], status);
    char text[512];
    ssize_t n = read(report[0], text, sizeof text - 1);
    close(report[0]);
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        why = n > 0 ? std::string(text, size_t(n)) : "no entry point";
        return Probe::ModuleBroken;
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Probe::Answers : Probe::NoDisplay;
}

#endif

} // namespace

std::unique_ptr<FrontEnd> loadDesktopFrontEnd([[maybe_unused]] int &argc, [[maybe_unused]] char **argv,
                                              [[maybe_unused]] BoxStateSource state, void (*meanwhileWork)()) {
    Meanwhile meanwhile(meanwhileWork);
    if (!displayNamed())
        return nullptr;
#ifdef VANTREL_WITHOUT_DESKTOP
    say("built without the desktop front end; running headless");
    return nullptr;
#else
    std::string module = findModule();
    if (module.empty()) {
        say(std::string("the desktop front end (") + kModuleName + ") is not installed; running headless");
        return nullptr;
    }
    std::string why;
    switch (tryTheDesktop(module, argc, argv, why, meanwhile)) {
    case Probe::ModuleBroken:
        say("the desktop front end could not be loaded (" + why + "); running headless");
        return nullptr;
    case Probe::NoDisplay:
        say("no desktop answers (" + displayDescription() + "); running headless");
        return nullptr;
    case Probe::Answers:
        break;
    }
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto factory = handle ? reinterpret_cast<DesktopFactory>(dlsym(handle, "vantrelDesktopFrontEnd")) : nullptr;
    if (!factory) {
        const char *why = dlerror();
        say(std::string("the desktop front end could not be loaded (") + (why ? why : "no entry point") +
            "); running headless");
        return nullptr;
    }
    // The module stays loaded for the rest of the process: Qt's own exit
    // handlers live in it.
    return std::unique_ptr<FrontEnd>(factory(argc, argv, state));
#endif
}

} // namespace platform
