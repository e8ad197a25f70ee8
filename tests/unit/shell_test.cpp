// The shell around the machine: the command line, the game folder it chooses and the name it
// types for a level (the headless editor started with such command lines is a scenario test).
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using pc::CommandLine;
using support::TempDir;

namespace {

// Adds the program name that argv starts with. The vector is taken by value, so the caller's row
// stays as it was for its failure message.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vornedit");
    return pc::parse_command_line(static_cast<int>(args.size()), args.data());
}

}  // namespace

// Options may stand before or after the level, and after -- a leading dash belongs to the name.
// Asking for help does not end the parsing: a level after -h is still recorded, and an unknown
// option after --help still makes an error.
TEST(ShellCommandLine, ReadsOptionsAndOneLevel) {
    using A = CommandLine::Action;
    struct Row {
        std::vector<const char*> args;
        A action;
        std::string game, level, error;
        // Rows that leave this out expect a window.
        bool fullscreen = false;
    };
    const std::vector<Row> rows = {
        {{}, A::run, "", "", ""},
        {{"forest.vmp"}, A::run, "", "forest.vmp", ""},
        {{"--game", "g", "--fullscreen", "a.vmp"}, A::run, "g", "a.vmp", "", true},
        {{"a.vmp", "--game=g"}, A::run, "g", "a.vmp", ""},
        {{"--", "-odd.vmp"}, A::run, "", "-odd.vmp", ""},
        {{"--help"}, A::help, "", "", ""},
        {{"-h", "a.vmp"}, A::help, "", "a.vmp", ""},
        {{"--version"}, A::version, "", "", ""},
        {{"--bogus"}, A::error, "", "", "unknown option --bogus"},
        {{"--help", "-x"}, A::error, "", "", "unknown option -x"},
        {{"--game"}, A::error, "", "", "--game needs a folder"},
        {{"--game="}, A::error, "", "", "--game needs a folder"},
        {{"a.vmp", "b.vmp"}, A::error, "", "a.vmp", "more than one level given: b.vmp"},
        {{""}, A::error, "", "", "an empty level name"},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const char* a : row.args) shown += std::string(a) + " ";
        CommandLine line = parse(row.args);
        EXPECT_EQ(line.action, row.action) << shown;
        EXPECT_EQ(line.error, row.error) << shown;
        // For an error just the action and the message are compared; the options read before it
        // are not part of the contract.
        if (row.action == A::error) continue;
        EXPECT_EQ(line.options.game_dir, row.game) << shown;
        EXPECT_EQ(line.options.level, row.level) << shown;
        EXPECT_EQ(line.options.fullscreen, row.fullscreen) << shown;
    }
}

// Without a game folder the level's own folder is chosen, or the current one if the level has
// none. The typed name is the path from the game folder to the level, with backslashes.
TEST(ShellCommandLine, ChoosesTheGameFolderAndTheNameTyped) {
    TempDir dir;
    const std::string g = dir / "game";
    // These folders must exist so that the rows using them fail, where they should, for their own
    // reason. The folder nowhere is deliberately not made.
    fs::create_directories(g + "/lv/old");
    fs::create_directories(dir / "elsewhere");
    struct Row {
        std::string game, level;
        std::string folder, typed, error;  // error: a part of the message
    };
    // The limit counts the whole typed name, folders and extension included: abcdefg.vmp has 11
    // characters and fits, while lv\old\abc.vmp has 14 and does not. A detour is resolved first,
    // so lv/old/../b.vmp is typed as lv\b.vmp.
    const std::vector<Row> rows = {
        {"", "", ".", "", ""},
        {"", "forest.vmp", ".", "forest.vmp", ""},
        {"", g + "/forest.vmp", g, "forest.vmp", ""},
        {g, "caves.vmp", g, "caves.vmp", ""},
        {g, g + "/lv/a.vmp", g, "lv\\a.vmp", ""},
        {g, g + "/lv/old/../b.vmp", g, "lv\\b.vmp", ""},
        {g, g + "/x.vmp", g, "x.vmp", ""},
        {"", "abcdefg.vmp", ".", "abcdefg.vmp", ""},  // the whole 11 characters
        {"", "abcdefgh.vmp", "", "", "longer than the 11 characters"},
        {g, g + "/lv/old/abc.vmp", "", "", "longer than the 11 characters"},
        {g, dir / "elsewhere/a.vmp", "", "", "is not inside the game folder"},
        {"", "my map.vmp", "", "", "cannot take"},
        {"", "caf\xc3\xa9.vmp", "", "", "cannot take"},
        {"", g + "/lv/", "", "", "names a folder"},
        {"", dir / "nowhere/a.vmp", "", "", "no game folder"},
        {dir / "nowhere", "", "", "", "no game folder"},
        {g, dir / "nowhere/a.vmp", "", "", "no folder"},
    };
    for (const Row& row : rows) {
        pc::ShellOptions options;
        options.game_dir = row.game;
        options.level = row.level;
        // The second argument is the longest name that may be typed, the same 11 that the messages
        // quote.
        pc::StartPlan plan = pc::plan_start(options, 11);
        const std::string shown = row.game + " | " + row.level;
        if (row.error.empty()) {
            EXPECT_EQ(plan.error, "") << shown;
            EXPECT_EQ(plan.folder, row.folder) << shown;
            EXPECT_EQ(plan.typed_name, row.typed) << shown;
        } else {
            // Searching for a part leaves the message free to include the temporary path, which
            // differs from run to run.
            EXPECT_NE(plan.error.find(row.error), std::string::npos) << shown << ": " << plan.error;
        }
    }
}

// Either a graphics or a data folder is enough, whatever its case. A folder with neither, or one
// that does not exist, gives false and not an error.
TEST(ShellCommandLine, FindsTheGameFilesInAnyCase) {
    TempDir dir;
    fs::create_directories(dir / "a/GRAPHICS");
    fs::create_directories(dir / "b/Data");
    fs::create_directories(dir / "c/levels");
    EXPECT_TRUE(pc::holds_game_files(dir / "a"));
    EXPECT_TRUE(pc::holds_game_files(dir / "b"));
    EXPECT_FALSE(pc::holds_game_files(dir / "c"));
    EXPECT_FALSE(pc::holds_game_files(dir / "none"));
}
