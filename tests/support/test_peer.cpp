// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A JACK client for the live-graph tests, doing what the example clients
// cannot: a keyboard whose notes can be counted, and a synthesizer that
// re-creates or renames its port on command.
//
//   test_peer keys NAME PORT... sends note 48 on channel 1 every 1024 frames
//                               on each PORT, its velocity counting 1 to 127
//                               and round again
//   test_peer clock NAME PORT... the same, but a timing clock and a volume
//                               controller (B0 07 velocity) in place of
//                               the note: input that is no note
//   test_peer synth NAME PORT   prints each event it receives ("91 30 05");
//                               reads commands on standard input: "recreate"
//                               (unregister the port and register it again
//                               at once), "rename NEW", "quit"
// A keyboard's PORT written NAME=ALIAS also goes by ALIAS, as the ALSA ports
// of jackd carry the device's name.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

jack_client_t *client;
std::atomic<jack_port_t *> port{nullptr};
std::vector<jack_port_t *> keyPorts; // more than one keyboard's
bool keys;
bool clockOnly; // a keyboard that plays no note
uint64_t framesSoFar = 0;
int velocity = 0;

// What the process thread received, for the printer: three bytes an event.
constexpr unsigned kRing = 1 << 16;
uint32_t ring[kRing];
std::atomic<unsigned> written{0}, printed{0};

int process(jack_nframes_t frames, void *) {
    jack_port_t *p = port.load();
    if (!p)
        return 0;
    if (keys) {
        int played = velocity;
        for (jack_port_t *each : keyPorts) {
            void *buffer = jack_port_get_buffer(each, frames);
            jack_midi_clear_buffer(buffer);
            velocity = played;
            for (jack_nframes_t frame = jack_nframes_t((1024 - framesSoFar % 1024) % 1024); frame < frames; frame += 1024) {
                velocity = velocity % 127 + 1;
                if (clockOnly) {
                    jack_midi_data_t clock = 0xF8, volume[3] = {0xB0, 7, jack_midi_data_t(velocity)};
                    jack_midi_event_write(buffer, frame, &clock, 1);
                    jack_midi_event_write(buffer, frame, volume, 3);
                    continue;
                }
                jack_midi_data_t note[3] = {0x90, 48, jack_midi_data_t(velocity)};
                jack_midi_event_write(buffer, frame, note, 3);
            }
        }
        framesSoFar += frames;
        return 0;
    }
    void *buffer = jack_port_get_buffer(p, frames);
    unsigned at = written.load(std::memory_order_relaxed);
    for (uint32_t i = 0, n = jack_midi_get_event_count(buffer); i < n; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
            continue;
        uint32_t packed = 0;
        for (size_t b = 0; b < event.size; ++b)
            packed |= uint32_t(event.buffer[b]) << (8 * b);
        ring[at++ % kRing] = packed | uint32_t(event.size) << 24;
    }
    written.store(at, std::memory_order_release);
    return 0;
}

void printReceived() {
    for (;;) {
        unsigned upTo = written.load(std::memory_order_acquire);
        for (unsigned at = printed.load(); at != upTo; ++at) {
            uint32_t packed = ring[at % kRing];
            for (uint32_t b = 0; b < (packed >> 24); ++b)
                printf(b ? " %02x" : "%02x", (packed >> (8 * b)) & 0xFF);
            printf("\n");
        }
        printed.store(upTo);
        fflush(stdout);
        usleep(2000);
    }
}

// NAME, or (a keyboard's) NAME=ALIAS.
jack_port_t *registerPort(const std::string &nameAndAlias) {
    size_t equals = keys ? nameAndAlias.find('=') : std::string::npos;
    std::string name = nameAndAlias.substr(0, equals);
    jack_port_t *made = jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, keys ? JackPortIsOutput : JackPortIsInput, 0);
    if (made && equals != std::string::npos)
        jack_port_set_alias(made, nameAndAlias.substr(equals + 1).c_str());
    return made;
}

} // namespace

int main(int argc, char **argv) {
    clockOnly = argc >= 4 && std::strcmp(argv[1], "clock") == 0;
    keys = clockOnly || (argc >= 4 && std::strcmp(argv[1], "keys") == 0);
    if (argc < 4 || (!keys && argc != 4)) {
        fprintf(stderr, "usage: test_peer keys|clock NAME PORT... | synth NAME PORT\n");
        return 2;
    }
    std::string portName = argv[3];
    client = jack_client_open(argv[2], JackNoStartServer, nullptr);
    if (!client) {
        fprintf(stderr, "test_peer: no JACK server\n");
        return 1;
    }
    jack_set_process_callback(client, process, nullptr);
    for (int i = 3; keys && i < argc; ++i)
        keyPorts.push_back(registerPort(argv[i]));
    port = keys ? keyPorts.front() : registerPort(portName);
    if (!port.load() || jack_activate(client) != 0) {
        fprintf(stderr, "test_peer: cannot register %s\n", portName.c_str());
        return 1;
    }
    if (keys) {
        signal(SIGTERM, [](int) { _exit(0); });
        pause();
        return 0;
    }
    std::thread(printReceived).detach();
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "recreate") {
            jack_port_t *old = port.exchange(nullptr);
            jack_port_unregister(client, old);
            port = registerPort(portName);
        } else if (line.rfind("rename ", 0) == 0) {
            portName = line.substr(7);
            jack_port_rename(client, port.load(), portName.c_str());
        } else if (line == "quit") {
            break;
        }
    }
    usleep(20000); // the printer's last round
    jack_client_close(client);
    return 0;
}
