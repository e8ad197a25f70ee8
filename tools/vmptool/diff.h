// What changed from one level to another, in a reviewer's words, as data, and marked on a
// picture of the new level.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "level.h"

namespace vmp {

struct Position {
    int x = 0, y = 0;
    bool operator==(const Position&) const = default;
};

// Cells x0..x1 of rows y0..y1 that all went from tile `before` to tile `after`.
struct CellChange {
    int x0, x1, y0, y1;
    int before, after;
    bool operator==(const CellChange&) const = default;
};

struct EnemyChange {
    enum class What { added, removed, moved } what;
    int sort;         // the kind's number, as the slot stores it
    Position from{};  // in the old level (removed, moved)
    Position to{};    // in the new level (added, moved)
    bool operator==(const EnemyChange&) const = default;
};

struct LevelDiff {
    bool same = true;                                   // the files are byte for byte the same
    std::optional<std::pair<Position, Position>> size;  // width and height in cells, old and new
    std::optional<std::pair<int, int>> tileset;
    std::optional<std::pair<Position, Position>> hero;
    std::vector<int> kinds_chosen, kinds_dropped;  // rows of the enemy kinds
    std::vector<EnemyChange> enemies;
    std::vector<CellChange> cells;  // in the part both levels have, top to bottom
    // What else differs, each a line: header fields the editor carries unseen, flags that are
    // neither 0 nor 1, the order of the enemy slots, the cells a short file lacks, bytes past
    // the grid.
    std::vector<std::string> other;
};

struct PlacedEnemy {
    int sort;
    Position at;
};
// The filled enemy slots of a header, in slot order.
std::vector<PlacedEnemy> placed_enemies(const mapinfo& header);

// The enemies added, removed and moved from `a` to `b`: same kind at the same place is no
// change; of the rest of a kind, the nearest old and new are one enemy moved.
std::vector<EnemyChange> enemy_changes(const mapinfo& a, const mapinfo& b);

// The cells of a w x h grid for which `change` says true (with what they were and are) as runs
// along each row, joined down the rows where the same run changed the same way.
std::vector<CellChange> cell_runs(int w, int h,
                                  const std::function<bool(int x, int y, int& before, int& after)>& change);

// "cells 12-15, row 7", "cell 3, rows 1-2"
std::string cells_words(const CellChange& change);
// "1 (Wood)"
std::string tileset_words(int number);
// "(x, y)"
std::string place(Position p);

// Reads the level file `file` into `bytes` and `level`; false, the reason said on stderr (for a
// file that is no level, check's reasons), when it cannot.
bool read_stored_level(const fs::path& file, std::vector<UINT8>& bytes, StoredLevel& level);

// The differences from `a` to `b`; `a_bytes` and `b_bytes` are their files as stored.
LevelDiff compare_levels(const StoredLevel& a, const std::vector<UINT8>& a_bytes, const StoredLevel& b,
                         const std::vector<UINT8>& b_bytes);

// One line a difference: "size: 20 x 10 -> 24 x 10 cells; ...", "cells 12-15, row 7: 4 -> 9".
std::vector<std::string> diff_lines(const LevelDiff& diff);

// A box to outline on a level's picture (where the hero or an enemy stood), with a line from its
// middle to where it stands now.
struct Outline {
    Position at, size;
    std::optional<Position> to;
    bool added = false;  // something new in B, framed as the changed cells are
};
// The size an enemy of `sort` is drawn at: its sprite's, or a cell's where it has none loaded.
Position enemy_size(int sort);

// The level `level` as render draws it, each run of `cells` framed in magenta and `outlines` in
// cyan, written as a PNG to `out`; false, the reason said on stderr, when it cannot be.
bool write_marked_picture(const fs::path& level, const fs::path& game, const std::vector<CellChange>& cells,
                          const std::vector<Outline>& outlines, const fs::path& out);

// The page diff --html writes: A and B side by side with a slider between them, the changes
// marked, diff's lines; self-contained. Both drawn with `game`, by default B's game folder.
bool write_diff_page(const LevelDiff& diff, const fs::path& a, const fs::path& b, const fs::path& game,
                     const fs::path& out);

}  // namespace vmp
