// vmptool render of one level: the level as the editor draws it, through the game's palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// ---- render ----

TEST_F(VmpTool, RenderDrawsEveryTileThroughTheGamesPalette) {
    // Wider and higher than the editor's view, so the picture is made of several windows.
    Level l(25, 13, 1);
    std::mt19937 rng(7);
    for (unsigned char& c : l.grid) c = static_cast<unsigned char>(rng() % 100);  // 88..99: colour squares
    l.cell(24, 12) = 255;
    l.write(at("lev.vmp"));
    Outcome r = tool({"render", "lev.vmp", "-o", "lev.png", "--no-objects"});
    ASSERT_EQ(r.status, 0) << r.err;
    const IndexedPicture pic = read_indexed_png(at("lev.png"));
    ASSERT_EQ(pic.width, 25 * kSide);
    ASSERT_EQ(pic.height, 13 * kSide);
    EXPECT_EQ(pic.palette, game_palette());
    EXPECT_EQ(pic.transparent, -1);
    const Bytes til = bytes("graphics/wood.til");
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            ASSERT_EQ(pic.at(x, y), tile_pixel(til, 88, l.cell(x / kSide, y / kSide), x % kSide, y % kSide))
                << x << ", " << y;
}

TEST_F(VmpTool, RenderDrawsTheHeroAndTheEnemiesTheEditorDraws) {
    Level l(25, 13, 1);
    l.h.startx = 290;  // across both window edges (300, 150)
    l.h.starty = 130;
    l.h.vald_fiende[0] = 1;
    l.enemy(0, 1, 335, 160);  // sticks out of the map's corner
    l.enemy(1, 3, 100, 5);    // a kind the level does not choose: not loaded, not drawn
    l.enemy(2, 1, 200, 5);    // beyond antalfiender: not drawn
    l.h.antalfiender = 2;
    l.write(at("lev.vmp"));
    ASSERT_EQ(tool({"render", "lev.vmp", "-o", "lev.png"}).status, 0);
    const IndexedPicture pic = read_indexed_png(at("lev.png"));
    ASSERT_EQ(pic.width, 350);
    ASSERT_EQ(pic.height, 182);

    const Bytes til = bytes("graphics/wood.til"), hero = bytes("graphics/hero.spr"),
                zombie = bytes("graphics/zom.spr");
    Bytes want(size_t(350) * 182);
    for (int y = 0; y < 182; ++y)
        for (int x = 0; x < 350; ++x) want[size_t(y) * 350 + x] = til[size_t(y % kSide) * 14 + x % kSide];
    auto draw = [&](const Bytes& sprite, int w, int h, int x0, int y0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char c = sprite[size_t(y) * w + x];
                if (c != 31 && x0 + x < 350 && y0 + y < 182) want[size_t(y0 + y) * 350 + x0 + x] = c;
            }
    };
    draw(hero, 29, 40, 290, 130);
    draw(zombie, 22, 38, 335, 160);
    EXPECT_EQ(pic.indices, want);
}

TEST_F(VmpTool, RenderScalesEachPixelToASquare) {
    small_level().write(at("lev.vmp"));
    ASSERT_EQ(tool({"render", "lev.vmp", "-o", "one.png"}).status, 0);
    ASSERT_EQ(tool({"render", "lev.vmp", "-o", "three.png", "--scale", "3"}).status, 0);
    const IndexedPicture one = read_indexed_png(at("one.png")), three = read_indexed_png(at("three.png"));
    ASSERT_EQ(three.width, 3 * one.width);
    ASSERT_EQ(three.height, 3 * one.height);
    for (int y = 0; y < three.height; ++y)
        for (int x = 0; x < three.width; ++x)
            ASSERT_EQ(three.at(x, y), one.at(x / 3, y / 3)) << x << ", " << y;
}

TEST_F(VmpTool, RenderShowsWhatTheEditorsViewShows) {
    // The editor at scroll (0, 0), the pointer parked above the view where it draws nothing.
    Outcome e = support::run_editor(
        dir_,
        "type 2\ntype caves.vmp\nkey Enter\nmouse 320 3 0\nframes 3\ndump screen view.png\n"
        "key Esc\nframes 2\n");
    ASSERT_EQ(e.status, 0) << e.err;
    ASSERT_EQ(tool({"render", "caves.vmp", "-o", "caves.png"}).status, 0);
    const Picture view = read_png(at("view.png")), level = read_png(at("caves.png"));
    ASSERT_EQ(view.width, 320);
    int compared = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) {
            const int sx = x + 9, sy = y + 24;
            // The status numbers the editor prints over its view.
            if ((sx >= 270 && sy >= 158 && sy < 168) || (sx >= 133 && sx < 150 && sy < 34)) continue;
            ASSERT_EQ(view.at(sx, sy), level.at(x, y)) << x << ", " << y;
            ++compared;
        }
    EXPECT_GT(compared, 40000);
}

// Levels drawn in one run are each read as the editor loads the file alone: the header bytes a
// short file lacks are 0, not those of the level before it.
TEST_F(VmpTool, AShortLevelAfterAnotherIsDrawnAsAlone) {
    fs::create_directories(at("levels"));
    fs::copy(at("caves.vmp"), at("levels/a.vmp"));
    Bytes header = small_level().bytes();
    header.resize(10);  // up to the enemy count: no tileset, no slots
    write_bytes(at("levels/b.vmp"), header);
    const Outcome batch = tool({"render", "levels", "--game", ".", "-o", "pictures"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const Outcome alone = tool({"render", "levels/b.vmp", "--game", ".", "-o", "alone.png"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(bytes("pictures/b.png") == bytes("alone.png"));
}

TEST_F(VmpTool, ALevelTheEditorRefusesIsRefusedWithTheEditorsReason) {
    Bytes wide = small_level().bytes();
    wide[4] = 0xB8, wide[5] = 0x0B;  // width 3000
    write_bytes(at("wide.vmp"), wide);
    write_bytes(at("twelve.vmp"), Bytes(12, 1));
    for (const auto& [file, reason] : {std::pair{"wide.vmp", "width 3000 is above 2340"},
                                       std::pair{"twelve.vmp", "not a level: 12 bytes"}}) {
        const Outcome r = tool({"render", file, "-o", "x.png"});
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.err.find(at(file).string() + ": " + reason), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(at("x.png")));
}
