// A map file from the fuzzer: loaded, drawn as the editing loop draws it at several scroll
// positions (map, hero, placed enemies, tile preview), saved, and loaded again.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "maprender/VORNGRAF.h"

namespace {

constexpr int kTileBytes = TILE_BYTES;

// Tile pixels that tell tiles apart, colour 31 included; the buffers are exactly as large
// as the tilesets, so a read past them is caught.
std::vector<UINT8> tileset_pixels(int tiles) {
    std::vector<UINT8> pixels(size_t(tiles) * kTileBytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<UINT8>(i / kTileBytes * 3 + i % 7);
    return pixels;
}

// Sprite sizes of the kinds as their descriptions could give them: from one pixel up to the
// largest the loader takes, wider and taller than the view.
constexpr std::array<std::array<INT16, 2>, 7> kKindSizes = {{
    {44, 38},
    {1, 1},
    {150, 218},
    {32767, 1},
    {1, 32767},
    {40, 29},
    {181, 181},
}};

void load_level_graphics() {
    static const std::vector<UINT8> wood = tileset_pixels(88), cave = tileset_pixels(66);
    const std::vector<UINT8>* set = tilesheme == 1 ? &wood : tilesheme == 3 ? &cave : nullptr;
    if (set) {
        tile = static_cast<UINT8*>(std::malloc(set->size()));
        std::memcpy(tile, set->data(), set->size());
    }
    hero = static_cast<UINT8*>(std::malloc(29 * 40));
    mousepic = static_cast<UINT8*>(std::malloc(20 * 20));
    std::memset(hero, 7, 29 * 40);
    std::memset(mousepic, 31, 20 * 20);
    mousepic[0] = 15;
    for (int i = 0; i < 22; ++i) {
        if (mapsaker.vald_fiende[i] != 1 || i >= int(kKindSizes.size())) continue;
        fiendesaker[i].hojd = kKindSizes[size_t(i)][0];
        fiendesaker[i].bredd = kKindSizes[size_t(i)][1];
        const size_t bytes = size_t(fiendesaker[i].hojd) * size_t(fiendesaker[i].bredd);
        fiende_sprite[i] = static_cast<UINT8*>(std::malloc(bytes));
        for (size_t b = 0; b < bytes; ++b) fiende_sprite[i][b] = static_cast<UINT8>(b % 5 == 0 ? 31 : i + b);
    }
}

// One frame's drawing, as the editing loop does it, at scroll (kartX, kartY).
void draw_frame(INT16 kartX, INT16 kartY, INT16 valdtile) {
    fuzz::map_window();
    drawmap(kartX, kartY, virt);
    Put_TransSprite(static_cast<INT16>(startX - kartX + 9), static_cast<INT16>(startY - kartY + 24), hero, 29,
                    40, virt);
    for (int i = 0; i < mapsaker.antalfiender && i < 30; ++i) {
        const sakinfo& slot = mapsaker.fiender[i];
        const int kind = slot.sort - 1;
        if (kind < 0 || kind >= 22 || !fiende_sprite[kind]) continue;
        Put_TransSprite(static_cast<INT16>(slot.xkord - kartX + 9),
                        static_cast<INT16>(slot.ykord - kartY + 24), fiende_sprite[kind],
                        static_cast<UINT16>(fiendesaker[kind].bredd),
                        static_cast<UINT16>(fiendesaker[kind].hojd), virt);
    }
    Ymin = 0;
    Ymax = 199;
    draw_tile(150, 180, valdtile, virt);
    putbox(127, 180, 13, 5, 0, vrt);
    fuzz::map_window();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headless::reset();
    fuzz::reset_editor();
    fuzz::ensure_virtual_screen();
    const auto first = fuzz::scratch() / "in.vmp";
    const auto second = fuzz::scratch() / "out.vmp";
    fuzz::write_file(first, std::vector<uint8_t>(data, data + size));

    if (!loadmap(first.c_str())) return 0;
    fuzz::check(kartbredd >= 1 && karthojd >= 1 && kartbredd * karthojd <= 32767,
                "loadmap took a size it cannot hold");
    load_level_graphics();

    // Scroll positions: the start, the editor's far bounds, just past them, the hero's start,
    // and negative ones down to the 16-bit limit.
    const INT16 right = static_cast<INT16>(kartbredd * 14 - 301),
                bottom = static_cast<INT16>(karthojd * 14 - 151);
    const INT16 scrolls[][2] = {
        {0, 0},
        {right, bottom},
        {static_cast<INT16>(right + 1), static_cast<INT16>(bottom + 2)},
        {13, 13},
        {-13, -13},
        {-161, 0},
        {static_cast<INT16>(startX), static_cast<INT16>(startY)},
        {-32768, -32768},
        {32767, 32767},
    };
    uint8_t* screen = segment_base(virt);
    std::vector<uint8_t> before(screen, screen + 64000);
    for (const auto& s : scrolls) {
        draw_frame(s[0], s[1], map[0]);
        // Nothing lands outside the map view but the tile preview and the box beside it.
        if (!fuzz::same_outside(screen, before.data(), {{9, 309, 24, 174}, {131, 164, 180, 194}}))
            fuzz::fail("the map view drew outside its window");
    }
    for (INT16 n : {INT16(-1), INT16(0), AntalTiles, INT16(AntalTiles - 1), INT16(255), INT16(-32768)})
        draw_frame(0, 0, n);

    std::vector<uint8_t> header(sizeof mapsaker);
    std::memcpy(header.data(), &mapsaker, sizeof mapsaker);
    const size_t cells = size_t(kartbredd) * size_t(karthojd);
    std::vector<uint8_t> grid(map, map + cells);
    fuzz::check(savemap(second.c_str()) == 1, "savemap failed in a good folder");
    const std::vector<uint8_t> saved = fuzz::read_file(second);
    fuzz::check(saved.size() == sizeof mapsaker + cells, "the saved file has the wrong size");

    std::memset(&mapsaker, 0xEE, sizeof mapsaker);  // so that the second load must fill it all
    fuzz::check(loadmap(second.c_str()) == 1, "a saved level does not load");
    fuzz::check(std::memcmp(&mapsaker, header.data(), header.size()) == 0, "the header changed on the way");
    fuzz::check(size_t(kartbredd) * size_t(karthojd) == cells && std::memcmp(map, grid.data(), cells) == 0,
                "the grid changed on the way");
    return 0;
}
