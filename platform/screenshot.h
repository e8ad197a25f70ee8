// Pictures of the machine's screen as PNG files: the window's F12 screenshots and the
// headless machine's screen dumps share them.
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

// Writes the picture as an RGB PNG; false when the file cannot be written. A dump for a test
// or tool is written fast; a screenshot a designer keeps, small.
enum class PngSize { fast, small };
bool write_png(const std::string& path, const Image& picture, PngSize size = PngSize::fast);
// The same PNG as bytes; empty when it cannot be made.
std::vector<uint8_t> encode_png(const Image& picture, PngSize size = PngSize::fast);

// Saves the picture as the next numbered screenshot-NNNN.png in `folder` (made when
// missing), never replacing a file there; returns its path, or empty with *why set.
std::string save_screenshot(const std::string& folder, const Image& picture, std::string* why);
// The same for a PNG's bytes, as the next numbered PREFIXNNNN.png.
std::string save_numbered(const std::string& folder, const std::string& prefix,
                          const std::vector<uint8_t>& png, std::string* why);

}  // namespace pc
