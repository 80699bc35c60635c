/* SPDX-License-Identifier: GPL-2.0-or-later
   Copyright (C) 2026 The Vantrel developers
   The floor Vantrel's real-time path is measured against: the smallest
   honest JACK client that does its job. Every short message from midi_in
   leaves on midi_out in the same cycle at the same frame, written with
   jack_midi_event_write; note messages below a channel's split point move to
   the channel below. Nothing else: no thread of its own, no clock, no check
   beyond what keeps the output well formed.
   Usage: floor_split NAME SPLIT_POINT CHANNEL_BELOW (channel 1-16) */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <string.h>

#include "split_client.h"


static int floor_process(jack_nframes_t frames, void *arg) {
    void *in_buffer = jack_port_get_buffer(in, frames);
    void *out_buffer = jack_port_get_buffer(out, frames);
    uint32_t count = jack_midi_get_event_count(in_buffer);
    (void)arg;
    jack_midi_clear_buffer(out_buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        jack_midi_data_t message[3];
        if (jack_midi_event_get(&event, in_buffer, i) != 0 || event.size == 0 || event.size > 3 ||
            event.buffer[0] < 0x80 || event.buffer[0] == 0xF0 || event.buffer[0] == 0xF7)
            continue;
        memcpy(message, event.buffer, event.size);
        unsigned type = message[0] & 0xF0, channel = message[0] & 0x0F;
        if (type <= 0xA0 && event.size > 1 && message[1] < split_point[channel])
            message[0] = (jack_midi_data_t)(type | channel_below[channel]);
        jack_midi_event_write(out_buffer, event.time, message, event.size);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    read_split(argv[2], argv[3]);
    return run_client(argv[1], floor_process);
}
