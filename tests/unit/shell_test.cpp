// The shell around the machine: the command line, the game folder it chooses and the name it
// types for a level (the headless editor started with such command lines is a scenario test).
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/game_folder.h"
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

// An environment variable set (or, empty, unset) while the object lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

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

// The game folder: --game, else the nearest one from the level's folder up, else (with no
// level) the current folder when it holds game files, else the designer's own; the level by
// its path in that folder, or in full when no game folder holds it.
TEST(ShellCommandLine, ChoosesTheGameFolderAndTheLevelInIt) {
    TempDir dir;
    const std::string g = dir / "game", own = dir / "data/veldrune/game";
    fs::create_directories(g + "/lv/old");
    fs::create_directories(g + "/graphics");
    fs::create_directories(g + "/DATA");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "half/graphics");
    ScopedEnv data_home("XDG_DATA_HOME", dir / "data");
    const support::WorkingDir in(dir / "elsewhere");
    struct Row {
        std::string game, level;
        std::string folder, level_path, error;  // error: a part of the message
        bool own_game = false;
    };
    const std::vector<Row> rows = {
        {"", "", own, "", "", true},  // the test's folder holds no game
        {"", g + "/forest.vmp", g, "forest.vmp", ""},
        {"", g + "/lv/old/a long name.vmp", g, "lv/old/a long name.vmp", ""},
        {"", g + "/lv/old/../b.vmp", g, "lv/b.vmp", ""},
        {g, "caves.vmp", g, "caves.vmp", ""},
        {g, g + "/lv/a.vmp", g, "lv/a.vmp", ""},
        {"", dir / "elsewhere/a.vmp", own, dir / "elsewhere/a.vmp", "", true},
        {"", "mine.vmp", own, "mine.vmp", "", true},  // no file here: the own game's
        {"", dir / "half/graphics/a.vmp", own, dir / "half/graphics/a.vmp", "", true},
        {g, dir / "elsewhere/a.vmp", "", "", "is not inside the game folder"},
        {"", g + "/lv/", "", "", "names a folder"},
        {"", dir / "nowhere/a.vmp", "", "", "no folder"},
        {dir / "nowhere", "", "", "", "no game folder"},
        {dir / "nowhere", "a.vmp", "", "", "no folder"},
        {g, dir / "nowhere/a.vmp", "", "", "no folder"},
    };
    for (const Row& row : rows) {
        pc::ShellOptions options;
        options.game_dir = row.game;
        options.level = row.level;
        pc::StartPlan plan = pc::plan_start(options);
        const std::string shown = row.game + " | " + row.level;
        if (row.error.empty()) {
            EXPECT_EQ(plan.error, "") << shown;
            EXPECT_EQ(fs::path(plan.folder), fs::path(row.folder)) << shown;
            EXPECT_EQ(plan.level_path, row.level_path) << shown;
            EXPECT_EQ(plan.own_game, row.own_game) << shown;
        } else {
            EXPECT_NE(plan.error.find(row.error), std::string::npos) << shown << ": " << plan.error;
        }
    }
}

// A front end with a terminal (the headless editor of scripts) keeps to the folders it is given.
TEST(ShellCommandLine, WithoutAnOwnGameTheLevelsOrTheCurrentFolder) {
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    const support::WorkingDir in(dir.path());
    pc::ShellOptions options;
    pc::StartPlan plan = pc::plan_start(options, false);
    EXPECT_EQ(plan.folder, ".");
    EXPECT_FALSE(plan.own_game);
    options.level = dir / "elsewhere/a b.vmp";
    plan = pc::plan_start(options, false);
    EXPECT_EQ(plan.error, "");
    EXPECT_EQ(fs::path(plan.folder), fs::canonical(dir / "elsewhere"));
    EXPECT_EQ(plan.level_path, "a b.vmp");
    EXPECT_FALSE(plan.own_game);
}

// The designer's own game folder follows the desktop's data folder.
TEST(ShellCommandLine, TheOwnGameFolderIsInTheDesktopsDataFolder) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data");
        EXPECT_EQ(pc::own_game_folder(), "/x/data/veldrune/game");
    }
    ScopedEnv home("HOME", "/home/d");
    for (const char* data : {"", "relative/data"}) {
        ScopedEnv unset("XDG_DATA_HOME", data);
        EXPECT_EQ(pc::own_game_folder(), "/home/d/.local/share/veldrune/game") << data;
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
