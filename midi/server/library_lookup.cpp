// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "server/library_lookup.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace midi {
namespace {

// A file mapped read-only for a look, unmapped when the look ends.
class MappedFile {
public:
    // Any failure on the way leaves data_ null and size_ 0, so callers need only test data() to
    // learn whether there is a file to look at.
    explicit MappedFile(const std::string &path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st;
        // mmap refuses a length of zero, so an empty file is left unmapped, as is one of 64 MiB or
        // more.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (64 << 20)) {
            void *data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const char *>(data);
                size_ = size_t(st.st_size);
            }
        }
        // The mapping stays valid without the descriptor, so only munmap is left for the
        // destructor.
        close(fd);
    }
    ~MappedFile() {
        if (data_)
            munmap(const_cast<char *>(data_), size_);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    const char *data() const { return data_; }
    size_t size() const { return size_; }

private:
    const char *data_ = nullptr;
    size_t size_ = 0;
};

// Our own ELF header, as this library was loaded: a library the loader
// would take must be of the same class and machine.
const ElfW(Ehdr) *ownHeader() {
    Dl_info info{};
    // libraryPath is code of this very module, so its address leads dladdr to the module's load
    // base, where the ELF header lies.
    dladdr(reinterpret_cast<const void *>(&libraryPath), &info);
    return static_cast<const ElfW(Ehdr) *>(info.dli_fbase);
}

bool ofOurKind(const std::string &path) {
    MappedFile file(path);
    const ElfW(Ehdr) *own = ownHeader();
    // The size is checked before any header field is read, as a path may name a file shorter than
    // a header.
    if (!file.data() || file.size() < sizeof(ElfW(Ehdr)) || !own)
        return false;
    auto *header = reinterpret_cast<const ElfW(Ehdr) *>(file.data());
    return std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == own->e_ident[EI_CLASS] &&
           header->e_machine == own->e_machine;
}

// The loader's cache: its entries for `soname`, in the order it reads them.
std::vector<std::string> cachedPaths(const char *soname) {
    std::vector<std::string> paths;
    MappedFile cache("/etc/ld.so.cache");
    const char *data = cache.data();
    size_t size = cache.size();
    static constexpr char kMagic[] = "glibc-ld.so.cache1.1";
    constexpr size_t kMagicSize = sizeof kMagic - 1;
    size_t base = 0;
    // An old-format table may come first: skip it.
    if (data && size >= 16 && std::memcmp(data, "ld.so-1.7.0", 11) == 0) {
        uint32_t oldCount;
        std::memcpy(&oldCount, data + 12, 4);
        // The new table starts at the next multiple of 8 after the old one: 3 old entries end at
        // 16 + 36 = 52, so base is 56.
        base = (16 + size_t(oldCount) * 12 + 7) & ~size_t(7);
    }
    constexpr size_t kHeader = 48, kEntry = 24;
    if (!data || base + kHeader > size || std::memcmp(data + base, kMagic, kMagicSize) != 0)
        return paths;
    uint32_t count;
    std::memcpy(&count, data + base + 20, 4);
    // String offsets count from base, not from the start of the file. One that points outside, or
    // at text with no end inside the mapping, gives null and its entry is skipped.
    auto text = [&](uint32_t offset) -> const char * {
        size_t at = base + offset;
        return at < size && std::memchr(data + at, 0, size - at) ? data + at : nullptr;
    };
    // The count comes from the file, so the size bounds the loop too: with base 0 and 100 bytes,
    // entries end at 72 and 96, and a third, ending at 120, is not read.
    for (uint32_t i = 0; i < count && base + kHeader + (size_t(i) + 1) * kEntry <= size; ++i) {
        const char *entry = data + base + kHeader + size_t(i) * kEntry;
        uint32_t key, value;
        std::memcpy(&key, entry + 4, 4);
        std::memcpy(&value, entry + 8, 4);
        const char *name = text(key), *path = text(value);
        if (name && path && std::strcmp(name, soname) == 0)
            paths.emplace_back(path);
    }
    return paths;
}

} // namespace

std::string libraryPath(const char *soname) {
    // RTLD_NOLOAD gives a handle only for a library already loaded, but still takes a reference,
    // which dlclose returns. The name belongs to the loader's link map, so it is copied first.
    if (void *loaded = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD)) {
        link_map *map = nullptr;
        std::string path;
        if (dlinfo(loaded, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            path = map->l_name;
        dlclose(loaded);
        if (!path.empty())
            return path;
    }
    // The loader's own search list for a library this one loads, its
    // variables ($LIB, $ORIGIN) filled in: LD_LIBRARY_PATH and our run path,
    // then (after its cache) the default directories.
    std::vector<std::string> before, after;
    Dl_info self{};
    // dlinfo gives the search list of the object behind the handle, hence a handle on ourselves.
    // Without one both lists stay empty and only the cache is searched.
    void *own = dladdr(reinterpret_cast<const void *>(&libraryPath), &self) && self.dli_fname
                    ? dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
                    : nullptr;
    Dl_serinfo size{};
    if (own && dlinfo(own, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        // dls_size covers the entries and their strings, beyond the struct itself. Units of
        // max_align_t keep the buffer aligned, and the extra one makes up for the division
        // rounding down.
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto *info = reinterpret_cast<Dl_serinfo *>(storage.data());
        *info = size;
        // RTLD_DI_SERINFO needs the size and count already set in the buffer it fills, so they are
        // asked for again in place.
        if (dlinfo(own, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(own, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                (info->dls_serpath[i].dls_flags & LA_SER_DEFAULT ? after : before)
                    .push_back(std::string(info->dls_serpath[i].dls_name) + "/" + soname);
    }
    if (own)
        dlclose(own);
    std::vector<std::string> candidates = std::move(before);
    for (std::string &path : cachedPaths(soname))
        candidates.push_back(std::move(path));
    for (std::string &path : after)
        candidates.push_back(std::move(path));
    // A candidate that does not exist fails to map and is passed over like one of another machine,
    // so the order of the list alone decides.
    for (const std::string &path : candidates)
        if (ofOurKind(path))
            return path;
    return {};
}

unsigned fileHolds(const std::string &path, std::initializer_list<std::string_view> texts) {
    MappedFile file(path);
    unsigned found = 0, bit = 1;
    for (std::string_view text : texts) {
        // memmem takes lengths, so zero bytes in a binary do not end the search. A file that
        // cannot be mapped gives 0, the same as one holding none of the texts.
        if (file.data() && memmem(file.data(), file.size(), text.data(), text.size()))
            found |= bit;
        bit <<= 1;
    }
    return found;
}

} // namespace midi
