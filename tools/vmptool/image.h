// Pictures artists draw, read from PNG files, and their colours turned into the game's palette
// indices; the game's palette files read as the display shows them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game.h"
#include "picture.h"
#include "platform/machine.h"

namespace vmp {

// A PNG: its header (size, kind, palette, the text before its pixels) and the rows a command
// decoded of it, as palette indices when it is indexed (a byte a pixel), else as 8-bit RGBA.
struct Image {
    int width = 0, height = 0;  // the picture's size
    bool indexed = false;
    bool interlaced = false;
    std::vector<std::array<UINT8, 3>> palette;  // indexed only, the PLTE entries
    std::vector<UINT8> alpha;                   // indexed only, the tRNS entries (the rest opaque)
    std::vector<std::pair<std::string, std::string>> text;
    int rows = 0;               // how many rows, from the top, `pixels` holds
    std::vector<UINT8> pixels;  // rows x width pixels: an index each (indexed), else 4 bytes each

    // The colour of pixel `i` of the rows held, as red, green, blue and alpha.
    std::array<UINT8, 4> colour(size_t i) const;
    std::optional<std::string> text_of(const std::string& key) const;
};

// What a command takes of a picture, decided from its header alone, before any memory goes to
// its pixels: how many rows from the top it decodes, or nothing (and why) for a picture it
// refuses. A command asks for no more than it can use, so a small file claiming a huge picture
// costs nothing.
using PngPlan = std::function<std::optional<int>(const Image& header, std::string& why)>;

// Reads a PNG (only a regular file, of at most 64 MB and 16384 pixels a side): its header, and
// then the rows `plan` asks for, decoded one at a time into `image.pixels`.
bool read_png(const fs::path& file, Image& image, std::string& why, const PngPlan& plan);
// The same, handing each decoded row (its number and its pixels, as `Image::pixels` holds them)
// to `take` instead of keeping it.
bool read_png_rows(const fs::path& file, Image& header, std::string& why, const PngPlan& plan,
                   const std::function<void(int y, const UINT8* row)>& take);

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
