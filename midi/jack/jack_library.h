// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// JACK's client library, loaded the first time the box tries a JACK server
// that may answer (loaded_library.h), and kept from then on. The calls go through `jack`, named as the library
// names them.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include "server/loaded_library.h"

namespace midi {

#define VANTREL_JACK_CALLS(CALL)                                                                                 \
    CALL(jack_set_error_function) CALL(jack_set_info_function)                                                   \
    CALL(jack_client_open) CALL(jack_client_close) CALL(jack_activate) CALL(jack_get_client_name)                \
    CALL(jack_get_sample_rate) CALL(jack_get_time) CALL(jack_frames_to_time) CALL(jack_last_frame_time)          \
    CALL(jack_set_thread_init_callback) CALL(jack_set_sample_rate_callback) CALL(jack_set_xrun_callback)         \
    CALL(jack_set_process_callback) CALL(jack_set_port_registration_callback)                                    \
    CALL(jack_set_port_rename_callback) CALL(jack_on_info_shutdown) CALL(jack_on_shutdown)                       \
    CALL(jack_get_ports) CALL(jack_free) CALL(jack_port_register) CALL(jack_port_name) CALL(jack_port_type)      \
    CALL(jack_port_flags) CALL(jack_port_by_id) CALL(jack_connect) CALL(jack_disconnect)                         \
    CALL(jack_port_get_all_connections) CALL(jack_port_type_get_buffer_size) CALL(jack_port_by_name)             \
    CALL(jack_port_get_aliases) CALL(jack_port_name_size) CALL(jack_get_buffer_size) CALL(jack_client_thread_id) \
    CALL(jack_port_get_buffer) CALL(jack_midi_clear_buffer) CALL(jack_midi_get_event_count)                      \
    CALL(jack_midi_event_get) CALL(jack_midi_event_reserve) CALL(jack_midi_event_write)

struct JackLibrary {
    VANTREL_JACK_CALLS(VANTREL_LIBRARY_MEMBER)
};

// The library, and its calls: filled while jackLibrary holds a user.
extern LoadedLibrary jackLibrary;
extern JackLibrary jack;

} // namespace midi
