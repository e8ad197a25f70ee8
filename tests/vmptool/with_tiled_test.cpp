// vmptool against the real Tiled, where it is installed: Tiled reads and draws the maps we
// write, and what it writes back imports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// ---- against the real Tiled ----

namespace {

class VmpToolWithTiled : public VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        // GTEST_SKIP returns from SetUp here, and a skip in SetUp keeps the test body from
        // running, so no test needs its own check for Tiled.
        if (!support::on_path("tiled") || !support::on_path("tmxrasterizer"))
            GTEST_SKIP() << "Tiled is not installed";
        fs::create_directories(at("home/xdg"));
        // XDG_RUNTIME_DIR must belong to its user alone, and Qt complains of wider permissions.
        // The call replaces the mode that create_directories gave.
        fs::permissions(at("home/xdg"), fs::perms::owner_all);
    }
    // Tiled without a display, keeping its settings out of the user's home.
    Outcome tiled(const std::string& program, const std::vector<std::string>& args) {
        support::Command c;
        c.argv = {program};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = dir_.path();
        c.env = {{"QT_QPA_PLATFORM", "offscreen"},
                 {"HOME", at("home").string()},
                 {"XDG_RUNTIME_DIR", at("home/xdg").string()}};
        return support::run(c);
    }
    // Our map converted by Tiled into its other format, then imported.
    Bytes through_tiled(const std::string& level, const std::string& map, const std::string& converted,
                        const std::vector<std::string>& options = {}) {
        // The checks in here are EXPECT, since ASSERT needs a function that returns void; a failed
        // step is recorded and the next one still runs.
        Outcome e = tool({"export", level, "-o", map});
        EXPECT_EQ(e.status, 0) << e.err;
        std::vector<std::string> args = options;
        // The last three letters choose Tiled's output format: tiled.tmx gives tmx and tiled.tmj
        // gives json. A name shorter than three characters would make the subtraction wrap and
        // substr throw.
        args.insert(args.end(),
                    {"--export-map", converted.substr(converted.size() - 3) == "tmx" ? "tmx" : "json", map,
                     converted});
        Outcome t = tiled("tiled", args);
        EXPECT_EQ(t.status, 0) << t.err;
        Outcome i = tool({"import", converted, "-o", "back.vmp"});
        EXPECT_EQ(i.status, 0) << i.err;
        Bytes back = bytes("back.vmp");
        // back.vmp goes at once, so a later import that writes nothing can't be judged by this
        // one's bytes. The converted map stays for the caller to read.
        fs::remove(at("back.vmp"));
        return back;
    }
};

// Levels beyond the demo ones: random valid ones, one without tile graphics, and one whose
// tile numbers pass its tileset (drawn as colour squares).
std::vector<Level> more_levels() {
    std::vector<Level> levels;
    levels.reserve(10);
    std::mt19937 rng(99);
    for (int i = 0; i < 8; ++i) levels.push_back(random_level(rng));
    Level vornak(30, 20, 2);
    // The cast keeps i * 7 modulo 256: cell 36 gets 252 and cell 37 gets 3. As 7 and 256 share no
    // factor, 256 cells in a row hold each byte value once.
    for (size_t i = 0; i < vornak.grid.size(); ++i) vornak.grid[i] = static_cast<unsigned char>(i * 7);
    levels.push_back(vornak);
    Level past = small_level();
    // Every third cell gets a number from 88 up: cell 3 gets 91, cell 165 gets 253 and cell 168 is
    // back at 88. The cells between keep their tiles, so both kinds meet in one map.
    for (size_t i = 0; i < past.grid.size(); i += 3) past.grid[i] = static_cast<unsigned char>(88 + i % 168);
    levels.push_back(past);
    return levels;
}

}  // namespace

TEST_F(VmpToolWithTiled, TiledReadsEveryMapWeWriteAsWeWroteIt) {
    std::vector<std::pair<std::string, Bytes>> levels = {{"forest.vmp", bytes("forest.vmp")},
                                                         {"caves.vmp", bytes("caves.vmp")}};
    int n = 0;
    for (const Level& l : more_levels()) {
        const std::string name = "more" + std::to_string(n++) + ".vmp";
        l.write(at(name));
        levels.push_back({name, l.bytes()});
    }
    for (const auto& [name, level] : levels) {
        // This trip must come first: it leaves tiled.tmj behind, which the grid check below
        // parses.
        EXPECT_EQ(through_tiled(name, "ours.tmx", "tiled.tmj"), level) << name << ": TMX to JSON";
        // The grid as Tiled itself wrote it: the tileset's tiles from 1, the numbers past them after.
        const json m = json::parse(read_text(at("tiled.tmj").string()));
        // A wrong length has to stop the test here, because the loop indexes the data by the
        // level's own size.
        ASSERT_EQ(m["layers"][0]["data"].size(), level.size() - kHeader) << name;
        // Byte 12 of the level picks the tileset size. With 0 tiles each cell takes the second
        // branch, which still demands a number above 0, since 0 is Tiled's empty cell.
        const int tiles = level[12] == 1 ? 88 : level[12] == 3 ? 66 : 0;
        for (size_t i = kHeader; i < level.size(); ++i) {
            // With 88 tiles, byte 5 must come back as 6, while byte 88 has no tile and must come
            // back as something above 88.
            const int gid = m["layers"][0]["data"][i - kHeader];
            if (level[i] < tiles) ASSERT_EQ(gid, level[i] + 1) << name;
            else ASSERT_GT(gid, tiles) << name;
        }
        EXPECT_EQ(through_tiled(name, "ours.tmj", "tiled.tmx"), level) << name << ": JSON to TMX";
    }
    EXPECT_EQ(through_tiled("caves.vmp", "ours.tmx", "embedded.tmj", {"--embed-tilesets"}),
              bytes("caves.vmp"));
}

TEST_F(VmpToolWithTiled, TiledDrawsOurMapsAsRenderDoes) {
    int n = 0;
    std::vector<std::string> names = {"forest.vmp", "caves.vmp"};
    for (const Level& l : more_levels()) {
        names.push_back("more" + std::to_string(n++) + ".vmp");
        l.write(at(names.back()));
    }
    for (const std::string& name : names) {
        // Objects are left out on both sides, here by --no-objects and for Tiled by hiding their
        // layer, so only tiles are compared.
        ASSERT_EQ(tool({"render", name, "-o", "ours.png", "--no-objects"}).status, 0) << name;
        const Picture ours = read_png(at("ours.png"));
        for (const char* map : {"map.tmx", "map.tmj"}) {
            ASSERT_EQ(tool({"export", name, "-o", map}).status, 0) << name;
            // Without this, a run that wrote no picture would be judged by the one left from the
            // map before.
            fs::remove(at("tiled.png"));
            Outcome t =
                tiled("tmxrasterizer", {"--no-smoothing", "--hide-layer", "objects", map, "tiled.png"});
            ASSERT_EQ(t.status, 0) << name << " " << map << "\n" << t.err;
            const Picture theirs = read_png(at("tiled.png"));
            ASSERT_EQ(theirs.width, ours.width) << name << " " << map;
            ASSERT_EQ(theirs.height, ours.height) << name << " " << map;
            EXPECT_TRUE(theirs.rgba == ours.rgba) << name << " " << map;
            // Offsets 3, 7, 11 and so on are alpha. Ours must be opaque throughout, so equal
            // pictures can't agree merely on transparent pixels.
            for (size_t i = 3; i < ours.rgba.size(); i += 4) ASSERT_EQ(ours.rgba[i], 255) << name;
        }
    }
}

TEST_F(VmpToolWithTiled, TiledTakesAnExportedTilesPictureAsATileset) {
    // A map of one row holding each cave tile once, its tileset the picture tiles export wrote.
    ASSERT_EQ(tool({"tiles", "export", "graphics/cave.til", "-o", "cave-art.png"}).status, 0);
    std::string cells;
    // Cell numbers start at 1 because firstgid is 1, so n shows tile n - 1. The picture's 154 x 84
    // pixels make 11 columns by 6 rows, 66 tiles.
    for (int n = 1; n <= 66; ++n) cells += std::to_string(n) + (n < 66 ? "," : "");
    write_text(at("art.tmx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="66" height="1" tilewidth="14"
     tileheight="14" infinite="0" nextlayerid="2" nextobjectid="1">
 <tileset firstgid="1" name="cave" tilewidth="14" tileheight="14" tilecount="66" columns="11">
  <image source="cave-art.png" width="154" height="84"/>
 </tileset>
 <layer id="1" name="tiles" width="66" height="1">
  <data encoding="csv">)" + cells +
                                  R"(</data>
 </layer>
</map>
)");
    Outcome t = tiled("tmxrasterizer", {"--no-smoothing", "art.tmx", "art.png"});
    ASSERT_EQ(t.status, 0) << t.err;
    const Picture pic = read_png(at("art.png"));
    ASSERT_EQ(pic.width, 66 * kSide);
    ASSERT_EQ(pic.height, kSide);
    const Bytes til = bytes("graphics/cave.til");
    const auto colours = game_palette();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < pic.width; ++x) {
            // A tile takes 196 bytes, 14 rows of 14. Pixel (30, 2) lies in tile 2 at column 2, so
            // it reads byte 2 * 196 + 2 * 14 + 2 = 422.
            const auto& c = colours[til[size_t(x / kSide) * 196 + size_t(y) * 14 + x % kSide]];
            ASSERT_EQ(pic.at(x, y), uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | 255)
                << x << ", " << y;
        }
}

TEST_F(VmpToolWithTiled, TiledDrawsTheHeroAndTheEnemiesAsTheEditorDoes) {
    // In the demo levels every enemy is one the editor draws.
    for (const char* name : {"forest.vmp", "caves.vmp"}) {
        ASSERT_EQ(tool({"render", name, "-o", "ours.png"}).status, 0) << name;
        const Picture ours = read_png(at("ours.png"));
        for (const char* map : {"map.tmx", "map.tmj"}) {
            ASSERT_EQ(tool({"export", name, "-o", map}).status, 0) << name;
            Outcome t = tiled("tmxrasterizer", {"--no-smoothing", map, "tiled.png"});
            ASSERT_EQ(t.status, 0) << name << " " << map << "\n" << t.err;
            EXPECT_TRUE(read_png(at("tiled.png")).rgba == ours.rgba) << name << " " << map;
        }
    }
}
