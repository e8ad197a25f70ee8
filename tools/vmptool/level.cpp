/*
 * Turns level bytes into a Level by way of the editor's own loader, which leaves its result in
 * globals: the header in mapsaker, the cells in map, their extent in kartbredd and karthojd.
 * load_level copies these out, so a Level outlives the next load, which overwrites the globals.
 * stored_level adds what a short file lacks and what follows the grid. The other helpers name
 * enemy kinds, count slots and resolve paths and DOS names.
 */
#include "level.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/VORNEDIT.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "tiled/file.h"

namespace vmp {

// On failure `bytes` keeps its old content, as it is assigned after a successful read.
bool read_file_bytes(const fs::path& file, size_t most, std::vector<UINT8>& bytes, std::string& why) {
    std::string text;
    if (!tiled::read_file(file, most, text, why)) return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

bool load_level(const std::vector<UINT8>& bytes, const fs::path& file, Level& level, std::string& why) {
    // Each file as it loads alone: what a short header lacks is 0, never the level before.
    mapsaker = mapinfo{};
    if (!loadmap_bytes(bytes.data(), bytes.size())) {
        why = file.string() + ": " + load_problem();
        return false;
    }
    level.header = mapsaker;
    level.grid.assign(::map, ::map + static_cast<size_t>(kartbredd) * karthojd);
    return true;
}

bool stored_level(const std::vector<UINT8>& bytes, StoredLevel& level) {
    // The editor's own load decides what the bytes are; what it passes over is told beside.
    std::string why;
    if (!load_level(bytes, {}, level, why)) return false;
    // With the header whole and a 10 x 10 grid cut after 60 cells, `have` is 60 and 40 cells are
    // missing. Taking the smaller size keeps the subtraction below from wrapping when the file
    // ends inside the header.
    const size_t header = std::min(bytes.size(), sizeof level.header);
    const size_t have = std::min(level.grid.size(), bytes.size() - header);
    level.missing_cells = level.grid.size() - have;
    level.missing_header = sizeof level.header - header;
    level.after.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header + have), bytes.end());
    return true;
}

std::string kind_name(int row) {
    if (row >= 0 && row < 7) return fiendenamn[row];
    return "kind " + std::to_string(row + 1);
}

bool kind_has_files(int row) {
    return row >= 0 && row < kKinds && fiender[row].namn[0] != '\0' && fiender[row].namn2[0] != '\0';
}

std::string sort_name(int sort) {
    // Sorts count from 1 and rows from 0, so sort 8 is row 7, which reads "kind 8".
    if (sort >= 1 && sort <= kKinds) return kind_name(sort - 1);
    return "sort " + std::to_string(sort);
}

bool slot_filled(const sakinfo& slot) { return slot.sort != 0; }

int filled_slots(const mapinfo& header) {
    int n = 0;
    for (const sakinfo& slot : header.fiender) n += slot_filled(slot);
    return n;
}

fs::path full_path(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal();
}

std::string dos_path(const char* dos_name) { return pc::dos_name_to_path(dos_name); }

bool dos_file_exists(const char* dos_name) {
    FILE* f = dos_fopen(dos_name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int64_t dos_file_size(const char* dos_name) {
    // A null name gives -1 here without reaching dos_fopen.
    FILE* f = dos_name ? dos_fopen(dos_name, "rb") : nullptr;
    if (!f) return -1;
    const bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    std::fclose(f);
    return size;
}

}  // namespace vmp
