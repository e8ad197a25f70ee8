// The shell around the machine: the command line, the game folder it chooses, the name it
// types for a level, and the headless editor started with such command lines.
#include "platform/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "scenario.h"

namespace fs = std::filesystem;
using pc::CommandLine;
using scenario::read_bytes;
using scenario::read_text;
using scenario::TempDir;

namespace {

CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vornedit");
    return pc::parse_command_line(static_cast<int>(args.size()), args.data());
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// The headless editor with these arguments, working in `cwd`, the script on its standard input.
Ran run_headless(const fs::path& cwd, const std::vector<std::string>& args, const std::string& script) {
    const fs::path script_file = cwd / ".script", out_file = cwd / ".stdout", err_file = cwd / ".stderr";
    std::ofstream(script_file) << script;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        int in = open(script_file.c_str(), O_RDONLY);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(HEADLESS_BIN)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HEADLESS_BIN, argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = read_text(out_file.string());
    r.err = read_text(err_file.string());
    for (const fs::path& f : {script_file, out_file, err_file}) fs::remove(f);
    return r;
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

const char* kSaveAndLeave = "frames 2\ntype s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n";

}  // namespace

TEST(ShellCommandLine, ReadsOptionsAndOneLevel) {
    using A = CommandLine::Action;
    struct Row {
        std::vector<const char*> args;
        A action;
        std::string game, level, error;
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
        if (row.action == A::error) continue;
        EXPECT_EQ(line.options.game_dir, row.game) << shown;
        EXPECT_EQ(line.options.level, row.level) << shown;
        EXPECT_EQ(line.options.fullscreen, row.fullscreen) << shown;
    }
}

TEST(ShellCommandLine, ChoosesTheGameFolderAndTheNameTyped) {
    TempDir dir;
    const std::string g = dir / "game";
    fs::create_directories(g + "/lv/old");
    fs::create_directories(dir / "elsewhere");
    struct Row {
        std::string game, level;
        std::string folder, typed, error;  // error: a part of the message
    };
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
        pc::StartPlan plan = pc::plan_start(options, 11);
        const std::string shown = row.game + " | " + row.level;
        if (row.error.empty()) {
            EXPECT_EQ(plan.error, "") << shown;
            EXPECT_EQ(plan.folder, row.folder) << shown;
            EXPECT_EQ(plan.typed_name, row.typed) << shown;
        } else {
            EXPECT_NE(plan.error.find(row.error), std::string::npos) << shown << ": " << plan.error;
        }
    }
}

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

// A level named on the command line is loaded from the game folder, and saved back there,
// however the folder is named and wherever the editor was started.
TEST(ShellStart, LoadsTheLevelFromTheGameFolderAndSavesIntoIt) {
    TempDir dir;
    const fs::path game = dir.path() / "game", away = dir.path() / "away";
    fs::create_directories(away);
    fs::copy(GAME_DIR, game, fs::copy_options::recursive);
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
        Ran r =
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
    scenario::copy_game(dir);
    Ran r =
        run_headless(dir.path(), {"nothere.vmp"}, "dump console c.txt\nkey x\ndump console m.txt\ntype 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scenario::console_row(read_text(dir / "c.txt"), 17),
              std::string(31, ' ') + "Could not load map!");
    EXPECT_EQ(scenario::console_row(read_text(dir / "m.txt"), 14), std::string(31, ' ') + "2: Load map");
}

TEST(ShellStart, SaysSoInAFolderWithoutGameFilesAndRunsAnyway) {
    TempDir dir;
    Ran r = run_headless(dir.path(), {}, "type 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(dir.path().filename().string() + " holds none of the game's files"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--game"), std::string::npos) << r.err;

    scenario::copy_game(dir);
    r = run_headless(dir.path(), {}, "type 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Refused before the program starts: nothing of the script runs.
TEST(ShellStart, RefusesABadCommandLineBeforeStarting) {
    TempDir dir;
    scenario::copy_game(dir);
    struct Row {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Row> rows = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"averylongname.vmp"}, "longer than the 11 characters"},
        {{"--game", (dir / "nowhere")}, "no game folder"},
    };
    for (const Row& row : rows) {
        Ran r = run_headless(dir.path(), row.args, "dump console ran.txt\ntype 3\n");
        EXPECT_EQ(r.status, 2) << row.says;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: vornedit-headless [--game DIR]"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "ran.txt")) << row.says;
        EXPECT_EQ(r.out, "");
    }
    Ran help = run_headless(dir.path(), {"--help"}, "dump console ran.txt\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vornedit-headless"), std::string::npos);
    EXPECT_NE(help.out.find("--fullscreen"), std::string::npos);
    EXPECT_NE(help.out.find("data\\ulvane.pal"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ran.txt"));
}
