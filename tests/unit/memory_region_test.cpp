// The machine's memory region: blocks handed out and given back, and dos_allocmem on top of it.
#include "platform/memory_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {

bool aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

TEST(MemoryRegion, BlocksAreAlignedZeroedAndReusedOnceGivenBack) {
    void* probe = pc::region_take(1);
    if (!probe) GTEST_SKIP() << "no memory region in this build (AddressSanitizer keeps the heap)";
    ASSERT_TRUE(pc::region_give_back(probe));

    std::vector<uint8_t*> blocks;
    for (size_t bytes : {1u, 63u, 64u, 65u, 64004u}) {
        auto* p = static_cast<uint8_t*>(pc::region_take(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_TRUE(aligned(p)) << bytes;
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << bytes << " at " << i;
        std::memset(p, 0xEE, bytes);
        blocks.push_back(p);
    }
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_NE(blocks[i], blocks[i - 1]);

    // A block given back is found again by a request that fits, zeroed again.
    uint8_t* third = blocks[2];
    ASSERT_TRUE(pc::region_give_back(third));
    EXPECT_FALSE(pc::region_give_back(third));  // not twice
    auto* again = static_cast<uint8_t*>(pc::region_take(64));
    EXPECT_EQ(again, third);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[63], 0);
    EXPECT_EQ(blocks[3][0], 0xEE);  // its neighbour untouched
    blocks[2] = again;

    // Graphics mode moves the region onto a large page: what the blocks hold stays, and the
    // region goes on handing out blocks. Only the first call does anything.
    pc::region_use_large_page();
    pc::region_use_large_page();
    EXPECT_EQ(blocks[3][0], 0xEE);
    EXPECT_EQ(blocks[4][64003], 0xEE);
    void* after = pc::region_take(100);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(pc::region_give_back(after));

    int on_heap = 0;
    EXPECT_FALSE(pc::region_give_back(&on_heap));
    EXPECT_EQ(pc::region_take(0), nullptr);
    EXPECT_EQ(pc::region_take(size_t{3} << 20), nullptr);  // larger than the region
    for (uint8_t* p : blocks) EXPECT_TRUE(pc::region_give_back(p));
}

TEST(MemoryRegion, AFullRegionLeavesDosBlocksToTheHeap) {
    // More virtual screens than the region holds: every one still zeroed, distinct and freed.
    std::vector<uint8_t*> bases;
    for (int i = 0; i < 40; ++i) {
        uint8_t* base = nullptr;
        ASSERT_NE(dos_allocmem(64004, &base), 0) << i;
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base[0], 0);
        EXPECT_EQ(base[64003], 0);
        std::memset(base, i, 64004);
        bases.push_back(base);
    }
    for (size_t i = 0; i < bases.size(); ++i) EXPECT_EQ(bases[i][64003], static_cast<uint8_t>(i)) << i;
    for (uint8_t* base : bases) dos_freemem(base);
    uint8_t* base = nullptr;
    ASSERT_NE(dos_allocmem(64004, &base), 0);
    EXPECT_EQ(base[100], 0);
    dos_freemem(base);
}

}  // namespace
