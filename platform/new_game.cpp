// A new game folder from the demo game: found beside the program, copied whole or not at all.
#include "new_game.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "careful_files.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// Far more than any file of a game folder (a tile file of 256 tiles is 50 KB).
constexpr size_t kMostDemoFileBytes = size_t{64} << 20;

// The running program's own path, for finding what was installed beside it.
std::string own_path() {
    std::error_code e;
    const fs::path self = fs::read_symlink("/proc/self/exe", e);
    return e ? std::string() : self.string();
}

// A folder name as a shell takes it: quoted when it holds anything but the plain characters.
std::string shell_word(const std::string& s) {
    const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' ||
               c == ':';
    });
    if (plain) return s;
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool is_game_folder(const fs::path& p) {
    std::error_code e;
    return fs::is_directory(p / "graphics", e) && fs::is_directory(p / "data", e);
}

}  // namespace

std::vector<std::string> demo_game_places(const std::string& program_path) {
    if (program_path.empty()) return {};
    const fs::path bin = fs::path(program_path).parent_path();
    return {(bin.parent_path() / "share" / "vornedit" / "demo").string(),
            (bin.parent_path() / "game").string()};
}

NewGame copy_new_game(const std::string& demo, const std::string& dir) {
    NewGame result;
    std::error_code e;
    const fs::path target(dir);
    const fs::file_status status = fs::symlink_status(target, e);
    bool made_folder = false;
    if (fs::exists(status)) {
        if (!fs::is_directory(fs::status(target, e))) {
            result.error = dir + " is not a folder";
            return result;
        }
        if (!fs::is_empty(target, e) || e) {
            result.error = e ? "cannot read " + dir + ": " + e.message()
                             : dir + " is not empty: the demo game goes into a new or empty folder";
            return result;
        }
    } else {
        fs::create_directories(target, e);
        if (e) {
            result.error = "cannot make " + dir + ": " + e.message();
            return result;
        }
        made_folder = true;
    }

    // Everything copied is under `target`, which was empty: on a failure it is emptied again.
    auto undo = [&](std::string why) {
        std::error_code ignored;
        if (made_folder) {
            fs::remove_all(target, ignored);
        } else {
            for (const fs::directory_entry& entry : fs::directory_iterator(target, ignored))
                fs::remove_all(entry.path(), ignored);
        }
        result.error = std::move(why);
        return result;
    };
    fs::recursive_directory_iterator it(demo, e), end;
    if (e) return undo("cannot read the demo game " + demo + ": " + e.message());
    for (; it != end; it.increment(e)) {
        if (e) return undo("cannot read the demo game " + demo + ": " + e.message());
        const fs::path from = it->path();
        const fs::path to = target / from.lexically_relative(demo);
        const fs::file_status s = it->symlink_status(e);
        if (fs::is_directory(s)) {
            fs::create_directory(to, e);
        } else if (fs::is_regular_file(s)) {
            // Through the careful layer's read and write (not fs::copy_file, which in the page's
            // C++ library brings its whole stream and locale machinery with it).
            std::string bytes, why;
            if (!files::read_file(from.string(), kMostDemoFileBytes, &bytes, &why) ||
                !files::write_file(to.string(), bytes, &why, files::Flush::none))
                return undo("cannot copy " + from.string() + " to " + to.string() + ": " + why);
            if (it.depth() == 0 && from.extension() == ".vmp")
                result.levels.push_back(from.filename().string());
        }
        if (e) return undo("cannot copy " + from.string() + " to " + to.string() + ": " + e.message());
    }
    std::sort(result.levels.begin(), result.levels.end());
    result.done = true;
    return result;
}

int make_new_game(const std::string& program, const std::string& dir) {
    const std::vector<std::string> places = demo_game_places(own_path());
    const auto demo =
        std::find_if(places.begin(), places.end(), [](const std::string& p) { return is_game_folder(p); });
    if (demo == places.end()) {
        std::string where;
        for (const std::string& p : places) where += (where.empty() ? "" : " or ") + p;
        std::fprintf(stderr, "%s: no demo game to copy: none in %s\n", program.c_str(),
                     where.empty() ? "the program's folder" : where.c_str());
        return 1;
    }
    const NewGame made = copy_new_game(*demo, dir);
    if (!made.done) {
        std::fprintf(stderr, "%s: no new game made: %s\n", program.c_str(), made.error.c_str());
        return 1;
    }
    std::string levels;
    for (const std::string& l : made.levels) levels += (levels.empty() ? "" : ", ") + l;
    std::printf(
        "%s: the demo game is copied into %s (levels: %s). Start the editor there with\n  %s --game %s\n",
        program.c_str(), dir.c_str(), levels.empty() ? "none" : levels.c_str(), program.c_str(),
        shell_word(dir).c_str());
    return 0;
}

}  // namespace pc
