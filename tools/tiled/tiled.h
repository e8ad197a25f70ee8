// Tiled's maps and tilesets, as much of them as our levels need, in its XML (TMX, TSX) and
// JSON (TMJ, TSJ) formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tiled {

namespace fs = std::filesystem;

enum class Format { Xml, Json };

// The map file's format by its extension (.tmx; .tmj or .json), false for another one.
bool format_of(const fs::path& file, Format& format);
// The extension of a tileset file in a format: ".tsx" or ".tsj".
const char* tileset_extension(Format format);

// Tile numbers in maps carry flip flags in their top bits.
constexpr uint32_t kFlipHorizontal = 0x80000000u;
constexpr uint32_t kFlipVertical = 0x40000000u;
constexpr uint32_t kFlipDiagonal = 0x20000000u;
constexpr uint32_t kRotateHex120 = 0x10000000u;
constexpr uint32_t kFlagBits = kFlipHorizontal | kFlipVertical | kFlipDiagonal | kRotateHex120;

struct Property {
    std::string name;
    std::string type;  // "string", "int", "bool", "float", ...
    std::string value;
    std::string propertytype = {};  // a custom type's name (an enum's), empty for none
};
using Properties = std::vector<Property>;

const Property* find(const Properties& properties, std::string_view name);
void set_int(Properties& properties, const std::string& name, long value);
void set_string(Properties& properties, const std::string& name, const std::string& value);
void set_bool(Properties& properties, const std::string& name, bool value);
// A value of the custom enum `enum_type`, stored as its name.
void set_enum(Properties& properties, const std::string& name, const std::string& enum_type,
              const std::string& value);

struct Image {
    std::string source;  // relative to the file that names it
    int width = 0, height = 0;
};

struct Tile {
    uint32_t id = 0;
    std::string type;
    Image image;  // in a tileset made of separate images
};

struct Tileset {
    std::string name;
    int tilewidth = 0, tileheight = 0;
    uint32_t tilecount = 0;
    int columns = 0;
    std::string objectalignment;  // empty: unspecified
    Image image;                  // in a tileset made of one image
    std::vector<Tile> tiles;
    Properties properties;

    const Tile* tile(uint32_t id) const;
};

struct TilesetRef {
    uint32_t firstgid = 1;
    std::string source;  // empty for a tileset kept in the map
    Tileset tileset;     // the one kept in the map
    // The one `source` names, as read: one copy for every reference to the same file.
    std::shared_ptr<const Tileset> external;

    const Tileset& get() const { return external ? *external : tileset; }
};

struct Object {
    int id = 0;
    std::string name, type;
    uint32_t gid = 0;  // 0: not a tile object
    double x = 0, y = 0, width = 0, height = 0, rotation = 0;
    Properties properties;
};

struct Layer {
    std::string type;  // "tilelayer", "objectgroup", "imagelayer", "group"
    int id = 0;
    std::string name;
    int width = 0, height = 0;
    std::vector<uint32_t> data;  // a tile layer's cells, row by row
    std::vector<Object> objects;
};

struct Map {
    std::string orientation = "orthogonal";
    int width = 0, height = 0, tilewidth = 0, tileheight = 0;
    bool infinite = false;
    int nextlayerid = 1, nextobjectid = 1;
    Properties properties;
    std::vector<TilesetRef> tilesets;
    std::vector<Layer> layers;
};

std::string write_map(const Map& map, Format format);
std::string write_tileset(const Tileset& tileset, Format format);

// What reading a map takes in at most, so that no file makes it run out of memory or time.
struct Limits {
    size_t file_bytes = size_t{64} << 20;  // a map or a tileset file
    size_t layer_cells = size_t{1} << 24;  // a tile layer's width x height
    int depth = 64;                        // JSON arrays and objects, XML elements, within each other
    // XML elements and attributes, or JSON values, in one file: each takes memory once parsed.
    size_t items = SIZE_MAX;
    // Objects in all the object layers together; a map with more is refused with their count
    // (and `objects_note` after it) before they are read.
    size_t objects = SIZE_MAX;
    std::string objects_note;
};

// Reads a map and the tilesets it names (relative to the map's folder), each file once. What
// cannot be read is said in `errors`, each naming its place.
bool read_map(const fs::path& file, Map& map, std::vector<std::string>& errors, const Limits& limits = {});

// Whether JSON or XML text stays within `limits` (its nesting, JSON's arrays and objects or
// XML's elements, no more than Limits::depth deep; its values or elements and attributes no
// more than Limits::items), found before it is parsed, so that no file read for rewriting takes
// memory, stack or (written again, indented) disk out of proportion to its size. False, with
// `why` ("nests ...", "holds ..."), when it does not.
bool json_within(const std::string& text, const Limits& limits, std::string& why);
bool xml_within(const std::string& text, const Limits& limits, std::string& why);

}  // namespace tiled
