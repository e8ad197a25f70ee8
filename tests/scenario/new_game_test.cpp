// `vornedit --new-game DIR`: the demo game found beside the program is copied into a new or
// empty folder, and the editor then works there; a folder that is not empty, a file in its
// place, a program with no demo game beside it and a command line with more are refused with
// nothing made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

Outcome new_game(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd) {
    Command c;
    c.argv = {program.string(), "--new-game"};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = cwd;
    return run(c);
}

// Every file under `root` by its path within it, with its bytes.
std::map<std::string, Bytes> tree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[e.path().lexically_relative(root).string()] = read_bytes(e.path());
    return files;
}

}  // namespace

TEST(NewGame, CopiesTheDemoGameIntoANewOrEmptyFolderAndTheEditorWorksThere) {
    TempDir dir;
    fs::create_directory(dir.path() / "empty");
    const std::map<std::string, Bytes> demo = tree(game_dir());
    struct Row {
        std::string arg;  // as given, from dir
        fs::path made;
    };
    const std::vector<Row> rows = {
        {"empty", dir.path() / "empty"},
        {"new/deeper/my game", dir.path() / "new/deeper/my game"},
    };
    for (const Row& row : rows) {
        const Outcome r = new_game(headless_editor(), {row.arg}, dir.path());
        ASSERT_EQ(r.status, 0) << row.arg << "\n" << r.err;
        EXPECT_EQ(tree(row.made), demo) << row.arg;
        EXPECT_NE(r.out.find("levels: caves.vmp, forest.vmp"), std::string::npos) << r.out;
        // How to start it there, as a shell takes the folder's name.
        const std::string quoted = row.arg.find(' ') == std::string::npos ? row.arg : "'" + row.arg + "'";
        EXPECT_NE(r.out.find("vornedit-headless --game " + quoted + "\n"), std::string::npos) << r.out;
    }
    // The form the editor said starts it in the new game, which loads and saves its levels.
    const Bytes forest = read_bytes(dir.path() / "empty/forest.vmp");
    Command editor =
        editor_command(dir.path(), "frames 2\ntype s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n");
    editor.argv.insert(editor.argv.end(), {"--game", "empty", "forest.vmp"});
    const Outcome r = run(editor);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("holds none of the game's files"), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(dir.path() / "empty/forest.vmp"), forest);
}

TEST(NewGame, RefusesAFolderThatIsNotEmptyOrNotAFolderAndMakesNothing) {
    TempDir dir;
    fs::create_directory(dir.path() / "full");
    write_text(dir.path() / "full/mine.vmp", "my level");
    write_text(dir.path() / "a file", "text");
    struct Row {
        std::string arg, says;
    };
    const std::vector<Row> rows = {
        {"full", "full is not empty"},
        {"a file", "a file is not a folder"},
        {"a file/below", "cannot make a file/below"},
    };
    for (const Row& row : rows) {
        const Outcome r = new_game(headless_editor(), {row.arg}, dir.path());
        EXPECT_EQ(r.status, 1) << row.arg;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(tree(dir.path()),
              (std::map<std::string, Bytes>{{"full/mine.vmp", read_bytes(dir.path() / "full/mine.vmp")},
                                            {"a file", read_bytes(dir.path() / "a file")}}));
}

// A program with no demo game beside it (neither an installed share/vornedit/demo nor a build's
// game folder) says where it looked.
TEST(NewGame, AProgramWithNoDemoGameBesideItSaysWhereItLooked) {
    TempDir dir;
    fs::create_directories(dir.path() / "lone/bin");
    const fs::path program = dir.path() / "lone/bin/vornedit-headless";
    fs::copy_file(headless_editor(), program);
    const Outcome r = new_game(program, {"game"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("no demo game to copy: none in " + (dir.path() / "lone/share/vornedit/demo").string()),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "game"));
}

TEST(NewGame, TakesAFolderAndNothingElseOnItsCommandLine) {
    TempDir dir;
    const std::vector<std::vector<std::string>> lines = {
        {"--new-game", "g", "forest.vmp"},
        {"--new-game", "g", "--fullscreen"},
        {"--game", ".", "--new-game=g"},
        {"--new-game"},
        {"--new-game="},
    };
    for (const std::vector<std::string>& line : lines) {
        Command c;
        c.argv = {headless_editor().string()};
        c.argv.insert(c.argv.end(), line.begin(), line.end());
        c.dir = dir.path();
        const Outcome r = run(c);
        EXPECT_EQ(r.status, 2) << line.back();
        EXPECT_NE(r.err.find("usage: vornedit-headless"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "g"));
}
