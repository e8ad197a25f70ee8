// The steps of a level's editing on bytes alone: what undo and redo give back, and the bound
// on what they hold.
#include "keeping/history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A level as the editor holds it: the 675-byte header and the grid, apart in memory.
struct Level {
    std::vector<uint8_t> header = std::vector<uint8_t>(675), grid;
    explicit Level(size_t cells) : grid(cells) {}
    std::vector<keeping::Piece> pieces() {
        return {{header.data(), header.size()}, {grid.data(), grid.size()}};
    }
};

}  // namespace

TEST(History, StepsAcrossBothPiecesAndTheirEndsComeBackExactly) {
    Level level(1000);
    keeping::History history;
    history.start(level.pieces());
    const Level before = level;
    // The header's last byte and the grid's first share no block: 675 is no multiple of 32.
    level.header[674] = 9;
    level.grid[0] = 7;
    level.grid[999] = 3;
    ASSERT_TRUE(history.record());
    EXPECT_FALSE(history.record()) << "nothing changed since";
    const Level after = level;
    level.header[0] = 1;  // not recorded yet: undo records it first, then takes it back
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(level.header, after.header);
    EXPECT_EQ(level.grid, after.grid);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(level.header, before.header);
    EXPECT_EQ(level.grid, before.grid);
    EXPECT_FALSE(history.undo());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(level.grid, after.grid);
    EXPECT_EQ(level.header, after.header);
    // A change after an undo drops what could be redone.
    level.grid[500] = 5;
    EXPECT_FALSE(history.redo());
    EXPECT_EQ(history.redo_steps(), 0u);
    EXPECT_EQ(level.grid[500], 5);
}

TEST(History, AThousandStepsOfTheLargestLevelFitAndTheBoundHolds) {
    Level level(32767);
    keeping::History history;
    history.start(level.pieces());
    for (int i = 1; i <= 1000; ++i) {
        std::fill(level.grid.begin(), level.grid.end(), static_cast<uint8_t>(i));
        std::fill(level.header.begin(), level.header.end(), static_cast<uint8_t>(i));
        ASSERT_TRUE(history.record());
    }
    EXPECT_EQ(history.undo_steps(), 1000u);
    EXPECT_LE(history.bytes(), keeping::History::Limits{}.max_bytes);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(history.undo());
    EXPECT_EQ(level.grid, std::vector<uint8_t>(32767, 0));
    EXPECT_EQ(level.header, std::vector<uint8_t>(675, 0));

    // Past either limit the oldest steps go, and undo stops where they went.
    keeping::History small({3, size_t{1} << 30});
    Level other(10);
    small.start(other.pieces());
    for (int i = 1; i <= 5; ++i) {
        other.grid[0] = static_cast<uint8_t>(i);
        small.record();
    }
    EXPECT_EQ(small.undo_steps(), 3u);
    while (small.undo()) {
    }
    EXPECT_EQ(other.grid[0], 2);
    keeping::History tight({1000, 3 * 200});
    tight.start(level.pieces());
    for (int i = 0; i < 10; ++i) {
        level.grid[static_cast<size_t>(i) * 100] ^= 1;
        tight.record();
        EXPECT_LE(tight.bytes(), 600u);
    }
    EXPECT_LT(tight.undo_steps(), 10u);
}

TEST(History, RecordAfterLooksOnlyWhenTheInputsMoved) {
    Level level(100);
    keeping::History history;
    history.start(level.pieces());
    EXPECT_FALSE(history.record_after(0)) << "the first look after the start finds nothing";
    level.grid[10] = 1;
    EXPECT_FALSE(history.record_after(0)) << "no input since the last look: the level is not read";
    EXPECT_EQ(history.undo_steps(), 0u);
    // The change made before is found at the next look after input, and is one step.
    EXPECT_TRUE(history.record_after(1));
    EXPECT_FALSE(history.record_after(2)) << "input that changed nothing";
    // Undo and redo look for themselves, whatever the count.
    level.grid[20] = 2;
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(level.grid[20], 0) << "the change not yet recorded is the step undone";
    EXPECT_EQ(level.grid[10], 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(level.grid, std::vector<uint8_t>(100, 0));
    // A new start looks at once, whatever the count was.
    level.grid[30] = 3;
    history.start(level.pieces());
    level.grid[40] = 4;
    EXPECT_TRUE(history.record_after(2));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(level.grid[40], 0);
    EXPECT_EQ(level.grid[30], 3);
}
