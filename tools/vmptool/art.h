// The art pipeline: the game's palette, tiles and sprites to and from the pictures artists
// draw, and a new level as the editor's menu makes it. Each command returns the exit status
// (commands.h). Every file goes through the replace that leaves it whole or as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gamedefs/GAMEDEFS.h"

namespace vmp {

namespace fs = std::filesystem;

// data\ulvane.pal to .gpl (GIMP, Aseprite), .png (swatches) or .act (Adobe colour table), and back.
int run_palette_export(const fs::path& pal, const fs::path& out);
int run_palette_import(const fs::path& in, const fs::path& out);

struct ArtOptions {
    fs::path game;     // empty: the game folder the file is in (image.h)
    fs::path palette;  // empty: the game folder's
    bool nearest = false;
};

// A tileset file (.til) as an indexed PNG of 14 x 14 tiles, `columns` to a row (0: the most
// that fill every row, up to 16), and back; `count` 0 takes the count the PNG was exported with.
int run_tiles_export(const fs::path& til, const fs::path& out, int columns, const ArtOptions& options);
int run_tiles_import(const fs::path& png, const fs::path& out, int count, const ArtOptions& options);

// A sprite file as an indexed PNG `width` wide (0: the width its kind's .nfo gives), colour 31
// see-through, and back, checked against the .nfo as the editor checks it at start-up.
int run_sprite_export(const fs::path& spr, const fs::path& out, int width, const ArtOptions& options);
int run_sprite_import(const fs::path& png, const fs::path& out, const ArtOptions& options);

// A new level: tileset 1 to 3, `size` as WxH, `enemies` the kinds by number or name.
int run_new(int tileset, const std::string& size, const std::vector<std::string>& enemies,
            const fs::path& out, bool replace);

}  // namespace vmp
