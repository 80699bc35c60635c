// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A JACK client (on jackd) that writes its MIDI output as no honest client
// does, standing in for a broken or hostile one. Its port "out" carries, in
// every 8th cycle, what the mode says, and in each other cycle one note-on
// (note 36) and its note-off, as honest markers:
//
//   lying_peer NAME late    a note-on and its note-off (note 48) whose frames
//                           are out of order (note-off first), then a pair
//                           whose note-off is past the cycle's end
//   lying_peer NAME size    an event whose size is negative
//   lying_peer NAME offset  an event whose data lies far outside the buffer
//   lying_peer NAME count   a buffer that says it holds 100,000,000 events
//
// The events are written through JACK's own calls, then their fields are
// changed where they lie in the buffer (found by the values just written).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

jack_port_t *out;
std::string mode;
uint64_t cycle = 0;
volatile sig_atomic_t running = 1;

// The 32-bit word of `buffer` (within its first `bytes`) that holds `value`,
// after `from`; the one after it holds `next` when that is given.
uint32_t *findWord(void *buffer, size_t bytes, uint32_t value, int64_t next = -1, uint32_t *from = nullptr) {
    auto *words = static_cast<uint32_t *>(buffer);
    size_t start = from ? size_t(from - words) + 1 : 0;
    for (size_t i = start; i + 1 < bytes / 4; ++i)
        if (words[i] == value && (next < 0 || words[i + 1] == uint32_t(next)))
            return &words[i];
    return nullptr;
}

void lie(void *buffer, jack_nframes_t frames) {
    size_t bytes = 128; // the header and the first events
    if (mode == "late") {
        jack_midi_data_t on[3] = {0x90, 48, 64}, off[3] = {0x80, 48, 64};
        jack_midi_event_write(buffer, 11, on, 3);
        jack_midi_event_write(buffer, 22, off, 3);
        jack_midi_event_write(buffer, 33, on, 3);
        jack_midi_event_write(buffer, 44, off, 3);
        // Events are time then size: swap the first pair's frames, and put
        // the second note-off past the cycle.
        uint32_t *first = findWord(buffer, bytes, 11, 3), *second = findWord(buffer, bytes, 22, 3);
        uint32_t *last = findWord(buffer, bytes, 44, 3);
        if (first && second && last) {
            *first = 22;
            *second = 11;
            *last = frames + 44;
        }
        return;
    }
    jack_midi_data_t sysex[6] = {0xF0, 0x7D, 1, 2, 3, 0xF7}; // data held outside the event
    jack_midi_event_write(buffer, 7, sysex, 6);
    jack_midi_event_write(buffer, 9, sysex, 6);
    jack_midi_event_write(buffer, 11, sysex, 6);
    if (mode == "size") {
        if (uint32_t *at = findWord(buffer, bytes, 9, 6))
            at[1] = uint32_t(-16);
    } else if (mode == "offset") {
        if (uint32_t *at = findWord(buffer, bytes, 9, 6))
            at[2] = 0x7FFFFF00;
    } else if (mode == "count") {
        // The count of events is in the header, before the first event.
        uint32_t *event = findWord(buffer, bytes, 7, 6);
        for (uint32_t *w = static_cast<uint32_t *>(buffer); event && w < event; ++w)
            if (*w == 3)
                *w = 100000000;
    }
}

int process(jack_nframes_t frames, void *) {
    void *buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    if (++cycle % 8 == 0) {
        lie(buffer, frames);
    } else {
        jack_midi_data_t on[3] = {0x90, 36, 64}, off[3] = {0x80, 36, 64};
        jack_midi_event_write(buffer, 10, on, 3);
        jack_midi_event_write(buffer, 20, off, 3);
    }
    return 0;
}

void stop(int) { running = 0; }

} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    mode = argv[2];
    jack_client_t *client = jack_client_open(argv[1], JackNoStartServer, nullptr);
    if (!client)
        return 1;
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (!out || jack_activate(client) != 0)
        return 1;
    signal(SIGTERM, stop);
    signal(SIGINT, stop);
    while (running)
        pause();
    jack_client_close(client);
    return 0;
}
