// The Tiled library's XML reader: maps (.tmx) and tilesets (.tsx), bounded before parsing.
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "reading.h"
#include "tiled.h"

namespace tiled {

namespace reading {

namespace {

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
            CellData cells;
            cells.text = data.text().get();
            cells.compression = data.attribute("compression").value();
            const std::string encoding = data.attribute("encoding").value();
            if (data.child("chunk")) cells.form = CellData::Form::chunks;
            else if (encoding == "csv") cells.form = CellData::Form::csv;
            else if (encoding == "base64") cells.form = CellData::Form::base64;
            else if (encoding.empty()) cells.form = CellData::Form::numbers;
            else cells.unknown = "cell data in the encoding " + encoding + " cannot be read";
            cells.numbers = [data](size_t most, std::vector<uint32_t>& out, std::string& why) {
                for (pugi::xml_node t : data.children("tile")) {
                    if (out.size() == most) {
                        why = more_cells_than(most);
                        return false;
                    }
                    out.push_back(t.attribute("gid").as_uint());
                }
                return true;
            };
            read_cells(layer, place, cells, r);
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

}  // namespace

bool read_xml_map(std::string& text, const std::string& place, Map& m, Reader& r,
                  const std::function<void(TilesetRef&)>& external) {
    std::string why;
    if (const size_t objects = count_elements(text, "object"); objects > r.limits.objects) {
        r.too_many_objects(place, objects);
        return false;
    }
    if (!xml_within(text, r.limits, why)) {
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
    return true;
}

bool read_xml_tileset(std::string& text, const std::string& place, Tileset& t, Reader& r) {
    std::string why;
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

}  // namespace reading

bool xml_within(const std::string& text, const Limits& limits, std::string& why) {
    if (reading::xml_too_deep(text, limits.depth)) {
        why = "nests elements more than " + std::to_string(limits.depth) + " deep";
        return false;
    }
    return !reading::too_many_items(reading::xml_items(text), limits, why);
}

}  // namespace tiled
