// The shell around the machine: what happens before the program starts. The program takes no
// command line; the shell reads one, enters the game folder, and can type the menu's answers
// for a level named on it, as the designer would.
#pragma once

#include <string>

namespace pc {

struct ShellOptions {
    std::string game_dir;  // --game, empty when not given
    bool fullscreen = false;
    std::string level;     // the LEVEL argument as given, empty when none
    bool restore = false;  // --restore: the level's recovery copy is put in its place first
    bool replace = false;  // --replace: a postcard's level replaces one of its name unasked
};

struct CommandLine {
    enum class Action { run, help, version, new_game, error };
    Action action = Action::run;
    ShellOptions options;
    std::string new_game_dir;  // --new-game DIR: the folder to copy the demo game into
    std::string error;         // what is wrong, for Action::error
};

// `vornedit [--game DIR] [--fullscreen] [LEVEL.vmp]`, `vornedit [--game DIR] --restore
// LEVEL.vmp`, `vornedit --new-game DIR` (alone), --help, --version (also --game=DIR,
// --new-game=DIR, -h, and -- before a level whose name
// starts with a dash).
CommandLine parse_command_line(int argc, const char* const* argv);

// Where the program runs and the level it loads.
struct StartPlan {
    std::string folder;      // the game folder to work in ("." for the current one)
    std::string level_path;  // the level in it ('/' between folders; absolute for a level
                             // outside any game folder), empty for none
    bool own_game = false;   // `folder` is the designer's own game folder (own_game_folder)
    std::string error;       // why the command line cannot be used, empty when it can
};

// The game folder is --game, else the nearest folder from LEVEL's up that holds the game
// (game_folder_of), else, with no LEVEL, the current one when it holds the game's files;
// otherwise, with `own_game`, the designer's own game folder, where a LEVEL outside any game
// folder is edited by its absolute path (a bare name that is no file here is a level of the
// own game); without, LEVEL's folder or the current one.
StartPlan plan_start(const ShellOptions& options, bool own_game = true);

// Whether `folder` holds the game's `graphics` or `data` folder, in any case.
bool holds_game_files(const std::string& folder);

std::string usage_line(const std::string& program);
std::string help_text(const std::string& program);

// What the command line asked for, once start_shell has read it.
const ShellOptions& shell_options();

// The command that brings the recovery copy `copy_name` back, as the designer started the
// editor: `./run.sh --restore caves.vmp` from a source tree (run.sh sets VORNEDIT_STARTED_AS),
// `vornedit --restore caves.vmp` installed, with the game folder when it was not the current one.
std::string restore_command(const std::string& copy_name);

// Reads the command line: answers --help, --version, --new-game and a bad command line and
// ends the process (status 0, 0, 0 or 1, 2) before any window opens; otherwise makes the
// designer's own game folder when it is the one (for a front end without a terminal,
// Backend::without_terminal) and missing, enters the game folder, warns
// on stderr when it holds none of the game's files, puts a recovery copy in place for
// --restore (ending with status 1 when it cannot), says on stderr which recovery copies the
// folder holds, opens the machine (a window that cannot open ends the process here), tells in
// the window where an own game folder just made is, offers each recovery copy where the
// backend can ask (Restore, Keep for later, Discard), and queues the keys that load LEVEL (or
// the level restored) from the menu.
void start_shell(int argc, char** argv, int name_capacity);

}  // namespace pc
