/*
 * Creates or refreshes the Tiled project file of a game folder without losing what a designer put
 * into it. The run resolves the game folder, loads the project that stands there or starts from an
 * empty object, and merges in the default settings and the custom types vmptool owns. The
 * extension is then installed at the path the merged project names, and only after that is the
 * project file written. Everything up to there stops the run with status 1 on failure; the game's
 * tilesets come last, and failing to write them only gives a warning.
 */
#include "tools/tiled-extension/project.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "convert_names.h"
#include "level.h"
#include "picture.h"
#include "tiled/file.h"
#include "tilesets.h"
#include "tools/tiled-extension/install.h"

namespace vmp {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The project's own files, relative to the game folder.
constexpr const char* kExtensionsPath = "tiled/extensions";
// 16 << 20 is 16,777,216 bytes. A larger project file is refused by read_file, and the run ends
// before anything is written.
constexpr size_t kMostProjectBytes = size_t{16} << 20;

// The custom types vmptool owns, by name. The enemy and level classes are named as the map's
// objects and properties are, so that a Tiled that types objects and maps by class finds them.
constexpr const char* kEnemyClass = "enemy";
constexpr const char* kLevelClass = "level";

void say_error(const std::string& message) { std::fprintf(stderr, "vmptool: %s\n", message.c_str()); }

// One entry of a class's member list. The propertyType key is left out altogether unless a type
// name is given, so plain members such as slot carry just name, type and value.
json member(const char* name, const char* type, json value, const char* property_type = nullptr) {
    json m = {{"name", name}, {"type", type}, {"value", std::move(value)}};
    if (property_type) m["propertyType"] = property_type;
    return m;
}

// The types carry no id here, because a free one is only known once updated_project has seen the
// project's other types. The enum lists the kinds in index order, and the enemy class takes kind 0
// as its default.
std::vector<json> owned_types() {
    json kinds = json::array();
    for (int i = 0; i < kNamedKinds; ++i) kinds.push_back(kind_name(i));
    return {
        {{"name", kKindEnum},
         {"type", "enum"},
         {"storageType", "string"},
         {"values", kinds},
         {"valuesAsFlags", false}},
        {{"name", kEnemyClass},
         {"type", "class"},
         {"useAs", {"object"}},
         {"members", {member(kKindProperty, "string", kind_name(0), kKindEnum), member("slot", "int", 0)}}},
        {{"name", kLevelClass},
         {"type", "class"},
         {"useAs", {"map"}},
         {"members",
          {member("chosen_enemy_kinds", "string", ""), member("enemy_count", "int", 0),
           member("item_count", "int", 0), member("tileset", "int", 1)}}},
    };
}

// The project as it stands, or an empty one where there is none. False for a file that is not
// a project, which is then left as it is.
bool read_project(const fs::path& file, json& project, std::string& why) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to nowhere counts as existing. It then fails
    // in read_file and is reported, rather than being taken for a missing project and written
    // over.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        project = json::object();
        return true;
    }
    std::string text;
    if (!tiled::read_file(file, kMostProjectBytes, text, why)) return false;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // gets the same refusal as valid JSON of the wrong shape. A missing propertyTypes passes,
    // since updated_project adds it.
    project = json::parse(text, nullptr, false);
    if (project.is_object() && (!project.contains("propertyTypes") || project["propertyTypes"].is_array()))
        return true;
    why = file.string() +
          " is not a Tiled project (a JSON object with an array propertyTypes); it was left "
          "as it was";
    return false;
}

}  // namespace

json updated_project(json project) {
    const json defaults = {
        {"automappingRulesFile", ""}, {"commands", json::array()}, {"extensionsPath", kExtensionsPath},
        {"folders", {"."}},           {"objectTypesFile", ""},     {"propertyTypes", json::array()}};
    // Only an absent key gets its default; one that is present stays, even when empty. This also
    // ensures that propertyTypes exists before it is used below.
    for (const auto& [key, value] : defaults.items())
        if (!project.contains(key)) project[key] = value;

    json& types = project["propertyTypes"];
    // Starts from the largest integer id of all the types, the designer's included, so that a new
    // id collides with none. With enemy at 3 and a designer's type at 5, the enum gets 6, enemy
    // keeps 3 and level gets 7.
    long most = 0;
    for (const json& t : types)
        if (t.is_object() && t.contains("id") && t["id"].is_number_integer())
            most = std::max(most, t["id"].get<long>());
    for (json mine : owned_types()) {
        // Looked up afresh for each owned type, as push_back below may move the array's elements
        // and leave an older pointer dangling. A type without a name compares as null and matches
        // nothing.
        json* there = nullptr;
        for (json& t : types)
            if (t.is_object() && t.value("name", json()) == mine["name"]) there = &t;
        if (there) {
            mine["id"] = there->contains("id") ? (*there)["id"] : json(++most);
        } else {
            mine["id"] = ++most;
        }
        // The id first, as Tiled writes it.
        json typed = {{"id", mine["id"]}};
        // ordered_json keeps insertion order and mine got its id last, so the other keys are
        // copied in behind the id.
        for (const auto& [key, value] : mine.items())
            if (key != "id") typed[key] = value;
        // The old definition is replaced whole but keeps its place in the array. Members added by
        // hand to an owned type do not survive; additions belong in types of other names.
        if (there) *there = typed;
        else types.push_back(typed);
    }
    return project;
}

TiledProjectCommand::TiledProjectCommand(CLI::App& app) {
    command_ = app.add_subcommand("tiled-project",
                                  "Write a Tiled project for a game folder: the level format, the game's "
                                  "types, the tilesets in its tiled/ folder.");
    // The option writes into game_ through a reference when the command line is parsed, so this
    // object must stay where it is until then.
    command_->add_option("--game", game_, "the game folder (by default the current one)");
    command_->footer(
        std::string("Writes GAME/") + kProjectFile +
        ": the game folder as the project's folder; the custom types EnemyKind (the enemy kinds by their "
        "menu names), enemy and level; and the extension that opens and saves levels (.vmp) in its "
        "extensions folder, " +
        kExtensionsPath +
        "/; and the game's tilesets in GAME/tiled/, which levels exported or opened in Tiled then refer to "
        "and which keep what is added to them in Tiled. Running it again keeps what was added to the "
        "project and updates only vmptool's own parts. Open the project with Tiled's File > Open.");
}

int TiledProjectCommand::run() const {
    std::error_code ec;
    const fs::path game =
        fs::absolute(game_.empty() ? fs::path(".") : fs::path(game_), ec).lexically_normal();
    // ec still holds the result of fs::absolute here; it has to be tested before is_directory
    // reuses it.
    if (ec || !fs::is_directory(game, ec)) {
        say_error("the game folder " + game.string() + " is not a folder (see --game)");
        return 1;
    }
    const fs::path file = game / kProjectFile;
    json project;
    std::string why;
    if (!read_project(file, project, why)) {
        say_error(why);
        return 1;
    }
    project = updated_project(std::move(project));
    const json& path = project["extensionsPath"];
    // Tested before anything is written. An empty path would put the extension's folder straight
    // into the game folder.
    if (!path.is_string() || path.get<std::string>().empty()) {
        say_error(file.string() + ": its extensionsPath is not a folder's name; it was left as it was");
        return 1;
    }
    // The default gives GAME/tiled/extensions/veldrune. A relative path is taken from the game
    // folder, while an absolute one replaces it, as the path operator / does.
    const fs::path extensions = (game / path.get<std::string>()).lexically_normal() / kExtensionSubfolder;
    fs::path program;
    // The order matters: if the extension cannot be installed, the short circuit leaves the
    // project file untouched. install_extension also fills in program, which the closing messages
    // look at.
    if (!install_extension(extensions, program, why) || !write_new_file(file, project.dump(4) + "\n", why)) {
        say_error(why);
        return 1;
    }
    std::printf("Wrote %s\n", file.string().c_str());
    // The project is usable without the tilesets, so a failure here leaves the exit status at 0.
    if (write_game_tilesets(game, why))
        std::printf("  the game's tilesets in %s\n", (game / kGameTilesetsFolder).string().c_str());
    else
        std::fprintf(stderr, "vmptool: warning: %s: the game's tilesets are made in %s at the first export\n",
                     why.c_str(), (game / kGameTilesetsFolder).string().c_str());
    std::printf("  the types EnemyKind, %s and %s; the level format in %s\n", kEnemyClass, kLevelClass,
                extensions.string().c_str());
    if (program.empty()) std::printf("  (no link to vmptool: put vmptool on PATH)\n");
    std::printf(
        "Open it in Tiled with File > Open (Tiled 1.8's command line opens no project), and let it\n"
        "enable the project's extension.\n");
    return 0;
}

}  // namespace vmp
