// Pictures of palette indices drawn with the editor's own drawing, and indexed PNG files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game.h"
#include "platform/careful_files.h"
#include "platform/dos.h"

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
// that colour is see-through. `text` goes into the file as keyword and text pairs.
std::vector<UINT8> encode_png(const Picture& picture, const Palette& palette, int scale,
                              std::optional<UINT8> transparent,
                              const std::vector<std::pair<std::string, std::string>>& text = {});

// The size that fits a `width` x `height` picture within `side` x `side` pixels, keeping its
// proportions; a picture that fits already keeps its size.
std::pair<int, int> fitted_size(int width, int height, int side);

// `picture` shrunk to `width` x `height` (no larger than it): each pixel the one at the middle
// of the area it stands for, so every pixel keeps one of the picture's own colours.
Picture shrink_nearest(const Picture& picture, int width, int height);

// `picture` shrunk to `width` x `height` (no larger than it) in `palette`'s colours: each pixel
// the average of the area it stands for. Three bytes a pixel, red, green and blue, row by row.
std::vector<UINT8> shrink_average(const Picture& picture, const Palette& palette, int width, int height);

// An RGB PNG of `rgb`, three bytes a pixel as shrink_average gives them.
// The palette entry nearest to a colour, to mark with.
UINT8 nearest_colour(const Palette& palette, int r, int g, int b);

// The picture's pixels as 8-bit red, green and blue.
std::vector<UINT8> to_rgb(const Picture& picture, const Palette& palette);

// The level's map for an icon of `side` pixels: each cell of `cell` x `cell` pixels of the
// whole level's picture one pixel of its most common colour, then fitted within side x side,
// each pixel the most common colour of the cells it stands for (averages of a whole level's
// cells would be one brown), so walls, water and open ground stay apart at 16 pixels.
Picture map_overview(const Picture& level, int cell, int side);

std::vector<UINT8> encode_rgb_png(int width, int height, const std::vector<UINT8>& rgb);

// The files vmptool writes are this system's paths, named exactly: while one of these lives,
// the editor's file layer takes names as given (no "\\" separator, no case-insensitive match),
// so `-o SHOT.PNG` beside shot.png makes SHOT.PNG.
class ExactNames {
public:
    ExactNames() : was_(dos_exact_names(true)) {}
    ~ExactNames() { dos_exact_names(was_); }
    ExactNames(const ExactNames&) = delete;
    ExactNames& operator=(const ExactNames&) = delete;

private:
    bool was_;
};

// Writes the output file `file` whole through the careful file layer, or leaves it as it was:
// a link standing at it is replaced, never written through. A regular file that holds `bytes`
// already is left untouched. A picture or a generated file, which can be made again, needs no
// flush to the disk (Flush::none).
bool write_file(const fs::path& file, std::string_view bytes, std::string& why,
                pc::files::Flush flush = pc::files::Flush::disk);
bool write_file(const fs::path& file, const std::vector<UINT8>& bytes, std::string& why,
                pc::files::Flush flush = pc::files::Flush::disk);
// The output folder `dir` a command was given: where it is there it is the designer's (links in
// its path followed); what of it is missing is made, as folders of our own. An invalid Folder,
// with `why`, when it cannot be.
pc::files::Folder output_folder(const fs::path& dir, std::string& why);
// As write_file, for the file `name` of a folder of our own.
bool write_into(const pc::files::Folder& folder, const std::string& name, std::string_view bytes,
                std::string& why, pc::files::Flush flush = pc::files::Flush::disk);
bool write_into(const pc::files::Folder& folder, const std::string& name, const std::vector<UINT8>& bytes,
                std::string& why, pc::files::Flush flush = pc::files::Flush::disk);

}  // namespace vmp
