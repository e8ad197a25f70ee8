// The headless editor started with command lines: the level it names is loaded from the game
// folder and saved back there, a missing level or game folder gets its answer, and a bad
// command line is refused before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace support;

namespace {

// The headless editor with these arguments, working in `cwd`, the script on its standard input.
Outcome run_headless(const fs::path& cwd, const std::vector<std::string>& args, const std::string& script) {
    Command c = editor_command(cwd, script);
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return run(c);
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

const char* kSaveAndLeave = "frames 2\ntype s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n";

}  // namespace

// A level named on the command line is loaded from the game folder, and saved back there,
// however the folder is named and wherever the editor was started.
TEST(ShellStart, LoadsTheLevelFromTheGameFolderAndSavesIntoIt) {
    TempDir dir;
    const fs::path game = dir.path() / "game", away = dir.path() / "away";
    fs::create_directories(away);
    fs::copy(support::game_dir(), game, fs::copy_options::recursive);
    const std::vector<unsigned char> forest = read_bytes((game / "forest.vmp").string());
    const std::vector<unsigned char> caves = read_bytes((game / "caves.vmp").string());
    struct Row {
        std::vector<std::string> args;
        fs::path level;
        const std::vector<unsigned char>* bytes;
    };
    const std::vector<Row> rows = {
        {{"--game", game.string(), "forest.vmp"}, game / "forest.vmp", &forest},
        {{(game / "caves.vmp").string()}, game / "caves.vmp", &caves},
        {{"--game=../game", "caves.vmp"}, game / "caves.vmp", &caves},
    };
    for (const Row& row : rows) {
        const ino_t before = inode(row.level);
        Outcome r =
            run_headless(away, row.args,
                         std::string("dump screen ") + (away / "shown.png").string() + "\n" + kSaveAndLeave);
        EXPECT_EQ(r.status, 0) << row.args[0] << "\n" << r.err;
        EXPECT_EQ(r.err.find("holds none"), std::string::npos) << r.err;
        // The editing screen was reached, and the save replaced the level with what it loaded.
        EXPECT_TRUE(fs::exists(away / "shown.png")) << row.args[0];
        EXPECT_NE(inode(row.level), before) << row.args[0] << ": the level was not saved";
        EXPECT_EQ(read_bytes(row.level.string()), *row.bytes) << row.args[0];
        EXPECT_FALSE(fs::exists(away / row.level.filename())) << row.args[0];
        fs::remove(away / "shown.png");
    }
}

// A level that is not there gets the program's own answer, and the menu comes back.
TEST(ShellStart, AMissingLevelGetsTheMenusOwnMessage) {
    TempDir dir;
    copy_game(dir);
    Outcome r =
        run_headless(dir.path(), {"nothere.vmp"}, "dump console c.txt\nkey x\ndump console m.txt\ntype 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(console_row(read_text(dir / "c.txt"), 17), std::string(31, ' ') + "Could not load map!");
    EXPECT_EQ(console_row(read_text(dir / "m.txt"), 14), std::string(31, ' ') + "2: Load map");
}

TEST(ShellStart, SaysSoInAFolderWithoutGameFilesAndRunsAnyway) {
    TempDir dir;
    fs::create_directory(dir.path() / "empty");
    Outcome r = run_headless(dir.path(), {"--game", "empty"}, "type 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("empty holds none of the game's files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--game"), std::string::npos) << r.err;

    copy_game(dir);
    r = run_headless(dir.path(), {}, "type 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Refused before the program starts: nothing of the script runs.
TEST(ShellStart, RefusesABadCommandLineBeforeStarting) {
    TempDir dir;
    copy_game(dir);
    struct Row {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Row> rows = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"nowhere/a.vmp"}, "no folder nowhere for nowhere/a.vmp"},
        {{"--game", (dir / "nowhere")}, "no game folder"},
    };
    for (const Row& row : rows) {
        Outcome r = run_headless(dir.path(), row.args, "dump console ran.txt\ntype 3\n");
        EXPECT_EQ(r.status, 2) << row.says;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: vornedit-headless [--game DIR]"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "ran.txt")) << row.says;
        EXPECT_EQ(r.out, "");
    }
    Outcome help = run_headless(dir.path(), {"--help"}, "dump console ran.txt\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vornedit-headless"), std::string::npos);
    EXPECT_NE(help.out.find("--fullscreen"), std::string::npos);
    EXPECT_NE(help.out.find("data\\ulvane.pal"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ran.txt"));
}
