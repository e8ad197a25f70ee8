// Postcards and the editor: a postcard named on the command line puts its level into the game
// folder and loads it, asking (here: refusing without --replace) before it replaces a level
// of that name, which is kept in backups/; the screen's postcard carries the level as edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

constexpr size_t kHeader = 675;

class PostcardStart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(game_dir(), dir_ / "game", fs::copy_options::recursive);
        fs::create_directories(dir_ / "away");
        Outcome r =
            run_vmptool(dir_ / "game", {"render", "forest.vmp", "--postcard", "-o", "../away/card.png"});
        ASSERT_EQ(r.status, 0) << r.err;
        forest_ = read_bytes(dir_ / "game/forest.vmp");
    }

    // The editor started in away/ on the game folder with these arguments.
    Outcome start(const std::vector<std::string>& args, const std::string& script) {
        Command c;
        c.argv = {headless_editor(), "--game", dir_ / "game"};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = dir_ / "away";
        c.input = script;
        return run(c);
    }

    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        if (fs::exists(dir_ / "game/backups"))
            for (const auto& e : fs::directory_iterator(dir_ / "game/backups")) found.push_back(e.path());
        return found;
    }

    TempDir dir_;
    Bytes forest_;
};

const std::string kShowAndQuit = "frames 2\ndump console shown.txt\nkey Esc\nframes 2\n";

TEST_F(PostcardStart, PutsItsLevelIntoTheGameFolderAndLoadsIt) {
    fs::remove(dir_ / "game/forest.vmp");
    Outcome r = start({"card.png"}, std::string("frames 2\ndump screen shown.png\n") + save_and_leave);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the postcard's level is forest.vmp in the game folder"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_bytes(dir_ / "game/forest.vmp"), forest_);
    EXPECT_TRUE(fs::exists(dir_ / "game/shown.png")) << "the editing screen was not reached";
    EXPECT_FALSE(fs::exists(dir_ / "away/forest.vmp"));
    EXPECT_TRUE(backups().empty());
}

TEST_F(PostcardStart, ALevelOfItsNameIsReplacedOnlyWithReplaceAndIsKept) {
    Bytes other = forest_;
    other[kHeader + 5] ^= 1;
    write_bytes(dir_ / "game/FOREST.VMP", other);
    fs::remove(dir_ / "game/forest.vmp");
    // A different level of its name: refused where nobody can be asked.
    Outcome refused = start({"card.png"}, kShowAndQuit);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds a level FOREST.VMP already; --replace replaces it"), std::string::npos)
        << refused.err;
    EXPECT_EQ(read_bytes(dir_ / "game/FOREST.VMP"), other);
    EXPECT_TRUE(backups().empty());
    // With --replace it is replaced under the name it has, and kept first.
    Outcome replaced =
        start({"--replace", "card.png"}, std::string("frames 2\ndump screen shown.png\n") + save_and_leave);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(read_bytes(dir_ / "game/FOREST.VMP"), forest_);
    EXPECT_FALSE(fs::exists(dir_ / "game/forest.vmp"));
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(read_bytes(backups()[0]), other);
    // Started again on the same postcard: the level is there as it carries it; nothing is asked.
    Outcome again = start({"card.png"}, std::string("frames 2\n") + save_and_leave);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(backups().size(), 1u);
}

TEST_F(PostcardStart, ADamagedPostcardOrAPlainPictureIsRefusedBeforeAnythingRuns) {
    Bytes card = read_bytes(dir_ / "away/card.png");
    const std::string chunk = "vmLv";
    const size_t at = std::search(card.begin(), card.end(), chunk.begin(), chunk.end()) - card.begin();
    card[at + 200] ^= 0x10;
    write_bytes(dir_ / "away/bad.png", card);
    ASSERT_EQ(run_vmptool(dir_ / "game", {"render", "forest.vmp", "-o", "../away/plain.png"}).status, 0);
    const std::pair<const char*, const char*> rows[] = {
        {"bad.png", "cannot open the postcard bad.png: the level in it is damaged: checksum mismatch"},
        {"plain.png", "cannot open the postcard plain.png: no level in it"},
    };
    for (const auto& [file, said] : rows) {
        Outcome r = start({file}, kShowAndQuit);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "game/shown.txt")) << file << ": the editor ran";
    }
    EXPECT_EQ(read_bytes(dir_ / "game/forest.vmp"), forest_);
}

TEST_F(PostcardStart, TheScreensPostcardCarriesTheLevelWithItsUnsavedEdits) {
    const std::string hero = pointer(120, 110) + "frames 1\nkey h\nframes 1\n";
    Outcome r = start({"forest.vmp"}, "frames 2\n" + hero + "dump postcard card2.png\n");
    ASSERT_TRUE(fs::exists(dir_ / "game/card2.png")) << r.err;
    ASSERT_EQ(
        run_vmptool(dir_ / "game", {"postcard", "extract", "card2.png", "-o", "../away/edited.vmp"}).status,
        0);
    const Bytes edited = read_bytes(dir_ / "away/edited.vmp");
    ASSERT_EQ(edited.size(), forest_.size());
    EXPECT_NE(edited, forest_) << "the hero's move is not in the postcard";
    EXPECT_TRUE(std::equal(edited.begin() + kHeader, edited.end(), forest_.begin() + kHeader));
    // The level itself was never saved.
    EXPECT_EQ(read_bytes(dir_ / "game/forest.vmp"), forest_);
    // Outside the editing screen there is no level to send.
    Outcome menu = start({}, "frames 2\ndump postcard none.png\n");
    EXPECT_NE(menu.err.find("no postcard: no level is open"), std::string::npos) << menu.err;
}

}  // namespace
