// Maps and tilesets read from XML or JSON, with the tilesets a map names.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "cells.h"
#include "tiled.h"

namespace tiled {

namespace {

using json = nlohmann::json;

struct Reader {
    std::vector<std::string>& errors;
    void fail(const std::string& place, const std::string& what) { errors.push_back(place + ": " + what); }
};

bool read_text(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool looks_like_json(const std::string& text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string::npos && text[at] == '{';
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

long long json_int(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return 0;
    if (it->is_number_unsigned())
        return static_cast<long long>(std::min<unsigned long long>(it->get<unsigned long long>(), LLONG_MAX));
    return it->get<long long>();
}

// Numbers held to what the fields can take, as the XML reader holds them.
int json_int32(const json& j, const char* key) {
    return static_cast<int>(std::clamp<long long>(json_int(j, key), INT32_MIN, INT32_MAX));
}

uint32_t json_uint32(const json& j, const char* key) {
    return static_cast<uint32_t>(std::clamp<long long>(json_int(j, key), 0, UINT32_MAX));
}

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
        } else if (v->is_number_integer()) {
            prop.value = std::to_string(json_int(p, "value"));
        } else {
            prop.value = v->dump();
        }
        out.push_back(prop);
    }
}

void json_tileset(const json& j, Tileset& t) {
    t.name = json_string(j, "name");
    t.tilewidth = json_int32(j, "tilewidth");
    t.tileheight = json_int32(j, "tileheight");
    t.tilecount = json_uint32(j, "tilecount");
    t.columns = json_int32(j, "columns");
    t.objectalignment = json_string(j, "objectalignment");
    t.image = {json_string(j, "image"), json_int32(j, "imagewidth"), json_int32(j, "imageheight")};
    if (auto tiles = j.find("tiles"); tiles != j.end() && tiles->is_array())
        for (const json& n : *tiles)
            if (n.is_object())
                t.tiles.push_back(
                    {json_uint32(n, "id"),
                     json_class(n),
                     {json_string(n, "image"), json_int32(n, "imagewidth"), json_int32(n, "imageheight")}});
    json_properties(j, t.properties);
}

// ---- files ----

bool read_tileset_file(const fs::path& file, Tileset& t, Reader& r) {
    const std::string place = "tileset " + file.string();
    std::string text;
    if (!read_text(file, text)) {
        r.fail(place, "cannot be read");
        return false;
    }
    if (looks_like_json(text)) {
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            r.fail(place, "is not a JSON tileset");
            return false;
        }
        json_tileset(j, t);
        return true;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_string(text.c_str());
    if (!parsed || !doc.child("tileset")) {
        r.fail(place, parsed ? "is not a TSX tileset" : std::string("is not XML: ") + parsed.description());
        return false;
    }
    xml_tileset(doc.child("tileset"), t);
    return true;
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
            if (data.child("chunk")) {
                ok = false;
                why = "holds chunks of an infinite map";
            } else if (encoding == "csv") {
                ok = decode_csv_cells(data.text().get(), layer.data, why);
            } else if (encoding == "base64") {
                ok = decode_base64_cells(data.text().get(), data.attribute("compression").value(), layer.data,
                                         why);
            } else if (encoding.empty()) {
                for (pugi::xml_node t : data.children("tile"))
                    layer.data.push_back(t.attribute("gid").as_uint());
            } else {
                ok = false;
                why = "cell data in the encoding " + encoding + " cannot be read";
            }
            if (!ok) r.fail(place, why);
        } else if (kind == "objectgroup") {
            layer.type = "objectgroup";
            for (pugi::xml_node n : node.children("object")) {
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
        layer.id = json_int32(l, "id");
        layer.name = json_string(l, "name");
        const std::string place = "layer '" + layer.name + "'";
        if (layer.type == "tilelayer") {
            layer.width = json_int32(l, "width");
            layer.height = json_int32(l, "height");
            auto data = l.find("data");
            std::string why;
            bool ok = true;
            if (l.contains("chunks")) {
                ok = false;
                why = "holds chunks of an infinite map";
            } else if (data == l.end()) {
                ok = false;
                why = "has no cell data";
            } else if (data->is_array()) {
                for (const json& v : *data) {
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
                ok = decode_base64_cells(data->get<std::string>(), json_string(l, "compression"), layer.data,
                                         why);
            } else {
                ok = false;
                why = "the cell data cannot be read";
            }
            if (!ok) r.fail(place, why);
        } else if (layer.type == "objectgroup") {
            if (auto objects = l.find("objects"); objects != l.end() && objects->is_array()) {
                for (const json& n : *objects) {
                    if (!n.is_object()) continue;
                    Object o;
                    o.id = json_int32(n, "id");
                    o.name = json_string(n, "name");
                    o.type = json_class(n);
                    o.gid = json_uint32(n, "gid");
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

bool read_map(const fs::path& file, Map& m, std::vector<std::string>& errors) {
    Reader r{errors};
    const size_t errors_before = errors.size();
    const std::string place = file.filename().string();
    std::string text;
    if (!read_text(file, text)) {
        r.fail(file.string(), "cannot be read");
        return false;
    }
    const fs::path folder = file.parent_path();
    auto external = [&](TilesetRef& ref) {
        if (!ref.source.empty()) read_tileset_file(folder / ref.source, ref.tileset, r);
    };
    if (looks_like_json(text)) {
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object() || json_string(j, "type") != "map") {
            r.fail(place, "is not a Tiled JSON map");
            return false;
        }
        m.orientation = json_string(j, "orientation");
        m.width = json_int32(j, "width");
        m.height = json_int32(j, "height");
        m.tilewidth = json_int32(j, "tilewidth");
        m.tileheight = json_int32(j, "tileheight");
        m.infinite = j.contains("infinite") && j["infinite"].is_boolean() && j["infinite"].get<bool>();
        json_properties(j, m.properties);
        if (auto sets = j.find("tilesets"); sets != j.end() && sets->is_array()) {
            for (const json& s : *sets) {
                if (!s.is_object()) continue;
                TilesetRef ref;
                ref.firstgid = json_uint32(s, "firstgid");
                ref.source = json_string(s, "source");
                if (ref.source.empty()) json_tileset(s, ref.tileset);
                external(ref);
                m.tilesets.push_back(ref);
            }
        }
        if (auto layers = j.find("layers"); layers != j.end()) json_layers(*layers, m, r);
        return errors.size() == errors_before;
    }

    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_string(text.c_str());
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
        m.tilesets.push_back(ref);
    }
    xml_layers(root, m, r);
    return errors.size() == errors_before;
}

}  // namespace tiled
