// The model's small helpers: formats by extension, properties by name, tiles by id.
#include "tiled.h"

namespace tiled {

namespace {

// The first property of that name, or a new one added at the end. The reference holds only until
// the list next grows, so the setters assign through it at once.
Property& slot(Properties& properties, const std::string& name) {
    for (Property& p : properties)
        if (p.name == name) return p;
    properties.push_back({name, "string", ""});
    return properties.back();
}

}  // namespace

// The comparison is case-sensitive, and format is left untouched when the result is false.
bool format_of(const fs::path& file, Format& format) {
    const std::string ext = file.extension().string();
    if (ext == ".tmx") {
        format = Format::Xml;
        return true;
    }
    if (ext == ".tmj" || ext == ".json") {
        format = Format::Json;
        return true;
    }
    return false;
}

const char* tileset_extension(Format format) { return format == Format::Xml ? ".tsx" : ".tsj"; }

// The pointer leads into the list itself and is void once that list grows.
const Property* find(const Properties& properties, std::string_view name) {
    for (const Property& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

// Replaces the whole property, so one that had another type, or an enum's name, loses it.
void set_int(Properties& properties, const std::string& name, long value) {
    slot(properties, name) = {name, "int", std::to_string(value)};
}

void set_string(Properties& properties, const std::string& name, const std::string& value) {
    slot(properties, name) = {name, "string", value};
}

void set_bool(Properties& properties, const std::string& name, bool value) {
    slot(properties, name) = {name, "bool", value ? "true" : "false"};
}

void set_enum(Properties& properties, const std::string& name, const std::string& enum_type,
              const std::string& value) {
    slot(properties, name) = {name, "string", value, enum_type};
}

// Searched by id because tiles holds just the entries its file lists, so an id is not an index.
const Tile* Tileset::tile(uint32_t id) const {
    for (const Tile& t : tiles)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace tiled
