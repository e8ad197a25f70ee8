// Memory by segment: blocks of dos_allocmem, and display memory at segment 0xA000.
#include <cstdlib>
#include <functional>
#include <map>

#include "dos.h"
#include "machine.h"
#include "memory_region.h"

using pc::machine;

// ---- memory by segment ----

namespace {

// Each allocation is recorded twice, in a table indexed by segment and in a map ordered by
// address. dos_allocmem and dos_freemem must change both together, since segment_base and
// segment_size read the table while block_room searches the map. A null base marks a free segment.
struct Block {
    uint8_t* base = nullptr;
    size_t size = 0;
};

Block& block(uint16_t segment) {
    static Block blocks[65536];
    return blocks[segment];
}

// The blocks by address, so the block a pointer lies in is found at once.
std::map<const uint8_t*, size_t>& blocks_by_address() {
    static std::map<const uint8_t*, size_t> blocks;
    return blocks;
}

uint16_t next_segment = 0x1000;

// Blocks come from the machine's memory region while it has room, then from the heap.
uint8_t* take_block(uint32_t bytes) {
    // A request for 0 bytes still takes one byte, so it gets an address of its own; its recorded
    // size stays 0.
    size_t n = bytes ? bytes : 1;
    if (void* p = pc::region_take(n)) return static_cast<uint8_t*>(p);
    return static_cast<uint8_t*>(std::calloc(n, 1));
}

void give_back_block(uint8_t* p) {
    if (!pc::region_give_back(p)) std::free(p);
}

}  // namespace

uint16_t dos_allocmem(uint32_t bytes, uint8_t** base) {
    *base = nullptr;
    uint8_t* p = take_block(bytes);
    if (!p) return 0;
    // The 16-bit counter wraps from 0xFFFF to 0, so 65536 tries visit each segment once. Segment 0
    // is skipped because returning it means failure.
    for (int tries = 0; tries < 65536; ++tries) {
        uint16_t seg = next_segment++;
        if (seg == 0 || seg == DISPLAY_SEGMENT || block(seg).base) continue;
        block(seg) = Block{p, bytes};
        blocks_by_address()[p] = bytes;
        *base = p;
        return seg;
    }
    give_back_block(p);
    return 0;
}

void dos_freemem(uint8_t* base) {
    if (!base) return;
    // The counter is an int because a uint16_t would wrap before reaching 65536 and never end the
    // loop.
    for (int seg = 1; seg < 65536; ++seg) {
        if (block(uint16_t(seg)).base == base) {
            block(uint16_t(seg)) = Block{};
            blocks_by_address().erase(base);
            give_back_block(base);
            return;
        }
    }
}

uint8_t* segment_base(uint16_t segment) {
    if (segment == DISPLAY_SEGMENT) {
        pc::Vga& vga = machine().vga;
        vga.changes.anywhere = true;
        return vga.memory.data();
    }
    return block(segment).base;
}

void display_copy(const uint8_t* from, size_t bytes) { machine().vga.copy_in(from, bytes); }

size_t segment_size(uint16_t segment) {
    if (segment == DISPLAY_SEGMENT) return DISPLAY_BYTES;
    return block(segment).size;
}

bool block_room(const uint8_t* p, size_t* room) {
    const uint8_t* display = machine().vga.memory.data();
    // std::less orders pointers into unrelated blocks, which the built-in < does not guarantee.
    if (std::less_equal<const uint8_t*>()(display, p) &&
        std::less<const uint8_t*>()(p, display + DISPLAY_BYTES)) {
        *room = static_cast<size_t>(display + DISPLAY_BYTES - p);
        return true;
    }
    const auto& blocks = blocks_by_address();
    // With blocks at 100 (16 bytes) and 200, p = 110 finds 200, steps back to 100 and leaves room
    // 6.
    auto it = blocks.upper_bound(p);
    if (it == blocks.begin()) return false;
    --it;
    if (!std::less<const uint8_t*>()(p, it->first + it->second)) return false;
    *room = static_cast<size_t>(it->first + it->second - p);
    return true;
}
