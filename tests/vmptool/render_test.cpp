// vmptool render over several levels and folders, and its thumbnails.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/vmptool/vmptool_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::read_bytes;
using support::read_indexed_png;
using support::read_png;
using vmptool_test::Level;

// The tool in a scratch copy of the game, as the other vmptool tests run it.
class Render : public vmptool_test::VmpTool {};

// Each level of a folder drawn in one run is the picture it gets alone: nothing of one level
// (its tiles, its enemy kinds) shows in the next. The last places a Fishman it does not choose,
// which the editor does not draw, and which the caves level before it loads.
TEST_F(Render, AFolderGivesEachLevelThePictureItGetsAlone) {
    fs::create_directories(at("levels"));
    std::vector<std::string> levels = support::demo_levels();
    for (const std::string& level : levels) fs::copy(at(level), at("levels") / level);
    Level stray = vmptool_test::small_level();
    stray.enemy(2, 4, 100, 40);
    stray.h.antalfiender = 3;
    stray.write(at("levels/stray.vmp"));
    fs::copy(at("levels/stray.vmp"), at("stray.vmp"));
    levels.push_back("stray.vmp");

    const support::Outcome batch = tool({"render", "levels", "--game", ".", "-o", "pictures"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out, "3 of 3 levels drawn into pictures\n");
    for (const std::string& level : levels) {
        const std::string png = fs::path(level).replace_extension(".png").string();
        const support::Outcome alone = tool({"render", level, "-o", "alone-" + png});
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_TRUE(read_bytes(at("pictures") / png) == read_bytes(at("alone-" + png))) << level;
    }
}

TEST_F(Render, RecursiveFindsLevelNamesInAnyCaseAndKeepsTheirFolders) {
    fs::create_directories(at("world/deep"));
    fs::copy(at("forest.vmp"), at("world/FOREST.VMP"));
    fs::copy(at("caves.vmp"), at("world/deep/caves.Vmp"));
    support::write_text(at("world/notes.txt"), "not a level");

    support::Outcome flat = tool({"render", "world", "--game", ".", "-o", "flat"});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_TRUE(fs::exists(at("flat/FOREST.png")));
    EXPECT_FALSE(fs::exists(at("flat/deep")));

    support::Outcome deep = tool({"render", "world", "forest.vmp", "-r", "--game", ".", "-o", "deep"});
    ASSERT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(deep.out, "3 of 3 levels drawn into deep\n");
    for (const char* png : {"deep/FOREST.png", "deep/deep/caves.png", "deep/forest.png"})
        EXPECT_FALSE(read_indexed_png(at(png)).indices.empty()) << png;
}

// Each level drawn enters the game folder: one given relative to where the tool started
// serves every level, not only the first.
TEST_F(Render, ARelativeGameFolderServesEveryLevelOfABatch) {
    fs::create_directories(at("elsewhere"));
    fs::create_directories(at("world"));
    for (const std::string& level : support::demo_levels()) fs::copy(at(level), at("world") / level);
    const support::Outcome r =
        support::run_vmptool(at("elsewhere"), {"render", "../world", "--game", "..", "-o", "pictures"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(support::demo_levels().size()) + " of " +
                         std::to_string(support::demo_levels().size()) + " levels drawn into pictures\n");
    for (const std::string& level : support::demo_levels())
        EXPECT_FALSE(read_indexed_png(at("elsewhere/pictures") / fs::path(level).replace_extension(".png"))
                         .indices.empty())
            << level;
}

TEST_F(Render, RefusesWhatCannotBeDrawnAsAsked) {
    fs::create_directories(at("a"));
    fs::create_directories(at("b"));
    fs::create_directories(at("empty"));
    fs::copy(at("forest.vmp"), at("a/level.vmp"));
    fs::copy(at("caves.vmp"), at("b/level.vmp"));
    support::write_text(at("taken.png"), "x");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "-o", "out"}, 2, "would both be drawn into"},
        {{"a", "forest.vmp", "-o", "taken.png"}, 2, "is a file; for several levels"},
        {{"empty", "-o", "out"}, 1, "no levels (files named *.vmp) in empty"},
        {{"missing.vmp", "-o", "out.png"}, 1, "missing.vmp: no such file or folder"},
        {{"forest.vmp", "--thumbnail", "64", "--scale", "2", "-o", "out.png"}, 2, "excludes"},
        {{"forest.vmp", "--thumbnail", "0", "-o", "out.png"}, 2, "--thumbnail"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::Outcome o = tool(args);
        EXPECT_EQ(o.status, c.status) << c.args[0] << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(at("out"))) << c.args[0];
        EXPECT_FALSE(fs::exists(at("out.png"))) << c.args[0];
    }
    EXPECT_EQ(support::read_text(at("taken.png")), "x");
}

// One level to one file, the form a desktop's thumbnailer calls.
TEST_F(Render, AThumbnailFitsWithinItsSquareKeepingProportions) {
    const support::IndexedPicture full = [&] {
        EXPECT_EQ(tool({"render", "caves.vmp", "-o", "full.png"}).status, 0);
        return read_indexed_png(at("full.png"));
    }();
    ASSERT_EQ(full.width, 1260);
    ASSERT_EQ(full.height, 560);

    const support::Outcome smooth = tool({"render", "caves.vmp", "--thumbnail", "128", "-o", "thumb.png"});
    ASSERT_EQ(smooth.status, 0) << smooth.err;
    EXPECT_TRUE(read_indexed_png(at("thumb.png")).indices.empty()) << "a smoothed thumbnail is RGB";
    const support::Picture rgb = read_png(at("thumb.png"));
    EXPECT_EQ(rgb.width, 128);
    EXPECT_EQ(rgb.height, 57);  // 560 x 128 / 1260, rounded

    const support::Outcome indexed =
        tool({"render", "caves.vmp", "--thumbnail", "128", "--indexed", "-o", "indexed.png"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    const support::IndexedPicture small = read_indexed_png(at("indexed.png"));
    ASSERT_EQ(small.width, 128);
    ASSERT_EQ(small.height, 57);
    EXPECT_EQ(small.palette, full.palette);
    // Each pixel is the full picture's at the middle of the area it stands for.
    for (int y = 0; y < small.height; y += 7)
        for (int x = 0; x < small.width; x += 9)
            EXPECT_EQ(small.at(x, y), full.at((2 * x + 1) * 1260 / 256, (2 * y + 1) * 560 / 114))
                << x << "," << y;
}

// Tileset 2 has no tile graphics: each cell is a square of its number's colour, so the averages
// can be worked out by hand.
TEST_F(Render, ASmoothedThumbnailAveragesTheColoursItStandsFor) {
    Level l(2, 1, 2);
    l.cell(0, 0) = 0;   // black
    l.cell(1, 0) = 31;  // white
    l.write(at("two.vmp"));
    const auto palette =
        read_indexed_png([&] {
            EXPECT_EQ(tool({"render", "two.vmp", "--no-objects", "-o", "full.png"}).status, 0);
            return at("full.png");
        }())
            .palette;
    // 80 cells black and white by turns, 40 pixels wide: each pixel stands for one of each.
    Level stripes(80, 1, 2);
    for (int x = 0; x < 80; ++x) stripes.cell(x, 0) = x % 2 ? 31 : 0;
    stripes.write(at("stripes.vmp"));
    ASSERT_EQ(tool({"render", "stripes.vmp", "--no-objects", "--thumbnail", "40", "-o", "grey.png"}).status,
              0);
    const support::Picture grey = read_png(at("grey.png"));
    ASSERT_EQ(grey.width, 40);
    ASSERT_EQ(grey.height, 1);
    for (int k = 0; k < 3; ++k) {
        const int mean = (palette[0][size_t(k)] + palette[31][size_t(k)] + 1) / 2;
        EXPECT_EQ(int(grey.rgba[4 * 7 + size_t(k)]), mean) << k;
    }
    // A level already within the square keeps its size, pixel for pixel.
    ASSERT_EQ(tool({"render", "two.vmp", "--no-objects", "--thumbnail", "64", "-o", "kept.png"}).status, 0);
    const support::Picture kept = read_png(at("kept.png"));
    ASSERT_EQ(kept.width, 28);
    ASSERT_EQ(kept.height, 14);
    const auto rgb = [](const std::array<unsigned char, 3>& c) {
        return uint32_t(c[0]) << 16 | c[1] << 8 | c[2];
    };
    EXPECT_EQ(kept.rgb_at(13, 13), rgb(palette[0]));
    EXPECT_EQ(kept.rgb_at(14, 0), rgb(palette[31]));
}

// At the sizes of a file manager's list icons a thumbnail is the level's map: a pixel a cell
// (or a few cells) in the main colour of its tile, the hero's start in white, no sprites.
TEST_F(Render, AnIconSizedThumbnailIsTheLevelsMap) {
    ASSERT_EQ(tool({"render", "caves.vmp", "-o", "full.png"}).status, 0);
    const auto palette = read_indexed_png(at("full.png")).palette;
    const auto rgb = [](const std::array<unsigned char, 3>& c) {
        return uint32_t(c[0]) << 16 | c[1] << 8 | c[2];
    };
    std::set<uint32_t> colours;
    for (const auto& c : palette) colours.insert(rgb(c));

    const support::Outcome r = tool({"render", "caves.vmp", "--thumbnail", "16", "-o", "icon.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const support::Picture icon = read_png(at("icon.png"));
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.height, 7);  // 40 cells x 16 / 90
    std::set<uint32_t> shown;
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            EXPECT_TRUE(colours.count(icon.rgb_at(x, y)))
                << x << "," << y << ": a colour of no tile, an average";
            shown.insert(icon.rgb_at(x, y));
        }
    EXPECT_GE(shown.size(), 4u) << "rock, open cave, water and lava";
    EXPECT_EQ(icon.rgb_at(0, 2), 0xFFFFFFu) << "the hero starts at (56, 146)";

    // A level smaller than the icon: one pixel a cell.
    Level two(2, 1, 2);
    two.cell(0, 0) = 0;
    two.cell(1, 0) = 31;
    two.write(at("two.vmp"));
    ASSERT_EQ(tool({"render", "two.vmp", "--no-objects", "--thumbnail", "32", "-o", "two.png"}).status, 0);
    const support::Picture cells = read_png(at("two.png"));
    ASSERT_EQ(cells.width, 2);
    ASSERT_EQ(cells.height, 1);
    EXPECT_EQ(cells.rgb_at(0, 0), rgb(palette[0]));
    EXPECT_EQ(cells.rgb_at(1, 0), rgb(palette[31]));
}

}  // namespace
