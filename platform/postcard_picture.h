// A postcard's picture: the caption strip in the game's own 3 x 5 font, and the machine's
// picture made a postcard. Apart from postcard.h, since the font is the program's: it is
// compiled into what links the program (the keeper, vmptool), never into the machine.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "screenshot.h"

namespace pc::postcard {

// The caption in the game's font, each font pixel `scale` x `scale`: `on` holds 1 where the
// text's ink is, row by row, with a margin round it.
struct Caption {
    int width = 0, height = 0;
    std::vector<uint8_t> on;
};
Caption caption(std::string_view text, int scale);

// The machine's picture with the caption strip under it, carrying the level: a PNG's bytes.
std::vector<uint8_t> screen_postcard(const Image& screen, std::string_view name,
                                     const std::vector<uint8_t>& level);

}  // namespace pc::postcard
