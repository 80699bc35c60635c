// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "memory_lock.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

// Finds the loaded object that holds an address and locks its segments. dl_iterate_phdr calls
// lockIfContaining for one object after another until it returns 1; Search carries the address in
// and the outcome back, which lockObjectContaining passes on in errno, 0 on success.
struct Search {
    uintptr_t address;
    bool found = false;
    int error = 0;
};

bool contains(const dl_phdr_info &info, uintptr_t address) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info.dlpi_phdr[i];
        uintptr_t start = info.dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && address >= start && address < start + ph.p_memsz)
            return true;
    }
    return false;
}

int lockIfContaining(dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<Search *>(data);
    if (!contains(*info, search->address))
        return 0;
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // Rounds down to a page boundary: with 4096-byte pages 0x1234 becomes 0x1000, and the
        // length grows to match since the end stays put.
        uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
        uintptr_t end = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
        // A refused segment does not stop the others; the first error is kept.
        if (mlock(reinterpret_cast<void *>(start), end - start) != 0 && !search->error)
            search->error = errno;
    }
    search->found = true;
    return 1;
}

} // namespace

bool lockObjectContaining(const void *address) {
    Search search{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(lockIfContaining, &search);
    if (!search.found)
        search.error = ENOENT;
    errno = search.error;
    return search.error == 0;
}

} // namespace platform
