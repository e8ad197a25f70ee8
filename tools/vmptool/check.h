// The checks of a level file: every problem the game or the editor would trip on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "level.h"

namespace vmp {

struct Problem {
    std::optional<size_t> offset;  // the byte of the file it is about; none for the game folder
    std::string what;              // "(antalfiender): 3, but 2 enemy slots are filled"

    // As the check command prints it: "offset 8 (antalfiender): ...".
    std::string text() const;
    bool operator==(const Problem&) const = default;
};

// The problems that make `bytes` no level the editor loads: a file shorter than the header, a
// size the editor refuses. Empty when it loads.
std::vector<Problem> shape_problems(const std::vector<UINT8>& bytes);

// The problems of the level file `bytes`, in file order and then the game folder's, against the
// game folder that is the current folder. Empty for a level the editor and the game take as it is.
std::vector<Problem> check_level(const std::vector<UINT8>& bytes);

}  // namespace vmp
