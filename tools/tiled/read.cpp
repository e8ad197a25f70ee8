// Maps and tilesets read from XML or JSON, with the tilesets a map names.
//
// Every input is bounded before it is worked on: files by Limits::file_bytes, a tile layer's
// cells by its own size and Limits::layer_cells (also while inflating), nesting (JSON's arrays
// and objects, XML's elements) by Limits::depth and what a file holds by Limits::items and
// Limits::objects before parsing, and numbers by the range of the field they go into.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <utility>

#include "cells.h"
#include "file.h"
#include "tiled.h"

namespace tiled {

namespace {

using json = nlohmann::json;

struct Reader {
    std::vector<std::string>& errors;
    const Limits& limits;
    // Each external tileset by its path, read once however often it is named.
    std::map<fs::path, std::shared_ptr<const Tileset>> tilesets;

    // Objects seen in the object layers; those past Limits::objects are counted, not kept.
    size_t objects = 0;

    void fail(const std::string& place, const std::string& what) { errors.push_back(place + ": " + what); }
    bool keep_object() { return objects++ < limits.objects; }
    // The refusal of a map with more objects than the limit.
    void too_many_objects(const std::string& place, size_t count) {
        fail(place, std::to_string(count) + " objects, more than the " + std::to_string(limits.objects) +
                        " it may have" + limits.objects_note);
    }
};

bool looks_like_json(const std::string& text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string::npos && text[at] == '{';
}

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

// The refusal of a file holding more elements and attributes (XML) or values (JSON) than
// Limits::items; false when it holds no more.
bool too_many_items(size_t items, const Limits& limits, std::string& why) {
    if (items <= limits.items) return false;
    why = "holds " + std::to_string(items) + " elements and values, more than the " +
          std::to_string(limits.items) + " it may have";
    return true;
}

// Where a comment, CDATA section or processing instruction starting at `at` ends (its last
// character, or the end of the text when it is not closed); npos when none starts there.
size_t passed_over_end(const std::string& text, size_t at) {
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (const auto& [open, close] : kinds) {
        if (text.compare(at, open.size(), open) != 0) continue;
        const size_t found = text.find(close, at);
        return found == std::string::npos ? text.size() : found + close.size() - 1;
    }
    return std::string::npos;
}

// How many elements named `name` XML text holds, counted before it is parsed so that a map of
// millions of them is refused before any of them is built. Comments, CDATA sections and
// processing instructions are passed over; elsewhere a '<' always begins markup.
size_t count_elements(const std::string& text, std::string_view name) {
    size_t count = 0;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (const size_t end = passed_over_end(text, at); end != std::string::npos) at = end;
        else if (text.compare(at + 1, name.size(), name) == 0 && at + 1 + name.size() < text.size() &&
                 std::string_view(" \t\r\n/>").find(text[at + 1 + name.size()]) != std::string_view::npos)
            ++count;
    }
    return count;
}

// How many elements and attributes XML text holds at most (every element start and every '='
// outside comments, CDATA sections and processing instructions), counted before it is parsed,
// as each takes memory in the parsed document.
size_t xml_items(const std::string& text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '=') {
            ++count;
        } else if (c == '<') {
            if (const size_t end = passed_over_end(text, at); end != std::string::npos) at = end;
            else ++count;
        }
    }
    return count;
}

// Whether XML text nests elements more than `limit` deep, found before it is parsed: every
// element start not closed by "/>" goes one deeper, every end tag one back. Attribute values are
// passed over whole (a quoted "/>" closes nothing), as are comments, CDATA sections, processing
// instructions and declarations; text that is not XML may give any answer, the parser refuses it.
bool xml_too_deep(const std::string& text, int limit) {
    int depth = 0;
    for (size_t at = text.find('<'); at != std::string::npos && at + 1 < text.size();
         at = text.find('<', at + 1)) {
        if (const size_t end = passed_over_end(text, at); end != std::string::npos) {
            at = end;
            continue;
        }
        const char next = text[at + 1];
        if (next == '/') {
            --depth;
        } else if (next != '!') {
            size_t j = at + 1;
            while (j < text.size() && text[j] != '>') {
                if (text[j] == '"' || text[j] == '\'') {
                    const size_t close = text.find(text[j], j + 1);
                    if (close == std::string::npos) return false;
                    j = close;
                }
                ++j;
            }
            if (j >= text.size()) return false;
            if (text[j - 1] != '/' && ++depth > limit) return true;
            at = j;
            continue;
        }
        const size_t close = text.find('>', at);
        if (close == std::string::npos) return false;
        at = close;
    }
    return false;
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

// ---- XML ----

void xml_properties(pugi::xml_node node, Properties& out) {
    for (pugi::xml_node p : node.child("properties").children("property")) {
        Property prop{p.attribute("name").value(), p.attribute("type").as_string("string"), ""};
        // Long strings may be kept as the element's text.
        prop.value = p.attribute("value") ? p.attribute("value").value() : p.text().get();
        out.push_back(prop);
    }
}

std::string xml_class(pugi::xml_node node) {
    return node.attribute("class") ? node.attribute("class").value() : node.attribute("type").value();
}

Image xml_image(pugi::xml_node node) {
    return {node.attribute("source").value(), node.attribute("width").as_int(),
            node.attribute("height").as_int()};
}

void xml_tileset(pugi::xml_node node, Tileset& t) {
    t.name = node.attribute("name").value();
    t.tilewidth = node.attribute("tilewidth").as_int();
    t.tileheight = node.attribute("tileheight").as_int();
    t.tilecount = node.attribute("tilecount").as_uint();
    t.columns = node.attribute("columns").as_int();
    t.objectalignment = node.attribute("objectalignment").value();
    if (pugi::xml_node image = node.child("image")) t.image = xml_image(image);
    for (pugi::xml_node n : node.children("tile"))
        t.tiles.push_back({n.attribute("id").as_uint(), xml_class(n), xml_image(n.child("image"))});
    xml_properties(node, t.properties);
}

// ---- JSON ----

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

// ---- files ----

bool read_tileset_file(const fs::path& file, Tileset& t, Reader& r) {
    const std::string place = "tileset " + file.string();
    std::string text, why;
    if (!read_file(file, r.limits.file_bytes, text, why)) {
        r.fail("tileset", why);
        return false;
    }
    if (looks_like_json(text)) {
        json j;
        if (!parse_json(text, r.limits, j, why)) {
            r.fail(place, why == "is not JSON" ? "is not a JSON tileset" : why);
            return false;
        }
        json_tileset(j, t, Fields{r, place});
        return true;
    }
    if (!xml_within(text, r.limits, why)) {
        r.fail(place, why);
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(text.data(), text.size());
    if (!parsed || !doc.child("tileset")) {
        r.fail(place, parsed ? "is not a TSX tileset" : std::string("is not XML: ") + parsed.description());
        return false;
    }
    xml_tileset(doc.child("tileset"), t);
    return true;
}

// The tileset a reference names, from the reader's store or read into it.
std::shared_ptr<const Tileset> external_tileset(const fs::path& file, Reader& r) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(file, ec);
    if (ec) key = file.lexically_normal();
    auto [at, fresh] = r.tilesets.try_emplace(key);
    if (fresh) {
        auto t = std::make_shared<Tileset>();
        read_tileset_file(file, *t, r);
        at->second = std::move(t);
    }
    return at->second;
}

// A tile layer's size, held to the limit before any of its cells are read; none (and an error)
// when it is beyond it.
std::optional<size_t> layer_cells(const Layer& layer, const std::string& place, Reader& r) {
    if (layer.width < 0 || layer.height < 0) {
        r.fail(place,
               "a size of " + std::to_string(layer.width) + " x " + std::to_string(layer.height) + " cells");
        return std::nullopt;
    }
    const auto cells =
        static_cast<unsigned long long>(layer.width) * static_cast<unsigned long long>(layer.height);
    if (cells > r.limits.layer_cells) {
        r.fail(place, std::to_string(layer.width) + " x " + std::to_string(layer.height) +
                          " cells, more than the " + std::to_string(r.limits.layer_cells) +
                          " a layer may have");
        return std::nullopt;
    }
    return static_cast<size_t>(cells);
}

void xml_layers(pugi::xml_node parent, Map& m, Reader& r) {
    for (pugi::xml_node node : parent.children()) {
        const std::string kind = node.name();
        Layer layer;
        layer.id = node.attribute("id").as_int();
        layer.name = node.attribute("name").value();
        const std::string place = "layer '" + layer.name + "'";
        if (kind == "layer") {
            layer.type = "tilelayer";
            layer.width = node.attribute("width").as_int();
            layer.height = node.attribute("height").as_int();
            pugi::xml_node data = node.child("data");
            const std::string encoding = data.attribute("encoding").value();
            std::string why;
            bool ok = true;
            const std::optional<size_t> size = layer_cells(layer, place, r);
            const size_t cells = size.value_or(0);
            if (!size) {
                ok = false;  // said already
            } else if (data.child("chunk")) {
                ok = false;
                why = "holds chunks of an infinite map";
            } else if (encoding == "csv") {
                ok = decode_csv_cells(data.text().get(), cells, layer.data, why);
            } else if (encoding == "base64") {
                ok = decode_base64_cells(data.text().get(), data.attribute("compression").value(), cells,
                                         layer.data, why);
            } else if (encoding.empty()) {
                for (pugi::xml_node t : data.children("tile")) {
                    if (layer.data.size() == cells) {
                        ok = false;
                        why = "the cell data holds more than " + std::to_string(cells) + " cells";
                        break;
                    }
                    layer.data.push_back(t.attribute("gid").as_uint());
                }
            } else {
                ok = false;
                why = "cell data in the encoding " + encoding + " cannot be read";
            }
            if (!ok && !why.empty()) r.fail(place, why);
        } else if (kind == "objectgroup") {
            layer.type = "objectgroup";
            for (pugi::xml_node n : node.children("object")) {
                if (!r.keep_object()) continue;
                Object o;
                o.id = n.attribute("id").as_int();
                o.name = n.attribute("name").value();
                o.type = xml_class(n);
                o.gid = n.attribute("gid").as_uint();
                o.x = n.attribute("x").as_double();
                o.y = n.attribute("y").as_double();
                o.width = n.attribute("width").as_double();
                o.height = n.attribute("height").as_double();
                o.rotation = n.attribute("rotation").as_double();
                xml_properties(n, o.properties);
                layer.objects.push_back(o);
            }
        } else if (kind == "imagelayer") {
            layer.type = "imagelayer";
        } else if (kind == "group") {
            layer.type = "group";
        } else {
            continue;
        }
        m.layers.push_back(layer);
    }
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
            std::string why;
            bool ok = true;
            const std::optional<size_t> size = layer_cells(layer, place, r);
            const size_t cells = size.value_or(0);
            if (!size) {
                ok = false;  // said already
            } else if (l.contains("chunks")) {
                ok = false;
                why = "holds chunks of an infinite map";
            } else if (data == l.end()) {
                ok = false;
                why = "has no cell data";
            } else if (data->is_array()) {
                if (data->size() > cells) {
                    ok = false;
                    why = "the cell data holds more than " + std::to_string(cells) + " cells";
                }
                for (size_t i = 0; ok && i < data->size(); ++i) {
                    const json& v = (*data)[i];
                    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0)) {
                        ok = false;
                        why = "the cell data holds something that is not a tile number";
                        break;
                    }
                    const unsigned long long gid = v.get<unsigned long long>();
                    if (gid > 0xFFFFFFFFull) {
                        ok = false;
                        why = "the cell data holds a number too large for a tile";
                        break;
                    }
                    layer.data.push_back(static_cast<uint32_t>(gid));
                }
            } else if (data->is_string() && json_string(l, "encoding") == "base64") {
                ok = decode_base64_cells(data->get<std::string>(), json_string(l, "compression"), cells,
                                         layer.data, why);
            } else {
                ok = false;
                why = "the cell data cannot be read";
            }
            if (!ok && !why.empty()) r.fail(place, why);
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

bool json_within(const std::string& text, const Limits& limits, std::string& why) {
    const JsonShape shape = json_shape(text, limits.depth);
    if (shape.too_deep) {
        why = "nests arrays and objects more than " + std::to_string(limits.depth) + " deep";
        return false;
    }
    return !too_many_items(shape.values, limits, why);
}

bool xml_within(const std::string& text, const Limits& limits, std::string& why) {
    if (xml_too_deep(text, limits.depth)) {
        why = "nests elements more than " + std::to_string(limits.depth) + " deep";
        return false;
    }
    return !too_many_items(xml_items(text), limits, why);
}

bool read_map(const fs::path& file, Map& m, std::vector<std::string>& errors, const Limits& limits) {
    Reader r{errors, limits, {}};
    const size_t errors_before = errors.size();
    const std::string place = file.filename().string();
    std::string text, why;
    if (!read_file(file, limits.file_bytes, text, why)) {
        r.fail("map", why);
        return false;
    }
    const fs::path folder = file.parent_path();
    auto external = [&](TilesetRef& ref) {
        if (!ref.source.empty()) ref.external = external_tileset(folder / ref.source, r);
    };
    if (looks_like_json(text)) {
        json j;
        if (!parse_json(text, limits, j, why) || json_string(j, "type") != "map") {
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
        if (r.objects > limits.objects) r.too_many_objects(place, r.objects);
        return errors.size() == errors_before;
    }

    if (const size_t objects = count_elements(text, "object"); objects > limits.objects) {
        r.too_many_objects(place, objects);
        return false;
    }
    if (!xml_within(text, limits, why)) {
        r.fail(place, why);
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer_inplace(text.data(), text.size());
    pugi::xml_node root = doc.child("map");
    if (!parsed || !root) {
        r.fail(place, parsed ? "is not a TMX map" : std::string("is not XML: ") + parsed.description());
        return false;
    }
    m.orientation = root.attribute("orientation").value();
    m.width = root.attribute("width").as_int();
    m.height = root.attribute("height").as_int();
    m.tilewidth = root.attribute("tilewidth").as_int();
    m.tileheight = root.attribute("tileheight").as_int();
    m.infinite = root.attribute("infinite").as_int() != 0;
    xml_properties(root, m.properties);
    for (pugi::xml_node s : root.children("tileset")) {
        TilesetRef ref;
        ref.firstgid = s.attribute("firstgid").as_uint();
        ref.source = s.attribute("source").value();
        if (ref.source.empty()) xml_tileset(s, ref.tileset);
        external(ref);
        m.tilesets.push_back(std::move(ref));
    }
    xml_layers(root, m, r);
    return errors.size() == errors_before;
}

}  // namespace tiled
