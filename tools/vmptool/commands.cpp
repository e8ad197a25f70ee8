/*
 * Prints what a level file holds, draws it as a PNG, and turns it into a Tiled map and back.
 * Levels come in through open_level, which also notes a file that is longer or shorter than header
 * and grid; load_game then enters the game folder and loads palette and tiles from it. Entering
 * changes the current folder, so draw_level, run_export and run_import make their paths full
 * beforehand. Tiles and sprites live in globals of the editor's code, so the order of loading and
 * drawing matters. Messages go to stderr, results to stdout or a file, and each run_ function
 * returns an exit code.
 */
#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "convert.h"
#include "editor/VORNEDIT.h"
#include "game.h"
#include "graphics/GRAFIK2.h"
#include "level_files.h"
#include "picture.h"
#include "platform/game_folder.h"
#include "platform/new_game.h"
#include "postcard.h"
#include "text.h"
#include "tilesets.h"

namespace vmp {

// Here `level` is the word put before the message, such as "warning: " or "note: ", not a game
// level.
void say(const std::string& what, const char* level) {
    std::fprintf(stderr, "vmptool: %s%s\n", level, one_line(what).c_str());
}

std::string one_line(const std::string& text) {
    std::string out;
    // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass for
    // a control character. As it is, such bytes go through unchanged and UTF-8 names stay
    // readable.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) out += pc::files::printable(std::string(1, c));
        else out += c;
    return out;
}

void say_error(const std::string& message) { say(message); }

// Indented and without the program's name, as it continues the message said before it.
void say_more(const std::string& what) { std::fprintf(stderr, "  %s\n", one_line(what).c_str()); }

int write_output(const fs::path& out, const std::vector<UINT8>& bytes) {
    std::string why;
    // No bytes is how render_png tells that it failed, so this is refused here instead of being
    // written as an empty file.
    if (bytes.empty()) {
        say("cannot make the picture " + out.string());
        return kProblems;
    }
    if (!write_file(out, bytes, why)) {
        say(why);
        return kProblems;
    }
    return kDone;
}

namespace {

using json = nlohmann::ordered_json;

// It is also the threshold in common_cause, which sums up a cause when its cells are more than the
// list can show.
constexpr size_t kProblemsShown = 20;  // of a refused import

// The thumbnails up to this size are the icons a file manager shows in lists.
constexpr int kIconThumbnail = 32;

void say_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) say(w, "warning: ");
}

// Cells refused for one reason ("layer 'tiles', cell (3, 0): flipped horizontally; ...") are
// most often one change made in Tiled: more of them than are listed are said in one line first.
std::string common_cause(const std::vector<std::string>& problems) {
    // Counts messages with their cell cut out: "layer 'tiles', cell (3, 0): flipped horizontally"
    // is counted under "layer 'tiles': flipped horizontally".
    std::map<std::string, size_t> causes;
    for (const std::string& p : problems) {
        const size_t cell = p.find(", cell (");
        const size_t reason = cell == std::string::npos ? cell : p.find("): ", cell);
        // Messages that name no cell are left out of the count.
        if (reason != std::string::npos) ++causes[p.substr(0, cell) + ": " + p.substr(reason + 3)];
    }
    const auto most = std::max_element(causes.begin(), causes.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // The test for end() comes first, as there is nothing to look at when no message named a cell.
    // Twenty cells of one cause give no line, twenty-one do.
    if (most == causes.end() || most->second <= kProblemsShown) return "";
    return std::to_string(most->second) + " cells of " + most->first;
}

// Loads the level and tells, as a warning, when the file is not exactly header and grid.
bool open_level(const fs::path& file, Level& level, std::vector<std::string>& warnings) {
    std::string why;
    std::vector<UINT8> bytes;
    // The level is loaded only if the read succeeded, and both report through the same `why`.
    if (!read_level_file(file, bytes, why) || !load_level(bytes, file, level, why)) {
        say_error(why);
        return false;
    }
    const size_t size = bytes.size();
    // A file of the wrong length still counts as opened: the caller gets its warnings and true,
    // and decides when to print them.
    const int64_t expected = file_bytes_for(level.width(), level.height());
    if (static_cast<int64_t>(size) < expected)
        warnings.push_back(file.filename().string() + " is " + std::to_string(size) + " bytes, short of " +
                           std::to_string(expected) +
                           ": what is missing counts as zero, as the editor loads it");
    if (static_cast<int64_t>(size) > expected)
        warnings.push_back(file.filename().string() + " has " +
                           std::to_string(static_cast<int64_t>(size) - expected) +
                           " bytes after the grid, which the editor ignores");
    return true;
}

// Gives a text for any number, so that run_info can describe a level whose tileset is unknown.
std::string tileset_text(int number) {
    if (const char* name = tileset_name(static_cast<INT16>(number))) {
        const int tiles = tiles_in_set(static_cast<INT16>(number), -1);
        // A known set can have 0 tiles, which is told in words rather than as a count.
        return std::to_string(number) + " (" + name + ", " +
               (tiles ? std::to_string(tiles) + " tiles" : "no tile graphics") + ")";
    }
    return std::to_string(number) + " (not one of the editor's tilesets: no tile graphics)";
}

bool valid_utf8(const std::string& text) {
    // Leaves the judgement to the JSON library: dump() with its default settings throws type_error
    // on text that is not UTF-8.
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// The header fields the editor carries without using them, where they hold something.
std::vector<std::string> unused_with_data(const mapinfo& h) {
    std::vector<std::string> fields;
    // The count and the array are tested apart, so items left in the array behind a count of 0
    // still show.
    if (h.antalsaker) fields.push_back("item_count");
    if (!all_zero(h.saker, sizeof h.saker)) fields.push_back("items");
    if (!all_zero(h.krosstiles, sizeof h.krosstiles)) fields.push_back("smashable_tiles");
    if (!all_zero(h.exits, sizeof h.exits)) fields.push_back("exits");
    return fields;
}

// The extension is to be given in lower case with its dot, as ".vmp".
bool has_extension(const fs::path& file, const std::string& extension) {
    return lower_extension(file) == extension && !file.stem().empty();
}

bool load_game(const fs::path& game, int tileset, Palette& palette) {
    std::string why;
    // The order is needed: palette and tiles are read from the current folder, which enter_game
    // sets. The first failure stops the chain, so `why` is about that step. The folder stays
    // entered after the return.
    if (!enter_game(game, why) || !load_palette(palette, why) || !load_tiles(tileset, why)) {
        // Most often no game folder was found above the level, and its own folder was tried.
        if (!pc::holds_game(game.string()))
            why += "; " + game.string() + " holds no graphics and data folders";
        say_error(why);
        return false;
    }
    return true;
}

}  // namespace

fs::path game_folder(const fs::path& given, const fs::path& level, bool or_demo) {
    // The first answer wins: the folder given, one found above the level, the demo if allowed, and
    // last the level's own folder. That last one is not tested for holding a game, so a wrong
    // guess shows when load_game fails.
    if (!given.empty()) return full_path(given);
    if (const std::string found = pc::game_folder_of(full_path(level).string()); !found.empty()) return found;
    if (or_demo)
        if (const std::string demo = pc::find_demo_game(); !demo.empty()) return full_path(demo);
    return full_path(level).parent_path();
}

int run_info(const fs::path& file, bool as_json) {
    Level level;
    std::vector<std::string> warnings;
    // No game folder is needed here: what is printed comes from the level file and the built-in
    // names.
    if (!open_level(file, level, warnings)) return kProblems;
    say_warnings(warnings);
    const mapinfo& h = level.header;
    // A postcard's level: its own bytes, and the name it carries.
    std::vector<UINT8> stored;
    std::string card, not_read;
    std::error_code ec;
    // Reads the file again, as open_level does not hand its bytes out. For a postcard the size
    // told is that of the level it carries, otherwise that of the file on disk.
    const auto bytes = read_level_file(file, stored, not_read, &card) && !card.empty()
                           ? static_cast<int64_t>(stored.size())
                           : static_cast<int64_t>(fs::file_size(file, ec));

    // Built for the plain text too, which takes its enemies and chosen kinds from these same
    // lists.
    json j;
    j["file"] = file.string();
    // A name copied from an old disk may not be UTF-8: JSON shows it with each byte that is not
    // UTF-8 replaced by U+FFFD, and gives its exact bytes in hex beside it.
    if (!valid_utf8(file.string())) j["file_hex"] = to_hex(file.c_str(), file.string().size());
    if (!card.empty()) j["postcard_of"] = card;
    j["bytes"] = bytes;
    j["width"] = int(h.bredd);
    j["height"] = int(h.hojd);
    const char* set_name = tileset_name(h.tileset);
    // Name and tile count are null when the number is no tileset.
    j["tileset"] = {{"number", int(h.tileset)},
                    {"name", set_name ? json(set_name) : json(nullptr)},
                    {"tiles", set_name ? json(tiles_in_set(h.tileset, -1)) : json(nullptr)}};
    j["hero"] = {{"x", int(h.startx)}, {"y", int(h.starty)}};
    json chosen = json::array();
    // Numbers count from 1, like the sort of an enemy, while the flags are indexed from 0.
    for (int i = 0; i < kKinds; ++i)
        if (h.vald_fiende[i] == 1) chosen.push_back({{"number", i + 1}, {"name", kind_name(i)}});
    j["chosen"] = chosen;
    j["enemy_count"] = int(h.antalfiender);
    json enemies = json::array();
    // Goes through all slots whatever enemy_count says, so the list can be longer or shorter than
    // that count; the text output shows both.
    for (int i = 0; i < kSlots; ++i) {
        const sakinfo& s = h.fiender[i];
        if (slot_filled(s))
            enemies.push_back({{"slot", i},
                               {"sort", int(s.sort)},
                               {"kind", sort_name(s.sort)},
                               {"x", int(s.xkord)},
                               {"y", int(s.ykord)}});
    }
    j["enemies"] = enemies;
    j["unused_fields_with_data"] = unused_with_data(h);

    if (as_json) {
        // The replace handler is needed for names that are not UTF-8, on which dump() would
        // otherwise throw.
        std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
        return kDone;
    }
    if (!card.empty())
        std::printf("file: %s, a postcard of %s, %lld bytes\n", pc::files::printable(file.string()).c_str(),
                    card.c_str(), static_cast<long long>(bytes));
    else
        std::printf("file: %s, %lld bytes\n", pc::files::printable(file.string()).c_str(),
                    static_cast<long long>(bytes));
    std::printf("size: %d x %d cells, %d x %d pixels\n", h.bredd, h.hojd, h.bredd * kTileSide,
                h.hojd * kTileSide);
    std::printf("tileset: %s\n", tileset_text(h.tileset).c_str());
    std::printf("hero start: %s\n", point(h.startx, h.starty).c_str());
    std::string names;
    for (const json& c : chosen) names += (names.empty() ? "" : ", ") + c["name"].get<std::string>();
    std::printf("chosen enemies: %s\n", names.empty() ? "none" : names.c_str());
    std::printf("enemies placed: %zu (enemy_count %d)\n", enemies.size(), h.antalfiender);
    for (const json& e : enemies)
        std::printf("  slot %d: %s at %s\n", e["slot"].get<int>(), e["kind"].get<std::string>().c_str(),
                    point(e["x"].get<int>(), e["y"].get<int>()).c_str());
    std::string fields;
    for (const std::string& f : unused_with_data(h)) fields += (fields.empty() ? "" : ", ") + f;
    std::printf("unused fields holding data: %s\n", fields.empty() ? "none" : fields.c_str());
    return kDone;
}

bool draw_level(const fs::path& file, const fs::path& game, bool objects, Picture& picture, Palette& palette,
                bool or_demo) {
    const fs::path level_file = full_path(file);
    Level level;
    std::vector<std::string> warnings;
    // The graphics outlive a call, so those of a level drawn earlier are dropped before this one
    // loads its own.
    forget_graphics();
    // The level has to be open before load_game is called, because its header says which tileset
    // to load.
    if (!open_level(level_file, level, warnings) ||
        !load_game(game_folder(game, level_file, or_demo), level.header.tileset, palette))
        return false;
    // The sprites go into the editor's globals, where its drawing finds them.
    if (objects) load_sprites(chosen_kinds(level.header), chosen_kinds(level.header), warnings);
    say_warnings(warnings);
    // The call is handed nothing but the flag, so everything it draws must have been loaded by the
    // steps above.
    picture = render_level(objects);
    return true;
}

std::vector<UINT8> render_png(const fs::path& file, const fs::path& game, const RenderLook& look) {
    // A postcard is made wholly elsewhere; nothing below applies to it.
    if (look.postcard) return postcard_png(file, game, look);
    Picture picture;
    Palette palette;
    // An icon's few pixels show the map; the sprites, a cell or two at that size, would only
    // blot it.
    const bool icon = look.thumbnail > 0 && look.thumbnail <= kIconThumbnail;
    if (!draw_level(file, game, look.objects && !icon, picture, palette, look.or_demo)) return {};
    std::vector<UINT8> png;
    if (icon) {
        // The picture was drawn at full size, without sprites, and is reduced here to fit the
        // icon.
        Picture map = map_overview(picture, kTileSide, look.thumbnail);
        Level level;
        std::vector<std::string> ignored;
        // The level is opened a second time because draw_level keeps it to itself. Its warnings
        // were said then, so they are ignored now. The tests of width and height guard the
        // divisions below.
        if (look.objects && picture.width > 0 && picture.height > 0 &&
            open_level(full_path(file), level, ignored)) {
            // The hero's start in white, where its feet are.
            const int64_t x = (int64_t{level.header.startx} + kHeroW / 2) * map.width / picture.width;
            // The hero's lowest row is scaled from picture to icon: row 159 of a picture 320 high
            // falls in row 159 * 32 / 320 = 15 of an icon 32 high. The 64-bit type leaves room for
            // the product.
            const int64_t y = (int64_t{level.header.starty} + kHeroH - 1) * map.height / picture.height;
            // The hero's start can lie off the map, and without this test the write would land
            // outside the icon.
            if (x >= 0 && x < map.width && y >= 0 && y < map.height)
                map.row(static_cast<int>(y))[x] = nearest_colour(palette, 255, 255, 255);
        }
        png = look.indexed ? encode_png(map, palette, 1, std::nullopt)
                           : encode_rgb_png(map.width, map.height, to_rgb(map, palette));
    } else if (look.thumbnail > 0) {
        const auto [w, h] = fitted_size(picture.width, picture.height, look.thumbnail);
        // Nearest shrinking picks pixels that are there, so their palette numbers stay valid.
        // Averaging makes colours the palette need not have, so that picture is written as RGB.
        png = look.indexed ? encode_png(shrink_nearest(picture, w, h), palette, 1, std::nullopt)
                           : encode_rgb_png(w, h, shrink_average(picture, palette, w, h));
    } else {
        // The scale applies to full pictures alone; thumbnails have their size already.
        png = encode_png(picture, palette, look.scale, std::nullopt);
    }
    // Failures of draw_level were told by it and returned earlier, so what is left here is a
    // failed encoding.
    if (png.empty()) say_error("cannot make the picture of " + file.string());
    return png;
}

int run_export(const fs::path& file, const fs::path& out, const fs::path& game) {
    tiled::Format format;
    // The name alone decides the format, and a wrong one is a usage error, found before any file
    // is touched.
    if (!tiled::format_of(out, format)) {
        say_error("the map's name must end in .tmx (Tiled's XML) or .tmj (Tiled's JSON): " + out.string());
        return kUsage;
    }
    // Made full now, since load_game changes the current folder and a relative name would then
    // mean another file.
    const fs::path level_file = full_path(file), out_file = full_path(out), folder = out_file.parent_path();
    const fs::path game_dir = game_folder(game, level_file);
    Level level;
    std::vector<std::string> warnings;
    Palette palette;
    if (!open_level(level_file, level, warnings) || !load_game(game_dir, level.header.tileset, palette))
        return kProblems;
    // Every kind is asked for here, where draw_level asks for the chosen ones.
    const Sprites sprites = load_sprites(every_kind(), used_kinds(level.header), warnings);
    say_warnings(warnings);

    std::string why;
    std::error_code made;
    // A failure is not looked at here and does not throw; it shows when the files are written into
    // the folder.
    fs::create_directories(folder, made);
    MapTilesets sources;
    // The tilesets come first because this call fills `sources`, which level_to_map needs to refer
    // to them. If it fails, the map is not made and `why` keeps its reason.
    bool ok = write_map_tilesets(level, sprites, palette, game_dir, out_file, format, sources, why);
    ok = ok && write_file(out_file,
                          tiled::write_map(level_to_map(level, sprites, sources.tiles, sources.numbers,
                                                        sources.number_list, sources.sprites),
                                           format),
                          why);
    if (!ok) {
        say_error(why);
        return kProblems;
    }
    return kDone;
}

int run_import(const fs::path& map_file, const fs::path& out, const fs::path& game) {
    if (!has_extension(out, ".vmp")) {
        say_error("the level's name must end in .vmp, the name the editor loads levels by: " + out.string());
        return kUsage;
    }
    const fs::path in_file = full_path(map_file), out_file = full_path(out);
    tiled::Map map;
    std::vector<std::string> problems, notes;
    Level level;
    tiled::Limits limits;
    limits.layer_cells = MAX_CELLS;  // the most cells a level holds
    limits.objects = kSlots + 1;     // the hero and the enemies
    // A level's cells are one element or value each; this is fifteen times that, and more than
    // enough for everything around them, while parsed it stays within a few tens of MB.
    limits.items = 500000;
    limits.objects_note = ": a level holds the hero and at most " + std::to_string(kSlots) + " enemies";
    const bool read = tiled::read_map(in_file, map, problems, limits);
    // The map is converted only if it was read whole. Both steps add to `problems`, so one report
    // serves either failure.
    if (!read || !map_to_level(map, level, problems, notes)) {
        say_error("cannot import " + map_file.string() + "; nothing was written:");
        // The summed-up cause is an extra line before the list; the cells it covers are still
        // listed up to the limit.
        if (const std::string cause = common_cause(problems); !cause.empty()) say_more(cause);
        for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) say_more(problems[i]);
        // With 35 problems, 20 are listed and the last line says "... and 15 more".
        if (problems.size() > kProblemsShown)
            say_more("... and " + std::to_string(problems.size() - kProblemsShown) + " more");
        return kProblems;
    }
    for (const std::string& n : notes) say(n, "note: ");
    // Has to come before the save, while the file about to be replaced is still there.
    keep_replaced_level(out_file);
    // The lambda bounds the life of `exact` to this one save, so that it is gone before the game
    // folder is entered and checked.
    const bool saved = [&] {
        const ExactNames exact;
        return save_level(out_file.string().c_str(), level.header, level.grid.data()) == 1;
    }();
    if (!saved) {
        say_error("cannot write " + out_file.string());
        return kProblems;
    }
    // The level is written as the map has it; what check would say of it comes as warnings.
    std::vector<UINT8> bytes(sizeof level.header);
    // Puts together in memory what a level file holds, header and then grid, so that check_level
    // can judge it without reading the file back.
    std::memcpy(bytes.data(), &level.header, sizeof level.header);
    bytes.insert(bytes.end(), level.grid.begin(), level.grid.end());
    std::string why;
    // The level is already saved, so a game folder that cannot be entered costs the check alone,
    // and the import still counts as done.
    if (!enter_game(game_folder(game, out_file), why)) {
        say_warnings({why + ": the level is not checked against the game's files"});
        return kDone;
    }
    std::vector<std::string> warnings;
    // Errors are passed on as warnings as well and do not change the exit code. The file name is
    // added because Problem::text() gives just offset and message.
    for (const Problem& p : check_level(bytes)) warnings.push_back(out.filename().string() + ": " + p.text());
    say_warnings(warnings);
    return kDone;
}

}  // namespace vmp
