// vmptool: information, checks and pictures of Veldrune level files (.vmp), and the way to and
// from Tiled, the tile map editor.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "platform/headless/headless.h"
#include "tools/tiled-extension/install.h"

static int run(int argc, char** argv) {
    CLI::App app{
        "Veldrune level files (.vmp): information, checks, pictures, and Tiled maps to and from them.",
        "vmptool"};
    app.require_subcommand(1);
    app.footer(
        "Game files are read from the game folder (--game, by default the current folder): "
        "graphics\\*.til, graphics\\*.spr, graphics\\*.nfo and data\\ulvane.pal.\n"
        "Exit status: 0 done, 1 problems found or refused, 2 a command line that cannot be used.");

    std::string level, out, game = ".";
    bool json = false, no_objects = false;
    int scale = 1;

    CLI::App* info = app.add_subcommand("info", "Show a level's size, tileset, hero start and enemies.");
    info->add_option("LEVEL", level, "the level file (.vmp)")->required();
    info->add_flag("--json", json, "as JSON");

    CLI::App* check = app.add_subcommand("check", "List every problem the game or the editor would trip on.");
    check->add_option("LEVEL", level, "the level file (.vmp)")->required();
    check->add_option("--game", game, "the game folder")->capture_default_str();
    check->footer(
        "One line a problem, with its byte offset in the file; \"ok\" and exit status 0 when there is none.");

    CLI::App* render =
        app.add_subcommand("render", "Draw the whole level as the editor shows it, as an indexed PNG.");
    render->add_option("LEVEL", level, "the level file (.vmp)")->required();
    render->add_option("-o,--output", out, "the picture (.png)")->required();
    render->add_option("--game", game, "the game folder")->capture_default_str();
    render->add_option("--scale", scale, "pixels a side for each level pixel")
        ->check(CLI::Range(1, 16))
        ->capture_default_str();
    render->add_flag("--no-objects", no_objects, "tiles only: no hero and no enemies");

    CLI::App* exporter =
        app.add_subcommand("export", "Write a level as a Tiled map (TMX or JSON) with its tilesets.");
    exporter->add_option("LEVEL", level, "the level file (.vmp)")->required();
    exporter->add_option("-o,--output", out, "the map: NAME.tmx (XML) or NAME.tmj (JSON)")->required();
    exporter->add_option("--game", game, "the game folder")->capture_default_str();
    exporter->footer(
        "Beside the map: the level's tileset (wood, cave, ...) with its PNG, and the sprites tileset with "
        "the "
        "hero's and the enemies' first frames in sprites/.");

    CLI::App* importer = app.add_subcommand("import", "Write a level from a Tiled map made by export.");
    importer->add_option("MAP", level, "the Tiled map (.tmx or .tmj)")->required();
    importer->add_option("-o,--output", out, "the level file (.vmp)")->required();
    importer->footer("Nothing is written when the map holds what a level cannot: the reasons are listed.");

    vmp::TiledExtensionCommand extension(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? vmp::kDone : vmp::kUsage;
    }

    // The editor's code runs on the headless machine; nothing here waits for input.
    headless::reset();
    if (*info) return vmp::run_info(level, json);
    if (*check) return vmp::run_check(level, game);
    if (*render) return vmp::run_render(level, out, game, scale, !no_objects);
    if (extension.chosen()) return extension.run();
    if (*exporter) return vmp::run_export(level, out, game);
    return vmp::run_import(level, out);
}

int main(int argc, char** argv) {
    // A failure the commands do not report themselves still ends as a refusal, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vmptool: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vmptool: unexpected failure\n");
    }
    return vmp::kProblems;
}
