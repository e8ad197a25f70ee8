// The designer's own game folder, made from the demo game beside the program at the first
// start outside a game folder: whole, once, and never through a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/new_game.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using support::TempDir;

namespace {

std::map<std::string, support::Bytes> tree(const fs::path& root) {
    std::map<std::string, support::Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().lexically_relative(root).string()] = support::read_bytes(e.path());
    return files;
}

}  // namespace

TEST(OwnGame, IsMadeWholeFromTheDemoOnceAndThenUsedAsItIs) {
    TempDir dir;
    const fs::path game = dir.path() / "share/veldrune/game";
    pc::OwnGame own = pc::make_own_game(game.string());
    ASSERT_TRUE(own.made) << own.said;
    EXPECT_EQ(own.title, "Your game folder");
    EXPECT_NE(own.said.find(game.string()), std::string::npos) << own.said;
    EXPECT_NE(own.said.find("levels: caves.vmp, forest.vmp"), std::string::npos) << own.said;
    EXPECT_EQ(tree(game), tree(support::game_dir()));
    EXPECT_EQ(std::distance(fs::directory_iterator(game.parent_path()), fs::directory_iterator()), 1)
        << "nothing left beside it";

    support::write_text(game / "mine.vmp", "mine");
    own = pc::make_own_game(game.string());
    EXPECT_FALSE(own.made);
    EXPECT_EQ(own.title, "");
    EXPECT_EQ(support::read_text(game / "mine.vmp"), "mine");

    // An empty folder in its place is filled.
    const fs::path empty = dir.path() / "other/veldrune/game";
    fs::create_directories(empty);
    EXPECT_TRUE(pc::make_own_game(empty.string()).made);
    EXPECT_TRUE(fs::exists(empty / "graphics"));
}

// A link planted at the editor's own folders sends nothing elsewhere.
TEST(OwnGame, ALinkInItsPlaceIsRefused) {
    TempDir dir;
    fs::create_directories(dir.path() / "elsewhere");
    for (const char* link : {"a/veldrune/game", "b/veldrune"}) {
        const fs::path at = dir.path() / link;
        fs::create_directories(at.parent_path());
        fs::create_directory_symlink(dir.path() / "elsewhere", at);
        const pc::OwnGame own =
            pc::make_own_game((dir.path() / (std::string(link).substr(0, 1) + "/veldrune/game")).string());
        EXPECT_FALSE(own.made) << link;
        EXPECT_EQ(own.title, "No game folder") << link;
        EXPECT_NE(own.said.find("--game DIR"), std::string::npos) << own.said;
        EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere")) << link << ": written through the link";
    }
}
