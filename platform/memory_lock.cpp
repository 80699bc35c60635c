/*
 * Walks the process's loaded objects with dl_iterate_phdr until one has a loadable segment around
 * the given address, then passes each loadable segment of that object to mlock and stops the walk.
 */
#include "memory_lock.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

struct Search {
    uintptr_t address;
    bool done;
};

int lockIfContaining(dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<Search *>(data);
    bool contains = false;
    for (int i = 0; i < info->dlpi_phnum && !contains; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        contains = ph.p_type == PT_LOAD && search->address >= start && search->address < start + ph.p_memsz;
    }
    if (!contains)
        return 0;
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // The start is rounded down to a page boundary, which the mask can do because page sizes
        // are powers of two: with 4096-byte pages, 0x12345 becomes 0x12000.
        uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
        uintptr_t end = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
        mlock(reinterpret_cast<void *>(start), end - start);
    }
    search->done = true;
    return 1;
}

} // namespace

void lockObjectContaining(const void *address) {
    Search search{reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(lockIfContaining, &search);
}
