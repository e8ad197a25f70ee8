#include "tilesets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>
#include <vector>

#include "convert.h"
#include "convert_names.h"
#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "picture.h"
#include "platform/careful_files.h"

namespace vmp {

namespace {

using pc::files::Flush;
using pc::files::Folder;

constexpr size_t kMostTilesetBytes = size_t{64} << 20;  // as the map reader takes

// What a kept tileset read for rewriting may hold: one of Tiled's nests a few levels deep, and
// a designer's additions to a few hundred tiles (properties, terrains, animations, shapes) are
// far fewer elements; a file past these is refused before it is parsed.
tiled::Limits tileset_limits() {
    tiled::Limits limits;
    limits.file_bytes = kMostTilesetBytes;
    limits.depth = 32;
    limits.items = 500000;
    return limits;
}

// Brings the attribute `name` of `node` to `value`; true when it was not so already.
bool set_attribute(pugi::xml_node node, const char* name, const std::string& value) {
    pugi::xml_attribute a = node.attribute(name);
    // The test of `a` tells a missing attribute from an empty one, since pugixml gives "" as the
    // value of both; a missing one is added even when the wanted value is empty.
    if (a && value == a.value()) return false;
    if (!a) a = node.append_attribute(name);
    a.set_value(value.c_str());
    return true;
}

// Numbers are compared as decimal text, so a file holding "014" counts as different from 14 and is
// rewritten.
bool set_attribute(pugi::xml_node node, const char* name, long value) {
    return set_attribute(node, name, std::to_string(value));
}

// The first child of `parent` named `name`, made (before `before`, if any) where there is none.
pugi::xml_node child(pugi::xml_node parent, const char* name, bool& changed, pugi::xml_node before = {}) {
    // `changed` is only ever raised here, never cleared, so one flag can gather the result of many
    // calls.
    if (pugi::xml_node c = parent.child(name)) return c;
    changed = true;
    return before ? parent.insert_child_before(name, before) : parent.append_child(name);
}

bool set_image(pugi::xml_node parent, const tiled::Image& image, bool& changed) {
    // The result is `changed` as a whole, including what was already raised before the call, not
    // just whether this image differed.
    pugi::xml_node node = child(parent, "image", changed);
    changed |= set_attribute(node, "source", image.source);
    changed |= set_attribute(node, "width", image.width);
    changed |= set_attribute(node, "height", image.height);
    return changed;
}

// Brings what vmptool owns in a kept tileset (its root `node`) to what `want` says. True when
// something changed; everything else stays as it stood.
bool update_tileset(pugi::xml_node node, const tiled::Tileset& want) {
    // The calls below are joined with |= because it always runs its right side; with || the first
    // change would skip every later attribute.
    bool changed = false;
    changed |= set_attribute(node, "tilewidth", want.tilewidth);
    changed |= set_attribute(node, "tileheight", want.tileheight);
    changed |= set_attribute(node, "tilecount", static_cast<long>(want.tilecount));
    changed |= set_attribute(node, "columns", want.columns);
    // An alignment that `want` leaves empty is not cleared in the file, so one set there by hand
    // survives.
    if (!want.objectalignment.empty())
        changed |= set_attribute(node, "objectalignment", want.objectalignment);
    if (!want.properties.empty()) {
        // A new properties list goes ahead of the other children. In a node without children
        // first_child() is a null handle, and child() then appends instead.
        pugi::xml_node list = child(node, "properties", changed, node.first_child());
        for (const tiled::Property& p : want.properties) {
            // Properties are matched by name, so those in the file that `want` does not name are
            // neither altered nor removed.
            pugi::xml_node property = list.find_child_by_attribute("property", "name", p.name.c_str());
            if (!property) {
                property = list.append_child("property");
                property.append_attribute("name") = p.name.c_str();
                changed = true;
            }
            // String is the type Tiled assumes when none is given, so it is not written out.
            if (p.type != "string") changed |= set_attribute(property, "type", p.type);
            changed |= set_attribute(property, "value", p.value);
        }
    }
    if (!want.image.source.empty()) set_image(node, want.image, changed);
    for (const tiled::Tile& tile : want.tiles) {
        // Tiles are matched by id, not by position: a file holding tiles 0 and 5 that should also
        // have 3 gets 3 appended after 5. Tiles whose id `want` lacks stay.
        pugi::xml_node n = node.find_child_by_attribute("tile", "id", std::to_string(tile.id).c_str());
        if (!n) {
            n = node.append_child("tile");
            n.append_attribute("id") = tile.id;
            changed = true;
        }
        if (!tile.type.empty()) changed |= set_attribute(n, "type", tile.type);
        if (!tile.image.source.empty()) set_image(n, tile.image, changed);
    }
    return changed;
}

// Makes the file `name` of `folder` hold `want`: written whole where there is none, else brought
// up to date in place and written only when that changed it.
bool keep_tileset(const Folder& folder, const std::string& name, const tiled::Tileset& want,
                  std::string& why) {
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return folder.write(name, tiled::write_tileset(want, tiled::Format::Xml), &why);
    const std::string file = pc::files::printable(folder.path_of(name));
    std::string text;
    if (!folder.read(name, kMostTilesetBytes, &text, &why)) return false;
    if (!tiled::xml_within(text, tileset_limits(), why)) {
        why = file + " " + why + "; it was left as it was";
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
        text.data(), text.size(),
        pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_doctype);
    pugi::xml_node root = doc.child("tileset");
    if (!parsed || !root) {
        why = file + " is not a tileset in Tiled's XML" +
              (parsed ? std::string() : " (" + std::string(parsed.description()) + ")") +
              "; mend it, or delete it to have it made again";
        return false;
    }
    if (!update_tileset(root, want)) return true;
    // One space a level: with the nesting bounded, no line's indentation grows past it.
    std::ostringstream out;
    doc.save(out, " ", pugi::format_indent, pugi::encoding_utf8);
    return folder.write(name, out.str(), &why);
}

// Writes a tileset made fresh, or keeps the one there (`kept`).
bool put_tileset(const Folder& folder, const std::string& name, bool kept, tiled::Format format,
                 const tiled::Tileset& t, std::string& why) {
    return kept ? keep_tileset(folder, name, t, why)
                : write_into(folder, name, tiled::write_tileset(t, format), why, Flush::none);
}

// A tileset's source as a map in `map_folder` names it.
std::string source_from(const fs::path& map_folder, const fs::path& file) {
    // The map in game/maps and the tileset in game/tiled give "../tiled/name.tsx". The relative
    // path is empty when none can be formed, as between two drives, and then the file's own path
    // is used. generic_string gives forward slashes on Windows too.
    const fs::path relative = file.lexically_relative(map_folder);
    return (relative.empty() ? file : relative).generic_string();
}

std::vector<UINT8> tiles_picture(int tileset, const Palette& palette) {
    const int tiles = std::max<int>(0, tiles_in_set(static_cast<INT16>(tileset), -1));
    std::vector<int> numbers(static_cast<size_t>(tiles));
    // Tile n sits at place n of the sheet, so a tile's id in the tileset equals its number in the
    // level.
    for (int n = 0; n < tiles; ++n) numbers[static_cast<size_t>(n)] = n;
    return encode_png(tile_sheet(numbers, sheet_columns(tiles)), palette, 1, std::nullopt);
}

std::vector<UINT8> sprite_png(const SpriteImage& image, const Palette& palette) {
    // Sprites name kTransparent as the see-through colour, while tile sheets pass nullopt and have
    // none.
    return encode_png(sprite_picture(image.pixels, image.width, image.height), palette, 1, kTransparent);
}

// The tiles of `tileset` (loaded) and their image into `folder`, kept or made fresh; `file` is
// the tileset's.
bool write_tiles_tileset(const Folder& folder, bool kept, tiled::Format format, int tileset,
                         const Palette& palette, fs::path& file, std::string& why) {
    const std::string name = tiles_tileset_name(tileset);
    const std::string tileset_name = name + (kept ? ".tsx" : tiled::tileset_extension(format));
    file = folder.path_of(tileset_name);
    const tiled::Tileset t = tiles_tileset(tileset, name + ".png");
    const std::vector<UINT8> png = tiles_picture(tileset, palette);
    // An image (as any file vmptool writes) that comes out as it was is left untouched.
    return write_into(folder, name + ".png", png, why, Flush::none) &&
           put_tileset(folder, tileset_name, kept, format, t, why);
}

// The sprites tileset and its images into `folder`; `file` stays empty when there is no sprite.
bool write_sprites_tileset(const Folder& folder, bool kept, tiled::Format format, const Sprites& sprites,
                           const Palette& palette, fs::path& file, std::string& why) {
    const std::vector<SpriteImage> images = sprite_images(sprites);
    if (images.empty()) return true;
    // Beside a map, a link standing in the place of the sprites' folder is replaced by a
    // folder, as a link at any file written there is; in the game's tiled/, a folder of our
    // own, it is refused by name. Nothing goes through it either way.
    struct stat st {};
    if (!kept && ::fstatat(folder.fd(), kSpritesFolder, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode) && !folder.remove(kSpritesFolder, &why))
        return false;
    const Folder pictures = folder.own(kSpritesFolder, &why);
    if (!pictures.valid()) return false;
    const std::string prefix = std::string(kSpritesFolder) + "/";
    for (const SpriteImage& image : images) {
        const std::string name =
            image.file.compare(0, prefix.size(), prefix) == 0 ? image.file.substr(prefix.size()) : image.file;
        if (!write_into(pictures, name, sprite_png(image, palette), why, Flush::none)) return false;
    }
    const std::string tileset_name =
        std::string(kSpritesName) + (kept ? ".tsx" : tiled::tileset_extension(format));
    file = folder.path_of(tileset_name);
    return put_tileset(folder, tileset_name, kept, format, sprites_tileset(images), why);
}

}  // namespace

bool write_map_tilesets(const Level& level, const Sprites& sprites, const Palette& palette,
                        const fs::path& game, const fs::path& map_file, tiled::Format format,
                        MapTilesets& sources, std::string& why) {
    const fs::path map_folder = map_file.parent_path();
    std::error_code ec;
    const bool kept = fs::exists(game / kProjectFile, ec);
    // The game's own tilesets go into its tiled/ folder, a folder of ours; fresh ones beside the
    // map, in the folder the designer named.
    const Folder folder = kept ? Folder::open(game.string(), &why).own(kGameTilesetsFolder, &why)
                               : Folder::open(map_folder.string(), &why);
    if (!folder.valid()) return false;
    const int tileset = level.header.tileset;
    sources = {};

    if (std::max<int>(0, tiles_in_set(static_cast<INT16>(tileset), -1)) > 0) {
        fs::path file;
        if (!write_tiles_tileset(folder, kept, format, tileset, palette, file, why)) return false;
        sources.tiles = source_from(map_folder, file);
    }

    // The numbers this level holds past the tileset's tiles: without a project the map's own,
    // beside it; with one, the game's tileset of every number past them.
    if (std::vector<int> numbers = numbers_without_graphics(level); !numbers.empty()) {
        const int tiles = std::max<int>(0, tiles_in_set(static_cast<INT16>(tileset), -1));
        if (kept) {
            numbers.clear();
            for (int n = tiles; n < static_cast<int>(kCellNumbers); ++n) numbers.push_back(n);
        }
        const std::string name = (kept ? tiles_tileset_name(tileset) : map_file.stem().string()) + "-numbers";
        const std::string tileset_name = name + (kept ? ".tsx" : tiled::tileset_extension(format));
        const tiled::Tileset t = numbers_tileset(numbers, name + ".png");
        if (!write_into(
                folder, name + ".png",
                encode_png(tile_sheet(numbers, static_cast<int>(numbers.size())), palette, 1, std::nullopt),
                why, Flush::none) ||
            !put_tileset(folder, tileset_name, kept, format, t, why))
            return false;
        sources.numbers = source_from(map_folder, folder.path_of(tileset_name));
        sources.number_list = numbers;
    }

    fs::path file;
    if (!write_sprites_tileset(folder, kept, format, sprites, palette, file, why)) return false;
    if (!file.empty()) sources.sprites = source_from(map_folder, file);
    return true;
}

bool write_game_tilesets(const fs::path& game, std::string& why) {
    Palette palette;
    if (!enter_game(game, why) || !load_palette(palette, why)) return false;
    const Folder folder = Folder::open(game.string(), &why).own(kGameTilesetsFolder, &why);
    if (!folder.valid()) return false;
    for (int number = 0; number <= INT8_MAX; ++number) {
        if (!tileset_file(static_cast<INT16>(number))) continue;
        std::free(tile);  // the tiles of the tileset before: each load makes a new block
        tile = nullptr;
        fs::path file;
        if (!load_tiles(number, why) ||
            !write_tiles_tileset(folder, true, tiled::Format::Xml, number, palette, file, why))
            return false;
    }
    std::vector<std::string> unused;
    fs::path file;
    return write_sprites_tileset(folder, true, tiled::Format::Xml,
                                 load_sprites(every_kind(), std::array<bool, kKinds>{}, unused), palette,
                                 file, why);
}

}  // namespace vmp
