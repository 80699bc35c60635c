// Events per cycle through a running Vantrel, and its CPU cost per event.
// A JACK client of our own sends bursts into Vantrel:midi_in and counts what
// comes back from Vantrel:midi_out; Vantrel's CPU time is read from /proc.
// Usage: jack_throughput PID_FILE (Vantrel's process id appears there once
// it runs; this client's ports must exist before Vantrel opens them).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The process callback and main share these without a lock. The pointers are set before
// jack_activate starts the callback, and the counters are atomic because both threads write some
// of them.
jack_client_t *client;
jack_port_t *out, *in;
// run stores perCycle before cyclesLeft, so a callback that sees cycles left also sees the burst
// size that goes with them.
std::atomic<int> perCycle{0};
std::atomic<int> cyclesLeft{0};
std::atomic<long> sent{0}, received{0};

int process(jack_nframes_t frames, void *) {
    void *outBuffer = jack_port_get_buffer(out, frames);
    void *inBuffer = jack_port_get_buffer(in, frames);
    // JACK does not empty a MIDI output buffer between cycles, so it is cleared in each one, also
    // when no burst is due.
    jack_midi_clear_buffer(outBuffer);
    // Counted in every cycle, not just while sending, because the last echoes can arrive after
    // cyclesLeft has reached zero.
    received += jack_midi_get_event_count(inBuffer);
    if (cyclesLeft.load() > 0) {
        int n = perCycle.load();
        for (int i = 0; i < n; ++i) {
            // A note-on on the first channel; the remainder keeps the note number within a data
            // byte's 0-127, however large the burst.
            unsigned char note[3] = {0x90, static_cast<unsigned char>(i % 128), 100};
            // Spreads the burst evenly over the period: with 16 events in 1024 frames, event 3
            // goes at 3 * 1024 / 16 = 192. The times never decrease, as JACK requires, and events
            // share a frame when there are more of them than frames.
            if (jack_midi_event_write(outBuffer, jack_nframes_t(i) * frames / jack_nframes_t(n), note, 3) == 0)
                ++sent;
        }
        // Counted down after the burst is written, so sent already includes the last burst when
        // run sees zero.
        --cyclesLeft;
    }
    return 0;
}

double cpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so fields are counted from the last one; the 2 skips it and the space after it.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    // Skips fields 3 to 13, which leaves user and system time, fields 14 and 15, both in clock
    // ticks.
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double user, system;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

struct Round {
    long sent, received;
    double cpu;
};

Round run(int pid, int events, int cycles) {
    // cyclesLeft is zero here, so the callback sends nothing while the counters are reset.
    sent = 0;
    received = 0;
    double before = cpuSeconds(pid);
    perCycle = events;
    cyclesLeft = cycles;
    while (cyclesLeft.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last cycle's echo
    return {sent.load(), received.load(), cpuSeconds(pid) - before};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    client = jack_client_open("throughput", JackNoStartServer, nullptr);
    if (!client)
        return 1;
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_activate(client);
    jack_nframes_t period = jack_get_buffer_size(client);
    std::printf("throughput: period %u frames at %u Hz\n", period, jack_get_sample_rate(client));

    int pid = 0;
    // Waits up to ten seconds; the file is opened anew each time, and pid stays 0 until a number
    // can be read from it.
    for (int i = 0; i < 1000 && pid == 0; ++i) {
        std::ifstream pidFile(argv[1]);
        pidFile >> pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Vantrel has opened our ports as its devices; wait until both are wired.
    for (int i = 0; i < 500 && !(jack_port_connected(out) && jack_port_connected(in)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked again because the wait above also ends after 500 tries, about five seconds.
    if (!jack_port_connected(out) || !jack_port_connected(in)) {
        std::printf("throughput: Vantrel did not connect\n");
        return 1;
    }

    int best = 0;
    for (int events = 16; events <= 8192; events *= 2) {
        Round r = run(pid, events, 50);
        // Both halves matter: at 16 events, 800 must have been written and 800 must have come
        // back. Comparing only the two counters would pass a round in which the sender itself fell
        // short.
        bool lossless = r.sent == long(events) * 50 && r.received == r.sent;
        const char *note = lossless ? ""
                           : r.sent < long(events) * 50 ? "(JACK's port buffer is full: the sender could not write them all)"
                                                        : "(lost in Vantrel)";
        std::printf("throughput: %5d events/cycle: sent %ld received %ld %s\n", events, r.sent, r.received, note);
        if (!lossless)
            break;
        best = events;
    }
    // A round with no events over as many cycles gives the cost of merely running, which is
    // subtracted below so that only the cost of the events remains.
    Round idle = run(pid, 0, 400);
    Round busy = run(pid, best, 400);
    double perEvent = (busy.cpu - idle.cpu) / double(busy.received ? busy.received : 1);
    std::printf("throughput: highest lossless %d events per cycle\n", best);
    std::printf("throughput: CPU %.3f us per event (%ld events; %.2f s busy vs %.2f s idle over 400 cycles)\n",
                perEvent * 1e6, busy.received, busy.cpu, idle.cpu);
    jack_client_close(client);
    return 0;
}
