// The checks of a level file: every problem the game or the editor would trip on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "level.h"

namespace pc {
class DosShortPaths;
}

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

// What the checks ask of the game folder that is the current folder: whether its files open,
// their sizes, the enemy kinds' info records. Each file is looked at once, however many levels
// of the folder ask; one of these serves one game folder.
class GameFiles {
public:
    // The file's size; -1 when it does not open.
    int64_t size(const char* dos_name);
    bool opens(const char* dos_name) { return size(dos_name) >= 0; }
    // The first bytes of `dos_name` as the editor's loader reads them into `info`; false when the
    // file does not open.
    bool info(const char* dos_name, fiendeinfo& info);

private:
    // A few dozen names at most, asked for level after level.
    struct Known {
        std::string name;
        int64_t size;
        std::optional<fiendeinfo> info;
        bool info_read = false;
    };
    Known& known(const char* dos_name);
    std::vector<Known> known_;
};

// The problems of the level file `bytes`, in file order and then the game folder's, against the
// game folder that is the current folder (whose files `game` holds). Empty for a level the
// editor and the game take as it is.
std::vector<Problem> check_level(const std::vector<UINT8>& bytes, GameFiles& game);
std::vector<Problem> check_level(const std::vector<UINT8>& bytes);

// Why the editor's load dialogue cannot take the level at `level` from the game folder `game`:
// the name typed is the level's path in the game folder, each name in it that the load cannot
// take by its short alias, and it must fit the load's 11 characters. Empty when it can.
// `short_paths`, when given, keeps the aliases of the folders it reads for the levels after.
std::string load_name_problem(const std::string& level, const fs::path& game,
                              pc::DosShortPaths* short_paths = nullptr);

}  // namespace vmp
