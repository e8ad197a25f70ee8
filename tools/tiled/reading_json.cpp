// The Tiled library's JSON reader: maps (.tmj) and tilesets (.tsj), bounded before parsing.
#include <climits>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "reading.h"
#include "tiled.h"

namespace tiled {

namespace reading {

namespace {

using json = nlohmann::json;

// What a pass over JSON text outside its strings finds: whether arrays and objects nest more
// than `limit` deep, and how many values it holds at most (one for each array and object, and
// one after each comma). Found before parsing, so that the parser never sees text too deep or
// too large to hold in memory; text that is not JSON may give any answer, the parser refuses it.
struct JsonShape {
    bool too_deep = false;
    size_t values = 1;
};
JsonShape json_shape(const std::string& text, int limit) {
    JsonShape shape;
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++shape.values;
            if (++depth > limit) {
                shape.too_deep = true;
                return shape;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',') {
            ++shape.values;
        }
    }
    return shape;
}

// Parses JSON no deeper than the limit; false, with `why`, for anything else. The depth is found
// before parsing rather than by a parser callback, which makes the parser look through an
// object's members again after each member that is an object (time growing with their square).
bool parse_json(const std::string& text, const Limits& limits, json& j, std::string& why) {
    if (!json_within(text, limits, why)) return false;
    j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "is not JSON";
        return false;
    }
    return true;
}

std::string json_string(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double json_double(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A number as a whole number, if it is one within the range of long long. Fractions are cut
// towards zero, as the XML reader cuts them.
std::optional<long long> whole(const json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(LLONG_MAX)) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    const double d = v.get<double>();
    // 2^63 is exact as a double; below it every double converts.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return static_cast<long long>(d);
}

// Numbers of a field: within [low, high], or an error naming the field and 0.
struct Fields {
    Reader& r;
    std::string place;

    long long number(const json& j, const char* key, long long low, long long high) const {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number()) return 0;
        const std::optional<long long> value = whole(*it);
        if (!value || *value < low || *value > high) {
            r.fail(place, std::string(key) + " is " + it->dump() + ", outside " + std::to_string(low) + ".." +
                              std::to_string(high));
            return 0;
        }
        return *value;
    }
    int int32(const json& j, const char* key) const {
        return static_cast<int>(number(j, key, INT32_MIN, INT32_MAX));
    }
    uint32_t uint32(const json& j, const char* key) const {
        return static_cast<uint32_t>(number(j, key, 0, UINT32_MAX));
    }
};

std::string json_class(const json& j) {
    return j.contains("class") ? json_string(j, "class") : json_string(j, "type");
}

void json_properties(const json& j, Properties& out) {
    auto it = j.find("properties");
    if (it == j.end() || !it->is_array()) return;
    for (const json& p : *it) {
        if (!p.is_object()) continue;
        Property prop{json_string(p, "name"), json_string(p, "type"), ""};
        if (prop.type.empty()) prop.type = "string";
        auto v = p.find("value");
        if (v == p.end()) {
        } else if (v->is_string()) {
            prop.value = v->get<std::string>();
        } else if (v->is_boolean()) {
            prop.value = v->get<bool>() ? "true" : "false";
        } else {
            // Numbers as written; a class's members as JSON (their nesting is bounded by the parse).
            prop.value = v->dump();
        }
        out.push_back(prop);
    }
}

void json_tileset(const json& j, Tileset& t, const Fields& f) {
    t.name = json_string(j, "name");
    t.tilewidth = f.int32(j, "tilewidth");
    t.tileheight = f.int32(j, "tileheight");
    t.tilecount = f.uint32(j, "tilecount");
    t.columns = f.int32(j, "columns");
    t.objectalignment = json_string(j, "objectalignment");
    t.image = {json_string(j, "image"), f.int32(j, "imagewidth"), f.int32(j, "imageheight")};
    if (auto tiles = j.find("tiles"); tiles != j.end() && tiles->is_array())
        for (const json& n : *tiles)
            if (n.is_object())
                t.tiles.push_back(
                    {f.uint32(n, "id"),
                     json_class(n),
                     {json_string(n, "image"), f.int32(n, "imagewidth"), f.int32(n, "imageheight")}});
    json_properties(j, t.properties);
}

void json_layers(const json& list, Map& m, Reader& r) {
    if (!list.is_array()) return;
    for (const json& l : list) {
        if (!l.is_object()) continue;
        Layer layer;
        layer.type = json_string(l, "type");
        layer.name = json_string(l, "name");
        const std::string place = "layer '" + layer.name + "'";
        const Fields f{r, place};
        layer.id = f.int32(l, "id");
        if (layer.type == "tilelayer") {
            layer.width = f.int32(l, "width");
            layer.height = f.int32(l, "height");
            auto data = l.find("data");
            CellData cells;
            if (l.contains("chunks")) {
                cells.form = CellData::Form::chunks;
            } else if (data == l.end()) {
                cells.unknown = "has no cell data";
            } else if (data->is_array()) {
                cells.form = CellData::Form::numbers;
                cells.numbers = [&data](size_t most, std::vector<uint32_t>& out, std::string& why) {
                    if (data->size() > most) {
                        why = more_cells_than(most);
                        return false;
                    }
                    for (const json& v : *data) {
                        if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0)) {
                            why = "the cell data holds something that is not a tile number";
                            return false;
                        }
                        const unsigned long long gid = v.get<unsigned long long>();
                        if (gid > 0xFFFFFFFFull) {
                            why = "the cell data holds a number too large for a tile";
                            return false;
                        }
                        out.push_back(static_cast<uint32_t>(gid));
                    }
                    return true;
                };
            } else if (data->is_string() && json_string(l, "encoding") == "base64") {
                cells.form = CellData::Form::base64;
                cells.text = data->get_ref<const std::string&>();
                cells.compression = json_string(l, "compression");
            } else {
                cells.unknown = "the cell data cannot be read";
            }
            read_cells(layer, place, cells, r);
        } else if (layer.type == "objectgroup") {
            if (auto objects = l.find("objects"); objects != l.end() && objects->is_array()) {
                for (const json& n : *objects) {
                    if (!n.is_object() || !r.keep_object()) continue;
                    Object o;
                    const Fields of{r, "object"};
                    o.id = of.int32(n, "id");
                    o.name = json_string(n, "name");
                    o.type = json_class(n);
                    o.gid = Fields{r, "object " + std::to_string(o.id)}.uint32(n, "gid");
                    o.x = json_double(n, "x");
                    o.y = json_double(n, "y");
                    o.width = json_double(n, "width");
                    o.height = json_double(n, "height");
                    o.rotation = json_double(n, "rotation");
                    json_properties(n, o.properties);
                    layer.objects.push_back(o);
                }
            }
        }
        m.layers.push_back(layer);
    }
}

}  // namespace

bool read_json_map(std::string& text, const std::string& place, Map& m, Reader& r,
                   const std::function<void(TilesetRef&)>& external) {
    std::string why;
    json j;
    if (!parse_json(text, r.limits, j, why) || json_string(j, "type") != "map") {
        r.fail(place, why.empty() || why == "is not JSON" ? "is not a Tiled JSON map" : why);
        return false;
    }
    const Fields f{r, place};
    m.orientation = json_string(j, "orientation");
    m.width = f.int32(j, "width");
    m.height = f.int32(j, "height");
    m.tilewidth = f.int32(j, "tilewidth");
    m.tileheight = f.int32(j, "tileheight");
    m.infinite = j.contains("infinite") && j["infinite"].is_boolean() && j["infinite"].get<bool>();
    json_properties(j, m.properties);
    if (auto sets = j.find("tilesets"); sets != j.end() && sets->is_array()) {
        for (const json& s : *sets) {
            if (!s.is_object()) continue;
            TilesetRef ref;
            ref.firstgid = Fields{r, "tileset"}.uint32(s, "firstgid");
            ref.source = json_string(s, "source");
            if (ref.source.empty())
                json_tileset(s, ref.tileset, Fields{r, "tileset '" + json_string(s, "name") + "'"});
            external(ref);
            m.tilesets.push_back(std::move(ref));
        }
    }
    if (auto layers = j.find("layers"); layers != j.end()) json_layers(*layers, m, r);
    if (r.objects > r.limits.objects) r.too_many_objects(place, r.objects);
    return true;
}

bool read_json_tileset(std::string& text, const std::string& place, Tileset& t, Reader& r) {
    std::string why;
    json j;
    if (!parse_json(text, r.limits, j, why)) {
        r.fail(place, why == "is not JSON" ? "is not a JSON tileset" : why);
        return false;
    }
    json_tileset(j, t, Fields{r, place});
    return true;
}

}  // namespace reading

bool json_within(const std::string& text, const Limits& limits, std::string& why) {
    const reading::JsonShape shape = reading::json_shape(text, limits.depth);
    if (shape.too_deep) {
        why = "nests arrays and objects more than " + std::to_string(limits.depth) + " deep";
        return false;
    }
    return !reading::too_many_items(shape.values, limits, why);
}

}  // namespace tiled
