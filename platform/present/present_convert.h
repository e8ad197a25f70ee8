// Display memory shown through the DAC: 8-bit colour indexes into 32-bit 0xAARRGGBB pixels,
// converting only what changed since the last showing, found against a shadow copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "region.h"

namespace present {

// The whole picture: every pixel converted, and `shadow` made a copy of `mem`.
void convert_all(const uint8_t* mem, const uint32_t* lut, uint8_t* shadow, uint32_t* out, int width,
                 int height);

// Only the pixels of `mem` that differ from `shadow`, from the first to the last changed pixel
// of each row; `shadow` is brought up to date. Returns false when nothing changed, else true
// with the rectangle around the changed pixels in *changed.
bool convert_changes(const uint8_t* mem, const uint32_t* lut, uint8_t* shadow, uint32_t* out, int width,
                     int height, Region* changed);

}  // namespace present
