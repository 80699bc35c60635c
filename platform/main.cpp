// The program's real entry: chooses the front end, holds the instance lock,
// turns SIGINT and SIGTERM into the main window's Close, and calls WinMain.
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>

#include "desktop.h"
#include "frontend.h"
#include "instance_lock.h"
#include "windows.h"
#include "windows_internal.h"

namespace {

bool wantsHeadless(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--headless") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    // Blocked here, before any thread exists, so only the waiting thread below
    // receives them.
    sigset_t closing;
    sigemptyset(&closing);
    sigaddset(&closing, SIGINT);
    sigaddset(&closing, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &closing, nullptr);

    std::unique_ptr<platform::FrontEnd> frontEnd;
    if (!wantsHeadless(argc, argv))
        frontEnd = platform::makeDesktopFrontEnd(argc, argv);
    platform::setFrontEnd(frontEnd ? std::move(frontEnd) : platform::makeHeadlessFrontEnd());

    HINSTANCE previous = platform::anotherInstanceRuns() ? reinterpret_cast<HINSTANCE>(1) : nullptr;

    std::thread([closing] {
        int signal;
        while (sigwait(&closing, &signal) == 0)
            platform::requestMainWindowClose();
    }).detach();

    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += std::string(i > 1 ? " " : "") + argv[i];
    int exitCode = WinMain(reinterpret_cast<HINSTANCE>(1), previous, commandLine.data(), SW_SHOWNORMAL);
    // The desktop goes while main() still runs: Qt's own statics end after it.
    platform::setFrontEnd(platform::makeHeadlessFrontEnd());
    return exitCode;
}
