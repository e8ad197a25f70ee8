/*
 * Builds the command-line branches for the art commands with CLI11 and hands the chosen one to its
 * `run_` function. The constructor ties each option to a field of ArtCommands, so parsing the app
 * fills those fields. After that, chosen() tells whether one of these commands was given, and
 * run() passes the fields on and returns the exit status. Several commands write to the same
 * fields, such as `in_` and `out_`, so a value has meaning only together with the command that was
 * parsed.
 */
#include "art_cli.h"

#include "level.h"

namespace vmp {

namespace {

// Adds a subcommand with one input and one output, both required. CLI11 keeps references to `in`
// and `out` and writes to them during the parse, so they must outlive it; the callers pass fields,
// not locals.
CLI::App* leaf(CLI::App* parent, const char* name, const std::string& what, std::string& in,
               const std::string& in_help, std::string& out, const std::string& out_help) {
    CLI::App* c = parent->add_subcommand(name, what);
    c->add_option("FILE", in, in_help)->required();
    c->add_option("-o,--output", out, out_help)->required();
    return c;
}

}  // namespace

ArtCommands::ArtCommands(CLI::App& app) {
    const char* game_help =
        "the game folder, for the palette (by default the folder above the file's graphics folder, else the "
        "current folder)";
    const char* palette_help = "the palette file to use in place of the game folder's";

    CLI::App* palette =
        app.add_subcommand("palette", "The game's palette to and from the palettes paint programs read.");
    // Makes `palette` alone a parse error. chosen() looks only at the commands below it, so a bare
    // group would otherwise parse and match none of them.
    palette->require_subcommand(1);
    palette_export_ =
        leaf(palette, "export",
             "Write the palette as a GIMP or Aseprite palette, swatches or an Adobe colour table.", in_,
             "the game's palette (" + dos_path(kPaletteFile) + ")", out_, "NAME.gpl, NAME.png or NAME.act");
    palette_import_ =
        leaf(palette, "import", "Write the game's palette from a .gpl, swatch .png or .act file.", in_,
             "the palette to read (.gpl, .png or .act)", out_, "the game's palette (.pal)");
    palette->footer(
        "Colours are those the display shows; importing takes for each component the 6-bit value the display "
        "shows nearest, so a palette exported and imported again is the same file.");

    CLI::App* tiles = app.add_subcommand("tiles", "A tileset file (.til) to and from an indexed PNG.");
    tiles->require_subcommand(1);
    tiles_export_ =
        leaf(tiles, "export", "Write the tiles as an indexed PNG with the game's palette.", in_,
             "the tileset file (" + dos_path("graphics\\cave.til") + ")", out_, "the picture (.png)");
    // The range starts at 1 because run_tiles_export takes 0 as "pick the number of columns
    // yourself"; a typed 0 is refused.
    tiles_export_
        ->add_option("--columns", columns_, "tiles to a row (by default as many as fill every row, up to 16)")
        ->check(CLI::Range(1, 256));
    tiles_import_ = leaf(tiles, "import",
                         "Write a tileset file from a picture of " + std::to_string(TILE_SIDE) + " x " +
                             std::to_string(TILE_SIDE) + " tiles.",
                         in_, "the picture (.png)", out_, "the tileset file (.til)");
    // As with the columns, 0 stands for the default count in run_tiles_import and cannot be typed.
    tiles_import_
        ->add_option("--count", count_,
                     "tiles to take (by default as many as the picture was exported with, "
                     "or all)")
        ->check(CLI::Range(1, 65535));
    tiles_import_->add_flag("--nearest", nearest_, "colours off the game's palette take the nearest entry");
    tiles->footer(
        "An indexed PNG with the game's palette keeps its indices; any other picture is mapped colour by "
        "colour to the game's palette, and a colour that is not in it is refused with its place (or takes "
        "the nearest entry with --nearest).");

    CLI::App* sprite = app.add_subcommand("sprite", "A sprite file (.spr) to and from an indexed PNG.");
    sprite->require_subcommand(1);
    sprite_export_ =
        leaf(sprite, "export",
             "Write the sprite as an indexed PNG, colour " + std::to_string(SEE_THROUGH) + " see-through.",
             in_, "the sprite file (" + dos_path("graphics\\bat.spr") + ")", out_, "the picture (.png)");
    // Here too 0 is kept for the default, the width from the .nfo.
    sprite_export_->add_option("--width", width_, "pixels a row (by default what the kind's .nfo gives)")
        ->check(CLI::Range(1, 65535));
    sprite_import_ = leaf(sprite, "import",
                          "Write a sprite file from a picture; see-through pixels become colour " +
                              std::to_string(SEE_THROUGH) + ".",
                          in_, "the picture (.png)", out_, "the sprite file (.spr)");
    sprite_import_->add_flag("--nearest", nearest_,
                             "colours off the game's palette take the nearest entry, half see-through pixels "
                             "either colour " +
                                 std::to_string(SEE_THROUGH) + " or solid");
    sprite->footer(
        "A sprite the editor loads (an enemy kind's, the hero's, the pointer's) is checked as the editor "
        "checks it "
        "at start-up: its width and height against the kind's .nfo, or the hero's 29 x 40 and the pointer's "
        "20 x 20.");

    // The palette commands are left out: they work on the files named as input and output, and
    // their functions take no ArtOptions.
    for (CLI::App* c : {tiles_export_, tiles_import_, sprite_export_, sprite_import_}) {
        c->add_option("--game", game_, game_help);
        c->add_option("--palette", palette_, palette_help);
    }

    new_ = app.add_subcommand("new", "Make a new level as the editor's menu makes it.");
    new_->add_option("--tileset", tileset_, "1 (Wood), 2 (Vornak) or 3 (Cave)")->required();
    new_->add_option("--size", size_, "WIDTHxHEIGHT in tiles, such as 60x40")->required();
    // The delimiter splits one argument, so `1,3` arrives as the two entries "1" and "3". They
    // stay text, since a kind may also be given by name.
    new_->add_option("--enemies", enemies_, "the enemy kinds the level may use, by number or name: 1,3")
        ->delimiter(',');
    // Declared here and not through leaf(), as a new level has no input file.
    new_->add_option("-o,--output", out_, "the level file (.vmp)")->required();
    new_->add_flag("--force", force_, "replace a file that is already there");
    new_->footer(
        "Every cell is tile 0 and the hero starts at (0, 0), as in a new level of the editor's menu.");
}

// Call it after the parse. A new command must be added to this list as well as to run().
bool ArtCommands::chosen() const {
    for (const CLI::App* c : {palette_export_, palette_import_, tiles_export_, tiles_import_, sprite_export_,
                              sprite_import_, new_})
        if (c->parsed()) return true;
    return false;
}

// Call it only when chosen() is true: the last line runs `new` without testing for it, so with no
// command parsed it would still try to make a level.
int ArtCommands::run() const {
    // Filled by position: game folder, palette, nearest. The order must follow the members of
    // ArtOptions, where an empty path means the default.
    const ArtOptions options{game_, palette_, nearest_};
    if (palette_export_->parsed()) return run_palette_export(in_, out_);
    if (palette_import_->parsed()) return run_palette_import(in_, out_);
    if (tiles_export_->parsed()) return run_tiles_export(in_, out_, columns_, options);
    if (tiles_import_->parsed()) return run_tiles_import(in_, out_, count_, options);
    if (sprite_export_->parsed()) return run_sprite_export(in_, out_, width_, options);
    if (sprite_import_->parsed()) return run_sprite_import(in_, out_, options);
    return run_new(tileset_, size_, enemies_, out_, force_);
}

}  // namespace vmp
