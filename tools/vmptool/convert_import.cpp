// The level a Tiled map describes, each step saying what a level cannot hold by its place.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "convert.h"
#include "convert_names.h"
#include "editor/VORNEDIT.h"
#include "text.h"

namespace vmp {

namespace {

// Rebuilds a level from a Tiled map, and gives up on the map if any step finds a problem.
// map_to_level checks the shape, sorts the tilesets by role, settles the tileset number, then
// reads cells, objects and header properties; most steps add to one shared list of problems and
// carry on, so a single run can report many. If that list has not grown, the hero and the enemies
// go into the header's slots. Tile numbers are resolved through SetIndex, which points into the
// vector of SetInfo, which in turn points into the map, so both must stay alive and unmoved
// meanwhile.
std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Refers to the caller's own list, so a step can tell whether anything went wrong by comparing the
// list's size before and after.
struct Reading {
    std::vector<std::string>& problems;
    void fail(const std::string& place, const std::string& what) { problems.push_back(place + ": " + what); }
};

// The whole text must be a number: "12" gives 12, while "12x", "12 " and an empty text give
// nothing. Leading spaces and a sign pass, as strtol takes them.
std::optional<long> parse_long(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a value left from an earlier call
    // would look like a failure.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno || *end != '\0') return std::nullopt;
    return value;
}

// An int property within [low, high]; `fallback` when it is not there.
std::optional<long> int_property(const tiled::Properties& properties, const char* name, long low, long high,
                                 const std::string& place, Reading& r, std::optional<long> fallback) {
    const tiled::Property* p = tiled::find(properties, name);
    if (!p) return fallback;
    const std::optional<long> value = parse_long(p->value);
    // A property that is there but wrong gives nothing, not the fallback. The bounds are those of
    // the field it is meant for, so callers can narrow the result without loss.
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
    // The present name wins where a map has both.
    const tiled::Property* p = tiled::find(properties, name);
    return p ? p : tiled::find(properties, old_name);
}

// Takes the exact text "true"; a missing property counts as false.
bool true_property(const tiled::Properties& properties, const char* name) {
    const tiled::Property* p = tiled::find(properties, name);
    return p && p->value == "true";
}

// A tileset of role Other may stand in the map unused; a cell or an object that uses one is a
// problem.
enum class Role { Tiles, Numbers, Sprites, Other };

// What import needs to know of one tileset. `number` stays empty for other roles and for a tiles
// tileset whose property is out of range.
struct SetInfo {
    const tiled::TilesetRef* ref;
    Role role;
    std::optional<long> number;  // a tiles tileset's tileset number
    std::vector<int> numbers;    // the numbers of a tileset of numbers without graphics, tile by tile
    const tiled::Tileset& tileset() const { return ref->get(); }
    std::string label() const { return "'" + tileset().name + "'"; }
};

// The map's tilesets ordered by their first tile numbers (in map order where two share one), so
// that a tile number's tileset is found by binary search.
struct SetIndex {
    std::vector<const SetInfo*> by_first;

    // Keeps pointers to the elements of `sets`, so that vector must not grow or go away while the
    // index is in use.
    explicit SetIndex(const std::vector<SetInfo>& sets) {
        for (const SetInfo& s : sets) by_first.push_back(&s);
        std::stable_sort(by_first.begin(), by_first.end(), [](const SetInfo* a, const SetInfo* b) {
            return a->ref->firstgid < b->ref->firstgid;
        });
    }
    // The tileset a tile number belongs to: the one with the largest first number not above it.
    const SetInfo* owner(uint32_t gid) const {
        // Finds the first tileset starting above `gid`, steps back for the first number that
        // applies, then goes to the earliest tileset sharing it. With first numbers 1, 61 and 61,
        // gid 70 gives the second tileset. The tileset's size is not looked at, so callers check
        // the tile id themselves.
        auto after = std::upper_bound(by_first.begin(), by_first.end(), gid,
                                      [](uint32_t g, const SetInfo* s) { return g < s->ref->firstgid; });
        // Reached when there are no tilesets or `gid` lies below the lowest first number.
        if (after == by_first.begin()) return nullptr;
        const uint32_t first = (*std::prev(after))->ref->firstgid;
        return *std::lower_bound(by_first.begin(), after, first,
                                 [](const SetInfo* s, uint32_t f) { return s->ref->firstgid < f; });
    }
};

// Gives an empty text when no flag is set, so callers test the flag bits first. Horizontal and
// diagonal together read "flipped horizontally and flipped diagonally (rotated)".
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
    // The defaults also serve "bottomleft" and any alignment not listed below. For "center", a 20
    // x 10 sprite at (100, 50) has its top-left corner at (90, 45).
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

// One object read from the map, not yet bound to a slot. `place` names it in problems and notes.
struct Placed {
    bool hero = false;
    // 0 means no kind known yet, which read_kind relies on; it stays 0 for the hero.
    INT8 sort = 0;
    INT16 x = 0, y = 0;
    long order = LONG_MAX;  // the slot property, if any
    std::string place;
    std::string note;  // of a kind property that differs from the sprite drawn
};

// Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and 32767.4 still fits, but
// 32767.5 becomes 32768 and is refused. The check must precede the cast, since converting a double
// outside the range is undefined, and NaN would slip through the comparisons alone.
std::optional<INT16> map_pixel(double value, const std::string& place, const char* axis, Reading& r) {
    const double rounded = std::round(value);
    if (!std::isfinite(value) || rounded < INT16_MIN || rounded > INT16_MAX) {
        r.fail(place, std::string(axis) + " position " + num(value) + " is beyond -32768..32767");
        return std::nullopt;
    }
    return static_cast<INT16>(rounded);
}

// Declared ahead for the object reading; the definitions follow further down, beside the list
// parsing.
std::optional<int> kind_row(std::string item);
std::string kind_names_text();

// An enemy's kind property, where it has one, says its kind: over the sprite it is drawn
// with (with a note), or alone for an object drawn as a rectangle.
void read_kind(const tiled::Object& o, Placed& p, Reading& r) {
    const tiled::Property* kind = tiled::find(o.properties, kKindProperty);
    if (!kind) return;
    const std::optional<int> row = kind_row(kind->value);
    if (!row) {
        r.fail(p.place, "property kind is '" + kind->value + "', neither an enemy kind (" +
                            kind_names_text() + ") nor a number from 1 to " + std::to_string(kKinds));
        return;
    }
    // Rows count from 0 and sorts from 1, so row 4 is sort 5.
    const INT8 sort = static_cast<INT8>(*row + 1);
    // A sort of 0 means the object had no sprite or sort to disagree with. If it is drawn with
    // tile 3 and its kind is row 4, the level gets sort 5 and a note.
    if (p.sort != 0 && p.sort != sort)
        p.note = p.place + " is drawn as " + sort_name(p.sort) + " but its kind is " + sort_name(sort) +
                 ": the level places " + sort_name(sort);
    p.sort = sort;
}

// An object is known by its sprite tile, else by the type hero, else by a sort or kind property.
// Many checks go on after a problem so that one object can report several, but an object with any
// problem is not returned.
std::optional<Placed> read_object(const tiled::Object& o, const SetIndex& sets, Reading& r) {
    Placed p;
    p.place = "object " + std::to_string(o.id) + (o.name.empty() ? "" : " '" + o.name + "'");
    const size_t problems_before = r.problems.size();
    if (o.rotation != 0) r.fail(p.place, "rotated by " + num(o.rotation) + " degrees; sprites stand upright");
    // A rectangle's position is already its top-left corner; the tile branch shifts it by the
    // tileset's alignment.
    double left = o.x, top = o.y;
    if (o.gid) {
        if (o.gid & tiled::kFlagBits) r.fail(p.place, flip_text(o.gid) + "; sprites are drawn as they are");
        // The flip flags sit in bits of the gid itself, so they must be masked off before the
        // tileset is looked up.
        const uint32_t gid = o.gid & ~tiled::kFlagBits;
        const SetInfo* set = sets.owner(gid);
        if (!set || set->role != Role::Sprites) {
            r.fail(p.place, set ? "a tile of tileset " + set->label() +
                                      "; the hero and the enemies are tiles of the sprites tileset"
                                : "tile number " + std::to_string(gid) + " belongs to no tileset");
            return std::nullopt;
        }
        // Tile ids here are 0 for the hero, otherwise the enemy's sort.
        const uint32_t id = gid - set->ref->firstgid;
        if (id == kHeroTile) {
            p.hero = true;
        } else if (id <= static_cast<uint32_t>(kKinds)) {
            p.sort = static_cast<INT8>(id);
        } else {
            r.fail(p.place, "tile " + std::to_string(id) +
                                " of the sprites tileset is neither the hero nor an enemy kind");
            return std::nullopt;
        }
        // The tileset may not describe this tile. Then the size check is skipped and the object's
        // own size serves for the alignment.
        const tiled::Tile* tile = set->tileset().tile(id);
        const double tw = tile ? tile->image.width : 0, th = tile ? tile->image.height : 0;
        // An object without a size of its own is taken to have its sprite's size.
        const double w = o.width > 0 ? o.width : tw, h = o.height > 0 ? o.height : th;
        // Sizes are floating-point, so a tiny difference does not count as resizing.
        if (tile && (std::fabs(w - tw) > 1e-6 || std::fabs(h - th) > 1e-6))
            r.fail(p.place, "resized to " + num(w) + " x " + num(h) + "; its sprite is " +
                                std::to_string(tile->image.width) + " x " +
                                std::to_string(tile->image.height));
        double ax, ay;
        anchor(set->tileset().objectalignment, ax, ay);
        // From the anchor point to the top-left corner a level stores: a 14 x 20 sprite aligned
        // bottom left at (28, 60) starts at (28, 40). With "topleft", as export writes it, nothing
        // moves.
        left -= ax * w;
        top -= ay * h;
    } else if (lower(o.type) == kHeroType) {
        // The type is compared in lower case, so "Hero" does as well.
        p.hero = true;
    } else if (tiled::find(o.properties, kSortProperty)) {
        const std::optional<long> sort =
            int_property(o.properties, kSortProperty, INT8_MIN, INT8_MAX, p.place, r, {});
        // The property was found just above, so an empty result means a bad value already
        // reported.
        if (!sort) return std::nullopt;
        if (*sort == 0) {
            r.fail(p.place, "sort 0 marks a free slot; an enemy needs another");
            return std::nullopt;
        }
        p.sort = static_cast<INT8>(*sort);
    } else if (!tiled::find(o.properties, kKindProperty)) {
        // An object with nothing but a kind property gets past this chain with its sort still 0;
        // read_kind then sets the sort or reports the value.
        r.fail(p.place,
               "neither the hero nor an enemy: make it a tile of the sprites tileset, give it the type "
               "hero, or give it the property kind with an enemy kind (" +
                   kind_names_text() + ")");
        return std::nullopt;
    }
    if (!p.hero) {
        read_kind(o, p, r);
        if (const tiled::Property* slot = tiled::find(o.properties, kSlotProperty)) {
            // The slot is used for ordering alone, so it has no range check, and an enemy without
            // one keeps LONG_MAX and sorts last.
            if (std::optional<long> order = parse_long(slot->value)) p.order = *order;
            else r.fail(p.place, "property slot is '" + slot->value + "', not a whole number");
        }
    }
    // Both axes are converted before either is tested, so a bad x does not hide a bad y.
    const std::optional<INT16> x = map_pixel(left, p.place, "x", r), y = map_pixel(top, p.place, "y", r);
    if (!x || !y || r.problems.size() != problems_before) return std::nullopt;
    p.x = *x;
    p.y = *y;
    return p;
}

// The level's tileset number: the map's property, or the one tiles tileset's.
bool level_tileset(const tiled::Properties& props, const std::vector<SetInfo>& sets, long& number,
                   Reading& r) {
    if (tiled::find(props, kTilesetProperty)) {
        const std::optional<long> n =
            int_property(props, kTilesetProperty, INT8_MIN, INT8_MAX, "map property", r, {});
        // The 0 merely gives the caller a defined value; the problem is already recorded and false
        // is returned.
        number = n.value_or(0);
        if (!n) return false;
        // A number changed by hand while the cells are the tiles of another tileset: said once,
        // not once a cell.
        const SetInfo* painted = nullptr;
        // One tiles tileset with the map's number is enough here; cells painted from another are
        // caught one by one in read_cells.
        for (const SetInfo& s : sets) {
            if (s.role != Role::Tiles || !s.number) continue;
            if (*s.number == number) return true;
            painted = painted ? painted : &s;
        }
        // With no numbered tiles tileset to contradict it the property stands alone, as in an
        // export whose tileset has no tile graphics.
        if (!painted) return true;
        const std::string was = std::to_string(*painted->number);
        r.fail("map property tileset", std::to_string(number) + ", but the tiles are of tileset " +
                                           painted->label() + ", the game's tileset " + was +
                                           "; a level's tileset cannot be changed in Tiled (set it back to " +
                                           was + ")");
        return false;
    }
    // Without the map property, exactly one numbered tiles tileset must settle the question; none,
    // or two, leaves it open.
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
    std::vector<std::string> items;
    // Keeps a blank list from becoming one empty item, which the chosen list would refuse as an
    // unknown kind.
    if (text.find_first_not_of(' ') == std::string::npos) return items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        item.erase(0, item.find_first_not_of(' '));
        // For an item of spaces the erase above has emptied the text; the search then gives npos,
        // and npos + 1 wraps to 0, a valid start for erase.
        item.erase(item.find_last_not_of(' ') + 1);
        items.push_back(item);
        // A trailing comma yields a last empty item: "1,2," gives "1", "2" and "", and callers
        // refuse the empty one.
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// An enemy kind's row by its name (any case), its number 1 to 22, or "kind N".
std::optional<int> kind_row(std::string item) {
    // Names are tried before numbers. The result counts from 0, so "3" gives row 2.
    item = lower(item);
    for (int i = 0; i < kKinds; ++i)
        if (item == lower(kind_name(i))) return i;
    const std::optional<long> n = parse_long(item);
    if (n && *n >= 1 && *n <= kKinds) return static_cast<int>(*n - 1);
    return std::nullopt;
}

std::string kind_names_text() {
    std::string text;
    // Lists the named kinds alone; the messages add the range of numbers that covers the rest.
    for (int i = 0; i < kNamedKinds; ++i) text += (i ? ", " : "") + kind_name(i);
    return text;
}

// Expects a zeroed header: a property the map lacks leaves its field at 0. The full flag list must
// be read before the chosen list, which corrects it.
void read_header_properties(const tiled::Properties& props, mapinfo& header, Reading& r) {
    const std::string place = "map property";
    // Picked first so that a problem names the property the map really has.
    const char* items_name =
        tiled::find(props, kItemCountProperty) ? kItemCountProperty : kOldItemCountProperty;
    if (const std::optional<long> n = int_property(props, items_name, INT16_MIN, INT16_MAX, place, r, 0))
        header.antalsaker = static_cast<INT16>(*n);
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
            // Stopping at a bad value leaves fewer flags than items, and the check after the loop
            // reports it.
            if (!v || *v < INT8_MIN || *v > INT8_MAX) break;
            flags.push_back(static_cast<INT8>(*v));
        }
        // Both sizes matter: 22 good flags followed by a stray word stop with the right number of
        // flags, but there are 23 items.
        if (flags.size() != static_cast<size_t>(kKinds) || items.size() != flags.size())
            r.fail(place + " " + p->name,
                   "is not " + std::to_string(kKinds) + " comma-separated flags, one for each enemy kind");
        else std::copy(flags.begin(), flags.end(), header.vald_fiende);
    }
    // ... then the list of the chosen kinds, which says which are chosen.
    if (const tiled::Property* p = tiled::find(props, kChosenProperty)) {
        std::array<bool, kKinds> chosen{};
        // After an unknown kind the loop goes on to report further ones, but the flags are left
        // untouched.
        bool ok = true;
        for (const std::string& item : split_list(p->value)) {
            const std::optional<int> row = kind_row(item);
            if (!row) {
                r.fail(place + " " + kChosenProperty, "'" + item + "' is neither an enemy kind (" +
                                                          kind_names_text() + ") nor a number from 1 to " +
                                                          std::to_string(kKinds));
                ok = false;
                continue;
            }
            chosen[static_cast<size_t>(*row)] = true;
        }
        // The list decides between 1 and not 1 and keeps other values: flags 2, 1, 0 with just the
        // third kind listed become 2, 0, 1.
        for (int i = 0; ok && i < kKinds; ++i) {
            INT8& flag = header.vald_fiende[i];
            if (chosen[static_cast<size_t>(i)]) flag = 1;
            else if (flag == 1) flag = 0;
        }
    }
}

// What a level must be as a whole: orthogonal, of fixed size, of 14-pixel tiles, of a size the
// editor takes. False when the size rules out reading further.
bool read_map_shape(const tiled::Map& m, Reading& r) {
    const std::string place = "map";
    if (m.orientation != "orthogonal")
        r.fail(place, "orientation " + m.orientation + "; levels are orthogonal");
    if (m.infinite) r.fail(place, "infinite; a level has a fixed size");
    if (m.tilewidth != kTileSide || m.tileheight != kTileSide)
        r.fail(place, "tiles of " + std::to_string(m.tilewidth) + " x " + std::to_string(m.tileheight) +
                          " pixels; level tiles are " + std::to_string(TILE_SIDE) + " x " +
                          std::to_string(TILE_SIDE));
    // The size alone ends the reading, because later steps allocate the grid from it, divide by
    // the width and narrow both sides to INT16. The problems above still let the rest be checked.
    if (const char* problem = size_problem(m.width, m.height)) {
        r.fail(place, std::to_string(m.width) + " x " + std::to_string(m.height) + " cells. " + problem);
        return false;
    }
    return true;
}

// Each of the map's tilesets with its role, told by its properties.
std::vector<SetInfo> read_tilesets(const tiled::Map& m, Reading& r) {
    // One entry for each reference, in map order, which decides between tilesets that share a
    // first number.
    std::vector<SetInfo> sets;
    for (const tiled::TilesetRef& ref : m.tilesets) {
        SetInfo s{&ref, Role::Other, std::nullopt, {}};
        const tiled::Properties& props = ref.get().properties;
        // The sprites mark is tested first, then the list of numbers, then the tileset number, so
        // a tileset with several of these properties takes the first role that fits.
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
                // Pushed in list order, since read_cells uses the tile id as the position here.
                s.numbers.push_back(static_cast<int>(*n));
            }
        } else if (tiled::find(props, kTilesetProperty)) {
            s.role = Role::Tiles;
            s.number =
                int_property(props, kTilesetProperty, INT8_MIN, INT8_MAX, "tileset " + s.label(), r, {});
        }
        sets.push_back(s);
    }
    return sets;
}

// The map's one tile layer, if it has one; a second one, or a layer of another kind than tiles
// and objects, is a problem.
const tiled::Layer* tile_layer(const tiled::Map& m, Reading& r) {
    const tiled::Layer* tiles = nullptr;
    for (const tiled::Layer& layer : m.layers) {
        const std::string place = "layer '" + layer.name + "'";
        if (layer.type == "tilelayer") {
            if (tiles) r.fail(place, "a second tile layer; a level has one layer of tiles");
            // The first tile layer is kept, so its cells are still checked when a second one is
            // reported.
            tiles = tiles ? tiles : &layer;
        } else if (layer.type != "objectgroup") {
            r.fail(place, "a layer of the kind " + layer.type + ", which a level cannot hold");
        }
    }
    if (!tiles) r.fail("map", "no tile layer");
    return tiles;
}

// The cell numbers of `tiles` into `grid`: tiles of the level's tileset `set_number` and of
// tilesets of numbers without graphics. Without a tileset number only the layer's cover of the
// map is checked.
void read_cells(const tiled::Map& m, const tiled::Layer& tiles, const SetIndex& index,
                std::optional<long> set_number, std::vector<UINT8>& grid, Reading& r) {
    // Both the stated size and the amount of data must match: `grid` is written by the same index
    // as the data, and the place in messages is worked out from the map's width.
    if (tiles.width != m.width || tiles.height != m.height ||
        tiles.data.size() != static_cast<size_t>(m.width) * m.height) {
        r.fail("layer '" + tiles.name + "'", "its cells do not cover the " + std::to_string(m.width) + " x " +
                                                 std::to_string(m.height) + " map");
        return;
    }
    // With no number to compare against, every real tile would be reported, burying the one
    // problem that matters.
    if (!set_number) return;
    for (size_t i = 0; i < tiles.data.size(); ++i) {
        const uint32_t raw = tiles.data[i];
        // Cells run row by row: in a map 20 wide, index 45 is cell (5, 2).
        const std::string place = "layer '" + tiles.name + "', cell (" + std::to_string(i % m.width) + ", " +
                                  std::to_string(i / m.width) + ")";
        // Tested before the lookup, as the flag bits would make the number far too large for its
        // real tileset.
        if (raw & tiled::kFlagBits) {
            r.fail(place, flip_text(raw) + "; level tiles cannot be flipped or rotated");
            continue;
        }
        // 0 is Tiled's number for a cell with no tile.
        if (raw == 0) {
            r.fail(place, "empty; every cell of a level holds a tile");
            continue;
        }
        const SetInfo* set = index.owner(raw);
        const uint32_t id = set ? raw - set->ref->firstgid : 0;
        if (set && set->role == Role::Numbers) {
            // The tile's position in the tileset gives the cell number, undoing export's
            // numbering.
            if (id < set->numbers.size()) grid[i] = static_cast<UINT8>(set->numbers[id]);
            else
                r.fail(place, "tile " + std::to_string(id) + " of tileset " + set->label() + ", which has " +
                                  std::to_string(set->numbers.size()) + " numbers");
        } else if (!set || set->role != Role::Tiles || set->number != set_number) {
            // A tiles tileset whose own number could not be read also ends here, since its empty
            // number does not equal the level's.
            r.fail(place, set ? "a tile of tileset " + set->label() + ", not of the level's tileset " +
                                    std::to_string(*set_number)
                              : "tile number " + std::to_string(raw) + " belongs to no tileset");
        } else if (id >= kCellNumbers) {
            r.fail(place, "tile " + std::to_string(id) + "; a cell holds a number up to 255");
        } else {
            // For a real tile the id within its tileset is the cell number itself.
            grid[i] = static_cast<UINT8>(id);
        }
    }
}

// The hero and the enemies of every object layer, the enemies ordered by their slots (new
// ones last). A level has one hero and at most 30 enemies.
void read_objects(const tiled::Map& m, const SetIndex& index, std::vector<Placed>& heroes,
                  std::vector<Placed>& enemies, Reading& r) {
    for (const tiled::Layer& layer : m.layers)
        for (const tiled::Object& o : layer.objects)
            if (std::optional<Placed> p = read_object(o, index, r))
                (p->hero ? heroes : enemies).push_back(*p);
    if (heroes.empty()) r.fail("map", "no hero object; the level needs the hero's start");
    if (heroes.size() > 1) {
        std::string which;
        for (const Placed& p : heroes) which += (which.empty() ? "" : ", ") + p.place;
        r.fail("map",
               std::to_string(heroes.size()) + " hero objects (" + which + "); a level has one hero start");
    }
    // This problem makes map_to_level stop before place_objects, whose loop relies on the enemies
    // fitting the slots.
    if (enemies.size() > static_cast<size_t>(kSlots))
        r.fail("map",
               std::to_string(enemies.size()) + " enemies; a level holds at most " + std::to_string(kSlots));
    // The stable sort keeps map order among equal slots and among enemies without one: slots 5,
    // none, 2 become 2, 5, none.
    std::stable_sort(enemies.begin(), enemies.end(),
                     [](const Placed& a, const Placed& b) { return a.order < b.order; });
}

// The hero's start and the enemies into the header's slots, over the free slots' bytes the map
// keeps. A placed kind the level did not choose becomes chosen, and an enemy count that differs
// from the enemies placed gives way to them: `notes` say so.
bool place_objects(const tiled::Properties& props, const Placed& hero, const std::vector<Placed>& enemies,
                   mapinfo& h, std::vector<std::string>& notes, Reading& r) {
    // Expects at most kSlots enemies, already in slot order, and the header properties already
    // read, since it adjusts the chosen flags and sets the count.
    h.startx = hero.x;
    h.starty = hero.y;
    if (const tiled::Property* p = tiled::find(props, kFreeSlotsProperty)) {
        std::array<sakinfo, kSlots> free;
        if (!from_hex(p->value, free.data(), sizeof free)) {
            r.fail("map property " + std::string(kFreeSlotsProperty), "is not 150 bytes in hex");
            return false;
        }
        // A sort of 0 marks a slot free, so clearing it keeps an edited property from bringing in
        // enemies that are not on the map.
        for (sakinfo& slot : free) slot.sort = 0;
        // Copied before the enemies are placed, so they overwrite the first slots and the kept
        // bytes survive in the rest.
        std::memcpy(h.fiender, free.data(), sizeof free);
    }
    const int count = static_cast<int>(enemies.size());
    for (int i = 0; i < count; ++i) {
        const Placed& e = enemies[static_cast<size_t>(i)];
        // Enemies are packed from slot 0: those exported from slots 3 and 7 land in 0 and 1.
        h.fiender[i] = sakinfo{e.sort, e.x, e.y};
        const int kind = e.sort - 1;
        // Sorts outside the known kinds have no flag to set. A flag such as 2 also becomes 1 here.
        if (kind >= 0 && kind < kKinds && h.vald_fiende[kind] != 1) {
            h.vald_fiende[kind] = 1;
            notes.push_back(kind_name(kind) + " is placed, so the level now chooses it");
        }
    }
    h.antalfiender = static_cast<INT16>(count);
    if (const tiled::Property* p = find_either(props, kCountProperty, kOldCountProperty))
        if (parse_long(p->value) != std::optional<long>(count))
            notes.push_back("enemy_count is " + std::to_string(count) +
                            ", the number of enemies (the map property " + p->name + " said " + p->value +
                            ")");
    return true;
}

}  // namespace

bool map_to_level(const tiled::Map& m, Level& level, std::vector<std::string>& problems,
                  std::vector<std::string>& notes) {
    Reading r{problems};
    // The caller's list may already hold problems, so success is judged by growth, not by
    // emptiness.
    const size_t problems_before = problems.size();
    if (!read_map_shape(m, r)) return false;
    const std::vector<SetInfo> sets = read_tilesets(m, r);
    const SetIndex index(sets);

    mapinfo& h = level.header;
    // Nothing of what `level` held before may show through where the map lacks a property.
    h = mapinfo{};
    h.bredd = static_cast<INT16>(m.width);
    h.hojd = static_cast<INT16>(m.height);
    long set_number = 0;
    // A false result has already added its problem; the cells are then read without a number,
    // which still checks that the layer covers the map.
    const bool numbered = level_tileset(m.properties, sets, set_number, r);
    h.tileset = static_cast<INT8>(set_number);

    // Must have its full size first, because read_cells assigns by index.
    level.grid.assign(static_cast<size_t>(m.width) * m.height, 0);
    if (const tiled::Layer* tiles = tile_layer(m, r))
        read_cells(m, *tiles, index, numbered ? std::optional<long>(set_number) : std::nullopt, level.grid,
                   r);

    std::vector<Placed> heroes, enemies;
    read_objects(m, index, heroes, enemies, r);
    read_header_properties(m.properties, h, r);
    // Past this point there is exactly one hero, so front() is valid, and the enemies fit the
    // slots. On a false return `level` is already partly overwritten and must not be used.
    if (problems.size() != problems_before) return false;

    if (!place_objects(m.properties, heroes.front(), enemies, h, notes, r)) return false;
    for (const Placed& e : enemies)
        if (!e.note.empty()) notes.push_back(e.note);
    // Sorting brings equal notes together for unique to drop; notes the caller passed in are
    // sorted along with the new ones.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return true;
}

}  // namespace vmp
