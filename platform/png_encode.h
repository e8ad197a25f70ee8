// The one PNG encoder of every picture the project writes with libpng: the machine's
// screenshots and dumps, and vmptool's pictures. (The browser build links no image library and
// writes its pictures stored: png_file_stored.cpp.)
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

struct PngLayout {
    int width = 0, height = 0;
    int colour_type = PNG_COLOR_TYPE_RGB;
    size_t channels = 3;  // bytes a pixel: 1 for palette indices, 3 for RGB
    int level = -1;       // deflate's level; -1 chooses by the picture's size
    bool unfiltered = false;
};

// The PNG of a picture laid out as `layout` says: `describe` adds what the header needs beside
// the size (palette, transparency, texts), `fill` writes row y into its line. Empty when it
// cannot be made.
std::vector<uint8_t> encode_png_rows(const PngLayout& layout,
                                     const std::function<void(png_structp, png_infop)>& describe,
                                     const std::function<void(int, uint8_t*)>& fill);

}  // namespace pc
