// Map files: the exact bytes a new level saves, load and save identity, and files the
// editor cannot hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>

#include "editor/VORNEDIT.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_globals.h"
#include "tests/support/files.h"

using support::read_bytes;
using support::TempDir;

namespace {

// Saves and loads level files through the editor's own globals and checks the bytes on disk. Each
// test starts in its own temporary folder with a zeroed mapsaker; new_level or a hand-made file
// then supplies the level, and savemap or loadmap moves it between memory and disk. A file is a
// 675-byte header followed by one byte for each cell, which the offsets and sizes below rest on.
class MapFile : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        mapsaker = mapinfo{};
    }

    // A level as the menu leaves it.
    void new_level(INT16 w, INT16 h, INT8 set) {
        kartbredd = mapsaker.bredd = w;
        karthojd = mapsaker.hojd = h;
        tilesheme = mapsaker.tileset = set;
        // calloc gives the zero cells the tests expect. The previous map is not freed here, so a
        // test that makes several levels frees it first.
        map = static_cast<UINT8*>(calloc(size_t(w * h), 1));
    }

    void write(const char* name, const std::vector<unsigned char>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before loadmap opens it.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    support::EditorGlobals globals_{support::EditorGlobals::Grid::kEditor};
    TempDir dir_;
    // Takes its path from dir_, so it must be declared after it; destruction then runs in reverse,
    // this one first.
    support::WorkingDir in_dir_{dir_.path()};
};

}  // namespace

TEST_F(MapFile, NewLevelSavesExactlyItsHeaderAndGrid) {
    new_level(60, 40, 3);
    mapsaker.vald_fiende[0] = mapsaker.vald_fiende[1] = 1;
    ASSERT_EQ(savemap("lev.vmp"), 1);
    auto bytes = read_bytes("lev.vmp");
    // 675 + 60 * 40 = 3075.
    ASSERT_EQ(bytes.size(), 3075u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char want = 0;
        if (i == 4) want = 60;
        if (i == 6) want = 40;
        if (i == 12) want = 3;
        if (i == 653 || i == 654) want = 1;
        ASSERT_EQ(bytes[i], want) << "byte " << i;
    }
}

TEST_F(MapFile, PackedSlotsLieAtTheirOffsets) {
    new_level(1, 1, 1);
    // A slot is 5 bytes from offset 13: one byte, then two 16-bit numbers, low byte first. Slot 1
    // therefore starts at 18 and its xkord fills 19 and 20; padding in the struct would shift
    // both.
    mapsaker.fiender[0] = sakinfo{5, 0x1234, 0x5678};
    mapsaker.fiender[1].xkord = 0x0102;
    ASSERT_EQ(savemap("slots.vmp"), 1);
    auto b = read_bytes("slots.vmp");
    EXPECT_EQ(b[13], 5);
    EXPECT_EQ(b[14], 0x34);
    EXPECT_EQ(b[15], 0x12);
    EXPECT_EQ(b[16], 0x78);
    EXPECT_EQ(b[19], 0x02);
    EXPECT_EQ(b[20], 0x01);
}

TEST_F(MapFile, LoadThenSaveGivesBackTheSameBytes) {
    std::vector<unsigned char> file(675 + 7 * 3);
    std::iota(file.begin(), file.end(), 0);  // every field, used or not, holds data
    // The size must match the 21 cells that follow the header, so the counting pattern gives way
    // here to 7 by 3.
    file[4] = 7, file[5] = 0;
    file[6] = 3, file[7] = 0;
    file[12] = 3;
    write("in.vmp", file);
    ASSERT_EQ(loadmap("in.vmp"), 1);
    EXPECT_EQ(kartbredd, 7);
    EXPECT_EQ(karthojd, 3);
    EXPECT_EQ(tilesheme, 3);
    EXPECT_EQ(AntalTiles, 66);
    // Bytes 0 and 1 hold 0 and 1, which read low byte first as 0x0100.
    EXPECT_EQ(startX, 0x0100);
    EXPECT_EQ(startY, 0x0302);
    ASSERT_EQ(savemap("out.vmp"), 1);
    EXPECT_EQ(read_bytes("out.vmp"), file);
}

TEST_F(MapFile, TilesetNumberSetsTheTileCount) {
    struct Case {
        INT8 set;
        INT16 before, after;
    };
    // Sets 1 to 3 start from a count unlike the expected one, so a load that left it alone would
    // fail; 7 and -1 must leave it alone.
    for (Case c : {Case{1, 5, 88}, Case{2, 88, 0}, Case{3, 88, 66}, Case{7, 42, 42}, Case{-1, 13, 13}}) {
        std::vector<unsigned char> file(675 + 1);
        file[4] = file[6] = 1;
        file[12] = static_cast<unsigned char>(c.set);
        write("set.vmp", file);
        AntalTiles = c.before;
        ASSERT_EQ(loadmap("set.vmp"), 1);
        EXPECT_EQ(tilesheme, c.set);
        EXPECT_EQ(AntalTiles, c.after) << int(c.set);
    }
}

TEST_F(MapFile, FileCutInsideTheGridLoadsWithZeroCells) {
    // The header asks for 5 * 4 = 20 cells and only 10 follow.
    std::vector<unsigned char> file(675 + 10, 9);
    file[4] = 5, file[5] = 0, file[6] = 4, file[7] = 0, file[12] = 1;
    write("short.vmp", file);
    ASSERT_EQ(loadmap("short.vmp"), 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(map[i], i < 10 ? 9 : 0) << i;
}

TEST_F(MapFile, FilesThatCannotBeLoadedChangeNothing) {
    new_level(12, 9, 1);
    mapsaker.antalfiender = 3;
    UINT8* grid = map;
    mapinfo before = mapsaker;
    struct Case {
        const char* name;
        INT16 w, h;
    };
    // A short file alone is no reason to refuse, as the cut grid above shows, so the sizes must
    // be: a side of zero or below, a side over 2340, or 200 * 200 = 40000 cells.
    for (Case c : {Case{"zero.vmp", 0, 5}, Case{"neg.vmp", -4, 5}, Case{"wide.vmp", 2341, 1},
                   Case{"cells.vmp", 200, 200}, Case{"high.vmp", 1, 3000}}) {
        std::vector<unsigned char> file(675 + 16, 1);
        std::memcpy(&file[4], &c.w, 2);
        std::memcpy(&file[6], &c.h, 2);
        write(c.name, file);
        EXPECT_EQ(loadmap(c.name), 0) << c.name;
    }
    EXPECT_EQ(loadmap("missing.vmp"), 0);
    // The same pointer means the old grid was not replaced.
    EXPECT_EQ(map, grid);
    EXPECT_EQ(kartbredd, 12);
    EXPECT_EQ(karthojd, 9);
    EXPECT_EQ(std::memcmp(&mapsaker, &before, sizeof before), 0);
}

TEST_F(MapFile, LargestLevelsRoundTrip) {
    // 2340 is the longest side, and 181 * 181 = 32761 the largest square within 32767 cells.
    for (auto [w, h] : {std::pair<INT16, INT16>{2340, 14}, {14, 2340}, {181, 181}, {1, 1}}) {
        free(map);
        new_level(w, h, 1);
        // 7 is odd, so the values repeat only every 256 cells and a shifted grid shows.
        for (int i = 0; i < w * h; ++i) map[i] = static_cast<UINT8>(i * 7);
        ASSERT_EQ(savemap("big.vmp"), 1);
        auto saved = read_bytes("big.vmp");
        ASSERT_EQ(saved.size(), size_t(675 + w * h));
        ASSERT_EQ(loadmap("big.vmp"), 1);
        for (int i = 0; i < w * h; ++i) ASSERT_EQ(map[i], static_cast<UINT8>(i * 7));
    }
}

TEST_F(MapFile, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    new_level(4, 4, 1);
    ASSERT_EQ(savemap("keep.vmp"), 1);
    auto before = read_bytes("keep.vmp");
    // Replacing a file by rename needs write permission on the folder only, so a save working that
    // way must itself respect a read-only target.
    std::filesystem::permissions("keep.vmp",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    map[0] = 77;
    EXPECT_EQ(savemap("keep.vmp"), 0);
    EXPECT_EQ(read_bytes("keep.vmp"), before);
    EXPECT_EQ(savemap("nofolder\\lev.vmp"), 0);
    EXPECT_EQ(savemap(""), 0);
    size_t entries = 0;
    // Counts whatever the three failed saves left beside keep.vmp.
    for (auto& e : std::filesystem::directory_iterator(".")) entries += e.path().filename() != "keep.vmp";
    EXPECT_EQ(entries, 0u);
    // A later save to a good place works.
    EXPECT_EQ(savemap("other.vmp"), 1);
    EXPECT_EQ(read_bytes("other.vmp")[675], 77);
}

TEST_F(MapFile, SaveKeepsPermissionsAndFollowsLinks) {
    new_level(2, 2, 1);
    ASSERT_EQ(savemap("real.vmp"), 1);
    std::filesystem::permissions("real.vmp", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real.vmp", "link.vmp");
    map[3] = 5;
    // Putting a new file in place of the link's name would leave real.vmp with its old cells.
    ASSERT_EQ(savemap("link.vmp"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink("link.vmp"));
    EXPECT_EQ(read_bytes("real.vmp")[678], 5);
    EXPECT_EQ(std::filesystem::status("real.vmp").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST_F(MapFile, SaveInASubfolderUsesDosSeparators) {
    new_level(3, 1, 1);
    std::filesystem::create_directory("levels");
    ASSERT_EQ(savemap("levels\\one.vmp"), 1);
    EXPECT_EQ(read_bytes("levels/one.vmp").size(), 678u);
    // The upper-case name must find the lower-case file even where the file system tells them
    // apart.
    ASSERT_EQ(loadmap("LEVELS\\ONE.VMP"), 1);
}
