// The text mode's character shapes: 8 x 16 cells drawn once from a monospace font.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sdl {

constexpr int kCellW = 8;
constexpr int kCellH = 16;

// One byte a cell row, bit 7 the leftmost pixel, like a VGA character generator.
using GlyphAtlas = std::array<std::array<uint8_t, kCellH>, 256>;

// Glyphs for the printable ASCII characters from the first usable font of Terminus,
// DejaVu Sans Mono or any monospace font; other characters are blank. Returns false (and
// leaves the atlas blank) when no font could be loaded.
bool build_glyph_atlas(GlyphAtlas& atlas, std::string& font_used);

}  // namespace sdl
