// `vornedit --new-game DIR`: a game folder of one's own, copied from the demo game that comes
// with the program, so an installed editor has a game to start in.
#pragma once

#include <string>
#include <vector>

namespace pc {

// The places the demo game may be, for a program at `program_path`: PREFIX/share/vornedit/demo
// for an installed one (PREFIX/bin/vornedit), then the build's own game folder for one in a
// build tree (build/bin/vornedit beside build/game).
std::vector<std::string> demo_game_places(const std::string& program_path);

struct NewGame {
    bool done = false;
    std::string error;                // why nothing was made, when not done
    std::vector<std::string> levels;  // the levels copied (their file names), when done
};

// Copies the game folder `demo` into `dir`, which must be missing or an empty folder (it and
// any missing parents are made). Only folders and regular files are copied. When a copy fails
// part way, what was copied is removed again, and a folder it made with it.
NewGame copy_new_game(const std::string& demo, const std::string& dir);

// The demo game beside the running program (demo_game_places), empty when there is none.
std::string find_demo_game();

// The designer's own game folder at `dir`, made from the demo game at the first start.
struct OwnGame {
    bool made = false;
    std::string title;  // for a notice in the window, when there is something to tell
    std::string said;   // what to tell: where the folder is, or why there is none
};
// Makes `dir` (DATA/veldrune/game: the two folders below DATA are the editor's own, refused
// when they are links) from the demo game when it is missing or empty, whole or not at all;
// a folder that holds anything is used as it is.
OwnGame make_own_game(const std::string& dir);

// Finds the demo game beside this program and copies it into `dir`, saying on standard
// output how to start the editor there, or on standard error why it could not. Returns the
// process's exit status (0 done, 1 refused or failed).
int make_new_game(const std::string& program, const std::string& dir);

}  // namespace pc
