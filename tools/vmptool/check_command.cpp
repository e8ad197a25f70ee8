// check as a command, for a designer and for CI: levels and folders of them, one line a problem
// in the form compilers use (FILE:OFFSET: error: WHAT), as JSON, or as a CI workflow's
// annotations, and a summary line.
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "commands.h"
#include "game.h"
#include "level_files.h"
#include "level_reader.h"
#include "platform/careful_files.h"
#include "platform/dos_aliases.h"

namespace vmp {

namespace {

using json = nlohmann::ordered_json;

struct Checked {
    const LevelFile* level;
    std::vector<Problem> problems;
    // As the user named it.
    const std::string& file() const { return level->named; }
};

const char* severity_word(Severity s) { return s == Severity::error ? "error" : "warning"; }

// A workflow command's value: %, CR and LF escaped, and in a property also ':' and ','. The
// format has no escape for other control characters (an escape code would reach the log's
// reader raw): they are written as printable writes them, \xHH.
std::string escaped(const std::string& text, bool property) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '%': out += "%25"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            case ':': out += property ? "%3A" : ":"; break;
            case ',': out += property ? "%2C" : ","; break;
            default: out += one_line(std::string(1, c));
        }
    }
    return out;
}

std::string plural(size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

void print(const std::string& file, const Problem& p, CheckFormat format) {
    if (format == CheckFormat::github) {
        const std::string title = "vmptool check" + (p.offset ? ", offset " + std::to_string(*p.offset) : "");
        std::printf("::%s file=%s,title=%s::%s\n", severity_word(p.severity), escaped(file, true).c_str(),
                    escaped(title, true).c_str(), escaped(p.what, false).c_str());
    } else {
        // Names and messages with their control characters shown, so that no name (one holding
        // a newline) can make a line of its own.
        std::printf("%s%s: %s: %s\n", pc::files::printable(file).c_str(),
                    p.offset ? (":" + std::to_string(*p.offset)).c_str() : "", severity_word(p.severity),
                    one_line(p.what).c_str());
    }
}

json problems_json(const std::vector<Problem>& problems) {
    json list = json::array();
    for (const Problem& p : problems)
        list.push_back({{"offset", p.offset ? json(*p.offset) : json(nullptr)},
                        {"severity", severity_word(p.severity)},
                        {"message", p.what}});
    return list;
}

// A game folder found above a level, as the user knows it: from the folder the check began in
// when it is inside it, else in full.
std::string as_named(const fs::path& folder, const fs::path& start) {
    const fs::path inside = folder.lexically_relative(start);
    if (start.empty() || inside.empty() || *inside.begin() == "..") return folder.string();
    return inside.string();
}

}  // namespace

int run_check(const std::vector<fs::path>& paths, const CheckOptions& options) {
    std::vector<LevelFile> levels;
    std::string why;
    if (!find_levels(paths, options.recursive, levels, why)) {
        say(why);
        return kTrouble;
    }
    if (levels.empty()) {
        say("no levels (files named *.vmp) in " + pc::files::printable(paths[0].string()) +
            (options.recursive ? "" : " (--recursive searches the folders in it too)"));
        return kTrouble;
    }
    std::error_code ec;
    fs::path given_game =
        options.game.empty() ? fs::path() : fs::absolute(options.game, ec).lexically_normal();
    if (!given_game.empty() && given_game.filename().empty())
        given_game = given_game.parent_path();  // "dir/"

    // Each level's game folder is entered in turn: names are made from where the check began.
    const fs::path start = fs::current_path(ec);
    std::vector<Checked> checked;
    // What is wrong with a game folder is said once, however many of its levels are checked.
    std::map<fs::path, std::vector<Problem>> folders;
    std::map<fs::path, std::string> folder_names;  // as the user named them
    bool trouble = false;
    // The game folder entered, and what the checks learnt of each game folder's files: they
    // are looked at once for all of its levels, which mostly come one after another.
    struct GameFolder {
        std::vector<Problem>* problems = nullptr;
        GameFiles files;
    };
    std::map<fs::path, GameFolder> game_folders;
    GameFolder* entered = nullptr;
    fs::path entered_path;
    fs::path found_for, found_game;
    std::vector<UINT8> bytes;  // each level's
    fs::path level_folder;
    // The levels are read ahead of their checks, on a few threads, in their folders held open.
    LevelReader reader(levels);
    // The short aliases of the names of each folder, made once for all of its levels.
    pc::DosShortPaths short_paths;
    checked.reserve(levels.size());
    for (const LevelFile& level : levels) {
        Checked c{&level, {}};
        // The level's folder, as the part of its path before the last '/': a path made of it
        // only when it changes.
        const std::string_view full = level.path;
        const size_t slash = full.rfind('/');
        const std::string_view folder_text = slash == std::string_view::npos ? std::string_view()
                                             : slash == 0                    ? full.substr(0, 1)
                                                                             : full.substr(0, slash);
        if (folder_text != level_folder.native()) level_folder = fs::path(std::string(folder_text));
        // The game folder of a folder's levels is looked for once for all of them.
        if (given_game.empty() && level_folder.native() != found_for.native()) {
            found_for = level_folder;
            found_game = game_folder({}, level.path);
        }
        const fs::path& game = given_game.empty() ? found_game : given_game;
        const bool same_game = entered && game.native() == entered_path.native();
        if (!reader.next(bytes, why)) {
            c.problems.push_back({std::nullopt, why});
        } else if (!same_game && !enter_game(game, why)) {
            entered = nullptr;
            c.problems.push_back({std::nullopt, why});
            trouble = true;
        } else {
            bool first_of_folder = false;
            if (!same_game) {
                first_of_folder = folders.count(game) == 0;
                const fs::path beside = fs::path(level.named).parent_path();
                if (first_of_folder)
                    folder_names[game] = !options.game.empty()  ? options.game.string()
                                         : game != level_folder ? as_named(game, start)
                                         : beside.empty()       ? std::string(".")
                                                                : beside.string();
                entered = &game_folders[game];
                entered_path = game;
                entered->problems = &folders[game];
            }
            for (Problem& p : check_level(bytes, entered->files)) {
                if (p.offset) c.problems.push_back(std::move(p));
                else if (first_of_folder) entered->problems->push_back(std::move(p));
            }
            if (const std::string name = load_name_problem(level.path, game, &short_paths); !name.empty())
                c.problems.push_back({std::nullopt, "(file name): " + name, Severity::warning});
        }
        checked.push_back(std::move(c));
    }

    size_t errors = 0, warnings = 0, failing = 0;
    auto count = [&](const std::vector<Problem>& problems) {
        bool failed = false;
        for (const Problem& p : problems) {
            (p.severity == Severity::error ? errors : warnings) += 1;
            failed = failed || p.severity == Severity::error || options.strict;
        }
        return failed;
    };
    for (const Checked& c : checked) failing += count(c.problems);
    for (const auto& [folder, problems] : folders) count(problems);
    const std::string summary =
        plural(checked.size(), "level") + " checked" +
        (errors + warnings == 0
             ? ": ok"
             : ", " + std::to_string(failing) + " failing: " + plural(errors, "error") + ", " +
                   plural(warnings, "warning") + (options.strict ? " (--strict)" : ""));

    if (options.format == CheckFormat::json) {
        json j;
        json files = json::array();
        for (const Checked& c : checked)
            files.push_back({{"file", c.file()}, {"problems", problems_json(c.problems)}});
        j["levels"] = files;
        json game_folders = json::array();
        for (const auto& [folder, problems] : folders)
            if (!problems.empty())
                game_folders.push_back(
                    {{"folder", folder_names[folder]}, {"problems", problems_json(problems)}});
        j["game_folders"] = game_folders;
        j["errors"] = errors;
        j["warnings"] = warnings;
        j["summary"] = summary;
        std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else {
        for (const Checked& c : checked)
            for (const Problem& p : c.problems) print(c.file(), p, options.format);
        for (const auto& [folder, problems] : folders)
            for (const Problem& p : problems) print(folder_names[folder], p, options.format);
        std::printf("%s\n", summary.c_str());
    }
    if (trouble) return kTrouble;
    return errors > 0 || (options.strict && warnings > 0) ? kProblems : kDone;
}

}  // namespace vmp
