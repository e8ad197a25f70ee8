/*
 * Turns a screen picture into a PNG with a strip of text beneath it. The text is first rasterised
 * into a mask of ink flags, because its size helps decide the card's; screen and ink are then
 * painted onto one black canvas. The level goes in last, as a chunk put into the encoded PNG.
 */
#include "postcard_picture.h"

#include <algorithm>

#include "font/FONT.h"
#include "postcard.h"

namespace pc::postcard {

Caption caption(std::string_view text, int scale) {
    constexpr int kGlyphW = 3, kGlyphH = 5, kAdvance = kGlyphW + 1;
    const int margin = kGlyphH * scale / 2 + scale;
    Caption c;
    // The last glyph's spacing is taken off, so the margins match: 10 characters at scale 2 give
    // 80 - 2 + 14 = 92 pixels.
    c.width = static_cast<int>(text.size()) * kAdvance * scale - scale + 2 * margin;
    c.height = kGlyphH * scale + 2 * margin;
    c.on.assign(static_cast<size_t>(c.width) * c.height, 0);
    int x = margin;
    for (char ch : text) {
        const char lower = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        if (lower != ' ') {
            // As the font draws: a character outside it is its last glyph.
            const char* found = std::find(teckenord, teckenord + 50, lower);
            // A failed search leaves `found` at the end, so the index is 50 and tecken must hold a
            // 51st glyph.
            const int glyph = static_cast<int>(found - teckenord);
            for (int gy = 0; gy < kGlyphH; ++gy)
                for (int gx = 0; gx < kGlyphW; ++gx)
                    if (tecken[glyph][gy][gx])
                        for (int sy = 0; sy < scale; ++sy)
                            for (int sx = 0; sx < scale; ++sx)
                                c.on[static_cast<size_t>(margin + gy * scale + sy) * c.width + x +
                                     gx * scale + sx] = 1;
        }
        x += kAdvance * scale;
    }
    return c;
}

std::vector<uint8_t> screen_postcard(const Image& screen, std::string_view name,
                                     const std::vector<uint8_t>& level) {
    constexpr uint32_t kPaper = 0xFF000000u, kInk = 0xFFFFFFFFu;
    const Caption text = caption(caption_text(name, level), 2);
    Image card;
    // The narrower of the two starts at the left edge, with paper to its right.
    card.width = std::max(screen.width, text.width);
    card.height = screen.height + text.height;
    card.pixels.assign(static_cast<size_t>(card.width) * card.height, kPaper);
    // Row by row, since the card's rows may be longer than the screen's.
    for (int y = 0; y < screen.height; ++y)
        std::copy_n(screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen.width, screen.width,
                    card.pixels.begin() + static_cast<std::ptrdiff_t>(y) * card.width);
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            if (text.on[static_cast<size_t>(y) * text.width + x])
                card.pixels[static_cast<size_t>(screen.height + y) * card.width + x] = kInk;
    return with_level(encode_png(card, PngSize::small), name, level);
}

}  // namespace pc::postcard
