// A level as the editor holds it, read and written with the editor's own map file code, and
// the names the editor's menu gives to tilesets and enemy kinds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VORNEDIT.h"

namespace vmp {

namespace fs = std::filesystem;

// The game's constants (GAMEDEFS.h) by the tool's names.
constexpr int kTileSide = TILE_SIDE;
constexpr int kHeroW = HERO_W, kHeroH = HERO_H;
constexpr UINT8 kTransparent = SEE_THROUGH;
constexpr const char* kPaletteFile = PALETTE_FILE;

constexpr int kKinds = ENEMY_KINDS;  // rows of the enemy file table, flags of vald_fiende
constexpr int kSlots = ENEMY_SLOTS;  // enemy slots of the header

struct Level {
    mapinfo header{};
    std::vector<UINT8> grid;  // row-major, header.bredd x header.hojd

    int width() const { return header.bredd; }
    int height() const { return header.hojd; }
    UINT8 cell(int x, int y) const { return grid[static_cast<size_t>(y) * width() + x]; }
};

// Bytes a map file of this size has: the header and one byte a cell.
inline int64_t file_bytes_for(int width, int height) {
    return int64_t{sizeof(mapinfo)} + int64_t{width} * height;
}

// A level file's bytes as the editor loads them, and what it passes over: the cells a short file
// lacks (they read as tile 0) and the bytes past the grid.
struct StoredLevel : Level {
    size_t missing_header = 0;
    size_t missing_cells = 0;
    std::vector<UINT8> after;
};
// False for bytes the editor does not load as a level: a size it refuses, with a short
// header's missing bytes as 0.
bool stored_level(const std::vector<UINT8>& bytes, StoredLevel& level);

// The most bytes a level file can need: the header and the largest grid.
constexpr size_t kMaxLevelBytes = sizeof(mapinfo) + size_t{MAX_CELLS};

// The bytes of `file`: only a regular file, of at most `most` bytes, read without waiting on a
// name swapped for a FIFO or device (the Tiled library's bounded reader). On failure `why` says
// why, naming the file.
bool read_file_bytes(const fs::path& file, size_t most, std::vector<UINT8>& bytes, std::string& why);

// The bytes of a level file (read_file_bytes with kMaxLevelBytes), or of the level a postcard
// carries (a PNG, by its name or its first bytes): level_files.cpp. `card_name`, when given, gets
// the name the postcard carries, or "" for a level file.
bool read_level_file(const fs::path& file, std::vector<UINT8>& bytes, std::string& why,
                     std::string* card_name = nullptr);
// The level the `bytes` of `file` hold, made by the editor's loader, which also sets the editor's
// level state (the grid, its size, the tileset and its tile count, the hero start): as the
// editor loads the file alone. On failure `why` says why, naming the file.
bool load_level(const std::vector<UINT8>& bytes, const fs::path& file, Level& level, std::string& why);

// The menu's name of enemy kind `row` ("Zombie" for row 0), "kind N" for rows without one.
std::string kind_name(int row);
// Whether the game names files for kind `row`.
bool kind_has_files(int row);
// What a slot's sort names: the kind's name for 1..22, otherwise "sort N".
std::string sort_name(int sort);

bool slot_filled(const sakinfo& slot);
int filled_slots(const mapinfo& header);

// A path given on the command line made absolute, before the game folder becomes the current one.
fs::path full_path(const fs::path& path);

// A DOS name as the path it stands for under the current folder, written as this system writes
// paths (for messages, and to join to a folder).
std::string dos_path(const char* dos_name);
bool dos_file_exists(const char* dos_name);
// The size of the file a DOS name stands for; -1 when it cannot be opened.
int64_t dos_file_size(const char* dos_name);

constexpr int kPaletteBytes = 768;  // 256 entries of red, green and blue

}  // namespace vmp
