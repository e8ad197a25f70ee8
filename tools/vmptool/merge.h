// A three-way merge of levels: what each side changed from their common base, put together,
// and where both changed one thing differently, a conflict that keeps our side.
#pragma once

#include <string>
#include <vector>

#include "diff.h"
#include "level.h"

namespace vmp {

struct LevelMerge {
    std::vector<UINT8> bytes;  // the merged level, our side wherever the sides conflict
    // One line a conflict, in diff's words: "cells 5-7, row 2: 0 -> 9 (ours), 0 -> 12 (theirs)".
    std::vector<std::string> conflicts;
    std::vector<CellChange> cells;  // the conflicting cells, to frame
    std::vector<Outline> outlines;  // the hero and the enemies in conflict, where they are kept
};

// Merges the changes from `base` to `theirs` into `ours`; each level with its file as stored.
LevelMerge merge_levels(const StoredLevel& base, const std::vector<UINT8>& base_bytes,
                        const StoredLevel& ours, const std::vector<UINT8>& ours_bytes,
                        const StoredLevel& theirs, const std::vector<UINT8>& theirs_bytes);

}  // namespace vmp
