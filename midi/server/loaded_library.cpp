// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "server/loaded_library.h"

#include <dlfcn.h>

namespace midi {

bool LoadedLibrary::acquire() {
    std::lock_guard lock(mutex_);
    if (!handle_) {
        void *handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        bool whole = true;
        // After the first name not found, the rest are not looked up; the slots already filled are
        // cleared below.
        for (size_t i = 0; i < count_; ++i)
            whole = whole && (*calls_[i].slot = dlsym(handle, calls_[i].name));
        if (!whole) {
            for (size_t i = 0; i < count_; ++i)
                *calls_[i].slot = nullptr;
            dlclose(handle);
            return false;
        }
        handle_ = handle;
        // Runs with mutex_ held, so the callback must not acquire or release this same library.
        loaded_();
    }
    ++users_;
    return true;
}

void LoadedLibrary::release() {
    std::lock_guard lock(mutex_);
    // A library that stays keeps handle_ at zero users, so the next acquire only counts and does
    // not run loaded_ again.
    if (users_ == 0 || --users_ > 0 || stays_)
        return;
    unloading_();
    for (size_t i = 0; i < count_; ++i)
        *calls_[i].slot = nullptr;
    dlclose(handle_);
    handle_ = nullptr;
}

} // namespace midi
