// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A JACK client that loads a MIDI thru client (Vantrel, or the minimal client
// it is measured against) and measures it: it sends note messages into the
// subject's input and counts what comes back from its output.
//
//   jack_load SUBJECT_IN SUBJECT_OUT instructions RATE CYCLES ZERO MARK
//       Runs the shell command ZERO, then MARK after CYCLES idle cycles, and
//       MARK again after CYCLES cycles with messages at RATE ("N/cycle", or
//       "N/s" of the server's frames); prints the cycles between the marks
//       and the messages sent. Each command runs between two cycles of the
//       subject (on jackd -S: see betweenCycles).
//   jack_load SUBJECT_IN SUBJECT_OUT lossless
//       JACK's own limit of events per cycle, and the most the subject passes
//       with none lost, found exactly.
//   jack_load SUBJECT_IN SUBJECT_OUT bursts SIZE...
//       Each SIZE as the events of one cycle (note-ons, the last a note-off),
//       and how many came back, and whether the note-off did.
//   jack_load --appears PORT
//       Prints the time (CLOCK_REALTIME, nanoseconds) at which PORT appears.
//   jack_load --ports COUNT
//       Registers COUNT other MIDI ports, says "ready" and waits to be ended.
//   jack_load SUBJECT_IN SUBJECT_OUT cpu PID THREAD RATE...
//       Nanoseconds of CPU per cycle of the subject's thread named THREAD, from
//       /proc/PID/task/TID/schedstat, at each RATE of messages per second.
//
// The subject's ports are connected to ours unless it connects them itself.
#include <dirent.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

jack_client_t *client;
jack_port_t *out, *in;
std::atomic<long> cycles{0};
std::atomic<long> milliPerCycle{0}; // thousandths of a message a cycle while sending
std::atomic<long> cyclesToSend{0}; // cycles still to send in
std::atomic<long> sent{0}, received{0};
std::atomic<int> capacityProbe{0}; // 1: find how many events one cycle takes
std::atomic<int> capacity{0};
std::atomic<int> oneBurst{0};             // events to send in the next cycle
std::atomic<bool> noteOffCame{false};     // the last event received was a note-off
// A mark between two cycles of the subject: the cycle that sees it asked
// holds (the subject, which follows us, waits on it) until it is let go.
enum { NoMark, MarkAsked, MarkHeld };
std::atomic<int> mark{NoMark};
std::atomic<long> xruns{0}; // the server's, as it tells them

int countXrun(void *) {
    xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int process(jack_nframes_t frames, void *) {
    if (mark.load(std::memory_order_acquire) == MarkAsked) {
        mark.store(MarkHeld, std::memory_order_release);
        while (mark.load(std::memory_order_acquire) == MarkHeld)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    void *outBuffer = jack_port_get_buffer(out, frames);
    void *inBuffer = jack_port_get_buffer(in, frames);
    jack_midi_clear_buffer(outBuffer);
    uint32_t count = jack_midi_get_event_count(inBuffer);
    received.fetch_add(count, std::memory_order_relaxed);
    jack_midi_event_t last;
    if (count && jack_midi_event_get(&last, inBuffer, count - 1) == 0 && last.size)
        noteOffCame.store((last.buffer[0] & 0xF0) == 0x80, std::memory_order_relaxed);
    if (int n = oneBurst.exchange(0)) {
        for (int i = 0; i < n; ++i) {
            unsigned char note[3] = {static_cast<unsigned char>(i == n - 1 ? 0x80 : 0x90), 72, 64};
            jack_midi_event_write(outBuffer, 0, note, 3);
        }
    }
    if (capacityProbe.load(std::memory_order_relaxed) == 1) {
        unsigned char note[3] = {0x90, 60, 100};
        int n = 0;
        while (jack_midi_event_write(outBuffer, 0, note, 3) == 0)
            ++n;
        jack_midi_clear_buffer(outBuffer); // nothing of it leaves
        capacity = n;
        capacityProbe = 2;
    } else if (cyclesToSend.load(std::memory_order_relaxed) > 0) {
        // A keyboard's notes on channel 1, every other one below the split
        // point, spread evenly over the cycle.
        static long owed = 0, played = 0;
        owed += milliPerCycle.load(std::memory_order_relaxed);
        long n = owed / 1000;
        owed -= n * 1000;
        for (long i = 0; i < n; ++i, ++played) {
            unsigned char note[3] = {0x90, static_cast<unsigned char>(played & 1 ? 36 + played % 24 : 60 + played % 24), 100};
            if (jack_midi_event_write(outBuffer, jack_nframes_t(uint64_t(i) * frames / uint64_t(n)), note, 3) == 0)
                sent.fetch_add(1, std::memory_order_relaxed);
        }
        cyclesToSend.fetch_sub(1, std::memory_order_relaxed);
    }
    cycles.fetch_add(1, std::memory_order_release);
    return 0;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void waitCycles(long n) {
    long until = cycles.load() + n;
    while (cycles.load() < until)
        sleepMs(2);
}

// Sends BURST messages a cycle for n cycles; returns when the last has had a
// cycle to come back.
void sendFor(double perCycle, long n) {
    milliPerCycle = std::lround(perCycle * 1000);
    cyclesToSend = n;
    while (cyclesToSend.load() > 0)
        sleepMs(2);
    waitCycles(3);
}

bool connectTo(const char *subjectIn, const char *subjectOut) {
    std::string ours = jack_get_client_name(client);
    for (int i = 0; i < 6000; ++i) { // a subject under valgrind takes its time
        if (jack_port_connected(out) && jack_port_connected(in))
            return true;
        jack_connect(client, (ours + ":out").c_str(), subjectIn);
        jack_connect(client, subjectOut, (ours + ":in").c_str());
        sleepMs(10);
    }
    return false;
}

// A process id, or @FILE: the id that FILE holds once it holds one (for a
// subject started after this client).
int processId(const std::string &text) {
    if (text.empty() || text[0] != '@')
        return std::atoi(text.c_str());
    for (;;) {
        std::ifstream file(text.substr(1));
        int pid = 0;
        if (file >> pid && pid > 0)
            return pid;
        sleepMs(10);
    }
}

// Messages a cycle at a rate "N/cycle" or "N/s".
double perCycleAt(const std::string &rate) {
    double n = std::atof(rate.c_str());
    if (rate.find("/s") != std::string::npos)
        n = n * jack_get_buffer_size(client) / jack_get_sample_rate(client);
    return n;
}

// Runs a command between two cycles of the subject, which follows us in the
// graph: while one of our cycles holds at its start, so that the subject has
// finished the cycle before it and waits for this one (on a server that waits
// for its clients: jackd -S, with a long timeout). Gives the cycles counted
// before it.
long betweenCycles(const std::string &command) {
    mark = MarkAsked;
    while (mark.load() != MarkHeld)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    long at = cycles.load();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "jack_load: '%s' failed\n", command.c_str());
    mark = NoMark;
    return at;
}

int instructions(const std::string &rate, long n, const std::string &zeroCommand, const std::string &markCommand) {
    waitCycles(20); // settled
    // Every path of a busy cycle run once before counting: the first call of
    // a function bound lazily costs its binding, thousands of instructions.
    sendFor(perCycleAt(rate), 20);
    waitCycles(5);
    long zeroed = betweenCycles(zeroCommand);
    xruns = 0;
    waitCycles(n);
    long idleEnd = betweenCycles(markCommand);
    long idleXruns = xruns.exchange(0);
    sent = 0;
    received = 0;
    sendFor(perCycleAt(rate), n);
    long busyEnd = betweenCycles(markCommand);
    std::printf("idle cycles %ld\n", idleEnd - zeroed);
    std::printf("busy cycles %ld messages %ld received %ld\n", busyEnd - idleEnd, sent.load(), received.load());
    // (A count that spans an xrun holds what the subject does after one.)
    std::printf("xruns %ld idle %ld busy\n", idleXruns, xruns.load());
    return received.load() == sent.load() ? 0 : 1;
}

bool passesAll(int perCycle) {
    sent = 0;
    received = 0;
    sendFor(perCycle, 20);
    return sent.load() == 20L * perCycle && received.load() == sent.load();
}

int lossless() {
    capacityProbe = 1;
    while (capacityProbe.load() != 2)
        sleepMs(2);
    int limit = capacity.load();
    std::printf("jack limit %d\n", limit);
    // The largest burst that passes whole: passes(low), fails(high) or high
    // is JACK's limit plus one.
    int low = 0, high = limit + 1;
    while (high - low > 1) {
        int middle = (low + high) / 2;
        (passesAll(middle) ? low : high) = middle;
    }
    std::printf("lossless %d\n", low);
    return 0;
}

int bursts(const std::vector<int> &sizes) {
    waitCycles(20);
    for (int size : sizes) {
        received = 0;
        noteOffCame = false;
        oneBurst = size;
        waitCycles(10);
        std::printf("burst %d received %ld note-off %s\n", size, received.load(), noteOffCame.load() ? "yes" : "no");
    }
    return 0;
}

// The schedstat fields of a task: nanoseconds on the CPU, waiting, timeslices.
std::vector<long long> schedstat(const std::string &task) {
    std::ifstream stat(task + "/schedstat");
    std::vector<long long> fields(3, 0);
    stat >> fields[0] >> fields[1] >> fields[2];
    return fields;
}

// The subject's process thread: of its threads with that name (threads it
// starts inherit it), the one that runs once a cycle.
std::string findThread(int pid, const std::string &name) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::pair<std::string, long long>> named;
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name)
                named.emplace_back(tasks + "/" + entry->d_name, schedstat(tasks + "/" + entry->d_name)[2]);
        }
        closedir(dir);
    }
    waitCycles(50);
    std::string busiest;
    long long most = -1;
    for (auto &[task, before] : named) {
        long long slices = schedstat(task)[2] - before;
        if (slices > most) {
            most = slices;
            busiest = task;
        }
    }
    return busiest;
}

int cpu(int pid, const std::string &thread, const std::vector<int> &rates) {
    std::string task = findThread(pid, thread);
    if (task.empty()) {
        std::fprintf(stderr, "jack_load: no thread %s in process %d\n", thread.c_str(), pid);
        return 1;
    }
    double cyclesPerSecond = double(jack_get_sample_rate(client)) / jack_get_buffer_size(client);
    for (int rate : rates) {
        int perCycle = int(std::lround(rate / cyclesPerSecond));
        waitCycles(10);
        long startCycles = cycles.load();
        long long startNs = schedstat(task)[0];
        long n = long(cyclesPerSecond * 3);
        if (perCycle > 0)
            sendFor(perCycle, n);
        else
            waitCycles(n);
        long long ns = schedstat(task)[0] - startNs;
        long spanned = cycles.load() - startCycles;
        std::printf("cpu rate %d per-cycle %d ns-per-cycle %.0f\n", rate, perCycle, double(ns) / double(spanned));
    }
    return 0;
}

} // namespace

int appears(const char *port) {
    client = jack_client_open("jack_load_watch", JackNoStartServer, nullptr);
    if (!client)
        return 1;
    jack_activate(client);
    std::printf("watching\n");
    std::fflush(stdout);
    while (!jack_port_by_name(client, port)) // looked for every millisecond
        sleepMs(1);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("appeared %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    jack_client_close(client);
    return 0;
}

int crowd(int count) {
    client = jack_client_open("jack_load_crowd", JackNoStartServer, nullptr);
    if (!client)
        return 1;
    for (int i = 0; i < count; ++i)
        if (!jack_port_register(client, ("p" + std::to_string(i)).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0))
            return 1;
    jack_activate(client);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--appears")
        return appears(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--ports")
        return crowd(std::atoi(argv[2]));
    if (argc < 4)
        return 2;
    client = jack_client_open("jack_load", JackNoStartServer, nullptr);
    if (!client)
        return 1;
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_set_xrun_callback(client, countXrun, nullptr);
    jack_activate(client);
    if (!connectTo(argv[1], argv[2])) {
        std::fprintf(stderr, "jack_load: %s and %s are not connected\n", argv[1], argv[2]);
        return 1;
    }
    std::string command = argv[3];
    int status = 2;
    if (command == "instructions" && argc == 8)
        status = instructions(argv[4], std::atol(argv[5]), argv[6], argv[7]);
    else if (command == "lossless")
        status = lossless();
    else if (command == "bursts") {
        std::vector<int> sizes;
        for (int i = 4; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
        status = bursts(sizes);
    }
    else if (command == "cpu" && argc >= 7) {
        std::vector<int> rates;
        for (int i = 6; i < argc; ++i)
            rates.push_back(std::atoi(argv[i]));
        status = cpu(processId(argv[4]), argv[5], rates);
    }
    jack_client_close(client);
    return status;
}
