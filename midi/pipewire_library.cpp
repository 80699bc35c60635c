// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "pipewire_library.h"

#include <dlfcn.h>

#include <mutex>

namespace midi {

// Looks up PipeWire's calls by name at run time and keeps them in one shared table, to be used
// only once loadPipeWire() has returned true.
PipeWireLibrary pipewire;

bool loadPipeWire() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        // The soname the headers were written for; it stays loaded.
        void *library = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        // Filled locally first, so a library lacking even one call leaves `pipewire` untouched.
        PipeWireLibrary found;
        bool whole = true;
#define VANTREL_PIPEWIRE_FIND(name)                                                                              \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, #name));                                  \
    whole = whole && found.name;
        VANTREL_PIPEWIRE_CALLS(VANTREL_PIPEWIRE_FIND)
#undef VANTREL_PIPEWIRE_FIND
        if (!whole)
            return;
        pipewire = found;
        pipewire.pw_init(nullptr, nullptr);
        loaded = true;
    });
    // A failure is final: the lookup runs once, and later calls return the same false.
    return loaded;
}

} // namespace midi
