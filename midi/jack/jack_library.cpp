// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "jack/jack_library.h"

namespace midi {

JackLibrary jack;

namespace {
const LibraryCall calls[] = {
#define VANTREL_JACK_CALL(name) {#name, reinterpret_cast<void **>(&jack.name)},
    VANTREL_JACK_CALLS(VANTREL_JACK_CALL)
#undef VANTREL_JACK_CALL
};

void quiet(const char *) {}

// The library's own complaints (no server, say) are the box's to tell.
void loaded() {
    jack.jack_set_error_function(quiet);
    jack.jack_set_info_function(quiet);
}
void unloading() {}
} // namespace

// It stays once loaded: jackd2's allocates its locks when it is loaded and
// never frees them. Its threads end with its last client all the same.
LoadedLibrary jackLibrary("libjack.so.0", calls, loaded, unloading, true);

} // namespace midi
