// The game folder: its palette, the tiles of a level's tileset and the sprites of the hero
// and the enemy kinds, loaded with the editor's loaders into the editor's globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "level.h"

namespace vmp {

using Palette = std::array<std::array<UINT8, 3>, 256>;  // 8-bit red, green, blue as shown

// The hero's and the enemy kinds' sprites that are loaded: `::hero`, and `fiende_sprite[i]`
// with its size in `fiendesaker[i]`.
struct Sprites {
    bool hero = false;
    std::array<bool, kKinds> kinds{};
};

// Makes `dir` the current folder, since the game's files are named relative to it.
bool enter_game(const fs::path& dir, std::string& why);

// The game's palette through the display's DAC after the switch to graphics mode.
bool load_palette(Palette& palette, std::string& why);

// The tiles of tileset `number` into `tile` (for the tilesets that have a tile file).
bool load_tiles(int number, std::string& why);

// The hero's sprite and the sprites of the kinds `wanted` marks. What the folder lacks is
// left out, and said in `warnings` for the hero and the kinds `used` marks.
Sprites load_sprites(const std::array<bool, kKinds>& wanted, const std::array<bool, kKinds>& used,
                     std::vector<std::string>& warnings);

// Frees the tiles and sprites loaded, so that the next level drawn shows only its own.
void forget_graphics();

// The kinds a level has chosen (vald_fiende 1), as the editor loads them.
std::array<bool, kKinds> chosen_kinds(const mapinfo& header);
// Every kind the game has files for.
std::array<bool, kKinds> every_kind();
// The kinds a level chooses or places.
std::array<bool, kKinds> used_kinds(const mapinfo& header);

}  // namespace vmp
