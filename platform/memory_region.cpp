#include "memory_region.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_REGION_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_REGION_OFF 1
#endif
#endif

namespace pc {

namespace {

constexpr size_t kRegionBytes = size_t{2} << 20;
constexpr size_t kAlign = 64;

struct Region {
    uint8_t* base = nullptr;
    bool large = false;
    std::map<size_t, size_t> used;  // offset -> bytes, of the blocks handed out

    Region() {
#if !defined(VORN_REGION_OFF)
        // Twice the size, to cut an aligned region out of it.
        void* p = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        uintptr_t start = reinterpret_cast<uintptr_t>(p);
        uintptr_t aligned = (start + kRegionBytes - 1) & ~uintptr_t{kRegionBytes - 1};
        if (aligned > start) munmap(p, aligned - start);
        uintptr_t end = aligned + kRegionBytes;
        uintptr_t mapped_end = start + 2 * kRegionBytes;
        // Pointers into the mapping stay derived from it, not made from integers.
        uint8_t* const mapped = static_cast<uint8_t*>(p);
        if (mapped_end > end) munmap(mapped + (end - start), mapped_end - end);
        base = mapped + (aligned - start);
#if defined(MADV_NOHUGEPAGE)
        madvise(base, kRegionBytes, MADV_NOHUGEPAGE);  // until use_large_page()
#endif
#endif
    }

    // Hints: small pages serve too. The collapse makes the large page at once (Linux 6.1 on),
    // as the pages in use would otherwise stay small until the kernel's background scan.
    void use_large_page() {
        if (!base || large) return;
        large = true;
#if defined(MADV_HUGEPAGE)
        madvise(base, kRegionBytes, MADV_HUGEPAGE);
#endif
#if defined(__linux__)
#if defined(MADV_COLLAPSE)
        constexpr int collapse = MADV_COLLAPSE;
#else
        constexpr int collapse = 25;  // Linux's number, for C libraries older than the call
#endif
        madvise(base, kRegionBytes, collapse);
#endif
    }

    void* take(size_t bytes) {
        if (!base || bytes == 0 || bytes > kRegionBytes) return nullptr;
        const size_t need = (bytes + kAlign - 1) & ~(kAlign - 1);
        size_t at = 0;  // first fit, between the blocks in address order
        for (const auto& [offset, size] : used) {
            if (offset - at >= need) break;
            at = offset + ((size + kAlign - 1) & ~(kAlign - 1));
        }
        if (at + need > kRegionBytes) return nullptr;
        used.emplace(at, bytes);
        std::memset(base + at, 0, bytes);
        return base + at;
    }

    bool give_back(void* p) {
        if (!base || p < base || p >= base + kRegionBytes) return false;
        return used.erase(static_cast<size_t>(static_cast<uint8_t*>(p) - base)) == 1;
    }
};

Region& region() {
    static Region r;
    return r;
}

}  // namespace

void* region_take(size_t bytes) { return region().take(bytes); }

bool region_give_back(void* p) { return region().give_back(p); }

void region_use_large_page() { region().use_large_page(); }

}  // namespace pc
