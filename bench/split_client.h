/* SPDX-License-Identifier: GPL-2.0-or-later
   Copyright (C) 2026 The Vantrel developers
   What the C benchmark clients share: the split point and channel below
   for every channel from the command line, and a JACK client with midi_in
   and midi_out that runs a process callback until SIGTERM or SIGINT. */
#pragma once

#include <jack/jack.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static jack_port_t *in, *out;
static unsigned char split_point[16], channel_below[16];
static volatile sig_atomic_t running = 1;

static void stop(int signal_number) {
    (void)signal_number;
    running = 0;
}

/* SPLIT_POINT and CHANNEL_BELOW (1-16), the same on every channel. */
static void read_split(const char *point, const char *below) {
    for (int c = 0; c < 16; ++c) {
        split_point[c] = (unsigned char)atoi(point);
        channel_below[c] = (unsigned char)((atoi(below) - 1) & 15);
    }
}

/* Runs the client NAME until a signal ends it; 1 if it cannot start. */
static int run_client(const char *name, JackProcessCallback process) {
    jack_client_t *client = jack_client_open(name, JackNoStartServer, NULL);
    if (!client)
        return 1;
    in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, NULL);
    if (!in || !out || jack_activate(client) != 0)
        return 1;
    signal(SIGTERM, stop);
    signal(SIGINT, stop);
    while (running)
        pause();
    jack_client_close(client);
    return 0;
}
