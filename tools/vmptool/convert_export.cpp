// A level as a Tiled map: the map, its tilesets and the sprites tileset.
#include <algorithm>
#include <array>
#include <cstring>

#include "convert.h"
#include "convert_names.h"
#include "editor/VORNEDIT.h"
#include "text.h"

namespace vmp {

namespace {

// Turns a level's header and grid into a Tiled map in memory and describes the tilesets the map
// refers to. level_to_map writes the header as properties, maps cell numbers to Tiled's global
// tile numbers, and makes the hero and the filled slots into objects. The tilesets carry marker
// properties by which an import tells them apart, and the order of tiles in them must agree with
// the numbers the map uses. Sprite names, sizes and pixels come from the game's global tables, so
// the graphics have to be loaded first; the Sprites flags say which ones are.
constexpr int kMarkerSide = kTileSide;  // an enemy without a sprite is a square this big
constexpr int kMostColumns = 16;

// A kind as the chosen list names it: the menu's name, or its number where it has none.
std::string kind_label(int row) { return row < 7 ? kind_name(row) : std::to_string(row + 1); }

// Counts a kind as chosen when its flag is exactly 1; a flag of 2 is left out here and survives
// through flags_text. The ", " between labels is what split_list takes apart again on import.
std::string chosen_text(const mapinfo& header) {
    std::string text;
    for (int i = 0; i < kKinds; ++i)
        if (header.vald_fiende[i] == 1) text += (text.empty() ? "" : ", ") + kind_label(i);
    return text;
}

// Every flag as it stands, for a level whose flags are not all 0 or 1.
std::string flags_text(const mapinfo& header) {
    // Zeros are written too, because import accepts the list only with one value for each kind.
    std::string text;
    for (int i = 0; i < kKinds; ++i) text += (i ? "," : "") + std::to_string(header.vald_fiende[i]);
    return text;
}

// True when the chosen list alone can restore the flags; one value such as 2 or -1 makes
// level_to_map write the full flag list as well.
bool plain_flags(const mapinfo& header) {
    for (INT8 flag : header.vald_fiende)
        if (flag != 0 && flag != 1) return false;
    return true;
}

// The slots' bytes with the filled slots cleared: what is left to keep of the free ones.
std::array<sakinfo, kSlots> free_slot_bytes(const mapinfo& header) {
    std::array<sakinfo, kSlots> slots;
    std::memcpy(slots.data(), header.fiender, sizeof header.fiender);
    // Filled slots are zeroed in the copy because the objects carry them. What remains nonzero is
    // leftover data in free slots, and if there is none the map gets no property for it.
    for (sakinfo& slot : slots)
        if (slot_filled(slot)) slot = sakinfo{};
    return slots;
}

// A negative count becomes 0, so with such a tileset every cell number is treated as one without
// graphics.
int set_tiles(int tileset_number) {
    return std::max<int>(0, tiles_in_set(static_cast<INT16>(tileset_number), -1));
}

}  // namespace

std::string tiles_tileset_name(int tileset_number) {
    if (const char* name = tileset_name(static_cast<INT16>(tileset_number))) return lower(name);
    return "tileset" + std::to_string(tileset_number);
}

// Walks down from the widest allowed row to the first width that divides the count: 40 tiles give
// 10 columns and 4 full rows. For 17 no width fits, so it returns 16 and the last row holds one
// tile. A count of 0 gives 1, which keeps tiles_tileset from dividing by zero.
int sheet_columns(int count) {
    for (int columns = std::min(count, kMostColumns); columns > 1; --columns)
        if (count % columns == 0) return columns;
    return std::max(1, std::min(count, kMostColumns));
}

tiled::Tileset tiles_tileset(int tileset_number, const std::string& image) {
    tiled::Tileset t;
    const int tiles = set_tiles(tileset_number);
    t.name = tiles_tileset_name(static_cast<INT16>(tileset_number));
    t.tilewidth = t.tileheight = kTileSide;
    t.tilecount = static_cast<uint32_t>(tiles);
    t.columns = sheet_columns(tiles);
    // Rounded up so that a partly filled last row counts: 17 tiles in 16 columns make 2 rows.
    const int rows = (tiles + t.columns - 1) / t.columns;
    t.image = {image, t.columns * kTileSide, rows * kTileSide};
    // Import recognises a tileset of real tiles by this property and compares its number with the
    // map's own.
    tiled::set_int(t.properties, kTilesetProperty, tileset_number);
    tiled::set_int(t.properties, kTilesProperty, tiles);
    return t;
}

// Marks the numbers in use, then walks the numbers rather than the cells, so each comes out once
// and in order. With 60 real tiles, cells holding 3, 200, 61 and 200 give 61 and 200.
std::vector<int> numbers_without_graphics(const Level& level) {
    const int tiles = set_tiles(level.header.tileset);
    std::array<bool, kCellNumbers> used{};
    for (UINT8 n : level.grid) used[n] = true;
    std::vector<int> numbers;
    for (int n = tiles; n < static_cast<int>(kCellNumbers); ++n)
        if (used[static_cast<size_t>(n)]) numbers.push_back(n);
    return numbers;
}

tiled::Tileset numbers_tileset(const std::vector<int>& numbers, const std::string& image) {
    tiled::Tileset t;
    t.name = kNumbersTilesetName;
    t.tilewidth = t.tileheight = kTileSide;
    t.tilecount = static_cast<uint32_t>(numbers.size());
    t.columns = static_cast<int>(numbers.size());
    t.image = {image, t.columns * kTileSide, kTileSide};
    std::string list;
    // The position in this list is the tile's id: with "61,200" tile 1 stands for cell number 200,
    // and import looks it up the same way.
    for (int n : numbers) list += (list.empty() ? "" : ",") + std::to_string(n);
    tiled::set_string(t.properties, kNumbersProperty, list);
    return t;
}

// The entries point at the loaded pixels instead of copying them, so they last only as long as
// those graphics do.
std::vector<SpriteImage> sprite_images(const Sprites& sprites) {
    std::vector<SpriteImage> images;
    const std::string folder = std::string(kSpritesFolder) + "/";
    if (sprites.hero) images.push_back({kHeroTile, folder + "hero.png", hero, kHeroW, kHeroH});
    for (int i = 0; i < kKinds; ++i) {
        if (!sprites.kinds[static_cast<size_t>(i)]) continue;
        std::string base = dos_path(fiender[i].namn);
        base = fs::path(base).stem().string();
        // The id is the sort an enemy slot stores, one above the row. Kinds that are not loaded
        // leave gaps, so ids must not be taken for positions in the vector.
        images.push_back({static_cast<uint32_t>(i + 1), folder + base + ".png", fiende_sprite[i],
                          fiendesaker[i].bredd, fiendesaker[i].hojd});
    }
    return images;
}

tiled::Tileset sprites_tileset(const std::vector<SpriteImage>& images) {
    tiled::Tileset t;
    t.name = kSpritesName;
    // Tiled uses 0 columns for a tileset that is a collection of separate images.
    t.columns = 0;
    t.objectalignment = "topleft";  // an object's position is its sprite's top-left corner, as stored
    t.tilecount = static_cast<uint32_t>(images.size());
    for (const SpriteImage& image : images) {
        // The images differ in size, so the tileset's tile size is the largest width and the
        // largest height among them.
        t.tilewidth = std::max(t.tilewidth, image.width);
        t.tileheight = std::max(t.tileheight, image.height);
        t.tiles.push_back({image.id,
                           image.id == kHeroTile ? kHeroType : sort_name(static_cast<int>(image.id)),
                           {image.file, image.width, image.height}});
    }
    tiled::set_bool(t.properties, kSpritesProperty, true);
    return t;
}

tiled::Map level_to_map(const Level& level, const Sprites& sprites, const std::string& tiles_source,
                        const std::string& numbers_source, const std::vector<int>& numbers,
                        const std::string& sprites_source) {
    const mapinfo& h = level.header;
    tiled::Map m;
    m.width = level.width();
    m.height = level.height();
    m.tilewidth = m.tileheight = kTileSide;

    tiled::set_int(m.properties, kTilesetProperty, h.tileset);
    // Written even when empty: import then knows that no kind is chosen, rather than that the map
    // says nothing about it.
    tiled::set_string(m.properties, kChosenProperty, chosen_text(h));
    if (!plain_flags(h)) tiled::set_string(m.properties, kFlagsProperty, flags_text(h));
    tiled::set_int(m.properties, kCountProperty, h.antalfiender);
    tiled::set_int(m.properties, kItemCountProperty, h.antalsaker);
    // These fields are copied by offset as hex. All-zero ones can be left out because import
    // starts from a zeroed header.
    const auto* bytes = reinterpret_cast<const UINT8*>(&h);
    for (const RawField& field : kRawFields)
        if (!all_zero(bytes + field.offset, field.size))
            tiled::set_string(m.properties, field.name, to_hex(bytes + field.offset, field.size));
    const std::array<sakinfo, kSlots> free = free_slot_bytes(h);
    if (!all_zero(free.data(), sizeof free))
        tiled::set_string(m.properties, kFreeSlotsProperty, to_hex(free.data(), sizeof free));

    // Cell gids: the real tiles from 1, then the numbers without graphics; the sprites after
    // every number a cell can hold, so that they keep their gids whatever the level holds.
    const uint32_t tiles_in = static_cast<uint32_t>(set_tiles(h.tileset));
    // Global tile number for each cell number. With 60 real tiles and `numbers` 61 and 200, cell 0
    // gets 1, cell 59 gets 60, cell 61 gets 61 and cell 200 gets 62. A number in neither group
    // keeps 0, Tiled's empty cell, which import refuses, so `numbers` must cover every such number
    // in the grid.
    std::array<uint32_t, kCellNumbers> gid{};
    for (uint32_t n = 0; n < tiles_in; ++n) gid[n] = kTilesFirstGid + n;
    for (size_t i = 0; i < numbers.size(); ++i)
        gid[static_cast<size_t>(numbers[i])] = kTilesFirstGid + tiles_in + static_cast<uint32_t>(i);
    if (!tiles_source.empty()) m.tilesets.push_back({kTilesFirstGid, tiles_source, {}, nullptr});
    if (!numbers_source.empty())
        m.tilesets.push_back({kTilesFirstGid + tiles_in, numbers_source, {}, nullptr});
    const bool with_sprites = !sprites_source.empty();
    if (with_sprites) m.tilesets.push_back({kSpritesFirstGid, sprites_source, {}, nullptr});

    tiled::Layer tiles;
    tiles.type = "tilelayer";
    tiles.id = 1;
    tiles.name = "tiles";
    tiles.width = m.width;
    tiles.height = m.height;
    tiles.data.reserve(level.grid.size());
    for (UINT8 n : level.grid) tiles.data.push_back(gid[n]);

    tiled::Layer objects;
    objects.type = "objectgroup";
    objects.id = 2;
    objects.name = "objects";
    // Ids run on from the hero's 1 through the enemies, and the next unused one ends up in
    // nextobjectid: with three enemies that is 5.
    int id = 1;
    tiled::Object hero_object;
    hero_object.id = id++;
    hero_object.name = hero_object.type = kHeroType;
    hero_object.x = h.startx;
    hero_object.y = h.starty;
    hero_object.width = kHeroW;
    hero_object.height = kHeroH;
    // Without a gid the hero is a rectangle, and import then knows it by its type.
    if (with_sprites && sprites.hero) hero_object.gid = kSpritesFirstGid + kHeroTile;
    objects.objects.push_back(hero_object);
    for (int i = 0; i < kSlots; ++i) {
        const sakinfo& slot = h.fiender[i];
        if (!slot_filled(slot)) continue;
        tiled::Object o;
        o.id = id++;
        o.name = sort_name(slot.sort);
        o.type = kEnemyType;
        o.x = slot.xkord;
        o.y = slot.ykord;
        if (slot.sort >= 1 && slot.sort <= kNamedKinds)
            tiled::set_enum(o.properties, kKindProperty, kKindEnum, kind_name(slot.sort - 1));
        // Keeps the enemies' order: free slots are skipped here, and objects may be reordered in
        // Tiled.
        tiled::set_int(o.properties, kSlotProperty, i);
        const int kind = slot.sort - 1;
        if (with_sprites && kind >= 0 && kind < kKinds && sprites.kinds[static_cast<size_t>(kind)]) {
            // Tile ids in the sprites tileset equal sorts, so import gets the sort back by
            // subtracting the first gid.
            o.gid = kSpritesFirstGid + static_cast<uint32_t>(slot.sort);
            o.width = fiendesaker[kind].bredd;
            o.height = fiendesaker[kind].hojd;
        } else {
            o.width = o.height = kMarkerSide;
            // A rectangle has no tile to tell its sort, so the number is stored as it stands,
            // including sorts outside the known kinds.
            tiled::set_int(o.properties, kSortProperty, slot.sort);
        }
        objects.objects.push_back(o);
    }
    m.layers = {tiles, objects};
    m.nextlayerid = 3;
    m.nextobjectid = id;
    return m;
}

}  // namespace vmp
