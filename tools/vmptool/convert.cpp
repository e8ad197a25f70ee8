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

constexpr uint32_t kTilesFirstGid = 1;
constexpr uint32_t kSheetTiles = 256;
constexpr uint32_t kSpritesFirstGid = kTilesFirstGid + kSheetTiles;
constexpr uint32_t kHeroTile = 0;
constexpr int kMarkerSide = kTileSide;  // an enemy without a sprite is a square this big

// Map and tileset properties.
constexpr const char* kTilesetProperty = "tileset";
constexpr const char* kSpritesProperty = "sprites";
constexpr const char* kChosenProperty = "vald_fiende";
constexpr const char* kCountProperty = "antalfiender";
constexpr const char* kItemCountProperty = "antalsaker";
constexpr const char* kFreeSlotsProperty = "free_slots";
// Object properties.
constexpr const char* kSlotProperty = "slot";
constexpr const char* kSortProperty = "sort";

constexpr const char* kHeroType = "hero";
constexpr const char* kEnemyType = "enemy";

// The raw header fields kept as hex.
struct RawField {
    const char* name;
    size_t offset;
    size_t size;
};
constexpr RawField kRawFields[] = {
    {"saker", offsetof(mapinfo, saker), sizeof(mapinfo::saker)},
    {"krosstiles", offsetof(mapinfo, krosstiles), sizeof(mapinfo::krosstiles)},
    {"exits", offsetof(mapinfo, exits), sizeof(mapinfo::exits)},
};

std::string chosen_text(const mapinfo& header) {
    std::string text;
    for (int i = 0; i < kKinds; ++i) text += (i ? "," : "") + std::to_string(header.vald_fiende[i]);
    return text;
}

// The slots' bytes with the filled slots cleared: what is left to keep of the free ones.
std::array<sakinfo, kSlots> free_slot_bytes(const mapinfo& header) {
    std::array<sakinfo, kSlots> slots;
    std::memcpy(slots.data(), header.fiender, sizeof header.fiender);
    for (sakinfo& slot : slots)
        if (slot_filled(slot)) slot = sakinfo{};
    return slots;
}

std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---- reading back ----

struct Reading {
    std::vector<std::string>& problems;
    void fail(const std::string& place, const std::string& what) { problems.push_back(place + ": " + what); }
};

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

bool true_property(const tiled::Properties& properties, const char* name) {
    const tiled::Property* p = tiled::find(properties, name);
    return p && p->value == "true";
}

enum class Role { Tiles, Sprites, Other };

struct SetInfo {
    const tiled::TilesetRef* ref;
    Role role;
    std::optional<long> number;  // a tiles tileset's tileset number
    std::string label() const { return "'" + ref->tileset.name + "'"; }
};

// The tileset a tile number belongs to: the one with the largest first number not above it.
const SetInfo* owner(const std::vector<SetInfo>& sets, uint32_t gid) {
    const SetInfo* best = nullptr;
    for (const SetInfo& s : sets)
        if (s.ref->firstgid <= gid && (!best || s.ref->firstgid > best->ref->firstgid)) best = &s;
    return best;
}

std::string flags_text(uint32_t gid) {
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

struct Placed {
    bool hero = false;
    INT8 sort = 0;
    INT16 x = 0, y = 0;
    long order = LONG_MAX;  // the slot property, if any
    std::string place;
};

std::optional<INT16> map_pixel(double value, const std::string& place, const char* axis, Reading& r) {
    const double rounded = std::round(value);
    if (!std::isfinite(value) || rounded < INT16_MIN || rounded > INT16_MAX) {
        r.fail(place, std::string(axis) + " position " + num(value) + " is beyond -32768..32767");
        return std::nullopt;
    }
    return static_cast<INT16>(rounded);
}

std::optional<Placed> read_object(const tiled::Object& o, const std::vector<SetInfo>& sets, Reading& r) {
    Placed p;
    p.place = "object " + std::to_string(o.id) + (o.name.empty() ? "" : " '" + o.name + "'");
    const size_t problems_before = r.problems.size();
    if (o.rotation != 0) r.fail(p.place, "rotated by " + num(o.rotation) + " degrees; sprites stand upright");
    double left = o.x, top = o.y;
    if (o.gid) {
        if (o.gid & tiled::kFlagBits) r.fail(p.place, flags_text(o.gid) + "; sprites are drawn as they are");
        const uint32_t gid = o.gid & ~tiled::kFlagBits;
        const SetInfo* set = owner(sets, gid);
        if (!set || set->role != Role::Sprites) {
            r.fail(p.place, set ? "a tile of tileset " + set->label() +
                                      "; the hero and the enemies are tiles of the sprites tileset"
                                : "tile number " + std::to_string(gid) + " belongs to no tileset");
            return std::nullopt;
        }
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
        const tiled::Tile* tile = set->ref->tileset.tile(id);
        const double tw = tile ? tile->image.width : 0, th = tile ? tile->image.height : 0;
        const double w = o.width > 0 ? o.width : tw, h = o.height > 0 ? o.height : th;
        if (tile && (std::fabs(w - tw) > 1e-6 || std::fabs(h - th) > 1e-6))
            r.fail(p.place, "resized to " + num(w) + " x " + num(h) + "; its sprite is " +
                                std::to_string(tile->image.width) + " x " +
                                std::to_string(tile->image.height));
        double ax, ay;
        anchor(set->ref->tileset.objectalignment, ax, ay);
        left -= ax * w;
        top -= ay * h;
    } else if (lower(o.type) == kHeroType) {
        p.hero = true;
    } else if (tiled::find(o.properties, kSortProperty)) {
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
    if (!p.hero) {
        if (const tiled::Property* slot = tiled::find(o.properties, kSlotProperty)) {
            if (std::optional<long> order = parse_long(slot->value)) p.order = *order;
            else r.fail(p.place, "property slot is '" + slot->value + "', not a whole number");
        }
    }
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
        number = n.value_or(0);
        return n.has_value();
    }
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

void read_header_properties(const tiled::Properties& props, mapinfo& header, Reading& r) {
    const std::string place = "map property";
    if (const std::optional<long> n =
            int_property(props, kItemCountProperty, INT16_MIN, INT16_MAX, place, r, 0))
        header.antalsaker = static_cast<INT16>(*n);
    auto* bytes = reinterpret_cast<UINT8*>(&header);
    for (const RawField& field : kRawFields) {
        const tiled::Property* p = tiled::find(props, field.name);
        if (p && !from_hex(p->value, bytes + field.offset, field.size))
            r.fail(place + " " + field.name, "is not " + std::to_string(field.size) + " bytes in hex");
    }
    if (const tiled::Property* p = tiled::find(props, kChosenProperty)) {
        std::vector<long> flags;
        size_t start = 0;
        bool ok = true;
        while (ok) {
            const size_t comma = p->value.find(',', start);
            std::string item =
                p->value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            item.erase(0, item.find_first_not_of(' '));
            item.erase(item.find_last_not_of(' ') + 1);
            const std::optional<long> v = parse_long(item);
            ok = v && *v >= INT8_MIN && *v <= INT8_MAX;
            if (ok) flags.push_back(*v);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (!ok || flags.size() != static_cast<size_t>(kKinds)) {
            r.fail(place + " " + kChosenProperty,
                   "is not " + std::to_string(kKinds) + " comma-separated flags, one for each enemy kind");
        } else {
            for (int i = 0; i < kKinds; ++i)
                header.vald_fiende[i] = static_cast<INT8>(flags[static_cast<size_t>(i)]);
        }
    }
}

}  // namespace

std::string tiles_tileset_name(int tileset_number) {
    if (const char* name = tileset_name(static_cast<INT16>(tileset_number))) return lower(name);
    return "tileset" + std::to_string(tileset_number);
}

tiled::Tileset tiles_tileset(int tileset_number, const std::string& image) {
    tiled::Tileset t;
    t.name = tiles_tileset_name(static_cast<INT16>(tileset_number));
    t.tilewidth = t.tileheight = kTileSide;
    t.tilecount = kSheetTiles;
    t.columns = kSheetColumns;
    const int rows = static_cast<int>(kSheetTiles) / kSheetColumns;
    t.image = {image, kSheetColumns * kTileSide, rows * kTileSide};
    tiled::set_int(t.properties, kTilesetProperty, tileset_number);
    // Tile numbers from this one on have no tile graphics and show as colour squares.
    tiled::set_int(t.properties, "tiles",
                   std::max<int>(0, tiles_in_set(static_cast<INT16>(tileset_number), -1)));
    return t;
}

std::vector<SpriteImage> sprite_images(const Sprites& sprites) {
    std::vector<SpriteImage> images;
    const std::string folder = std::string(kSpritesFolder) + "/";
    if (sprites.hero) images.push_back({kHeroTile, folder + "hero.png", hero, kHeroW, kHeroH});
    for (int i = 0; i < kKinds; ++i) {
        if (!sprites.kinds[static_cast<size_t>(i)]) continue;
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
    tiled::set_bool(t.properties, kSpritesProperty, true);
    return t;
}

tiled::Map level_to_map(const Level& level, const Sprites& sprites, const std::string& tiles_source,
                        const std::string& sprites_source) {
    const mapinfo& h = level.header;
    tiled::Map m;
    m.width = level.width();
    m.height = level.height();
    m.tilewidth = m.tileheight = kTileSide;

    tiled::set_int(m.properties, kTilesetProperty, h.tileset);
    tiled::set_string(m.properties, kChosenProperty, chosen_text(h));
    tiled::set_int(m.properties, kCountProperty, h.antalfiender);
    tiled::set_int(m.properties, kItemCountProperty, h.antalsaker);
    const auto* bytes = reinterpret_cast<const UINT8*>(&h);
    for (const RawField& field : kRawFields)
        if (!all_zero(bytes + field.offset, field.size))
            tiled::set_string(m.properties, field.name, to_hex(bytes + field.offset, field.size));
    const std::array<sakinfo, kSlots> free = free_slot_bytes(h);
    if (!all_zero(free.data(), sizeof free))
        tiled::set_string(m.properties, kFreeSlotsProperty, to_hex(free.data(), sizeof free));

    m.tilesets.push_back({kTilesFirstGid, tiles_source, {}});
    const bool with_sprites = !sprites_source.empty();
    if (with_sprites) m.tilesets.push_back({kSpritesFirstGid, sprites_source, {}});

    tiled::Layer tiles;
    tiles.type = "tilelayer";
    tiles.id = 1;
    tiles.name = "tiles";
    tiles.width = m.width;
    tiles.height = m.height;
    tiles.data.reserve(level.grid.size());
    for (UINT8 n : level.grid) tiles.data.push_back(kTilesFirstGid + n);

    tiled::Layer objects;
    objects.type = "objectgroup";
    objects.id = 2;
    objects.name = "objects";
    int id = 1;
    tiled::Object hero_object;
    hero_object.id = id++;
    hero_object.name = hero_object.type = kHeroType;
    hero_object.x = h.startx;
    hero_object.y = h.starty;
    hero_object.width = kHeroW;
    hero_object.height = kHeroH;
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
        tiled::set_int(o.properties, kSlotProperty, i);
        const int kind = slot.sort - 1;
        if (with_sprites && kind >= 0 && kind < kKinds && sprites.kinds[static_cast<size_t>(kind)]) {
            o.gid = kSpritesFirstGid + static_cast<uint32_t>(slot.sort);
            o.width = fiendesaker[kind].bredd;
            o.height = fiendesaker[kind].hojd;
        } else {
            o.width = o.height = kMarkerSide;
            tiled::set_int(o.properties, kSortProperty, slot.sort);
        }
        objects.objects.push_back(o);
    }
    m.layers = {tiles, objects};
    m.nextlayerid = 3;
    m.nextobjectid = id;
    return m;
}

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
    if (const char* problem = size_problem(m.width, m.height)) {
        r.fail(map_place, std::to_string(m.width) + " x " + std::to_string(m.height) + " cells. " + problem);
        return false;
    }

    std::vector<SetInfo> sets;
    for (const tiled::TilesetRef& ref : m.tilesets) {
        SetInfo s{&ref, Role::Other, std::nullopt};
        const tiled::Properties& props = ref.tileset.properties;
        if (true_property(props, kSpritesProperty)) {
            s.role = Role::Sprites;
        } else if (tiled::find(props, kTilesetProperty)) {
            s.role = Role::Tiles;
            s.number =
                int_property(props, kTilesetProperty, INT8_MIN, INT8_MAX, "tileset " + s.label(), r, {});
        }
        sets.push_back(s);
    }

    mapinfo& h = level.header;
    h = mapinfo{};
    h.bredd = static_cast<INT16>(m.width);
    h.hojd = static_cast<INT16>(m.height);
    long set_number = 0;
    const bool numbered = level_tileset(m.properties, sets, set_number, r);
    h.tileset = static_cast<INT8>(set_number);

    // The cells.
    const tiled::Layer* tiles = nullptr;
    for (const tiled::Layer& layer : m.layers) {
        const std::string place = "layer '" + layer.name + "'";
        if (layer.type == "tilelayer") {
            if (tiles) r.fail(place, "a second tile layer; a level has one layer of tiles");
            tiles = tiles ? tiles : &layer;
        } else if (layer.type != "objectgroup") {
            r.fail(place, "a layer of the kind " + layer.type + ", which a level cannot hold");
        }
    }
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
            if (raw & tiled::kFlagBits) {
                r.fail(place, flags_text(raw) + "; level tiles cannot be flipped or rotated");
                continue;
            }
            if (raw == 0) {
                r.fail(place, "empty; every cell of a level holds a tile");
                continue;
            }
            const SetInfo* set = owner(sets, raw);
            const uint32_t id = set ? raw - set->ref->firstgid : 0;
            if (!set || set->role != Role::Tiles || set->number != std::optional<long>(set_number)) {
                r.fail(place, set ? "a tile of tileset " + set->label() + ", not of the level's tileset " +
                                        std::to_string(set_number)
                                  : "tile number " + std::to_string(raw) + " belongs to no tileset");
            } else if (id >= kSheetTiles) {
                r.fail(place, "tile " + std::to_string(id) + "; a cell holds a number up to 255");
            } else {
                level.grid[i] = static_cast<UINT8>(id);
            }
        }
    }

    // The hero and the enemies, ordered by their slots; new ones come last.
    std::vector<Placed> heroes, enemies;
    for (const tiled::Layer& layer : m.layers)
        for (const tiled::Object& o : layer.objects)
            if (std::optional<Placed> p = read_object(o, sets, r)) (p->hero ? heroes : enemies).push_back(*p);
    if (heroes.empty()) r.fail(map_place, "no hero object; the level needs the hero's start");
    if (heroes.size() > 1) {
        std::string which;
        for (const Placed& p : heroes) which += (which.empty() ? "" : ", ") + p.place;
        r.fail(map_place,
               std::to_string(heroes.size()) + " hero objects (" + which + "); a level has one hero start");
    }
    if (enemies.size() > static_cast<size_t>(kSlots))
        r.fail(map_place, std::to_string(enemies.size()) + " enemies; a level holds at most 30");
    std::stable_sort(enemies.begin(), enemies.end(),
                     [](const Placed& a, const Placed& b) { return a.order < b.order; });

    read_header_properties(m.properties, h, r);
    if (problems.size() != problems_before) return false;

    h.startx = heroes.front().x;
    h.starty = heroes.front().y;
    if (const tiled::Property* p = tiled::find(m.properties, kFreeSlotsProperty)) {
        std::array<sakinfo, kSlots> free;
        if (!from_hex(p->value, free.data(), sizeof free)) {
            r.fail("map property " + std::string(kFreeSlotsProperty), "is not 150 bytes in hex");
            return false;
        }
        for (sakinfo& slot : free) slot.sort = 0;
        std::memcpy(h.fiender, free.data(), sizeof free);
    }
    const int count = static_cast<int>(enemies.size());
    for (int i = 0; i < count; ++i) {
        const Placed& e = enemies[static_cast<size_t>(i)];
        h.fiender[i] = sakinfo{e.sort, e.x, e.y};
        const int kind = e.sort - 1;
        if (kind >= 0 && kind < kKinds && h.vald_fiende[kind] != 1) {
            h.vald_fiende[kind] = 1;
            notes.push_back(kind_name(kind) + " is placed, so the level now chooses it");
        }
    }
    h.antalfiender = static_cast<INT16>(count);
    if (const tiled::Property* p = tiled::find(m.properties, kCountProperty))
        if (parse_long(p->value) != std::optional<long>(count))
            notes.push_back("antalfiender is " + std::to_string(count) +
                            ", the number of enemies (the map property said " + p->value + ")");
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return true;
}

}  // namespace vmp
