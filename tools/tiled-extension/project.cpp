#include "tools/tiled-extension/project.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "convert_names.h"
#include "level.h"
#include "picture.h"
#include "platform/careful_files.h"
#include "tiled/tiled.h"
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

// What a project read for rewriting may hold: Tiled's own nest a few levels deep and hold a few
// values a custom type, so these bounds are far past any real project, while a file past them
// is refused before it is parsed (parsing or writing again a file nested thousands deep would
// take memory, stack and disk out of all proportion to its size).
tiled::Limits project_limits() {
    tiled::Limits limits;
    limits.file_bytes = kMostProjectBytes;
    limits.depth = 32;
    limits.items = 200000;
    return limits;
}

// The project as it stands in `game`, or an empty one where there is none. False for a file
// that is not a project, which is then left as it is.
bool read_project(const pc::files::Folder& game, json& project, std::string& why) {
    struct stat st {};
    if (::fstatat(game.fd(), kProjectFile, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        project = json::object();
        return true;
    }
    const std::string name = game.path_of(kProjectFile);
    std::string text;
    if (!game.read(kProjectFile, kMostProjectBytes, &text, &why)) return false;
    if (!tiled::json_within(text, project_limits(), why)) {
        why = name + " " + why + "; it was left as it was";
        return false;
    }
    project = json::parse(text, nullptr, false);
    if (project.is_object() && (!project.contains("propertyTypes") || project["propertyTypes"].is_array()))
        return true;
    why = name +
          " is not a Tiled project (a JSON object with an array propertyTypes); it was left "
          "as it was";
    return false;
}

// How deep the project is written indented, four spaces a level as Tiled writes it; what lies
// deeper is written on one line, so that no nesting makes the lines grow with its depth.
constexpr int kIndentedLevels = 6;

void append_json(const json& j, int depth, std::string& out) {
    if (!j.is_structured() || j.empty() || depth >= kIndentedLevels) {
        out += j.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    const std::string inner(static_cast<size_t>(depth + 1) * 4, ' ');
    out += j.is_object() ? "{\n" : "[\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        if (j.is_object()) out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ": ";
        append_json(*it, depth + 1, out);
    }
    out += "\n" + std::string(static_cast<size_t>(depth) * 4, ' ') + (j.is_object() ? "}" : "]");
}

std::string project_text(const json& project) {
    std::string text;
    append_json(project, 0, text);
    return text + "\n";
}

// Why `path` (the project's extensionsPath) is no folder inside the game folder, or "" when it
// is one: relative, without "..", so that installing the extension writes nowhere else.
std::string outside_reason(const std::string& path) {
    if (path.empty()) return "is not a folder's name";
    if (path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':'))
        return "is not relative to the game folder";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return "leads out of the game folder (\"..\")";
        start = end + 1;
    }
    return "";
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
    std::string why;
    const pc::files::Folder folder = pc::files::Folder::open(game.string(), &why);
    if (ec || !folder.valid()) {
        say_error("the game folder " + pc::files::printable(game.string()) + " is not a folder (see --game)");
        return 1;
    }
    const fs::path file = game / kProjectFile;
    const std::string shown = pc::files::printable(file.string());
    json project;
    if (!read_project(folder, project, why)) {
        say_error(why);
        return 1;
    }
    project = updated_project(std::move(project));
    const json& path = project["extensionsPath"];
    const std::string outside =
        path.is_string() ? outside_reason(path.get<std::string>()) : "is not a folder's name";
    if (!outside.empty()) {
        say_error(shown + ": its extensionsPath " + pc::files::printable(path.dump()) + " " + outside +
                  "; the extension goes only into a folder inside the game folder, such as " +
                  kExtensionsPath + ". Nothing was written");
        return 1;
    }
    // Its folders one by one, without the empty and "." parts a hand-written path may hold.
    std::string extensions_name;
    for (const auto& part : fs::path(path.get<std::string>()))
        if (!part.empty() && part != "." && part != "/") extensions_name += part.string() + "/";
    extensions_name += kExtensionSubfolder;
    const pc::files::Folder extensions = folder.own(extensions_name, &why);
    fs::path program;
    if (!extensions.valid() || !install_extension(extensions, program, why) ||
        !folder.write(kProjectFile, project_text(project), &why)) {
        say_error(why);
        return 1;
    }
    std::printf("Wrote %s\n", shown.c_str());
    const std::string tilesets = pc::files::printable((game / kGameTilesetsFolder).string());
    if (write_game_tilesets(game, why)) std::printf("  the game's tilesets in %s\n", tilesets.c_str());
    else say(why + ": the game's tilesets are made in " + tilesets + " at the first export", "warning: ");
    std::printf("  the types EnemyKind, %s and %s; the level format in %s\n", kEnemyClass, kLevelClass,
                pc::files::printable(extensions.path()).c_str());
    say_program(program);
    std::printf(
        "Open it in Tiled with File > Open (Tiled 1.8's command line opens no project), and let it\n"
        "enable the project's extension.\n");
    return 0;
}

}  // namespace vmp
