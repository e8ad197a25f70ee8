/*
 * Converts a level to a Tiled map and back, and builds the tilesets such a map refers to. On the
 * way out, level_to_map turns cells into tile numbers and the hero and enemies into objects, and
 * keeps the other header fields as map properties; tiles_tileset, numbers_tileset and
 * sprites_tileset describe the graphics by the same numbering. On the way back, map_to_level sorts
 * the tilesets by role, then reads cells, objects and properties into a cleared header. Its
 * helpers report to one shared list of problems and mostly carry on, so that one run shows as many
 * mistakes as it can. A map with a problem gives no level, while mere corrections are returned as
 * notes.
 */
#include "convert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "editor/VORNEDIT.h"

namespace vmp {

namespace {

// Tiled keeps tile number 0 for an empty cell, so the numbers start at 1. Cells can take 1 to 256,
// which puts the hero at 257 and the enemy kind with sort 1 at 258.
constexpr uint32_t kTilesFirstGid = 1;
constexpr uint32_t kCellNumbers = 256;  // the numbers a cell can hold
constexpr uint32_t kSpritesFirstGid = kTilesFirstGid + kCellNumbers;
constexpr uint32_t kHeroTile = 0;
constexpr int kMarkerSide = kTileSide;  // an enemy without a sprite is a square this big
// The widest a tile sheet gets, in tiles; see sheet_columns.
constexpr int kMostColumns = 16;

// Map and tileset properties.
constexpr const char* kTilesetProperty = "tileset";
constexpr const char* kTilesProperty = "tiles";
constexpr const char* kNumbersProperty = "numbers";
constexpr const char* kSpritesProperty = "sprites";
// Lists only the kinds whose flag is 1. The flags property is written beside it when some flag is
// neither 0 nor 1, since the list alone would lose that value.
constexpr const char* kChosenProperty = "chosen_enemy_kinds";
constexpr const char* kFlagsProperty = "enemy_kind_flags";
constexpr const char* kCountProperty = "enemy_count";
constexpr const char* kItemCountProperty = "item_count";
// Holds what the unused enemy slots contain, so that an export followed by an import can bring
// those bytes back.
constexpr const char* kFreeSlotsProperty = "free_slots";
// The names earlier exports gave them, the header's own.
constexpr const char* kOldFlagsProperty = "vald_fiende";
constexpr const char* kOldCountProperty = "antalfiender";
constexpr const char* kOldItemCountProperty = "antalsaker";
// Object properties.
constexpr const char* kSlotProperty = "slot";
// Tells an enemy's kind when its object has no sprite tile to tell it.
constexpr const char* kSortProperty = "sort";

constexpr const char* kHeroType = "hero";
constexpr const char* kEnemyType = "enemy";

// The raw header fields kept as hex, by their names now and before.
struct RawField {
    const char* name;
    // Accepted when reading if `name` is absent; level_to_map writes `name` alone.
    const char* old_name;
    // The field's place and length in mapinfo, in bytes. Export and import both copy by these two,
    // so a field added to the table below is handled both ways.
    size_t offset;
    size_t size;
};
constexpr RawField kRawFields[] = {
    {"items", "saker", offsetof(mapinfo, saker), sizeof(mapinfo::saker)},
    {"smashable_tiles", "krosstiles", offsetof(mapinfo, krosstiles), sizeof(mapinfo::krosstiles)},
    {"exits", "exits", offsetof(mapinfo, exits), sizeof(mapinfo::exits)},
};

// A kind as the chosen list names it: the menu's name, or its number where it has none.
std::string kind_label(int row) { return row < 7 ? kind_name(row) : std::to_string(row + 1); }

// Flags other than 1 are passed over, so a kind with flag 2 is not listed here; flags_text keeps
// it.
std::string chosen_text(const mapinfo& header) {
    std::string text;
    for (int i = 0; i < kKinds; ++i)
        if (header.vald_fiende[i] == 1) text += (text.empty() ? "" : ", ") + kind_label(i);
    return text;
}

// Every flag as it stands, for a level whose flags are not all 0 or 1.
std::string flags_text(const mapinfo& header) {
    // std::to_string takes the INT8 as an int, so a flag of 1 gives the digit 1 and not the
    // character with code 1.
    std::string text;
    for (int i = 0; i < kKinds; ++i) text += (i ? "," : "") + std::to_string(header.vald_fiende[i]);
    return text;
}

// When this holds, the chosen list alone is enough to rebuild the flags.
bool plain_flags(const mapinfo& header) {
    for (INT8 flag : header.vald_fiende)
        if (flag != 0 && flag != 1) return false;
    return true;
}

// The slots' bytes with the filled slots cleared: what is left to keep of the free ones.
std::array<sakinfo, kSlots> free_slot_bytes(const mapinfo& header) {
    // The copy relies on header.fiender being exactly kSlots entries of sakinfo.
    std::array<sakinfo, kSlots> slots;
    std::memcpy(slots.data(), header.fiender, sizeof header.fiender);
    for (sakinfo& slot : slots)
        if (slot_filled(slot)) slot = sakinfo{};
    return slots;
}

// A negative answer from tiles_in_set becomes 0 tiles, so callers can use the result as a count
// and convert it to unsigned.
int set_tiles(int tileset_number) {
    return std::max<int>(0, tiles_in_set(static_cast<INT16>(tileset_number), -1));
}

// %g drops trailing zeros, so 90.0 reads as 90 in a message.
std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The step through unsigned char matters: tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---- reading back ----

struct Reading {
    // The caller's own list, so problems found by the different helpers end up together, in the
    // order they were met. Adding one does not stop the reading; each helper decides that itself.
    std::vector<std::string>& problems;
    void fail(const std::string& place, const std::string& what) { problems.push_back(place + ": " + what); }
};

// The whole text must be the number: "12" is taken, "12x", "12 " and the empty text are not. errno
// catches numbers too large for a long, for which strtol returns a limit instead of failing.
std::optional<long> parse_long(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno || *end != '\0') return std::nullopt;
    return value;
}

// An int property within [low, high]; `fallback` when it is not there.
std::optional<long> int_property(const tiled::Properties& properties, const char* name, long low, long high,
                                 const std::string& place, Reading& r, std::optional<long> fallback) {
    // An empty result can mean a bad value, already reported, or a missing property whose fallback
    // is empty. Callers that pass an empty fallback first check that the property exists, so for
    // them empty means bad.
    const tiled::Property* p = tiled::find(properties, name);
    if (!p) return fallback;
    const std::optional<long> value = parse_long(p->value);
    if (!value || *value < low || *value > high) {
        r.fail(place, "property " + std::string(name) + " is '" + p->value + "', not a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high));
        return std::nullopt;
    }
    return value;
}

// A property by its name, or by the name earlier exports gave it.
const tiled::Property* find_either(const tiled::Properties& properties, const char* name,
                                   const char* old_name) {
    // The present name wins when a map has both.
    const tiled::Property* p = tiled::find(properties, name);
    return p ? p : tiled::find(properties, old_name);
}

bool true_property(const tiled::Properties& properties, const char* name) {
    const tiled::Property* p = tiled::find(properties, name);
    return p && p->value == "true";
}

// What a tileset is for, judged by its properties in map_to_level. Tiles draws the cells with the
// game's graphics, Numbers stands in for cell numbers without graphics, Sprites holds the hero and
// the enemies.
enum class Role { Tiles, Numbers, Sprites, Other };

struct SetInfo {
    // Points into the map's own list of tilesets, so the map must outlive this.
    const tiled::TilesetRef* ref;
    Role role;
    // Empty also for a tiles tileset whose property was bad; such a tileset matches no level
    // tileset.
    std::optional<long> number;  // a tiles tileset's tileset number
    std::vector<int> numbers;    // the numbers of a tileset of numbers without graphics, tile by tile
    const tiled::Tileset& tileset() const { return ref->get(); }
    std::string label() const { return "'" + tileset().name + "'"; }
};

// The map's tilesets ordered by their first tile numbers (in map order where two share one), so
// that a tile number's tileset is found by binary search.
struct SetIndex {
    // Points at the elements of the vector given to the constructor. That vector must be complete
    // by then, as adding to it could move them.
    std::vector<const SetInfo*> by_first;

    explicit SetIndex(const std::vector<SetInfo>& sets) {
        for (const SetInfo& s : sets) by_first.push_back(&s);
        std::stable_sort(by_first.begin(), by_first.end(), [](const SetInfo* a, const SetInfo* b) {
            return a->ref->firstgid < b->ref->firstgid;
        });
    }
    // The tileset a tile number belongs to: the one with the largest first number not above it.
    const SetInfo* owner(uint32_t gid) const {
        // Finds the first tileset that starts above the tile number; the one before it is the
        // owner. With first numbers 1, 41 and 257, tile number 60 stops at 257 and belongs to the
        // tileset at 41.
        auto after = std::upper_bound(by_first.begin(), by_first.end(), gid,
                                      [](uint32_t g, const SetInfo* s) { return g < s->ref->firstgid; });
        // The tile number lies below the first tileset, or there are no tilesets.
        if (after == by_first.begin()) return nullptr;
        const uint32_t first = (*std::prev(after))->ref->firstgid;
        // Steps back to the earliest of several tilesets with the same first number, so the first
        // in map order wins.
        return *std::lower_bound(by_first.begin(), after, first,
                                 [](const SetInfo* s, uint32_t f) { return s->ref->firstgid < f; });
    }
};

// Names each flip bit that is set, joined by "and". Callers test the flag bits first, so that
// there is something to name.
std::string flip_text(uint32_t gid) {
    std::vector<std::string> what;
    if (gid & tiled::kFlipHorizontal) what.push_back("flipped horizontally");
    if (gid & tiled::kFlipVertical) what.push_back("flipped vertically");
    if (gid & tiled::kFlipDiagonal) what.push_back("flipped diagonally (rotated)");
    if (gid & tiled::kRotateHex120) what.push_back("rotated by 120 degrees");
    std::string text;
    for (size_t i = 0; i < what.size(); ++i) text += (i ? " and " : "") + what[i];
    return text;
}

// Where an alignment puts the point (x, y) on a tile object, as parts of its width and height.
void anchor(const std::string& alignment, double& ax, double& ay) {
    // The tests below change only what differs from the bottom left, so "bottomleft" and unknown
    // names keep these values. For "bottom" only ax changes, to 0.5, and ay stays 1.
    ax = 0;
    ay = 1;  // unspecified: bottom left on orthogonal maps
    if (alignment == "topleft") ay = 0;
    if (alignment == "top") ax = 0.5, ay = 0;
    if (alignment == "topright") ax = 1, ay = 0;
    if (alignment == "left") ay = 0.5;
    if (alignment == "center") ax = 0.5, ay = 0.5;
    if (alignment == "right") ax = 1, ay = 0.5;
    if (alignment == "bottom") ax = 0.5;
    if (alignment == "bottomright") ax = 1;
}

// An object that passed read_object, its position already turned into the top-left corner in whole
// pixels.
struct Placed {
    bool hero = false;
    // The enemy's sort as a slot stores it; stays 0 for the hero.
    INT8 sort = 0;
    INT16 x = 0, y = 0;
    // The largest value as default puts enemies without a slot behind the numbered ones when
    // map_to_level sorts them.
    long order = LONG_MAX;  // the slot property, if any
    std::string place;
};

// Rounds to the nearest pixel, halves away from zero: 12.5 becomes 13. The range is checked before
// the cast, which is undefined for a value that does not fit. NaN needs the isfinite test because
// it passes both comparisons.
std::optional<INT16> map_pixel(double value, const std::string& place, const char* axis, Reading& r) {
    const double rounded = std::round(value);
    if (!std::isfinite(value) || rounded < INT16_MIN || rounded > INT16_MAX) {
        r.fail(place, std::string(axis) + " position " + num(value) + " is beyond -32768..32767");
        return std::nullopt;
    }
    return static_cast<INT16>(rounded);
}

// Gives a result only if the object raised no problem at all. Flaws that leave the rest readable,
// such as a rotation, are reported and the reading goes on, so that several can be reported for
// one object; when the kind of object cannot be told it stops at once.
std::optional<Placed> read_object(const tiled::Object& o, const SetIndex& sets, Reading& r) {
    Placed p;
    p.place = "object " + std::to_string(o.id) + (o.name.empty() ? "" : " '" + o.name + "'");
    // Compared with the count at the end, because the list may already hold problems of other
    // objects.
    const size_t problems_before = r.problems.size();
    if (o.rotation != 0) r.fail(p.place, "rotated by " + num(o.rotation) + " degrees; sprites stand upright");
    double left = o.x, top = o.y;
    if (o.gid) {
        if (o.gid & tiled::kFlagBits) r.fail(p.place, flip_text(o.gid) + "; sprites are drawn as they are");
        // The flip bits sit in the same number as the tile, so they must be removed before looking
        // up its tileset.
        const uint32_t gid = o.gid & ~tiled::kFlagBits;
        const SetInfo* set = sets.owner(gid);
        if (!set || set->role != Role::Sprites) {
            r.fail(p.place, set ? "a tile of tileset " + set->label() +
                                      "; the hero and the enemies are tiles of the sprites tileset"
                                : "tile number " + std::to_string(gid) + " belongs to no tileset");
            return std::nullopt;
        }
        // Counted from the first number this map gives the tileset, not from kSpritesFirstGid, so
        // a map that numbers its tilesets differently still reads correctly.
        const uint32_t id = gid - set->ref->firstgid;
        if (id == kHeroTile) {
            p.hero = true;
        } else if (id <= static_cast<uint32_t>(kKinds)) {
            // Tile ids in the sprites tileset equal the sort stored in a slot, so no shift is
            // needed: tile 3 is sort 3. The test above keeps the id small enough for an INT8.
            p.sort = static_cast<INT8>(id);
        } else {
            r.fail(p.place, "tile " + std::to_string(id) +
                                " of the sprites tileset is neither the hero nor an enemy kind");
            return std::nullopt;
        }
        // Null when the tileset does not describe this id. The size then comes from the object
        // alone and the check for resizing is skipped.
        const tiled::Tile* tile = set->tileset().tile(id);
        const double tw = tile ? tile->image.width : 0, th = tile ? tile->image.height : 0;
        // An object without a size of its own takes that of its sprite.
        const double w = o.width > 0 ? o.width : tw, h = o.height > 0 ? o.height : th;
        if (tile && (std::fabs(w - tw) > 1e-6 || std::fabs(h - th) > 1e-6))
            r.fail(p.place, "resized to " + num(w) + " x " + num(h) + "; its sprite is " +
                                std::to_string(tile->image.width) + " x " +
                                std::to_string(tile->image.height));
        double ax, ay;
        // The map places a tile object by its alignment point, but a level stores the top-left
        // corner. A 20 x 30 sprite at (100, 80) aligned bottom left has ax 0 and ay 1, so its
        // corner is (100, 50).
        anchor(set->tileset().objectalignment, ax, ay);
        left -= ax * w;
        top -= ay * h;
    } else if (lower(o.type) == kHeroType) {
        // A plain object marked only by its type, as level_to_map writes when there is no hero
        // sprite. Its x and y are already the top-left corner.
        p.hero = true;
    } else if (tiled::find(o.properties, kSortProperty)) {
        // The full INT8 range is allowed, not just the known kinds, because a level's slot may
        // hold such a sort and level_to_map exports it this way.
        const std::optional<long> sort =
            int_property(o.properties, kSortProperty, INT8_MIN, INT8_MAX, p.place, r, {});
        if (!sort) return std::nullopt;
        if (*sort == 0) {
            r.fail(p.place, "sort 0 marks a free slot; an enemy needs another");
            return std::nullopt;
        }
        p.sort = static_cast<INT8>(*sort);
    } else {
        r.fail(p.place,
               "neither the hero nor an enemy (a tile of the sprites tileset, the type hero, or an int "
               "property sort)");
        return std::nullopt;
    }
    // The slot only orders enemies, so one on the hero is ignored. It need not be a real slot
    // number: any whole number will do.
    if (!p.hero) {
        if (const tiled::Property* slot = tiled::find(o.properties, kSlotProperty)) {
            if (std::optional<long> order = parse_long(slot->value)) p.order = *order;
            else r.fail(p.place, "property slot is '" + slot->value + "', not a whole number");
        }
    }
    const std::optional<INT16> x = map_pixel(left, p.place, "x", r), y = map_pixel(top, p.place, "y", r);
    // Refuses the object if anything above was reported, even where a position could be worked
    // out.
    if (!x || !y || r.problems.size() != problems_before) return std::nullopt;
    p.x = *x;
    p.y = *y;
    return p;
}

// The level's tileset number: the map's property, or the one tiles tileset's.
bool level_tileset(const tiled::Properties& props, const std::vector<SetInfo>& sets, long& number,
                   Reading& r) {
    // The map's property decides even when tiles tilesets are there too. If its value is bad, the
    // function fails with `number` 0 and does not fall back on the tilesets.
    if (tiled::find(props, kTilesetProperty)) {
        const std::optional<long> n =
            int_property(props, kTilesetProperty, INT8_MIN, INT8_MAX, "map property", r, {});
        number = n.value_or(0);
        return n.has_value();
    }
    // Without the property, just one tiles tileset with a valid number settles it. With none or
    // several the choice would be a guess, so it is refused.
    int found = 0;
    for (const SetInfo& s : sets) {
        if (s.role != Role::Tiles || !s.number) continue;
        number = *s.number;
        ++found;
    }
    if (found == 1) return true;
    r.fail("map", "no map property tileset says which of the game's tilesets the level uses");
    return false;
}

// Comma-separated items, each without the spaces around it; none for an empty text.
std::vector<std::string> split_list(const std::string& text) {
    // Empty items between commas are kept: "1, 2,,3" gives "1", "2", "" and "3". The callers then
    // find that the empty one is no valid entry and report it, instead of silently taking a
    // shorter list.
    std::vector<std::string> items;
    if (text.find_first_not_of(' ') == std::string::npos) return items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // For an item of spaces only, find_first_not_of returns npos and the whole item goes. The
        // next line then gets npos + 1, which is 0, and erases nothing more.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        items.push_back(item);
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// An enemy kind's row by its name (any case), its number 1 to 22, or "kind N".
std::optional<int> kind_row(std::string item) {
    // Names are tried before numbers. The result counts from 0 while the text counts from 1, so
    // "3" gives row 2.
    item = lower(item);
    for (int i = 0; i < kKinds; ++i)
        if (item == lower(kind_name(i))) return i;
    const std::optional<long> n = parse_long(item);
    if (n && *n >= 1 && *n <= kKinds) return static_cast<int>(*n - 1);
    return std::nullopt;
}

// Only the first seven kinds have a name in the menu; kind_label writes the others as numbers.
std::string kind_names_text() {
    std::string text;
    for (int i = 0; i < 7; ++i) text += (i ? ", " : "") + kind_name(i);
    return text;
}

// Writes straight into `header`, which the caller has cleared, so a missing property leaves its
// field zero. After a problem the header may be partly filled, and map_to_level then refuses the
// map.
void read_header_properties(const tiled::Properties& props, mapinfo& header, Reading& r) {
    const std::string place = "map property";
    // The old name is used only when the new one is absent. With neither, the count is 0.
    const char* items_name =
        tiled::find(props, kItemCountProperty) ? kItemCountProperty : kOldItemCountProperty;
    if (const std::optional<long> n = int_property(props, items_name, INT16_MIN, INT16_MAX, place, r, 0))
        header.antalsaker = static_cast<INT16>(*n);
    // The raw fields are filled through their byte offsets, and the text must hold exactly the
    // field's number of bytes.
    auto* bytes = reinterpret_cast<UINT8*>(&header);
    for (const RawField& field : kRawFields) {
        const tiled::Property* p = find_either(props, field.name, field.old_name);
        if (p && !from_hex(p->value, bytes + field.offset, field.size))
            r.fail(place + " " + p->name, "is not " + std::to_string(field.size) + " bytes in hex");
    }
    // Every flag as it stood, where the level held flags other than 0 and 1 (and in maps of
    // earlier exports) ...
    if (const tiled::Property* p = find_either(props, kFlagsProperty, kOldFlagsProperty)) {
        const std::vector<std::string> items = split_list(p->value);
        std::vector<INT8> flags;
        for (const std::string& item : items) {
            const std::optional<long> v = parse_long(item);
            // Stopping at the first bad item leaves fewer flags than items. The size comparison
            // below therefore also catches 22 good flags followed by a bad one.
            if (!v || *v < INT8_MIN || *v > INT8_MAX) break;
            flags.push_back(static_cast<INT8>(*v));
        }
        if (flags.size() != static_cast<size_t>(kKinds) || items.size() != flags.size())
            r.fail(place + " " + p->name,
                   "is not " + std::to_string(kKinds) + " comma-separated flags, one for each enemy kind");
        else std::copy(flags.begin(), flags.end(), header.vald_fiende);
    }
    // ... then the list of the chosen kinds, which says which are chosen.
    if (const tiled::Property* p = tiled::find(props, kChosenProperty)) {
        // Filled completely before any flag is changed, so the order of the names and repeated
        // names make no difference.
        std::array<bool, kKinds> chosen{};
        bool ok = true;
        for (const std::string& item : split_list(p->value)) {
            const std::optional<int> row = kind_row(item);
            if (!row) {
                r.fail(place + " " + kChosenProperty, "'" + item + "' is neither an enemy kind (" +
                                                          kind_names_text() + ") nor a number from 1 to 22");
                // Keeps the flags untouched later, but the loop goes on so that each unknown name
                // is reported.
                ok = false;
                continue;
            }
            chosen[static_cast<size_t>(*row)] = true;
        }
        // A listed kind gets 1, and an unlisted kind loses only a flag of 1. A flag of 5 on an
        // unlisted kind survives, which is why the flags property has to be read first. An empty
        // list clears each 1, while a missing property changes nothing.
        for (int i = 0; ok && i < kKinds; ++i) {
            INT8& flag = header.vald_fiende[i];
            if (chosen[static_cast<size_t>(i)]) flag = 1;
            else if (flag == 1) flag = 0;
        }
    }
}

}  // namespace

// Falls back on the number where the game has no name for the tileset: 9 would give "tileset9".
std::string tiles_tileset_name(int tileset_number) {
    if (const char* name = tileset_name(static_cast<INT16>(tileset_number))) return lower(name);
    return "tileset" + std::to_string(tileset_number);
}

// Picks the largest divisor up to 16 so that the sheet has no blank cells: 40 tiles give 10
// columns and 4 rows. A count without such a divisor, like 37, gets 16 columns and a last row
// partly empty. A count of 0 gives 1, so that tiles_tileset can divide by it.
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
    // Rounds up, so a last row that is only partly filled counts: 37 tiles in 16 columns need 3
    // rows.
    const int rows = (tiles + t.columns - 1) / t.columns;
    t.image = {image, t.columns * kTileSide, rows * kTileSide};
    // This property is what map_to_level recognises a tiles tileset by, and it also gives the
    // level's tileset when the map itself does not say.
    tiled::set_int(t.properties, kTilesetProperty, tileset_number);
    tiled::set_int(t.properties, kTilesProperty, tiles);
    return t;
}

// Collects the numbers from the end of the tileset's graphics up to 255 that some cell uses, once
// each and in rising order. That order is shared: a number's place in the list is its tile id in
// numbers_tileset and its offset in level_to_map.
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
    // The list that leads from a tile back to its number. For 45 and 200 it is "45,200", so tile 1
    // is read back as 200.
    std::string list;
    for (int n : numbers) list += (list.empty() ? "" : ",") + std::to_string(n);
    tiled::set_string(t.properties, kNumbersProperty, list);
    return t;
}

// The ids follow the slots' sort: the hero is 0 and the kind in row i is i + 1. Kinds without a
// loaded sprite are left out, which leaves gaps in the ids but shifts none.
std::vector<SpriteImage> sprite_images(const Sprites& sprites) {
    std::vector<SpriteImage> images;
    const std::string folder = std::string(kSpritesFolder) + "/";
    if (sprites.hero) images.push_back({kHeroTile, folder + "hero.png", hero, kHeroW, kHeroH});
    for (int i = 0; i < kKinds; ++i) {
        if (!sprites.kinds[static_cast<size_t>(i)]) continue;
        // Only the bare name of the game's sprite file is kept, without folder and extension, and
        // becomes the name of the PNG.
        std::string base = dos_path(fiender[i].namn);
        base = fs::path(base).stem().string();
        images.push_back({static_cast<uint32_t>(i + 1), folder + base + ".png", fiende_sprite[i],
                          fiendesaker[i].bredd, fiendesaker[i].hojd});
    }
    return images;
}

tiled::Tileset sprites_tileset(const std::vector<SpriteImage>& images) {
    tiled::Tileset t;
    t.name = kSpritesName;
    // In Tiled, 0 columns marks a tileset in which each tile has an image of its own. The tile
    // size is then the largest width and the largest height among them, which may come from
    // different sprites.
    t.columns = 0;
    t.objectalignment = "topleft";  // an object's position is its sprite's top-left corner, as stored
    t.tilecount = static_cast<uint32_t>(images.size());
    for (const SpriteImage& image : images) {
        t.tilewidth = std::max(t.tilewidth, image.width);
        t.tileheight = std::max(t.tileheight, image.height);
        t.tiles.push_back({image.id,
                           image.id == kHeroTile ? kHeroType : sort_name(static_cast<int>(image.id)),
                           {image.file, image.width, image.height}});
    }
    // map_to_level knows the sprites tileset by this property, not by its name.
    tiled::set_bool(t.properties, kSpritesProperty, true);
    return t;
}

// An empty source leaves that tileset out of the map, yet the cells are numbered the same. The
// numbers tileset must be built from the list numbers_without_graphics gives for this same level,
// or its tiles would stand for other numbers.
tiled::Map level_to_map(const Level& level, const Sprites& sprites, const std::string& tiles_source,
                        const std::string& numbers_source, const std::string& sprites_source) {
    const mapinfo& h = level.header;
    tiled::Map m;
    m.width = level.width();
    m.height = level.height();
    m.tilewidth = m.tileheight = kTileSide;

    // From here on, what the cells and objects cannot express is put into properties, so that
    // map_to_level can restore it.
    tiled::set_int(m.properties, kTilesetProperty, h.tileset);
    tiled::set_string(m.properties, kChosenProperty, chosen_text(h));
    if (!plain_flags(h)) tiled::set_string(m.properties, kFlagsProperty, flags_text(h));
    // For the reader's information: the import counts the enemies itself and only mentions a
    // difference.
    tiled::set_int(m.properties, kCountProperty, h.antalfiender);
    tiled::set_int(m.properties, kItemCountProperty, h.antalsaker);
    const auto* bytes = reinterpret_cast<const UINT8*>(&h);
    // Fields of zeros are not written. Nothing is lost, since the import starts from a header of
    // zeros.
    for (const RawField& field : kRawFields)
        if (!all_zero(bytes + field.offset, field.size))
            tiled::set_string(m.properties, field.name, to_hex(bytes + field.offset, field.size));
    const std::array<sakinfo, kSlots> free = free_slot_bytes(h);
    if (!all_zero(free.data(), sizeof free))
        tiled::set_string(m.properties, kFreeSlotsProperty, to_hex(free.data(), sizeof free));

    // Cell gids: the real tiles from 1, then the numbers without graphics; the sprites after
    // every number a cell can hold, so that they keep their gids whatever the level holds.
    const uint32_t tiles_in = static_cast<uint32_t>(set_tiles(h.tileset));
    // Maps a cell's number to its tile number in the map. Entries still 0 after both loops belong
    // to numbers that no cell uses.
    std::array<uint32_t, kCellNumbers> gid{};
    for (uint32_t n = 0; n < tiles_in; ++n) gid[n] = kTilesFirstGid + n;
    const std::vector<int> numbers = numbers_without_graphics(level);
    // With 40 tiles in the set and cells using 45 and 200 besides, cell number 0 gets 1, 39 gets
    // 40, 45 gets 41 and 200 gets 42.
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
    // Object ids run on from the hero's 1 through the enemies; what is left in `id` at the end is
    // the next free one, which the map has to state.
    int id = 1;
    tiled::Object hero_object;
    hero_object.id = id++;
    hero_object.name = hero_object.type = kHeroType;
    hero_object.x = h.startx;
    hero_object.y = h.starty;
    hero_object.width = kHeroW;
    hero_object.height = kHeroH;
    // Without a tile the object stays a rectangle of the hero's size, which read_object knows by
    // its type.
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
        // Records the order of the enemies, which the import sorts by.
        tiled::set_int(o.properties, kSlotProperty, i);
        // A filled slot's sort may lie outside the known kinds, so the row is checked before it
        // indexes the sprites.
        const int kind = slot.sort - 1;
        if (with_sprites && kind >= 0 && kind < kKinds && sprites.kinds[static_cast<size_t>(kind)]) {
            o.gid = kSpritesFirstGid + static_cast<uint32_t>(slot.sort);
            o.width = fiendesaker[kind].bredd;
            o.height = fiendesaker[kind].hojd;
        } else {
            // Without a sprite there is no tile to tell the kind, so the sort is written as a
            // property, and a square marks the place.
            o.width = o.height = kMarkerSide;
            tiled::set_int(o.properties, kSortProperty, slot.sort);
        }
        objects.objects.push_back(o);
    }
    m.layers = {tiles, objects};
    // The two layers above have ids 1 and 2.
    m.nextlayerid = 3;
    m.nextobjectid = id;
    return m;
}

// Returns true only if nothing was reported; `level` may be partly overwritten when it returns
// false. Problems already in the list when it is called do not count against this map.
bool map_to_level(const tiled::Map& m, Level& level, std::vector<std::string>& problems,
                  std::vector<std::string>& notes) {
    Reading r{problems};
    const size_t problems_before = problems.size();
    const std::string map_place = "map";
    if (m.orientation != "orthogonal")
        r.fail(map_place, "orientation " + m.orientation + "; levels are orthogonal");
    if (m.infinite) r.fail(map_place, "infinite; a level has a fixed size");
    if (m.tilewidth != kTileSide || m.tileheight != kTileSide)
        r.fail(map_place, "tiles of " + std::to_string(m.tilewidth) + " x " + std::to_string(m.tileheight) +
                              " pixels; level tiles are 14 x 14");
    // A bad size ends the reading at once, unlike the problems before it: the header fields, the
    // grid and the cell positions below are worked out from width and height.
    if (const char* problem = size_problem(m.width, m.height)) {
        r.fail(map_place, std::to_string(m.width) + " x " + std::to_string(m.height) + " cells. " + problem);
        return false;
    }

    std::vector<SetInfo> sets;
    for (const tiled::TilesetRef& ref : m.tilesets) {
        // The properties are tried in a fixed order: sprites, then numbers, then tileset. A
        // tileset with none of them stays Other, which does no harm until a cell or an object uses
        // it.
        SetInfo s{&ref, Role::Other, std::nullopt, {}};
        const tiled::Properties& props = ref.get().properties;
        if (true_property(props, kSpritesProperty)) {
            s.role = Role::Sprites;
        } else if (const tiled::Property* numbers = tiled::find(props, kNumbersProperty)) {
            s.role = Role::Numbers;
            for (const std::string& item : split_list(numbers->value)) {
                const std::optional<long> n = parse_long(item);
                if (!n || *n < 0 || *n >= static_cast<long>(kCellNumbers)) {
                    r.fail("tileset " + s.label(),
                           "property numbers holds '" + item + "', not a tile number from 0 to 255");
                    break;
                }
                // The position in this vector is the tile id, so items must be added in the order
                // of the list.
                s.numbers.push_back(static_cast<int>(*n));
            }
        } else if (tiled::find(props, kTilesetProperty)) {
            s.role = Role::Tiles;
            s.number =
                int_property(props, kTilesetProperty, INT8_MIN, INT8_MAX, "tileset " + s.label(), r, {});
        }
        sets.push_back(s);
    }
    // Made only after the last push_back, because it keeps pointers to the elements of `sets`.
    const SetIndex index(sets);

    mapinfo& h = level.header;
    // Clears what the caller's level held before, so that properties missing from the map read as
    // zero.
    h = mapinfo{};
    h.bredd = static_cast<INT16>(m.width);
    h.hojd = static_cast<INT16>(m.height);
    long set_number = 0;
    // If the level's tileset is unknown, the cells are not checked below; otherwise that one
    // problem would be repeated for the cells.
    const bool numbered = level_tileset(m.properties, sets, set_number, r);
    h.tileset = static_cast<INT8>(set_number);

    // The cells.
    const tiled::Layer* tiles = nullptr;
    for (const tiled::Layer& layer : m.layers) {
        const std::string place = "layer '" + layer.name + "'";
        if (layer.type == "tilelayer") {
            // The first tile layer stays in use, so its cells are still checked although the map
            // is already refused.
            if (tiles) r.fail(place, "a second tile layer; a level has one layer of tiles");
            tiles = tiles ? tiles : &layer;
        } else if (layer.type != "objectgroup") {
            r.fail(place, "a layer of the kind " + layer.type + ", which a level cannot hold");
        }
    }
    // Cells are stored row by row. In a level 20 wide, cell 45 is column 5 of row 2, as the
    // messages below work it out.
    level.grid.assign(static_cast<size_t>(m.width) * m.height, 0);
    if (!tiles) {
        r.fail(map_place, "no tile layer");
    } else if (tiles->width != m.width || tiles->height != m.height ||
               tiles->data.size() != static_cast<size_t>(m.width) * m.height) {
        r.fail("layer '" + tiles->name + "'", "its cells do not cover the " + std::to_string(m.width) +
                                                  " x " + std::to_string(m.height) + " map");
    } else if (numbered) {
        for (size_t i = 0; i < tiles->data.size(); ++i) {
            const uint32_t raw = tiles->data[i];
            const std::string place = "layer '" + tiles->name + "', cell (" + std::to_string(i % m.width) +
                                      ", " + std::to_string(i / m.width) + ")";
            // Tested first, because with a flip bit set the number would be looked up in the wrong
            // tileset.
            if (raw & tiled::kFlagBits) {
                r.fail(place, flip_text(raw) + "; level tiles cannot be flipped or rotated");
                continue;
            }
            if (raw == 0) {
                r.fail(place, "empty; every cell of a level holds a tile");
                continue;
            }
            const SetInfo* set = index.owner(raw);
            const uint32_t id = set ? raw - set->ref->firstgid : 0;
            if (set && set->role == Role::Numbers) {
                // The tile's place in the list gives the number: with 45 and 200 listed, tile 1
                // stores 200.
                if (id < set->numbers.size()) level.grid[i] = static_cast<UINT8>(set->numbers[id]);
                else
                    r.fail(place, "tile " + std::to_string(id) + " of tileset " + set->label() +
                                      ", which has " + std::to_string(set->numbers.size()) + " numbers");
            } else if (!set || set->role != Role::Tiles || set->number != std::optional<long>(set_number)) {
                // Also reached for a tiles tileset of another number, whose tiles would show
                // different graphics under the same number.
                r.fail(place, set ? "a tile of tileset " + set->label() + ", not of the level's tileset " +
                                        std::to_string(set_number)
                                  : "tile number " + std::to_string(raw) + " belongs to no tileset");
            } else if (id >= kCellNumbers) {
                r.fail(place, "tile " + std::to_string(id) + "; a cell holds a number up to 255");
            } else {
                // Only the limit of a byte is checked, so an id beyond the set's graphics but
                // below 256 is stored as it is.
                level.grid[i] = static_cast<UINT8>(id);
            }
        }
    }

    // The hero and the enemies, ordered by their slots; new ones come last.
    std::vector<Placed> heroes, enemies;
    // Objects are gathered from the layers together, whatever the layers are called. A refused
    // object goes into neither list.
    for (const tiled::Layer& layer : m.layers)
        for (const tiled::Object& o : layer.objects)
            if (std::optional<Placed> p = read_object(o, index, r))
                (p->hero ? heroes : enemies).push_back(*p);
    if (heroes.empty()) r.fail(map_place, "no hero object; the level needs the hero's start");
    if (heroes.size() > 1) {
        std::string which;
        for (const Placed& p : heroes) which += (which.empty() ? "" : ", ") + p.place;
        r.fail(map_place,
               std::to_string(heroes.size()) + " hero objects (" + which + "); a level has one hero start");
    }
    // This limit keeps the loop that fills h.fiender below within its kSlots entries.
    if (enemies.size() > static_cast<size_t>(kSlots))
        r.fail(map_place, std::to_string(enemies.size()) + " enemies; a level holds at most 30");
    // Enemies with equal slots, or with none, keep the map's order. Slots 5, none and 2 come out
    // as 2, 5, none and are then stored in slots 0, 1 and 2, so gaps between slots close.
    std::stable_sort(enemies.begin(), enemies.end(),
                     [](const Placed& a, const Placed& b) { return a.order < b.order; });

    read_header_properties(m.properties, h, r);
    // Past this point there is exactly one hero and at most kSlots enemies, which the lines below
    // rely on.
    if (problems.size() != problems_before) return false;

    h.startx = heroes.front().x;
    h.starty = heroes.front().y;
    if (const tiled::Property* p = tiled::find(m.properties, kFreeSlotsProperty)) {
        std::array<sakinfo, kSlots> free;
        if (!from_hex(p->value, free.data(), sizeof free)) {
            r.fail("map property " + std::string(kFreeSlotsProperty), "is not 150 bytes in hex");
            return false;
        }
        // The sort marks a slot as filled, so it is cleared; otherwise a changed property could
        // bring in enemies that are not on the map.
        for (sakinfo& slot : free) slot.sort = 0;
        // Must come before the enemies are stored, since it overwrites the slots from the first to
        // the last. The enemies then replace as many at the front as they need.
        std::memcpy(h.fiender, free.data(), sizeof free);
    }
    const int count = static_cast<int>(enemies.size());
    for (int i = 0; i < count; ++i) {
        const Placed& e = enemies[static_cast<size_t>(i)];
        h.fiender[i] = sakinfo{e.sort, e.x, e.y};
        const int kind = e.sort - 1;
        // The range is tested first because a sort without a known kind has no flag. Once the flag
        // is 1, further enemies of the same kind add no second note.
        if (kind >= 0 && kind < kKinds && h.vald_fiende[kind] != 1) {
            h.vald_fiende[kind] = 1;
            notes.push_back(kind_name(kind) + " is placed, so the level now chooses it");
        }
    }
    // The count comes from the objects placed, so adding or deleting enemies in the map needs no
    // change to a property.
    h.antalfiender = static_cast<INT16>(count);
    if (const tiled::Property* p = find_either(m.properties, kCountProperty, kOldCountProperty))
        if (parse_long(p->value) != std::optional<long>(count))
            notes.push_back("enemy_count is " + std::to_string(count) +
                            ", the number of enemies (the map property " + p->name + " said " + p->value +
                            ")");
    // Sorting brings equal notes together, which unique needs to drop the repeats. It covers the
    // whole list, including notes the caller passed in.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return true;
}

}  // namespace vmp
