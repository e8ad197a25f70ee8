// What the vmptool tests share: the tool on a copy of the demo game folder, level files built
// field by field, and the pictures the editor draws.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "editor/VORNAK.h"
#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace vmptool_test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;
using support::IndexedPicture;
using support::le16;
using support::Outcome;
using support::Picture;
using support::read_bytes;
using support::read_indexed_png;
using support::read_png;
using support::read_text;
using support::TempDir;
using support::write_bytes;
using support::write_text;

constexpr int kSide = 14;
constexpr size_t kHeader = sizeof(mapinfo);                 // the first cell
constexpr size_t kChosen = offsetof(mapinfo, vald_fiende);  // kind 1's flag

// The pieces of `text` between `separator`s; a separator at the very end ends the last piece.
inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline std::vector<std::string> lines(const std::string& text) { return split(text, '\n'); }

// A level file built field by field.
struct Level {
    mapinfo h{};
    Bytes grid;

    Level(int w, int height, int set) {
        h.bredd = INT16(w);
        h.hojd = INT16(height);
        h.tileset = INT8(set);
        grid.assign(size_t(w) * height, 0);
    }
    void enemy(int slot, int sort, int x, int y) {
        h.fiender[slot] = sakinfo{INT8(sort), INT16(x), INT16(y)};
    }
    unsigned char& cell(int x, int y) { return grid[size_t(y) * h.bredd + x]; }
    Bytes bytes() const {
        Bytes b(sizeof h);
        std::memcpy(b.data(), &h, sizeof h);
        b.insert(b.end(), grid.begin(), grid.end());
        return b;
    }
    void write(const fs::path& path) const { write_bytes(path, bytes()); }
};

// ---- pictures ----

// The game's palette as the display shows it.
inline std::vector<std::array<unsigned char, 3>> game_palette() {
    return support::shown_palette(read_bytes(support::game_dir() / "data/ulvane.pal"));
}

// Pixel (x, y) of tile n as the editor draws it: from the tile file, or a colour square.
inline unsigned char tile_pixel(const Bytes& til, int tiles, int n, int x, int y) {
    return n < tiles ? til[size_t(n) * 196 + size_t(y) * 14 + x] : static_cast<unsigned char>(n);
}

// ---- the tool on a copy of the game folder ----

class VmpTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(support::vmptool())) << support::vmptool() << " is not built";
        support::copy_game(dir_);
    }
    Outcome tool(const std::vector<std::string>& args) { return support::run_vmptool(dir_.path(), args); }
    fs::path at(const std::string& name) const { return dir_.path() / name; }
    Bytes bytes(const std::string& name) const { return read_bytes(at(name).string()); }

    // Export, import, and the bytes that come back.
    Bytes round_trip(const std::string& level, const std::string& map) {
        Outcome e = tool({"export", level, "-o", map});
        EXPECT_EQ(e.status, 0) << e.err;
        Outcome i = tool({"import", map, "-o", "back.vmp"});
        EXPECT_EQ(i.status, 0) << i.err;
        Bytes back = bytes("back.vmp");
        fs::remove(at("back.vmp"));
        return back;
    }

    TempDir dir_;
};

// A small valid level: a zombie and a bat on a wood level of 20 x 10.
inline Level small_level() {
    Level l(20, 10, 1);
    for (size_t i = 0; i < l.grid.size(); ++i) l.grid[i] = static_cast<unsigned char>(i % 88);
    l.h.startx = 14;
    l.h.starty = 28;
    l.h.vald_fiende[0] = l.h.vald_fiende[1] = 1;
    l.enemy(0, 1, 10, 10);
    l.enemy(1, 2, 150, 40);
    l.h.antalfiender = 2;
    return l;
}

// A valid level of random size, tiles, enemies and unused fields.
inline Level random_level(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const int sets[] = {1, 1, 3, 3, 2};
    const int set = sets[pick(0, 4)];
    int w, h;
    switch (pick(0, 9)) {
        case 0: w = 1, h = 1; break;
        case 1: w = 2340, h = 14; break;
        case 2: w = 14, h = 2340; break;
        case 3: w = 181, h = 181; break;
        default: w = pick(1, 120), h = pick(1, std::min(120, 32767 / w)); break;
    }
    Level l(w, h, set);
    const int tiles = set == 1 ? 88 : set == 3 ? 66 : 256;
    for (unsigned char& c : l.grid) c = static_cast<unsigned char>(pick(0, tiles - 1));
    std::vector<int> kinds;
    for (int k = 0; k < 7; ++k)
        if (pick(0, 1)) {
            l.h.vald_fiende[k] = 1;
            kinds.push_back(k + 1);
        }
    l.h.startx = INT16(pick(0, w * kSide - 1));
    l.h.starty = INT16(pick(0, h * kSide - 1));
    const int n = kinds.empty() ? 0 : pick(0, 30);
    for (int i = 0; i < n; ++i)
        l.enemy(i, kinds[size_t(pick(0, int(kinds.size()) - 1))], pick(0, w * kSide - 1),
                pick(0, h * kSide - 1));
    l.h.antalfiender = INT16(n);
    if (pick(0, 3) == 0)  // what a free slot holds besides its sort is carried too
        for (int i = n; i < 30; ++i) l.h.fiender[i].xkord = INT16(pick(-32768, 32767));
    if (pick(0, 1)) l.h.antalsaker = INT16(pick(-32768, 32767));
    auto* raw = reinterpret_cast<unsigned char*>(&l.h);
    for (auto [from, size] : {std::pair{offsetof(mapinfo, saker), sizeof l.h.saker},
                              std::pair{offsetof(mapinfo, krosstiles), sizeof l.h.krosstiles},
                              std::pair{offsetof(mapinfo, exits), sizeof l.h.exits}})
        if (pick(0, 1))
            for (size_t i = 0; i < size; ++i) raw[from + i] = static_cast<unsigned char>(pick(0, 255));
    return l;
}

}  // namespace vmptool_test
