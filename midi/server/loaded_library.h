// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A sound server's client library, loaded by its soname while the box tries
// or uses that server and let go of once it has settled on another: a box
// on one server maps nothing of the other's. Its calls are found by name and
// kept in a table of the server's own (jack_library.h, pipewire_library.h).
#pragma once

#include <cstddef>
#include <mutex>

namespace midi {

// One call of a table: its name in the library, and where it is kept.
struct LibraryCall {
    const char *name;
    void **slot;
};

class LoadedLibrary {
public:
    // `loaded` runs once the calls are there, `unloading` before they go.
    // A library that `stays` is kept once loaded: one that keeps for the
    // process's life what it allocates at load would leak it at each unload.
    template <size_t N>
    LoadedLibrary(const char *soname, const LibraryCall (&calls)[N], void (*loaded)(), void (*unloading)(),
                  bool stays = false)
        : soname_(soname), calls_(calls), count_(N), loaded_(loaded), unloading_(unloading), stays_(stays) {}

    // One more user; false where the library is not installed whole (all or
    // nothing: then no call is filled). Each acquire that succeeded is
    // matched by a release, and the last lets the library go (unless it
    // stays).
    bool acquire();
    void release();

private:
    const char *soname_;
    const LibraryCall *calls_;
    size_t count_;
    void (*loaded_)();
    void (*unloading_)();
    bool stays_;
    std::mutex mutex_;
    void *handle_ = nullptr;
    int users_ = 0;
};

} // namespace midi

// A member of a table of calls, typed and named as the library's own.
#define VANTREL_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
