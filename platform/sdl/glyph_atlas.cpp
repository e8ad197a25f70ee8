/*
 * Fills the atlas with printable ASCII from a font installed on the system. Fontconfig names
 * candidate files in order of preference, SDL_ttf opens the first with a size that fits the cell,
 * and each glyph is packed to one bit a pixel. The font is closed again before the call returns,
 * as the atlas holds all that is needed.
 */
#include "glyph_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <vector>

namespace sdl {

namespace {

// A font can carry several family names, so each is compared, ignoring case.
bool has_family(FcPattern* font, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
    }
    return false;
}

// The file of the best regular upright face for `pattern`; with `family` set, only a face
// of that family (fontconfig always answers with something).
std::string match_file(const char* pattern, const char* family) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return {};
    // Set before the substitutions, which fill in what the pattern leaves open.
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* font = FcFontMatch(nullptr, pat, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (font && (!family || has_family(font, family)) &&
        FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch) {
        // The path belongs to `font`, so it is copied before the pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
    }
    if (font) FcPatternDestroy(font);
    FcPatternDestroy(pat);
    return file;
}

std::vector<std::string> candidate_files() {
    std::vector<std::string> files;
    if (!FcInit()) return files;
    for (const char* family : {"Terminus", "DejaVu Sans Mono"}) {
        std::string f = match_file(family, family);
        if (!f.empty()) files.push_back(f);
    }
    // Last resort, with no family demanded: whatever fontconfig thinks closest to monospace.
    std::string any = match_file("monospace:spacing=mono", nullptr);
    if (!any.empty()) files.push_back(any);
    FcFini();  // nothing else in the program asks fontconfig
    return files;
}

// The largest size whose cells fit 8 x 16: bitmap fonts have a few fixed sizes, outline
// fonts any.
TTF_Font* open_fitting(const std::string& file) {
    TTF_Font* font = TTF_OpenFont(file.c_str(), kCellH);
    if (!font) return nullptr;
    TTF_SetFontHinting(font, TTF_HINTING_MONO);  // for one-bit glyphs
    for (int size = kCellH; size >= 6; --size) {
        if (TTF_SetFontSize(font, size) != 0) continue;
        int advance = 0;
        if (TTF_GlyphMetrics(font, 'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0) continue;
        // The advance of M stands for every glyph's, which holds for fixed-width fonts. The caller
        // must close the font returned.
        if (advance <= kCellW && TTF_FontHeight(font) <= kCellH) return font;
    }
    TTF_CloseFont(font);
    return nullptr;
}

// Copy one glyph's pixels into its cell, centred where the font's cell is smaller.
void draw_glyph(TTF_Font* font, uint16_t ch, std::array<uint8_t, kCellH>& cell) {
    SDL_Color ink{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderGlyph_Solid(font, ch, ink);
    if (!s) return;
    // A 6 x 12 surface lands at offset 1, 2. One 10 wide gets dx -1, and the bounds checks below
    // drop its outermost column on each side.
    int dx = (kCellW - s->w) / 2, dy = (kCellH - s->h) / 2;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        int cy = y + dy;
        if (cy < 0 || cy >= kCellH) continue;
        // Solid rendering gives one palette index a pixel, 0 being background; rows are `pitch`
        // bytes apart, which may exceed the width.
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            int cx = x + dx;
            if (cx < 0 || cx >= kCellW || !row[x]) continue;
            cell[cy] = static_cast<uint8_t>(cell[cy] | (0x80 >> cx));
        }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
}

}  // namespace

bool build_glyph_atlas(GlyphAtlas& atlas, std::string& font_used) {
    // Cleared first, so codes without a glyph, and the whole atlas on failure, stay blank.
    for (auto& g : atlas) g.fill(0);
    font_used.clear();
    // SDL_ttf is shut down at the end only if it was started here, leaving a caller's own use of
    // it intact.
    bool started = TTF_WasInit() == 0;
    if (started && TTF_Init() != 0) return false;
    TTF_Font* font = nullptr;
    for (const std::string& file : candidate_files()) {
        font = open_fitting(file);
        if (font) {
            font_used = file;
            break;
        }
    }
    bool found = font != nullptr;
    if (found) {
        for (uint16_t ch = 0x21; ch < 0x7F; ++ch) draw_glyph(font, ch, atlas[ch]);
        TTF_CloseFont(font);
    }
    if (started) TTF_Quit();
    return found;
}

}  // namespace sdl
