// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A JACK client for the PipeWire tests: bursts of events in one cycle, and a
// graph crowded with ports.
//
//   burst_peer bursts NAME SIZE...  once NAME:out and NAME:in are connected,
//                                   sends each SIZE as one cycle's events
//                                   (note-ons, the last a note-off) and
//                                   prints "SIZE RECEIVED NOTE-OFF-LAST"
//   burst_peer ports NAME COUNT     registers COUNT MIDI output ports,
//                                   prints "ready", and waits to be ended
//                                   (a client takes at most 500: more
//                                   come from clients NAME-2, NAME-3...,
//                                   as PipeWire 1.4's JACK gives a client
//                                   no more than 768)
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

namespace {

jack_port_t *out, *in;
std::atomic<int> toSend{0};
std::atomic<long> received{0};
std::atomic<bool> lastWasNoteOff{false};

int process(jack_nframes_t frames, void *) {
    void *outBuffer = jack_port_get_buffer(out, frames);
    void *inBuffer = jack_port_get_buffer(in, frames);
    jack_midi_clear_buffer(outBuffer);
    if (int n = toSend.exchange(0))
        for (int i = 0; i < n; ++i) {
            jack_midi_data_t event[3] = {jack_midi_data_t(i == n - 1 ? 0x80 : 0x90), 60, 64};
            jack_midi_event_write(outBuffer, 0, event, 3);
        }
    for (uint32_t i = 0, n = jack_midi_get_event_count(inBuffer); i < n; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, inBuffer, i) == 0 && event.size > 0)
            lastWasNoteOff.store((event.buffer[0] & 0xF0) == 0x80, std::memory_order_relaxed);
    }
    received.fetch_add(jack_midi_get_event_count(inBuffer), std::memory_order_relaxed);
    return 0;
}

int bursts(jack_client_t *client, int argc, char **argv) {
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (!out || !in || jack_activate(client) != 0)
        return 1;
    for (int waited = 0; !(jack_port_connected(out) && jack_port_connected(in)); waited += 10) {
        if (waited > 10000) {
            fprintf(stderr, "burst_peer: not connected\n");
            return 1;
        }
        usleep(10000);
    }
    usleep(200000); // the links' buffers are in place
    for (int i = 3; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        long before = received.load();
        toSend.store(size);
        long seen = -1;
        for (int still = 0; still < 20; usleep(10000)) { // 200 ms without a change
            long now = received.load() - before;
            still = now == seen ? still + 1 : 0;
            seen = now;
        }
        printf("%d %ld %d\n", size, seen, lastWasNoteOff.load() ? 1 : 0);
        fflush(stdout);
    }
    return 0;
}

constexpr int kPortsAClient = 500;

int ports(jack_client_t *client, const char *name, int count) {
    std::vector<jack_client_t *> clients{client};
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % kPortsAClient == 0) {
            std::string another = std::string(name) + "-" + std::to_string(clients.size() + 1);
            clients.push_back(jack_client_open(another.c_str(), JackNoStartServer, nullptr));
            if (!clients.back()) {
                fprintf(stderr, "burst_peer: the client %s cannot be opened\n", another.c_str());
                return 1;
            }
        }
        if (!jack_port_register(clients.back(), ("p" + std::to_string(i)).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                JackPortIsOutput, 0)) {
            fprintf(stderr, "burst_peer: port %d cannot be registered\n", i);
            return 1;
        }
    }
    for (jack_client_t *each : clients)
        if (jack_activate(each) != 0)
            return 1;
    printf("ready\n");
    fflush(stdout);
    signal(SIGTERM, [](int) { _exit(0); });
    pause();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: burst_peer bursts NAME SIZE... | ports NAME COUNT\n");
        return 2;
    }
    jack_client_t *client = jack_client_open(argv[2], JackNoStartServer, nullptr);
    if (!client) {
        fprintf(stderr, "burst_peer: no JACK server\n");
        return 1;
    }
    int status = std::strcmp(argv[1], "bursts") == 0 ? bursts(client, argc, argv) : ports(client, argv[2], std::atoi(argv[3]));
    jack_client_close(client);
    return status;
}
