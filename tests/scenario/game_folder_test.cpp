// The game folder the headless editor works in for a level named on its command line: the
// nearest one found from the level up, however deep; and a long-named level, which is loaded
// by its short alias and saved under its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

std::string click(int x, int y) { return pointer(x, y, 1) + "frames 2\n" + pointer(x, y, 0) + "frames 1\n"; }

// In the editing screen: paint a tile at (x, y) after choosing the next one, save, leave, end.
std::string paint_and_save(int x, int y) {
    return "frames 2\nkey a\nframes 1\n" + click(x, y) + save_and_leave + "type 3\n";
}

class GameFolderStart : public ::testing::Test {
protected:
    // The headless editor as a desktop starts it: working folder `cwd`, HOME the test's own.
    Outcome start(const fs::path& cwd, const std::vector<std::string>& args, const std::string& script) {
        Command c = editor_command(cwd, script, {{"HOME", home_.string()}, {"XDG_DATA_HOME", ""}});
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        return run(c);
    }

    TempDir dir_;
    fs::path home_ = dir_.path() / "home";
};

}  // namespace

// A level named by its path from anywhere is edited in the nearest game folder above it,
// however deep, and saved back in place.
TEST_F(GameFolderStart, ALevelIsEditedInTheGameFolderFoundAboveIt) {
    const fs::path game = dir_.path() / "project/game", away = dir_.path() / "Downloads";
    fs::create_directories(game / "levels/deep");
    fs::create_directories(away);
    fs::create_directories(home_);
    fs::copy(game_dir(), game, fs::copy_options::recursive);
    fs::copy(game_dir() / "caves.vmp", game / "levels/deep/a1.vmp");
    const fs::path level = game / "levels/deep/a1.vmp";
    const Bytes before = read_bytes(level);
    const Outcome r = start(away, {level.string()}, paint_and_save(120, 100));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Could not"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("holds none"), std::string::npos) << r.err;
    EXPECT_NE(read_bytes(level), before) << "not saved";
    EXPECT_TRUE(names_in(away).empty()) << "nothing written where the editor was started";
    EXPECT_EQ(names_in(game / "levels/deep"), (std::set<std::string>{"a1.vmp"}));
    EXPECT_TRUE(fs::exists(game / "backups")) << "the level replaced is kept in its game folder";
}

// A name the load cannot take (over 11 characters, a space) is typed as its alias; the save
// replaces the long-named file, keeping the old one as its backup, and makes no other.
TEST_F(GameFolderStart, ALongNamedLevelIsLoadedByItsAliasAndSavedUnderItsName) {
    const fs::path game = dir_.path() / "game";
    fs::copy(game_dir(), game, fs::copy_options::recursive);
    fs::copy(game_dir() / "caves.vmp", game / "Team Mates Level.vmp");
    const Bytes before = read_bytes(game / "Team Mates Level.vmp");
    const Outcome r = start(game, {"Team Mates Level.vmp"}, paint_and_save(120, 100));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Team Mates Level.vmp is loaded as TEAMM~1.VMP"), std::string::npos) << r.err;
    EXPECT_NE(read_bytes(game / "Team Mates Level.vmp"), before) << "not saved under its long name";
    std::set<std::string> levels;
    for (const std::string& name : names_in(game))
        if (fs::path(name).extension() == ".vmp") levels.insert(name);
    EXPECT_EQ(levels, (std::set<std::string>{"Team Mates Level.vmp", "caves.vmp", "forest.vmp"}));
    ASSERT_TRUE(fs::exists(game / "backups"));
    const std::set<std::string> backups = names_in(game / "backups");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->rfind("Team Mates Level.", 0), 0u) << *backups.begin();
    EXPECT_EQ(read_bytes(game / "backups" / *backups.begin()), before);
}
