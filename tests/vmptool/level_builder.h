// Levels built field by field.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "editor/VORNAK.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace vmptest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Builds a level in memory as a header and a grid with one byte for each cell, then joins them
// into the file's bytes. The setters return the builder, so calls can be chained.
struct LevelBuilder {
    mapinfo h{};
    Bytes grid;

    LevelBuilder(int w, int height, int set) {
        h.bredd = INT16(w);
        h.hojd = INT16(height);
        h.tileset = INT8(set);
        grid.assign(size_t(w) * size_t(height), 0);
    }
    LevelBuilder& enemy(int slot, int sort, int x, int y) {
        h.fiender[slot] = sakinfo{INT8(sort), INT16(x), INT16(y)};
        // The count reaches the highest slot used and does not shrink: filling slot 1 alone gives
        // 2, with slot 0 left zero.
        h.antalfiender = INT16(std::max<int>(h.antalfiender, slot + 1));
        return *this;
    }
    LevelBuilder& choose(int kind) {
        h.vald_fiende[kind - 1] = 1;
        return *this;
    }
    unsigned char& cell(int x, int y) { return grid[size_t(y) * size_t(h.bredd) + size_t(x)]; }
    Bytes bytes() const {
        // The header is copied as it lies in memory, so the struct's layout is the file's layout.
        Bytes b(sizeof h);
        std::memcpy(b.data(), &h, sizeof h);
        b.insert(b.end(), grid.begin(), grid.end());
        return b;
    }
    void write(const fs::path& path) const { support::write_bytes(path, bytes()); }
};

// A small level the demo game draws whole: Wood, 20 x 10, a Zombie and a Bat.
inline LevelBuilder small_wood_level() {
    LevelBuilder l(20, 10, 1);
    for (size_t i = 0; i < l.grid.size(); ++i) l.grid[i] = static_cast<unsigned char>(i % 88);
    l.h.startx = 14;
    l.h.starty = 28;
    l.choose(1).choose(2).enemy(0, 1, 56, 70).enemy(1, 2, 150, 14);
    return l;
}

}  // namespace vmptest
