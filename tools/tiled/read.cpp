// Maps and tilesets read from XML or JSON, with the tilesets a map names: the files, and what
// both formats share (reading_xml.cpp and reading_json.cpp hold each format's own).
//
// Every input is bounded before it is worked on: files by Limits::file_bytes, a tile layer's
// cells by its own size and Limits::layer_cells (also while inflating), nesting (JSON's arrays
// and objects, XML's elements) by Limits::depth and what a file holds by Limits::items and
// Limits::objects before parsing, and numbers by the range of the field they go into.
#include <optional>
#include <utility>

#include "cells.h"
#include "file.h"
#include "reading.h"
#include "tiled.h"

namespace tiled {

namespace reading {

namespace {

bool looks_like_json(const std::string& text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string::npos && text[at] == '{';
}

bool read_tileset_file(const fs::path& file, Tileset& t, Reader& r) {
    std::string text, why;
    if (!read_file(file, r.limits.file_bytes, text, why)) {
        r.fail("tileset", why);
        return false;
    }
    const std::string place = "tileset " + file.string();
    return looks_like_json(text) ? read_json_tileset(text, place, t, r) : read_xml_tileset(text, place, t, r);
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

}  // namespace

bool too_many_items(size_t items, const Limits& limits, std::string& why) {
    if (items <= limits.items) return false;
    why = "holds " + std::to_string(items) + " elements and values, more than the " +
          std::to_string(limits.items) + " it may have";
    return true;
}

std::string more_cells_than(size_t cells) {
    return "the cell data holds more than " + std::to_string(cells) + " cells";
}

void read_cells(Layer& layer, const std::string& place, const CellData& data, Reader& r) {
    const std::optional<size_t> size = layer_cells(layer, place, r);
    if (!size) return;  // said already
    std::string why;
    bool ok = false;
    switch (data.form) {
        case CellData::Form::chunks: why = "holds chunks of an infinite map"; break;
        case CellData::Form::csv:
            ok = decode_csv_cells(std::string(data.text), *size, layer.data, why);
            break;
        case CellData::Form::base64:
            ok = decode_base64_cells(std::string(data.text), data.compression, *size, layer.data, why);
            break;
        case CellData::Form::numbers: ok = data.numbers(*size, layer.data, why); break;
        case CellData::Form::unknown: why = data.unknown; break;
    }
    if (!ok && !why.empty()) r.fail(place, why);
}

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

}  // namespace reading

bool read_map(const fs::path& file, Map& m, std::vector<std::string>& errors, const Limits& limits) {
    reading::Reader r{errors, limits, {}};
    const size_t errors_before = errors.size();
    const std::string place = file.filename().string();
    std::string text, why;
    if (!read_file(file, limits.file_bytes, text, why)) {
        r.fail("map", why);
        return false;
    }
    const fs::path folder = file.parent_path();
    auto external = [&](TilesetRef& ref) {
        if (!ref.source.empty()) ref.external = reading::external_tileset(folder / ref.source, r);
    };
    const bool read = reading::looks_like_json(text) ? reading::read_json_map(text, place, m, r, external)
                                                     : reading::read_xml_map(text, place, m, r, external);
    return read && errors.size() == errors_before;
}

}  // namespace tiled
