// The filter library's start-up and exit: lock its code and data in memory,
// then run its initialisation routine; run its exit routine on unload.
#include "memory_lock.h"
#include "vantlib.h"

namespace {

__attribute__((constructor)) void libraryLoaded() {
    lockObjectContaining(reinterpret_cast<const void *>(&LibMain));
    LibMain(nullptr, 0, 0, nullptr);
}

__attribute__((destructor)) void libraryUnloaded() { WEP(0); }

} // namespace
