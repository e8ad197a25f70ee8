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

// Where the program runs and what the shell types for it.
struct StartPlan {
    std::string folder;      // the game folder to work in ("." for the current one)
    std::string typed_name;  // the level's name as the load dialogue reads it, empty for none
    std::string error;       // why the command line cannot be used, empty when it can
};

// The game folder is --game, else the folder LEVEL lies in, else the current one. The name
// typed is LEVEL relative to the game folder, with DOS separators; it must fit the
// program's `name_capacity` characters and hold only characters a word read takes.
StartPlan plan_start(const ShellOptions& options, int name_capacity);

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
// ends the process (status 0, 0, 0 or 1, 2) before any window opens; otherwise enters the game folder, warns
// on stderr when it holds none of the game's files, puts a recovery copy in place for
// --restore (ending with status 1 when it cannot), says on stderr which recovery copies the
// folder holds, opens the machine (a window that cannot open ends the process here), offers
// each recovery copy where the backend can ask (Restore, Keep for later, Discard), and queues
// the keys that load LEVEL (or the level restored) from the menu.
void start_shell(int argc, char** argv, int name_capacity);

}  // namespace pc
