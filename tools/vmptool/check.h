// The checks of a level file: every problem the game or the editor would trip on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "level.h"

namespace vmp {

enum class Severity { error, warning };

struct Problem {
    std::optional<size_t> offset;  // the byte of the file it is about; none for the game folder
    std::string what;              // "(enemy_count): 3, but 2 enemy slots are filled"
    // A warning is what the editor and the game take, but is likely a mistake.
    Severity severity = Severity::error;

    // "offset 8 (enemy_count): ...".
    std::string text() const;
    bool operator==(const Problem&) const = default;
};

// The problems that make `bytes` no level the editor loads: a file shorter than the header, a
// size the editor refuses. Empty when it loads.
std::vector<Problem> shape_problems(const std::vector<UINT8>& bytes);

// The problems of the level file `bytes`, in file order and then the game folder's, against the
// game folder that is the current folder. Empty for a level the editor and the game take as it is.
std::vector<Problem> check_level(const std::vector<UINT8>& bytes);

// Why the editor's load dialogue cannot take the level at `level` from the game folder `game`:
// the name typed is the level's path in the game folder, each name in it that the load cannot
// take by its short alias, and it must fit the load's 11 characters. Empty when it can.
std::string load_name_problem(const fs::path& level, const fs::path& game);

}  // namespace vmp
