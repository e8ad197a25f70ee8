// Where a level's game is: the folder the game's files (graphics, data) are read from, found
// from the level the same way by the editor, vmptool and the Tiled extension, and the game
// folder of a designer who started the editor without one.
#pragma once

#include <string>

namespace pc {

// Whether `folder` holds both a `graphics` and a `data` folder, their names in any case.
bool holds_game(const std::string& folder);

// The nearest folder from the one that holds `level` up to the root that holds the game
// (holds_game), as an absolute path; empty when there is none.
std::string game_folder_of(const std::string& level);

// The designer's own game folder, for an editor started with none: $XDG_DATA_HOME/veldrune/game,
// by default ~/.local/share/veldrune/game. Empty when neither variable gives an absolute path.
std::string own_game_folder();

}  // namespace pc
