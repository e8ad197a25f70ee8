// A level as a Tiled map and back.
//
// The map has one tile layer and one object layer. The tile layer uses the level's tileset,
// its real tiles only, and, when the level holds tile numbers past them, a small tileset of
// just those numbers, drawn as the editor draws them: squares of the number's colour. The
// object layer holds the hero and the placed enemies as tile objects of a tileset made of
// their sprites (tile 0 the hero, tile N the kind an enemy slot's sort N names), or as
// rectangles where the game folder has no sprite. The header fields that Tiled has no notion
// of are map properties with readable names; import also reads the names earlier exports used.
#pragma once

#include <string>
#include <vector>

#include "game.h"
#include "tiled/tiled.h"

namespace vmp {

// The file names of the tilesets beside an exported map.
std::string tiles_tileset_name(int tileset_number);  // "wood", "cave", ..., without extension
constexpr const char* kSpritesName = "sprites";
constexpr const char* kSpritesFolder = "sprites";

// The tileset of a level's tileset's real tiles, drawn in `image`, `sheet_columns` to a row.
tiled::Tileset tiles_tileset(int tileset_number, const std::string& image);
// Tiles a row in a sheet of `count` tiles: as many as fill every row, at most 16.
int sheet_columns(int count);

// The tile numbers a level holds past its tileset's tiles, in rising order.
std::vector<int> numbers_without_graphics(const Level& level);
// The tileset of those numbers, drawn in `image` in one row, in the same order.
tiled::Tileset numbers_tileset(const std::vector<int>& numbers, const std::string& image);
constexpr const char* kNumbersTilesetName = "tile numbers without graphics";

// The sprites tileset's images, one a tile: the hero and each loaded kind.
struct SpriteImage {
    uint32_t id;
    std::string file;  // relative to the tileset
    const UINT8* pixels;
    int width, height;
};
std::vector<SpriteImage> sprite_images(const Sprites& sprites);
tiled::Tileset sprites_tileset(const std::vector<SpriteImage>& images);

// The map of `level`. `tiles_source` is empty for a tileset without tile graphics and
// `numbers_source` when every number has its tile; `numbers` are that tileset's numbers, tile by
// tile (those the level holds, or every one past the tiles). With no sprite images, `sprites_source` is
// empty and every object is a rectangle.
tiled::Map level_to_map(const Level& level, const Sprites& sprites, const std::string& tiles_source,
                        const std::string& numbers_source, const std::vector<int>& numbers,
                        const std::string& sprites_source);

// The level a map describes. What a level cannot hold is said in `problems`, each naming
// its place; `notes` tell of fields that were worked out rather than taken as they stood.
bool map_to_level(const tiled::Map& map, Level& level, std::vector<std::string>& problems,
                  std::vector<std::string>& notes);

}  // namespace vmp
