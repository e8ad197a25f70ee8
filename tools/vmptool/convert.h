// A level as a Tiled map and back.
//
// The map has one tile layer and one object layer. The tile layer uses a tileset of all 256
// tile numbers: the tileset's own tiles, then squares of the colour of the number where the
// editor has no tile graphics. The object layer holds the hero and the placed enemies as
// tile objects of a second tileset made of their sprites (tile 0 the hero, tile N the kind
// an enemy slot's sort N names), or as rectangles where the game folder has no sprite.
// The header fields that Tiled has no notion of are map properties.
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

// The tileset of a level's tile numbers, drawn in `image` (16 tiles to a row).
tiled::Tileset tiles_tileset(int tileset_number, const std::string& image);
constexpr int kSheetColumns = 16;

// The sprites tileset's images, one a tile: the hero and each loaded kind.
struct SpriteImage {
    uint32_t id;
    std::string file;  // relative to the tileset
    const UINT8* pixels;
    int width, height;
};
std::vector<SpriteImage> sprite_images(const Sprites& sprites);
tiled::Tileset sprites_tileset(const std::vector<SpriteImage>& images);

// The map of `level`. With no sprite images, `sprites_source` is empty and every object
// is a rectangle.
tiled::Map level_to_map(const Level& level, const Sprites& sprites, const std::string& tiles_source,
                        const std::string& sprites_source);

// The level a map describes. What a level cannot hold is said in `problems`, each naming
// its place; `notes` tell of fields that were worked out rather than taken as they stood.
bool map_to_level(const tiled::Map& map, Level& level, std::vector<std::string>& problems,
                  std::vector<std::string>& notes);

}  // namespace vmp
