/* SPDX-License-Identifier: GPL-2.0-or-later
   Copyright (C) 2026 The Vantrel developers
   The chain Vantrel's real-time path is made of, written minimally in C:
   the MIDI service hands each message of the cycle to the filter library's
   input callback (through a pointer, with its handle, instance and time
   stamp), which re-channels notes below the split point and sends the
   message on the output handle; the service checks the handle and hands the
   message to the server's send, which writes it into the cycle's output
   at the frame its event came in at. Each part is a function of its own,
   called as the libraries call each other, and nothing else is done: no
   clock, no stop guard, no bounds beyond what keeps the output well formed.
   What this costs beside the floor (floor_split.c) is what the architecture
   costs; what Vantrel costs beyond it is its own.
   Usage: chain_split NAME SPLIT_POINT CHANNEL_BELOW write|reserve */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <stdint.h>
#include <string.h>

#include "split_client.h"

typedef void (*input_callback)(uint16_t handle, unsigned message_kind, uintptr_t instance, uint32_t param1,
                               uint32_t param2);
typedef int (*server_send)(uint32_t message);


/* The server's part: the cycle's output and the frame of the event being
   delivered. */
static void *out_buffer;
static jack_nframes_t event_frame;

__attribute__((noinline)) static int send_write(uint32_t message) {
    jack_midi_data_t bytes[3] = {(jack_midi_data_t)message, (jack_midi_data_t)(message >> 8),
                                 (jack_midi_data_t)(message >> 16)};
    return jack_midi_event_write(out_buffer, event_frame, bytes, 3);
}

__attribute__((noinline)) static int send_reserve(uint32_t message) {
    jack_midi_data_t *event = jack_midi_event_reserve(out_buffer, event_frame, 3);
    if (!event)
        return -1;
    event[0] = (jack_midi_data_t)message;
    event[1] = (jack_midi_data_t)(message >> 8);
    event[2] = (jack_midi_data_t)(message >> 16);
    return 0;
}

/* The service's output: the handle checked, then the server's send. */
static server_send sink;
static uint16_t open_output = 1;

__attribute__((noinline)) static int out_short_msg(uint16_t handle, uint32_t message) {
    if (handle != open_output)
        return 5;
    return sink(message);
}

/* The filter library's input callback. */
static uint16_t output_handle = 1;

__attribute__((noinline)) static void filter_input(uint16_t handle, unsigned message_kind, uintptr_t instance,
                                                   uint32_t message, uint32_t stamp) {
    (void)handle, (void)instance, (void)stamp;
    if (message_kind != 0x3C3)
        return;
    unsigned type = message & 0xF0, channel = message & 0x0F;
    if (type <= 0xA0 && ((message >> 8) & 0x7F) < split_point[channel])
        message = (message & ~0xFFu) | type | channel_below[channel];
    out_short_msg(output_handle, message);
}

static input_callback callback = filter_input;

static int chain_process(jack_nframes_t frames, void *arg) {
    (void)arg;
    void *in_buffer = jack_port_get_buffer(in, frames);
    out_buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(out_buffer);
    uint32_t count = jack_midi_get_event_count(in_buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in_buffer, i) != 0 || event.size != 3 || event.buffer[0] < 0x80 ||
            event.buffer[0] >= 0xF0)
            continue;
        event_frame = event.time;
        uint32_t message = event.buffer[0] | (uint32_t)event.buffer[1] << 8 | (uint32_t)event.buffer[2] << 16;
        callback(1, 0x3C3, 0, message, 0);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 5)
        return 2;
    read_split(argv[2], argv[3]);
    sink = strcmp(argv[4], "reserve") == 0 ? send_reserve : send_write;
    return run_client(argv[1], chain_process);
}
