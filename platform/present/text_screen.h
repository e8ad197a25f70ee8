// The 80 x 25 text console drawn as VGA text mode: cells of 8 x 16 pixels in the 16 text
// colours, and the cursor, an underline (or a block) that blinks at about 2 Hz.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "region.h"

namespace present {

constexpr int kCellW = 8;
constexpr int kCellH = 16;
constexpr int kTextW = pc::kTextCols * kCellW;  // 640
constexpr int kTextH = pc::kTextRows * kCellH;  // 400

// One byte a cell row, bit 7 the leftmost pixel, like a VGA character generator.
using GlyphAtlas = std::array<std::array<uint8_t, kCellH>, 256>;

// The 32-bit 0xAARRGGBB colours of the 16 text attributes' nibbles.
const std::array<uint32_t, 16>& text_colours();

// Whether the cursor shows in the frame after `retraces` retraces began.
bool cursor_shown(const pc::TextConsole& console, uint64_t retraces);

// The console with its cursor (when `cursor`) into `pixels`, kTextW x kTextH. A row of cells
// is stored only where it differs from what `pixels` holds, unless `all`. Returns false when
// nothing changed, else true with the rectangle around the changed cells in *changed.
bool draw_text_screen(const pc::TextConsole& console, const GlyphAtlas& glyphs, bool cursor, bool all,
                      uint32_t* pixels, Region* changed);

}  // namespace present
