// The tilesets an exported map refers to, with their images. Without a Tiled project in the
// game folder they are made beside the map, fresh at every export. With one, they are the
// game's own, in its tiled/ folder, shared by every map of the game and kept: a later export
// brings up to date only what it owns in them (the image, the tile size and count, the
// properties import reads, the sprites' images and types), and only where the game's art
// changed (the tileset of the tile numbers past a tileset's tiles holds every such number), so that what a
// designer adds in Tiled (tile properties, terrain sets, animations, collision shapes) stays.
#pragma once

#include <string>
#include <vector>

#include "game.h"
#include "tiled/tiled.h"

namespace vmp {

constexpr const char* kProjectFile = "veldrune.tiled-project";  // in the game folder
constexpr const char* kGameTilesetsFolder = "tiled";            // in the game folder

// The tilesets' sources as the map names them, relative to it; empty for one it has none of.
struct MapTilesets {
    std::string tiles, numbers, sprites;
    std::vector<int> number_list;  // the numbers tileset's numbers, tile by tile
};

// Writes the tilesets of `level` for the map `map_file` (in `format`), the game's being
// `game`, and says in `sources` how the map names them. False, with `why`, when one cannot be
// written, or a kept one is not a tileset that can be brought up to date.
bool write_map_tilesets(const Level& level, const Sprites& sprites, const Palette& palette,
                        const fs::path& game, const fs::path& map_file, tiled::Format format,
                        MapTilesets& sources, std::string& why);

// The game's own tilesets, every one with tiles and the sprites, kept in `game`/tiled/ (always
// TSX: one file whoever exports). It enters the game folder, as the commands do. False, with
// `why`, when the game's files cannot be read or a tileset cannot be written.
bool write_game_tilesets(const fs::path& game, std::string& why);

}  // namespace vmp
