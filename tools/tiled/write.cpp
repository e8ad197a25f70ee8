// Maps and tilesets written as Tiled writes them, in XML and in JSON.
#include <cmath>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "tiled.h"

namespace tiled {

namespace {

using json = nlohmann::ordered_json;

// Both versions are stamped on the map and on each tileset written out in full, embedded or
// standalone. They are text in JSON too, not numbers.
constexpr const char* kVersion = "1.8";
constexpr const char* kTiledVersion = "1.8.2";

// Whole numbers as such, others as the shortest text that reads back the same.
std::string number(double value) {
    // Below 1e15 a whole double converts to long long exactly and prints without an exponent, so
    // 32.0 gives "32" and -0.0 gives "0". NaN and the infinities fail this test and go to the
    // stream, so the cast never sees a value it cannot hold.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    std::ostringstream out;
    // Seventeen significant digits are enough for any double to read back as the same value; 0.5
    // stays "0.5", while 0.1 takes all of them.
    out.precision(17);
    out << value;
    return out.str();
}

// The same split as in number(), but the result stays a JSON number. The library dumps a double of
// 32.0 as 32.0, so whole values are turned into integers to come out as 32.
json json_number(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) return static_cast<long long>(value);
    return value;
}

// Cells as Tiled writes them in both formats: one map row a line.
std::string csv_rows(const Layer& layer, const char* separator_at_line_end) {
    // Needs width x height cells in the layer's data, since the loops index it without looking at
    // its size. Each row opens with a line break and the last one has none after it: a 2 x 2 layer
    // of 1, 2, 3, 4 with "," gives "\n1,2,\n3,4". A layer with no rows gives empty text.
    std::string text;
    for (int y = 0; y < layer.height; ++y) {
        text += '\n';
        for (int x = 0; x < layer.width; ++x) {
            // The row is widened to size_t before the multiplication, so a large map does not
            // overflow int. Flip flags stay in the number, as the whole 32-bit value is printed.
            text += std::to_string(layer.data[static_cast<size_t>(y) * layer.width + x]);
            // Every cell but the very last is followed by a separator. JSON allows no comma before
            // the closing bracket, so the last cell must stay without one.
            if (x + 1 < layer.width || y + 1 < layer.height)
                text += x + 1 < layer.width ? "," : separator_at_line_end;
        }
    }
    return text;
}

// ---- XML ----

void xml_properties(pugi::xml_node parent, const Properties& properties) {
    // No properties means no element at all, rather than an empty list.
    if (properties.empty()) return;
    pugi::xml_node list = parent.append_child("properties");
    for (const Property& p : properties) {
        pugi::xml_node node = list.append_child("property");
        node.append_attribute("name") = p.name.c_str();
        // In TMX a property without a type is a string, so only other types are named.
        if (p.type != "string") node.append_attribute("type") = p.type.c_str();
        if (!p.propertytype.empty()) node.append_attribute("propertytype") = p.propertytype.c_str();
        node.append_attribute("value") = p.value.c_str();
    }
}

void xml_image(pugi::xml_node parent, const Image& image) {
    pugi::xml_node node = parent.append_child("image");
    node.append_attribute("source") = image.source.c_str();
    node.append_attribute("width") = image.width;
    node.append_attribute("height") = image.height;
}

// Fills a node the caller has made: the root of a tileset file, or the map's own element, which
// already has its firstgid. That attribute belongs to the map's reference and so is not written
// here.
void xml_tileset(pugi::xml_node node, const Tileset& t) {
    node.append_attribute("version") = kVersion;
    node.append_attribute("tiledversion") = kTiledVersion;
    node.append_attribute("name") = t.name.c_str();
    node.append_attribute("tilewidth") = t.tilewidth;
    node.append_attribute("tileheight") = t.tileheight;
    node.append_attribute("tilecount") = t.tilecount;
    node.append_attribute("columns") = t.columns;
    if (!t.objectalignment.empty()) node.append_attribute("objectalignment") = t.objectalignment.c_str();
    // Zero columns marks a tileset made of separate images, which has no sheet to divide into
    // columns; such tilesets get a grid element. The JSON writer makes the same choice.
    if (t.columns == 0) {
        pugi::xml_node grid = node.append_child("grid");
        grid.append_attribute("orientation") = "orthogonal";
        grid.append_attribute("width") = 1;
        grid.append_attribute("height") = 1;
    }
    xml_properties(node, t.properties);
    if (!t.image.source.empty()) xml_image(node, t.image);
    for (const Tile& tile : t.tiles) {
        pugi::xml_node n = node.append_child("tile");
        n.append_attribute("id") = tile.id;
        if (!tile.type.empty()) n.append_attribute("type") = tile.type.c_str();
        if (!tile.image.source.empty()) xml_image(n, tile.image);
    }
}

// Finishes a document whose root is already built. It changes the document by adding the
// declaration, so call it once for each.
std::string xml_text(pugi::xml_document& doc) {
    // Prepended because the root is already there and an XML declaration must come before it.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    std::ostringstream out;
    doc.save(out, " ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::string xml_map(const Map& m) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("map");
    root.append_attribute("version") = kVersion;
    root.append_attribute("tiledversion") = kTiledVersion;
    root.append_attribute("orientation") = m.orientation.c_str();
    root.append_attribute("renderorder") = "right-down";
    root.append_attribute("width") = m.width;
    root.append_attribute("height") = m.height;
    root.append_attribute("tilewidth") = m.tilewidth;
    root.append_attribute("tileheight") = m.tileheight;
    // Written as 1 or 0 because pugixml would spell a bool attribute "true" or "false".
    root.append_attribute("infinite") = m.infinite ? 1 : 0;
    root.append_attribute("nextlayerid") = m.nextlayerid;
    root.append_attribute("nextobjectid") = m.nextobjectid;
    xml_properties(root, m.properties);
    for (const TilesetRef& ref : m.tilesets) {
        pugi::xml_node node = root.append_child("tileset");
        node.append_attribute("firstgid") = ref.firstgid;
        // An empty source means the tileset is kept in the map, so it is written out in full.
        // Otherwise only the reference goes in, and the loaded copy in `external` is not
        // consulted.
        if (ref.source.empty()) xml_tileset(node, ref.tileset);
        else node.append_attribute("source") = ref.source.c_str();
    }
    for (const Layer& layer : m.layers) {
        if (layer.type == "tilelayer") {
            pugi::xml_node node = root.append_child("layer");
            node.append_attribute("id") = layer.id;
            node.append_attribute("name") = layer.name.c_str();
            node.append_attribute("width") = layer.width;
            node.append_attribute("height") = layer.height;
            pugi::xml_node data = node.append_child("data");
            data.append_attribute("encoding") = "csv";
            // The added line break puts the closing tag on its own line below the last row.
            // pugixml copies the text, so the temporary string may go once the call returns.
            data.append_child(pugi::node_pcdata).set_value((csv_rows(layer, ",") + "\n").c_str());
        } else if (layer.type == "objectgroup") {
            pugi::xml_node node = root.append_child("objectgroup");
            node.append_attribute("id") = layer.id;
            node.append_attribute("name") = layer.name.c_str();
            // In the editor's order: the hero, then the enemies slot by slot.
            node.append_attribute("draworder") = "index";
            for (const Object& o : layer.objects) {
                pugi::xml_node n = node.append_child("object");
                n.append_attribute("id") = o.id;
                if (!o.name.empty()) n.append_attribute("name") = o.name.c_str();
                if (!o.type.empty()) n.append_attribute("type") = o.type.c_str();
                // Zero means no tile, so the attribute is left out. Flip flags are kept in the
                // value: tile 5 flipped horizontally is written as 2147483653.
                if (o.gid) n.append_attribute("gid") = o.gid;
                // number() returns a temporary that lives to the end of the statement, which is
                // long enough because pugixml copies the value.
                n.append_attribute("x") = number(o.x).c_str();
                n.append_attribute("y") = number(o.y).c_str();
                n.append_attribute("width") = number(o.width).c_str();
                n.append_attribute("height") = number(o.height).c_str();
                if (o.rotation != 0) n.append_attribute("rotation") = number(o.rotation).c_str();
                xml_properties(n, o.properties);
            }
        }
    }
    return xml_text(doc);
}

// ---- JSON ----

json json_properties(const Properties& properties) {
    // Starts as an explicit array, since a default json value is null. Callers leave the key out
    // when there are no properties.
    json list = json::array();
    for (const Property& p : properties) {
        json value;
        // Values are held as text and converted here by type. An int's text must start with a
        // number that fits long long, as std::stoll throws otherwise; a bool is true for exactly
        // "true" and false for any other text.
        if (p.type == "int") value = std::stoll(p.value);
        else if (p.type == "bool") value = p.value == "true";
        else value = p.value;
        // A braced list of pairs that each start with a string becomes an object, so this is
        // {"name": ...} and not an array within an array.
        json property = {{"name", p.name}};
        if (!p.propertytype.empty()) property["propertytype"] = p.propertytype;
        property["type"] = p.type;
        property["value"] = value;
        list.push_back(property);
    }
    return list;
}

// The ordered json type keeps keys as they are inserted, so the order of these assignments is the
// order in the file. They are kept alphabetical; put a new key in its place, not at the end.
json json_tileset(const Tileset& t) {
    json j;
    j["columns"] = t.columns;
    if (t.columns == 0) j["grid"] = {{"height", 1}, {"orientation", "orthogonal"}, {"width", 1}};
    if (!t.image.source.empty()) {
        j["image"] = t.image.source;
        j["imageheight"] = t.image.height;
        j["imagewidth"] = t.image.width;
    }
    j["margin"] = 0;
    j["name"] = t.name;
    if (!t.objectalignment.empty()) j["objectalignment"] = t.objectalignment;
    if (!t.properties.empty()) j["properties"] = json_properties(t.properties);
    j["spacing"] = 0;
    j["tilecount"] = t.tilecount;
    j["tiledversion"] = kTiledVersion;
    j["tileheight"] = t.tileheight;
    if (!t.tiles.empty()) {
        json tiles = json::array();
        for (const Tile& tile : t.tiles) {
            json n = {{"id", tile.id}};
            if (!tile.image.source.empty()) {
                n["image"] = tile.image.source;
                n["imageheight"] = tile.image.height;
                n["imagewidth"] = tile.image.width;
            }
            if (!tile.type.empty()) n["type"] = tile.type;
            tiles.push_back(n);
        }
        j["tiles"] = tiles;
    }
    j["tilewidth"] = t.tilewidth;
    j["type"] = "tileset";
    j["version"] = kVersion;
    return j;
}

// The cells stand in for a marker string while the rest is laid out, so that they come out
// one map row a line rather than one number a line.
constexpr const char* kCellsMarker = "@cells@";

// Keys are inserted alphabetically here as well, for the map, its layers and its objects. That is
// why the tests on the layer's type are spread over the loop instead of standing in one branch.
std::string json_map(const Map& m) {
    json j;
    j["compressionlevel"] = -1;
    j["height"] = m.height;
    j["infinite"] = m.infinite;
    json layers = json::array();
    std::string cells;
    for (const Layer& layer : m.layers) {
        json l;
        if (layer.type == "tilelayer") {
            l["data"] = kCellsMarker;
            cells = "[" + csv_rows(layer, ",") + "]";
            l["height"] = layer.height;
        } else {
            l["draworder"] = "index";
        }
        l["id"] = layer.id;
        l["name"] = layer.name;
        if (layer.type == "objectgroup") {
            json objects = json::array();
            for (const Object& o : layer.objects) {
                json n;
                if (o.gid) n["gid"] = o.gid;
                n["height"] = json_number(o.height);
                n["id"] = o.id;
                // Name, type and rotation are written even when empty or zero, whereas the XML
                // writer leaves them out then.
                n["name"] = o.name;
                if (!o.properties.empty()) n["properties"] = json_properties(o.properties);
                n["rotation"] = json_number(o.rotation);
                n["type"] = o.type;
                n["visible"] = true;
                n["width"] = json_number(o.width);
                n["x"] = json_number(o.x);
                n["y"] = json_number(o.y);
                objects.push_back(n);
            }
            l["objects"] = objects;
        }
        l["opacity"] = 1;
        l["type"] = layer.type;
        l["visible"] = true;
        if (layer.type == "tilelayer") l["width"] = layer.width;
        l["x"] = 0;
        l["y"] = 0;
        layers.push_back(l);
    }
    j["layers"] = layers;
    j["nextlayerid"] = m.nextlayerid;
    j["nextobjectid"] = m.nextobjectid;
    j["orientation"] = m.orientation;
    if (!m.properties.empty()) j["properties"] = json_properties(m.properties);
    j["renderorder"] = "right-down";
    j["tiledversion"] = kTiledVersion;
    j["tileheight"] = m.tileheight;
    json tilesets = json::array();
    for (const TilesetRef& ref : m.tilesets) {
        // Both branches give an object, either the whole tileset or just its source, so firstgid
        // can be added to it afterwards.
        json t = ref.source.empty() ? json_tileset(ref.tileset) : json{{"source", ref.source}};
        t["firstgid"] = ref.firstgid;
        tilesets.push_back(t);
    }
    j["tilesets"] = tilesets;
    j["tilewidth"] = m.tilewidth;
    j["type"] = "map";
    j["version"] = kVersion;
    j["width"] = m.width;

    // An indent of one puts each element on its own line. The dump throws if a string is not valid
    // UTF-8.
    std::string text = j.dump(1);
    // The quotes are part of the search text, so that what replaces it stands as an array and not
    // within a string. A map with no tile layer has no marker and its text is left as it is.
    const std::string marker = std::string("\"") + kCellsMarker + "\"";
    if (const size_t at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), cells);
    return text + "\n";
}

}  // namespace

// Only builds the text; putting it in a file is left to the caller. The map must be consistent
// beforehand, as sizes, ids and the next-id counters are written as given, without checks.
std::string write_map(const Map& map, Format format) {
    return format == Format::Xml ? xml_map(map) : json_map(map);
}

std::string write_tileset(const Tileset& tileset, Format format) {
    // The same tileset writers serve embedded tilesets; here the result is the root, and the JSON
    // gets a final line break as a map's does.
    if (format == Format::Json) return json_tileset(tileset).dump(1) + "\n";
    pugi::xml_document doc;
    xml_tileset(doc.append_child("tileset"), tileset);
    return xml_text(doc);
}

}  // namespace tiled
