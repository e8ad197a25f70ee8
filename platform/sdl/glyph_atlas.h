// The text mode's character shapes: 8 x 16 cells drawn once from a monospace font.
#pragma once

#include <string>

#include "platform/present/text_screen.h"

namespace sdl {

using present::GlyphAtlas;
using present::kCellH;
using present::kCellW;

// Glyphs for the printable ASCII characters from the first usable font of Terminus,
// DejaVu Sans Mono or any monospace font; other characters are blank. Returns false (and
// leaves the atlas blank) when no font could be loaded.
bool build_glyph_atlas(GlyphAtlas& atlas, std::string& font_used);

}  // namespace sdl
