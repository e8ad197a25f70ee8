// The Tiled library's readers of maps and tilesets, shared by its XML and its JSON reader: the
// reading's state and bounds, and the one decoder of a tile layer's cells. Not part of the
// library's interface (tiled.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tiled.h"

namespace tiled::reading {

// One reading of a map and the tilesets it names.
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

// The refusal of a file holding more elements and attributes (XML) or values (JSON) than
// Limits::items; false when it holds no more.
bool too_many_items(size_t items, const Limits& limits, std::string& why);

// "the cell data holds more than N cells"
std::string more_cells_than(size_t cells);

// A tile layer's cell data as a file holds it.
struct CellData {
    enum class Form { unknown, chunks, csv, base64, numbers } form = Form::unknown;
    std::string_view text;    // csv and base64
    std::string compression;  // base64
    std::string unknown;      // why data of no known form cannot be read
    // numbers: appends at most `most` tile numbers to `out`; false, with why, past them or for
    // one that is no tile number.
    std::function<bool(size_t most, std::vector<uint32_t>& out, std::string& why)> numbers;
};

// The layer's cells from its data, held to the layer's size and Limits::layer_cells before any
// is read (also while inflating); what is wrong said through the reader.
void read_cells(Layer& layer, const std::string& place, const CellData& data, Reader& r);

// The tileset a reference in `file`'s folder names, from the reader's store or read into it.
std::shared_ptr<const Tileset> external_tileset(const fs::path& file, Reader& r);

// A map or tileset of each format, from its whole text (which the XML reader parses in place);
// `place` names it in messages. The map's external tilesets are read through `external`.
bool read_json_map(std::string& text, const std::string& place, Map& m, Reader& r,
                   const std::function<void(TilesetRef&)>& external);
bool read_xml_map(std::string& text, const std::string& place, Map& m, Reader& r,
                  const std::function<void(TilesetRef&)>& external);
bool read_json_tileset(std::string& text, const std::string& place, Tileset& t, Reader& r);
bool read_xml_tileset(std::string& text, const std::string& place, Tileset& t, Reader& r);

}  // namespace tiled::reading
