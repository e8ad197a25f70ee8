// Pictures read back from PNG files the programs under test write (screen dumps, renders),
// and the colours they should show.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace support {

// A picture as 8-bit RGBA, whatever the file stores. Empty when the file does not read.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // 4 bytes a pixel, rows top to bottom

    bool empty() const { return rgba.empty(); }
    // 0xRRGGBBAA
    uint32_t at(int x, int y) const {
        const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // 0xRRGGBB
    uint32_t rgb_at(int x, int y) const { return at(x, y) >> 8; }
};

Picture read_png(const std::filesystem::path& path);

// The palette indices and the palette of an 8-bit indexed PNG, as stored. Empty when the file
// does not read or is not 8-bit indexed.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> indices;
    std::vector<std::array<unsigned char, 3>> palette;
    int transparent = -1;  // the one see-through index; -1 for none, -2 for several

    unsigned char at(int x, int y) const { return indices[size_t(y) * size_t(width) + size_t(x)]; }
};

IndexedPicture read_indexed_png(const std::filesystem::path& path);

// A game palette file's 256 colours (6 bits a component) as the display shows them.
std::vector<std::array<unsigned char, 3>> shown_palette(const std::vector<unsigned char>& pal);

}  // namespace support
