#include "level.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/VORNEDIT.h"
#include "platform/dos.h"
#include "tiled/file.h"

namespace vmp {

bool read_file_bytes(const fs::path& file, size_t most, std::vector<UINT8>& bytes, std::string& why) {
    std::string text;
    if (!tiled::read_file(file, most, text, why)) return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

bool read_level_file(const fs::path& file, std::vector<UINT8>& bytes, std::string& why) {
    return read_file_bytes(file, kMaxLevelBytes, bytes, why);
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
    if (sort >= 1 && sort <= kKinds) return kind_name(sort - 1);
    return "sort " + std::to_string(sort);
}

bool slot_filled(const sakinfo& slot) { return slot.sort != 0; }

int filled_slots(const mapinfo& header) {
    int n = 0;
    for (const sakinfo& slot : header.fiender) n += slot_filled(slot);
    return n;
}

std::string point(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string lower_extension(const fs::path& file) { return lower(file.extension().string()); }

fs::path full_path(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal();
}

std::string to_hex(const void* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const UINT8*>(data);
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool from_hex(std::string_view text, void* data, size_t size) {
    if (text.size() != size * 2) return false;
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    auto* bytes = static_cast<UINT8*>(data);
    for (size_t i = 0; i < size; ++i) {
        const int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<UINT8>(hi << 4 | lo);
    }
    return true;
}

bool all_zero(const void* data, size_t size) {
    const auto* bytes = static_cast<const UINT8*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

std::string dos_path(const char* dos_name) {
    std::string path = dos_name;
    for (char& c : path)
        if (c == '\\') c = static_cast<char>(fs::path::preferred_separator);
    return path;
}

bool dos_file_exists(const char* dos_name) {
    FILE* f = dos_fopen(dos_name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int64_t dos_file_size(const char* dos_name) {
    FILE* f = dos_name ? dos_fopen(dos_name, "rb") : nullptr;
    if (!f) return -1;
    const bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    std::fclose(f);
    return size;
}

}  // namespace vmp
