// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The smallest same-cycle JACK client that does Vantrel's job, for the
// benchmarks to measure Vantrel against: every event from midi_in leaves on
// midi_out in the same cycle at the same frame, and note messages below
// channel 1's split point move to the channel below.
// It reserves each event in the output buffer and copies into it, or with
// "write" builds each in a buffer of its own and writes it with
// jack_midi_event_write, as many clients do.
// Usage: minimal_split NAME SPLIT_POINT CHANNEL_BELOW [write] (channel 1-16)
#include <jack/jack.h>
#include <jack/midiport.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static jack_port_t *in, *out;
static unsigned char splitPoint[16], channelBelow[16];
static volatile sig_atomic_t running = 1;
static bool writes = false;

// The split applied to one event's bytes.
static void split(jack_midi_data_t *bytes, size_t size) {
    unsigned type = bytes[0] & 0xF0, channel = bytes[0] & 0x0F;
    if (type >= 0x80 && type <= 0xA0 && size > 1 && bytes[1] < splitPoint[channel])
        bytes[0] = jack_midi_data_t(type | channelBelow[channel]);
}

static int minimalProcess(jack_nframes_t frames, void *) {
    void *inBuffer = jack_port_get_buffer(in, frames);
    void *outBuffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(outBuffer);
    uint32_t count = jack_midi_get_event_count(inBuffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, inBuffer, i) != 0 || event.size == 0 || event.buffer[0] == 0xF0 ||
            event.buffer[0] == 0xF7)
            continue;
        if (writes) {
            jack_midi_data_t bytes[3];
            if (event.size > sizeof bytes)
                continue;
            memcpy(bytes, event.buffer, event.size);
            split(bytes, event.size);
            jack_midi_event_write(outBuffer, event.time, bytes, event.size);
            continue;
        }
        jack_midi_data_t *copy = jack_midi_event_reserve(outBuffer, event.time, event.size);
        if (!copy)
            continue;
        memcpy(copy, event.buffer, event.size);
        split(copy, event.size);
    }
    return 0;
}

static void nameThread(void *) { pthread_setname_np(pthread_self(), "minimal-jack"); }

int main(int argc, char **argv) {
    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "write") == 0))
        return 2;
    writes = argc == 5;
    for (int c = 0; c < 16; ++c) {
        splitPoint[c] = (unsigned char)atoi(argv[2]);
        channelBelow[c] = (unsigned char)((atoi(argv[3]) - 1) & 15);
    }
    jack_client_t *client = jack_client_open(argv[1], JackNoStartServer, nullptr);
    if (!client)
        return 1;
    in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_thread_init_callback(client, nameThread, nullptr);
    jack_set_process_callback(client, minimalProcess, nullptr);
    if (jack_activate(client) != 0)
        return 1;
    signal(SIGTERM, [](int) { running = 0; });
    signal(SIGINT, [](int) { running = 0; });
    while (running)
        pause();
    jack_client_close(client);
    return 0;
}
