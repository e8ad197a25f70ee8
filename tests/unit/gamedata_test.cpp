// The demo game folder that the build generates: every file the editor loads is there, with
// the sizes the editor and the game rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_globals.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path& kGame = support::game_dir();

fs::path host_path(const char* dos_name) {
    std::string name = dos_name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return kGame / name;
}

std::vector<UINT8> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GameData, EnemyFilesFitTheirTableRows) {
    headless::reset();
    int kinds = 0;
    for (const fiendefil& row : fiender) {
        if (row.namn[0] == '\0') continue;
        kinds++;
        SCOPED_TRACE(row.namn);
        EXPECT_EQ(fs::file_size(host_path(row.namn)), row.size);
        const std::vector<UINT8> nfo = read_all(host_path(row.namn2));
        ASSERT_EQ(nfo.size(), sizeof(fiendeinfo));
        fiendeinfo info;
        std::memcpy(&info, nfo.data(), sizeof info);
        const int hojd = info.hojd, bredd = info.bredd;  // the record is packed: no references
        EXPECT_GE(hojd, 1);
        EXPECT_GE(bredd, 1);
        EXPECT_LE(hojd, 150);
        EXPECT_LE(bredd, 300);
        const long pixels = long(hojd) * bredd;
        EXPECT_LE(pixels, row.size);
        EXPECT_LT(pixels, 32768);
        // The editor draws the first frame with colour 31 transparent: its corners are clear.
        const std::vector<UINT8> spr = read_all(host_path(row.namn));
        ASSERT_GE(long(spr.size()), pixels);
        EXPECT_EQ(spr[0], 31);
        EXPECT_EQ(spr[pixels - 1], 31);
        EXPECT_GT(std::count_if(spr.begin(), spr.begin() + pixels, [](UINT8 c) { return c != 31; }),
                  pixels / 8);
    }
    EXPECT_EQ(kinds, 7);
}

TEST(GameData, TheFixedResourcesAreComplete) {
    headless::reset();
    struct File {
        const char* name;
        std::uintmax_t bytes;
    };
    const File files[] = {{"graphics\\hero.spr", 29 * 40},
                          {"graphics\\pointer.pic", 20 * 20},
                          {"graphics\\wood.til", 88 * 196},
                          {"graphics\\cave.til", 66 * 196},
                          {"data\\ulvane.pal", 768}};
    for (const File& f : files) EXPECT_EQ(fs::file_size(host_path(f.name)), f.bytes) << f.name;
}

TEST(GameData, SpritesHaveClearBackgroundsAndThePointerItsHotSpot) {
    headless::reset();
    const std::vector<UINT8> hero_spr = read_all(host_path("graphics\\hero.spr"));
    ASSERT_EQ(hero_spr.size(), 1160u);
    EXPECT_EQ(hero_spr[0], 31);
    EXPECT_EQ(hero_spr[28], 31);
    const std::vector<UINT8> pointer = read_all(host_path("graphics\\pointer.pic"));
    ASSERT_EQ(pointer.size(), 400u);
    EXPECT_NE(pointer[0], 31);   // the hot spot is a drawn pixel
    EXPECT_EQ(pointer[19], 31);  // top-right and bottom-right are clear
    EXPECT_EQ(pointer[399], 31);
    // An outline and a light fill, so that the arrow reads on dark and light tiles alike.
    EXPECT_NE(std::count(pointer.begin(), pointer.end(), 0), 0);
}

TEST(GameData, TilesetsHoldNoDuplicateTiles) {
    headless::reset();
    for (const char* name : {"graphics\\wood.til", "graphics\\cave.til"}) {
        const std::vector<UINT8> bytes = read_all(host_path(name));
        std::set<std::vector<UINT8>> distinct;
        for (size_t at = 0; at + 196 <= bytes.size(); at += 196)
            distinct.insert(std::vector<UINT8>(bytes.begin() + at, bytes.begin() + at + 196));
        EXPECT_EQ(distinct.size(), bytes.size() / 196) << name;
    }
}

TEST(GameData, ThePaletteReadsWellForTheStatusTexts) {
    headless::reset();
    const std::vector<UINT8> pal = read_all(host_path("data\\ulvane.pal"));
    ASSERT_EQ(pal.size(), 768u);
    EXPECT_TRUE(std::all_of(pal.begin(), pal.end(), [](UINT8 c) { return c <= 63; }));
    EXPECT_EQ(std::vector<UINT8>(pal.begin(), pal.begin() + 3), (std::vector<UINT8>{0, 0, 0}));
    EXPECT_EQ(std::vector<UINT8>(pal.begin() + 93, pal.begin() + 96), (std::vector<UINT8>{63, 63, 63}));
    const UINT8 r = pal[150], g = pal[151], b = pal[152];
    EXPECT_GE(r, 56);
    EXPECT_GE(g, 50);
    EXPECT_LE(b, 24);
}

// loadmap works on the level globals and in the working directory: both are put back.
class DemoLevels : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    support::EditorGlobals globals_{support::EditorGlobals::Grid::kEditor};
    support::WorkingDir in_game_{kGame};
};

TEST_F(DemoLevels, LoadAsTheEditorLoadsThem) {
    // The generator's levels by name: a level a designer saved beside them is not one of them.
    std::set<int> tilesets;
    for (const std::string& name : support::demo_levels()) {
        const fs::path path = kGame / name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_LE(name.size(), 11u);
        ASSERT_EQ(loadmap(name.c_str()), 1);
        EXPECT_EQ(size_problem(kartbredd, karthojd), nullptr);
        EXPECT_EQ(fs::file_size(path), 675u + std::uintmax_t(kartbredd) * karthojd);
        ASSERT_TRUE(tilesheme == 1 || tilesheme == 3);
        tilesets.insert(tilesheme);
        for (int k = 0; k < kartbredd * karthojd; k++) ASSERT_LT(map[k], AntalTiles) << "cell " << k;
        EXPECT_LT(startX, 14u * kartbredd);
        EXPECT_LT(startY, 14u * karthojd);

        // Placed enemies fill the first antalfiender slots, as the editor fills them.
        int placed = 0;
        for (const sakinfo& slot : mapsaker.fiender) {
            const int sort = slot.sort, x = slot.xkord, y = slot.ykord;  // packed: copied out
            if (sort == 0) continue;
            EXPECT_EQ(&slot - mapsaker.fiender, placed) << "a free slot before a placed one";
            placed++;
            ASSERT_GE(sort, 1);
            ASSERT_LE(sort, 22);
            EXPECT_EQ(mapsaker.vald_fiende[sort - 1], 1) << sort;
            EXPECT_NE(fiender[sort - 1].namn[0], '\0');
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LT(x, 14 * kartbredd);
            EXPECT_LT(y, 14 * karthojd);
        }
        EXPECT_GE(placed, 3);
        EXPECT_EQ(int{mapsaker.antalfiender}, placed);
        for (int i = 0; i < 22; i++)
            EXPECT_TRUE(mapsaker.vald_fiende[i] == 0 || mapsaker.vald_fiende[i] == 1) << i;
    }
    EXPECT_EQ(tilesets, (std::set<int>{1, 3}));
}

}  // namespace
