// Pictures of palette indices drawn with the editor's own drawing, and indexed PNG files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game.h"

namespace vmp {

struct Picture {
    int width = 0, height = 0;
    std::vector<UINT8> pixels;  // row by row, one palette index a pixel

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    UINT8* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

// The whole level as the editor's view shows it, window by window: the tiles of the editor's
// level state, then, with `objects`, the hero and the enemies the editor draws.
Picture render_level(bool objects);

// The tiles of `numbers` as the editor draws them (colour squares where the tileset has no
// tile), in that order, `columns` to a row.
Picture tile_sheet(const std::vector<int>& numbers, int columns);

// A sprite buffer as a picture.
Picture sprite_picture(const UINT8* sprite, int width, int height);

// An indexed PNG with the game's palette, each pixel `scale` x `scale`. With `transparent`,
// that colour is see-through.
std::vector<UINT8> encode_png(const Picture& picture, const Palette& palette, int scale,
                              std::optional<UINT8> transparent);

// Replaces `file` whole, or leaves it as it was.
bool write_file(const fs::path& file, const std::string& bytes, std::string& why);
bool write_file(const fs::path& file, const std::vector<UINT8>& bytes, std::string& why);

}  // namespace vmp
