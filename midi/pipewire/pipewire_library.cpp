// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "pipewire/pipewire_library.h"

namespace midi {

PipeWireLibrary pipewire;

namespace {
const LibraryCall calls[] = {
#define VANTREL_PIPEWIRE_CALL(name) {#name, reinterpret_cast<void **>(&pipewire.name)},
    VANTREL_PIPEWIRE_CALLS(VANTREL_PIPEWIRE_CALL)
#undef VANTREL_PIPEWIRE_CALL
};

void loaded() { pipewire.pw_init(nullptr, nullptr); }
void unloading() { pipewire.pw_deinit(); }
} // namespace

// The soname the headers were written for.
LoadedLibrary pipewireLibrary("libpipewire-0.3.so.0", calls, loaded, unloading);

} // namespace midi
