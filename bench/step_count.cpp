// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// An independent count of the instructions one thread runs, natively: the
// thread is single-stepped under ptrace, and each step is one instruction
// (a system call counts once, however long it waits). It checks the counts
// callgrind gives, which run the code on valgrind's own machine.
//
//   step_count TID
//       Says "stepping" once the thread is held; at each SIGUSR1 prints
//       "mark N", the instructions since the last mark (or the start); at
//       SIGTERM lets the thread go and ends.
#include <errno.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

volatile sig_atomic_t markWanted = 0, stopWanted = 0;

void onMark(int) { markWanted = 1; }
void onStop(int) { stopWanted = 1; }

void handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a wait for the thread ends at once
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    pid_t thread = pid_t(std::atol(argv[1]));
    handle(SIGUSR1, onMark);
    handle(SIGTERM, onStop);
    handle(SIGINT, onStop);
    if (ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0 || ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0) {
        std::perror("step_count: ptrace");
        return 1;
    }
    int status = 0;
    while (waitpid(thread, &status, __WALL) < 0 && errno == EINTR) {
    }
    std::printf("stepping\n");
    std::fflush(stdout);
    unsigned long long steps = 0;
    auto markIfWanted = [&steps] {
        if (!markWanted)
            return;
        markWanted = 0;
        std::printf("mark %llu\n", steps);
        std::fflush(stdout);
        steps = 0;
    };
    int pass = 0; // a signal for the thread, passed on with the next step
    while (!stopWanted) {
        if (ptrace(PTRACE_SINGLESTEP, thread, nullptr, reinterpret_cast<void *>(long(pass))) != 0)
            break;
        pass = 0;
        pid_t got;
        while ((got = waitpid(thread, &status, __WALL)) < 0 && errno == EINTR)
            markIfWanted();
        if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status))
            return 1;
        if (WIFSTOPPED(status)) {
            int signalNumber = WSTOPSIG(status);
            if (signalNumber == SIGTRAP)
                ++steps;
            else if (status >> 16 == 0) // a signal for the thread, not a ptrace event
                pass = signalNumber;
        }
        markIfWanted();
    }
    // Stopped for the next step (or not running): let it run on alone.
    ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
    return 0;
}
