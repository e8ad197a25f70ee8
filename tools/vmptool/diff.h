// What changed from one level to another, in a reviewer's words, as data, and marked on a
// picture of the new level.
#pragma once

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

// The differences from `a` to `b`; `a_bytes` and `b_bytes` are their files as stored.
LevelDiff compare_levels(const StoredLevel& a, const std::vector<UINT8>& a_bytes, const StoredLevel& b,
                         const std::vector<UINT8>& b_bytes);

// One line a difference: "size: 20 x 10 -> 24 x 10 cells; ...", "cells 12-15, row 7: 4 -> 9".
std::vector<std::string> diff_lines(const LevelDiff& diff);

}  // namespace vmp
