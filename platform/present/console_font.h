// The text mode's character generator: a bitmap console font of 8 x 16 cells.
#pragma once

#include "text_screen.h"

namespace present {

// Glyphs for the 256 bytes of code page 437, as a VGA's character generator holds them.
using ConsoleFont = GlyphAtlas;
extern const ConsoleFont kConsoleFont;

}  // namespace present
