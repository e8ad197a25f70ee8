// Pictures of the machine's screen as PNG files: the window's F12 screenshots and the
// headless machine's screen dumps share them. No image library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace pc {

// A picture of 0xAARRGGBB pixels, row by row.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Display memory through the DAC: the 320 x 200 picture mode 13h shows.
Image screen_image(const Vga& vga);

// The zlib stream of a PNG's image data. The machine's own writes stored blocks and needs no
// compression library (a dump is written for a test to read back); a backend that has one
// may pass its own.
using Deflate = std::vector<uint8_t> (*)(const std::vector<uint8_t>& raw);
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw);

// Writes the picture as an RGB PNG; false when the file cannot be written.
bool write_png(const std::string& path, const Image& picture, Deflate deflate = nullptr);

// Saves the picture as the next numbered screenshot-NNNN.png in `folder` (made when
// missing), never replacing a file there; returns its path, or empty with *why set.
std::string save_screenshot(const std::string& folder, const Image& picture, std::string* why,
                            Deflate deflate = nullptr);

}  // namespace pc
