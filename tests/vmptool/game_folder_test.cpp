// The game folder vmptool finds for a level: the nearest folder from the level's up that holds
// graphics and data, for render, check, diff --png and the thumbnailer alike; a level no game
// folder holds; and the editor's own folders, which a recursive check or render passes over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/vmptool/vmptool_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::read_indexed_png;
using vmptool_test::lines;

class GameFolder : public vmptool_test::VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        fs::create_directories(at("game"));
        for (const char* part : {"graphics", "data"}) fs::rename(at(part), at("game") / part);
        for (const std::string& level : support::demo_levels()) fs::rename(at(level), at("game") / level);
        fs::create_directories(at("game/levels/deep"));
        fs::copy(at("game/caves.vmp"), at("game/levels/deep/a1.vmp"));
        fs::create_directories(at("elsewhere/Downloads"));
        fs::copy(at("game/caves.vmp"), at("elsewhere/Downloads/a1.vmp"));
        ASSERT_EQ(tool({"render", "game/caves.vmp", "-o", "caves.png"}).status, 0);
    }
    // vmptool from a folder of its own, as a file manager or a terminal elsewhere runs it.
    support::Outcome away(const std::vector<std::string>& args) {
        return support::run_vmptool(at("elsewhere"), args);
    }
};

// A level deep in the game's folders is drawn, checked and compared with the game's files.
TEST_F(GameFolder, ALevelDeepInTheGameUsesTheGamesFiles) {
    const std::string deep = (at("game/levels/deep/a1.vmp")).string();
    const auto caves = read_indexed_png(at("caves.png"));

    support::Outcome r = away({"render", deep, "-o", "deep.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto drawn = read_indexed_png(at("elsewhere/deep.png"));
    EXPECT_EQ(drawn.indices, caves.indices) << "not drawn with the game's tiles";
    EXPECT_EQ(drawn.palette, caves.palette);

    r = away({"check", deep});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(": error:"), std::string::npos) << r.out;

    vmptool_test::Bytes b = support::read_bytes(deep);
    b[vmptool_test::kHeader + 3 * 90 + 3] ^= 1;
    support::write_bytes(at("game/levels/deep/b1.vmp"), b);
    r = away({"diff", deep, (at("game/levels/deep/b1.vmp")).string(), "--png", "d.png"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(read_indexed_png(at("elsewhere/d.png")).palette, caves.palette);

    // The thumbnailer's own command.
    r = away({"render", deep, "--thumbnail", "128", "--demo-fallback", "-o", "thumb.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(support::read_png(at("elsewhere/thumb.png")).width, 128);
}

// No folder above holds the game: render and diff --png say so and draw nothing; check says
// what the level's folder lacks; the thumbnailer draws it with the demo game's art.
TEST_F(GameFolder, ALevelWithNoGameFolderAbove) {
    const std::string lone = at("elsewhere/Downloads/a1.vmp");
    support::Outcome r = away({"render", lone, "-o", "lone.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the game folder has no data/ulvane.pal (see --game)"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("elsewhere/lone.png")));

    r = away({"check", lone});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("game folder: no data/ulvane.pal"), std::string::npos) << r.out;

    r = away({"diff", lone, at("game/caves.vmp"), "--png", "d.png"});
    EXPECT_EQ(r.status, 0) << "the same level: " << r.out << r.err;
    r = away({"diff", at("game/caves.vmp"), lone, "--png", "d.png"});
    EXPECT_EQ(r.status, 2) << "B has no game to be drawn with";

    r = away({"render", lone, "--thumbnail", "128", "--demo-fallback", "-o", "thumb.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = away({"render", lone, "--demo-fallback", "-o", "demo.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_indexed_png(at("elsewhere/demo.png")).indices, read_indexed_png(at("caves.png")).indices)
        << "the demo game's art is the build's game";
}

// A used game folder holds the editor's copies of levels: backups (one of them cut short),
// recovery copies and recorded sessions. -r passes over them; named, they are checked.
TEST_F(GameFolder, RecursiveCheckAndRenderPassOverTheEditorsOwnFolders) {
    fs::create_directories(at("game/backups"));
    fs::create_directories(at("game/recovery/levels"));
    fs::create_directories(at("game/sessions"));
    fs::copy(at("game/caves.vmp"), at("game/backups/caves.20270101-120000.vmp"));
    support::write_text(at("game/backups/forest.20270101-120000.vmp"), "cut short");
    support::write_text(at("game/recovery/levels/a1.vmp"), "cut short");
    support::write_text(at("game/sessions/caves.vmp"), "not a level");
    fs::create_directories(at("game/levels/Backups"));  // in any case
    support::write_text(at("game/levels/Backups/x.vmp"), "cut short");

    support::Outcome r = tool({"check", "-r", "game"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The one warning: levels\deep\a1.vmp is too long a name for the load dialogue.
    EXPECT_EQ(lines(r.out).back(), "3 levels checked, 0 failing: 0 errors, 1 warning") << r.out;

    r = tool({"render", "-r", "game", "-o", "pictures"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 of 3 levels drawn into pictures\n");
    EXPECT_FALSE(fs::exists(at("pictures/backups")));

    r = tool({"check", "game/backups"});
    EXPECT_EQ(r.status, 1) << "a folder named is searched: " << r.out;
    EXPECT_NE(r.out.find("forest.20270101-120000.vmp"), std::string::npos) << r.out;

    for (const char* command : {"check", "render"}) {
        r = tool({command, "--help"});
        EXPECT_NE(r.out.find("backups"), std::string::npos) << command;
    }
}

}  // namespace
