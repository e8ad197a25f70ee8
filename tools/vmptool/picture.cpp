/*
 * Draws levels and tiles through the editor's own routines onto one shared virtual screen, copies
 * the view's pixels from there into Picture objects, and turns those into PNG bytes or smaller
 * pictures. The drawing relies on the editor's global level state, so a level and its graphics
 * must be loaded first, and each view must be copied out before the next is drawn over it.
 * Shrinking and colour conversion work on Pictures alone. The writing functions at the end compare
 * a file with the new bytes first and write only where they differ.
 */
#include "picture.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <system_error>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "maprender/VORNGRAF.h"
#include "platform/careful_files.h"
#include "platform/dos.h"
#include "platform/png_encode.h"

namespace vmp {

namespace {

constexpr int kSurfaceW = 320;

// The editor's virtual screen, made once.
UINT8* surface() {
    // A zero `virt` means the screen has not been made yet; later calls use the same one again.
    if (virt == 0) SetUpVirtual(vrt, virt);
    return segment_base(virt);
}

// Copies the view's top-left w x h pixels to (x, y) of `to`.
void copy_view(Picture& to, int x, int y, int w, int h) {
    // Nothing is clipped here: the caller must keep w and h within the view and the target
    // rectangle within `to`.
    const UINT8* from = surface();
    for (int row = 0; row < h; ++row)
        std::memcpy(to.row(y + row) + x, from + (VIEW_Y + row) * kSurfaceW + VIEW_X, static_cast<size_t>(w));
}

}  // namespace

// The size comes from the editor's globals kartbredd and karthojd, so the picture is of whatever
// level is loaded at the time of the call.
Picture render_level(bool objects) {
    const int w = kartbredd * kTileSide, h = karthojd * kTileSide;
    Picture picture(w, h);
    // Called for its effect: drawmap is handed `virt`, which must have been set up by then.
    surface();
    clip_to_view();
    // A side is at most 2,340 cells, so every scroll position fits in 16 bits.
    for (int y = 0; y < h; y += VIEW_H) {
        for (int x = 0; x < w; x += VIEW_W) {
            // The scroll position is in pixels and moves a whole view at a time, so the windows
            // meet without overlapping.
            const INT16 kartX = static_cast<INT16>(x), kartY = static_cast<INT16>(y);
            drawmap(kartX, kartY, virt);
            // Objects go on after the tiles, which would otherwise cover them, and at the same
            // scroll position.
            if (objects) ::draw_objects(kartX, kartY);
            // The last window of a row or column is cut to what is left of the level. Were the
            // view 200 pixels wide, a level 500 wide would take copies of 200, 200 and 100.
            copy_view(picture, x, y, std::min(int{VIEW_W}, w - x), std::min(int{VIEW_H}, h - y));
        }
    }
    return picture;
}

// `columns` must be at least 1, as it is a divisor.
Picture tile_sheet(const std::vector<int>& numbers, int columns) {
    const int count = static_cast<int>(numbers.size());
    // Rounded up so that a part-filled last row gets its space: 17 tiles in 8 columns give (17 +
    // 7) / 8 = 3 rows. The places left over stay colour 0.
    const int rows = (count + columns - 1) / columns;
    Picture sheet(columns * kTileSide, rows * kTileSide);
    surface();
    clip_to_view();
    for (int i = 0; i < count; ++i) {
        // Every tile is drawn at the same corner of the view, over the one before, so it has to be
        // copied out before the next turn.
        draw_tile(VIEW_X, VIEW_Y, static_cast<INT16>(numbers[static_cast<size_t>(i)]), virt);
        copy_view(sheet, i % columns * kTileSide, i / columns * kTileSide, kTileSide, kTileSide);
    }
    return sheet;
}

// `sprite` must hold at least width * height bytes, row by row without gaps; the copy takes its
// length from the picture.
Picture sprite_picture(const UINT8* sprite, int width, int height) {
    Picture picture(width, height);
    std::memcpy(picture.pixels.data(), sprite, picture.pixels.size());
    return picture;
}

namespace {

// The PNG of a `width` x `height` picture of `channels` bytes a pixel (1 for palette indices,
// 3 for RGB), through the one encoder.
std::vector<UINT8> encode(int width, int height, int colour_type, size_t channels,
                          const std::function<void(png_structp, png_infop)>& describe,
                          const std::function<void(int, UINT8*)>& fill) {
    pc::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colour_type = colour_type;
    layout.channels = channels;
    return pc::encode_png_rows(layout, describe, fill);
}

}  // namespace

std::vector<UINT8> encode_png(const Picture& picture, const Palette& palette, int scale,
                              std::optional<UINT8> transparent,
                              const std::vector<std::pair<std::string, std::string>>& text) {
    // The entries only point into the strings of `text`, which live until this function returns
    // and so outlast the encoding. libpng's fields are not const, hence the casts.
    std::vector<png_text> texts(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(text[i].first.c_str());
        texts[i].text = const_cast<char*>(text[i].second.c_str());
    }
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[static_cast<size_t>(i)][0], palette[static_cast<size_t>(i)][1],
                      palette[static_cast<size_t>(i)][2]};
    png_byte alpha[256];
    auto describe = [&](png_structp png, png_infop info) {
        png_set_PLTE(png, info, colours, 256);
        if (transparent) {
            std::fill(alpha, alpha + 256, png_byte{255});
            alpha[*transparent] = 0;
            // Only the entries up to the transparent one are stored, since PNG takes those beyond
            // the list as opaque. Colour 5 gives six entries: five of 255, then a 0.
            png_set_tRNS(png, info, alpha, *transparent + 1, nullptr);
        }
        if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    };
    auto fill = [&](int y, UINT8* line) {
        const UINT8* from = picture.pixels.data() + static_cast<size_t>(y / scale) * picture.width;
        for (int x = 0; x < picture.width; ++x)
            std::fill_n(line + static_cast<size_t>(x) * scale, scale, from[x]);
    };
    return encode(picture.width * scale, picture.height * scale, PNG_COLOR_TYPE_PALETTE, 1, describe, fill);
}

// `rgb` must hold width * height * 3 bytes, without padding between rows.
std::vector<UINT8> encode_rgb_png(int width, int height, const std::vector<UINT8>& rgb) {
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    return encode(
        width, height, PNG_COLOR_TYPE_RGB, 3, [](png_structp, png_infop) {},
        [&](int y, UINT8* line) {
            std::memcpy(line, rgb.data() + static_cast<size_t>(y) * row_bytes, row_bytes);
        });
}

// Adding half the longer side rounds to the nearest: 640 x 400 in 100 gives 100 x 63, from (40000
// + 320) / 640. A very thin picture keeps at least one pixel, so 1000 x 2 becomes 100 x 1.
std::pair<int, int> fitted_size(int width, int height, int side) {
    if (width <= side && height <= side) return {width, height};
    const int64_t longer = std::max(width, height);
    auto fit = [&](int length) {
        return static_cast<int>(std::max<int64_t>(1, (int64_t{length} * side + longer / 2) / longer));
    };
    return {fit(width), fit(height)};
}

Picture shrink_nearest(const Picture& picture, int width, int height) {
    Picture out(width, height);
    for (int y = 0; y < height; ++y) {
        // The middle of target row y lies at (y + 1/2) * picture.height / height, doubled here to
        // stay in whole numbers. Ten rows shrunk to five take rows 1, 3, 5, 7 and 9. The
        // multiplication is done in 64 bits so that it cannot overflow.
        const int from_y = static_cast<int>((int64_t{2} * y + 1) * picture.height / (int64_t{2} * height));
        const UINT8* from = picture.pixels.data() + static_cast<size_t>(from_y) * picture.width;
        for (int x = 0; x < width; ++x)
            out.row(y)[x] = from[(int64_t{2} * x + 1) * picture.width / (int64_t{2} * width)];
    }
    return out;
}

namespace {

// The most common colour of a block of `picture` (the lowest of equals).
UINT8 block_mode(const Picture& picture, int left, int top, int right, int bottom) {
    std::array<uint32_t, 256> count{};
    for (int y = top; y < bottom; ++y) {
        const UINT8* from = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        for (int x = left; x < right; ++x) ++count[from[x]];
    }
    // max_element returns the first of equal counts, which is what makes the lowest index win.
    return static_cast<UINT8>(std::max_element(count.begin(), count.end()) - count.begin());
}

Picture shrink_mode(const Picture& picture, int width, int height) {
    Picture out(width, height);
    for (int y = 0; y < height; ++y) {
        // Each block ends where the next begins, so when shrinking every source pixel votes once:
        // ten rows to four are split at 0, 2, 5, 7 and 10.
        const int top = static_cast<int>(int64_t{y} * picture.height / height);
        // At least one row, as block_mode would answer colour 0 for an empty block whatever the
        // picture holds.
        const int bottom = std::max(top + 1, static_cast<int>(int64_t{y + 1} * picture.height / height));
        for (int x = 0; x < width; ++x) {
            const int left = static_cast<int>(int64_t{x} * picture.width / width);
            const int right = std::max(left + 1, static_cast<int>(int64_t{x + 1} * picture.width / width));
            out.row(y)[x] = block_mode(picture, left, top, right, bottom);
        }
    }
    return out;
}

}  // namespace

// Distance is the sum of the squared differences. The strict comparison keeps the lowest entry
// among equals, and -1 marks that none has been measured yet.
UINT8 nearest_colour(const Palette& palette, int r, int g, int b) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 256; ++i) {
        const auto& c = palette[static_cast<size_t>(i)];
        const long distance = (c[0] - r) * (c[0] - r) + (c[1] - g) * (c[1] - g) + (c[2] - b) * (c[2] - b);
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<UINT8>(best);
}

std::vector<UINT8> to_rgb(const Picture& picture, const Palette& palette) {
    std::vector<UINT8> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (UINT8 p : picture.pixels) rgb.insert(rgb.end(), palette[p].begin(), palette[p].end());
    return rgb;
}

// Two votes are taken: pixels choose the colour of their cell, then cells choose the colour of an
// icon pixel. A 640 x 400 level with cells of 16 becomes 40 x 25, then 16 x 10 for a side of 16.
Picture map_overview(const Picture& level, int cell, int side) {
    const int columns = std::max(1, level.width / cell), rows = std::max(1, level.height / cell);
    const Picture cells = shrink_mode(level, columns, rows);
    const auto [w, h] = fitted_size(columns, rows, side);
    return w == columns && h == rows ? cells : shrink_mode(cells, w, h);
}

// The target must be no larger than the picture in either direction: unlike shrink_mode, blocks
// are not widened to one pixel here, and `count` below is a divisor.
std::vector<UINT8> shrink_average(const Picture& picture, const Palette& palette, int width, int height) {
    std::vector<UINT8> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int top = static_cast<int>(int64_t{y} * picture.height / height);
        const int bottom = static_cast<int>(int64_t{y + 1} * picture.height / height);
        for (int x = 0; x < width; ++x) {
            const int left = static_cast<int>(int64_t{x} * picture.width / width);
            const int right = static_cast<int>(int64_t{x + 1} * picture.width / width);
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const UINT8* from = picture.pixels.data() + static_cast<size_t>(sy) * picture.width;
                for (int sx = left; sx < right; ++sx)
                    for (size_t k = 0; k < 3; ++k) sum[k] += palette[from[sx]][k];
            }
            const uint64_t count = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
            UINT8* to = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            // Half the count is added so the division rounds to the nearest: a sum of 7 over 2
            // pixels gives 4, not 3.
            for (size_t k = 0; k < 3; ++k) to[k] = static_cast<UINT8>((sum[k] + count / 2) / count);
        }
    }
    return rgb;
}

namespace {

// The view owns nothing and holds only as long as the vector is neither changed nor destroyed.
std::string_view as_text(const std::vector<UINT8>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool write_file(const fs::path& file, std::string_view bytes, std::string& why, pc::files::Flush flush) {
    // Levels exported side by side share their tilesets: one that is already there as it
    // would be written stays untouched. Only a regular file is compared; a link is replaced.
    std::error_code ec;
    // The reason for a failed read is dropped on purpose: a file that cannot be read is simply
    // written, and `why` is left for the write's own failure.
    std::string old, not_read;
    if (fs::is_regular_file(fs::symlink_status(file, ec)) &&
        pc::files::read_file(file.string(), bytes.size(), &old, &not_read) && old == bytes)
        return true;
    return pc::files::write_file(file.string(), bytes, &why, flush);
}

bool write_file(const fs::path& file, const std::vector<UINT8>& bytes, std::string& why,
                pc::files::Flush flush) {
    return write_file(file, as_text(bytes), why, flush);
}

pc::files::Folder output_folder(const fs::path& dir, std::string& why) {
    // The nearest folder up that is there is the designer's (links in its path followed); what
    // is missing below it is made, as folders of our own.
    fs::path base = dir.lexically_normal();
    // A path given as "out/" keeps its last slash when normalised and so has an empty file name;
    // stepping to the parent gives "out", which the loop can take apart.
    if (base.filename().empty()) base = base.parent_path();
    fs::path rest;
    std::error_code ec;
    // Missing parts move from `base` to the front of `rest`. With only "a" there, "a/b/c" ends as
    // base "a" and rest "b/c". A link counts as there even when its target is not, so the walk
    // stops at it.
    while (!base.empty() && base != base.root_path() && !fs::exists(fs::symlink_status(base, ec))) {
        rest = rest.empty() ? base.filename() : base.filename() / rest;
        base = base.parent_path();
    }
    // A relative path with no part in existence uses up `base` entirely; the current folder then
    // stands in for it.
    pc::files::Folder folder = pc::files::Folder::open(base.empty() ? "." : base.string(), &why);
    if (!folder.valid() || rest.empty()) return folder;
    return folder.own(rest.generic_string(), &why);
}

// Like write_file, equal contents are left alone and a failed read just leads to the write, but
// `name` is looked up through the open folder rather than by a full path.
bool write_into(const pc::files::Folder& folder, const std::string& name, std::string_view bytes,
                std::string& why, pc::files::Flush flush) {
    std::string old, not_read;
    if (folder.read(name, bytes.size(), &old, &not_read) && old == bytes) return true;
    return folder.write(name, bytes, &why, flush);
}

bool write_into(const pc::files::Folder& folder, const std::string& name, const std::vector<UINT8>& bytes,
                std::string& why, pc::files::Flush flush) {
    return write_into(folder, name, as_text(bytes), why, flush);
}

}  // namespace vmp
