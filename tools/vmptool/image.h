// Pictures artists draw, read from PNG files, and their colours turned into the game's palette
// indices; the game's palette files read as the display shows them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game.h"
#include "picture.h"
#include "platform/machine.h"

namespace vmp {

// A PNG as stored: palette indices with the file's palette when it is indexed, and 8-bit RGBA
// for every picture.
struct Image {
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<UINT8> indices;                 // indexed only, a byte a pixel
    std::vector<std::array<UINT8, 3>> palette;  // indexed only, the PLTE entries
    std::vector<UINT8> alpha;                   // indexed only, the tRNS entries (the rest opaque)
    std::vector<UINT8> rgba;                    // 4 bytes a pixel
    std::vector<std::pair<std::string, std::string>> text;

    const UINT8* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    std::optional<std::string> text_of(const std::string& key) const;
};

// Reads a PNG: only a regular file, of at most 64 MB and 16384 pixels a side.
bool read_png(const fs::path& file, Image& image, std::string& why);

// A palette file's 256 entries of 6-bit red, green and blue, as stored.
using RawPalette = std::array<std::array<UINT8, 3>, 256>;
bool read_palette_file(const fs::path& file, RawPalette& raw, std::string& why,
                       std::vector<std::string>& warnings);
// The colours the display shows for a palette file's entries (components past 63 lose their
// high bits, as the DAC keeps 6).
Palette shown_palette(const RawPalette& raw);
// A component as the display shows it (the DAC's rule), and back: the 6-bit value shown
// nearest, exact for the colours the display shows.
using pc::shown_component;
UINT8 six_bit_component(UINT8 shown);

// The game's palette, from `palette_file` when given, otherwise from the game folder's.
bool game_palette(const fs::path& palette_file, const fs::path& game, Palette& palette, std::string& why);

// How the colours of a picture become palette indices.
struct Mapping {
    std::optional<UINT8> transparent;  // sprites: see-through pixels become this index
    bool nearest = false;              // colours off the palette take the nearest entry
};
struct Mapped {
    Picture picture;
    std::vector<std::string> problems;  // "(x, y): ..." for each pixel that has no entry
    size_t off_palette = 0;             // pixels that took the nearest entry
    size_t shared = 0;                  // pixels of a colour several entries show
};
// An indexed picture whose palette shows the game's colours for every index it uses keeps its
// indices; any other picture is mapped colour by colour to the entry showing that colour.
Mapped map_to_palette(const Image& image, const Palette& palette, const Mapping& how);

// The folder the game's files are in for an art file: `given`, or else the folder above the
// file's `graphics` folder, or else the current folder.
fs::path art_game_folder(const fs::path& given, const fs::path& file);

// The first of `problems` and how many more there are, for stderr.
void say_problems(const std::string& headline, const std::vector<std::string>& problems);
// The notes of a mapping that worked: pixels that took the nearest entry or the lowest of several.
void say_mapped(const Mapped& mapped);

}  // namespace vmp
