// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// PipeWire's client library, loaded while the box tries or uses PipeWire
// (loaded_library.h). The calls go through `pipewire`, named as the library
// names them.
#pragma once

#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include "server/loaded_library.h"

namespace midi {

#define VANTREL_PIPEWIRE_CALLS(CALL)                                                                             \
    CALL(pw_init) CALL(pw_deinit)                                                                                \
    CALL(pw_context_new) CALL(pw_context_connect) CALL(pw_context_destroy) CALL(pw_core_disconnect)              \
    CALL(pw_get_library_version)                                                                                 \
    CALL(pw_filter_new) CALL(pw_filter_add_listener) CALL(pw_filter_add_port) CALL(pw_filter_connect)            \
    CALL(pw_filter_get_node_id) CALL(pw_filter_dequeue_buffer) CALL(pw_filter_queue_buffer)                      \
    CALL(pw_filter_destroy)                                                                                      \
    CALL(pw_properties_new) CALL(pw_properties_set) CALL(pw_properties_setf) CALL(pw_properties_free)            \
    CALL(pw_proxy_add_listener) CALL(pw_proxy_get_user_data) CALL(pw_proxy_destroy)                              \
    CALL(pw_thread_loop_new) CALL(pw_thread_loop_get_loop) CALL(pw_thread_loop_start) CALL(pw_thread_loop_stop)  \
    CALL(pw_thread_loop_lock) CALL(pw_thread_loop_unlock) CALL(pw_thread_loop_signal)                            \
    CALL(pw_thread_loop_get_time) CALL(pw_thread_loop_timed_wait_full) CALL(pw_thread_loop_destroy)

struct PipeWireLibrary {
    VANTREL_PIPEWIRE_CALLS(VANTREL_LIBRARY_MEMBER)
};

// The library, and its calls: filled while pipewireLibrary holds a user.
extern LoadedLibrary pipewireLibrary;
extern PipeWireLibrary pipewire;

} // namespace midi
