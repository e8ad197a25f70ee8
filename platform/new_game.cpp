// A new game folder from the demo game: found beside the program, copied whole or not at all.
#include "new_game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The link names the running program however it was started. When it cannot be read, the empty
    // result makes demo_game_places offer no places.
    const fs::path self = fs::read_symlink("/proc/self/exe", e);
    return e ? std::string() : self.string();
}

// A folder name as a shell takes it: quoted when it holds anything but the plain characters.
std::string shell_word(const std::string& s) {
    // An empty name is not plain: it becomes '' and so stays an argument of its own.
    const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' ||
               c == ':';
    });
    if (plain) return s;
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool is_game_folder(const fs::path& p) {
    std::error_code e;
    // Both folders must be there; an error while looking counts as not there.
    return fs::is_directory(p / "graphics", e) && fs::is_directory(p / "data", e);
}

}  // namespace

std::vector<std::string> demo_game_places(const std::string& program_path) {
    if (program_path.empty()) return {};
    // For a program at /usr/bin/NAME the places are /usr/share/vornedit/demo and /usr/game. Their
    // order matters, as make_new_game takes the first that is a game folder.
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

std::string find_demo_game() {
    for (const std::string& place : demo_game_places(own_path()))
        if (is_game_folder(place)) return place;
    return "";
}

namespace {

// The most a demo game file holds (the largest, a sprite, is 62,640 bytes).
constexpr size_t kDemoFileMax = 16 << 20;

// The demo game's folder `from` copied into the folder of ours `into`, the level names of its
// top into *levels.
bool copy_tree(const std::string& from, const files::Folder& into, std::vector<std::string>* levels,
               std::string* why) {
    const files::Folder source = files::Folder::open(from, why);
    if (!source.valid()) return false;
    for (const files::Entry& file : source.files()) {
        std::string bytes;
        // A copy of the demo can be made again: no wait for the disk.
        if (!source.read(file.name, kDemoFileMax, &bytes, why) ||
            !into.write(file.name, bytes, why, files::Flush::none))
            return false;
        if (levels && fs::path(file.name).extension() == ".vmp") levels->push_back(file.name);
    }
    for (const std::string& sub : source.folders()) {
        const files::Folder to = into.own(sub, why);
        if (!to.valid() || !copy_tree(source.path_of(sub), to, nullptr, why)) return false;
    }
    return true;
}

// Removes the folder of ours `name` of `parent` and what is in it.
void remove_tree(const files::Folder& parent, const std::string& name) {
    std::string why;
    const files::Folder folder = parent.own(name, &why, false);
    if (!folder.valid()) return;
    for (const files::Entry& file : folder.files()) folder.remove(file.name, &why);
    for (const std::string& sub : folder.folders()) remove_tree(folder, sub);
    unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR);
}

OwnGame no_own_game(const std::string& why) {
    OwnGame own;
    own.title = "No game folder";
    own.said = why + "\nStart the editor in a game folder, or name one with --game DIR.";
    return own;
}

}  // namespace

OwnGame make_own_game(const std::string& dir) {
    // DATA/veldrune/game: the desktop's data folder is the designer's, the two below are ours.
    const fs::path game(dir), ours = game.parent_path(), data = ours.parent_path();
    std::string why;
    std::error_code e;
    fs::create_directories(data, e);
    const files::Folder data_folder = files::Folder::open(data.string(), &why);
    const files::Folder folder =
        data_folder.valid() ? data_folder.own(ours.filename().string(), &why) : files::Folder();
    if (!folder.valid()) return no_own_game("Your game folder could not be made:\n" + why + ".");
    const std::string name = game.filename().string();
    struct stat st;
    if (fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const files::Folder there = folder.own(name, &why, false);
        if (!there.valid()) return no_own_game("Your game folder cannot be used:\n" + why + ".");
        if (!there.files().empty() || !there.folders().empty()) return {};  // made before: used as it is
    }
    why.clear();
    const std::string demo = find_demo_game();
    if (demo.empty())
        return no_own_game(
            "There is no game folder to work in: none here, and no demo game\nbeside the editor to make " +
            dir + " from.");
    // Made whole beside its place and then put there, so no start finds half a game folder.
    const std::string making = "." + name + ".making." + std::to_string(getpid());
    remove_tree(folder, making);
    std::vector<std::string> levels;
    const files::Folder made = folder.own(making, &why);
    if (!made.valid() || !copy_tree(demo, made, &levels, &why) ||
        renameat(folder.fd(), making.c_str(), folder.fd(), name.c_str()) != 0) {
        if (why.empty()) why = "cannot put it in place: " + std::string(std::strerror(errno));
        remove_tree(folder, making);
        return no_own_game("Your game folder could not be made:\n" + why + ".");
    }
    std::sort(levels.begin(), levels.end());
    std::string list;
    for (const std::string& l : levels) list += (list.empty() ? "" : ", ") + l;
    OwnGame own;
    own.made = true;
    own.title = "Your game folder";
    // A message box does not wrap its lines.
    own.said = "Your levels are kept in your game folder\n  " + dir +
               "\nmade now from the demo game (levels: " + (list.empty() ? "none" : list) +
               ").\nThe editor loads and saves levels there, and works there again\n"
               "whenever it is started outside a game folder (--game DIR names another).";
    return own;
}

// Returns the exit status for the process: 0 when the game was copied, 1 when no demo was found or
// the copy failed, with the reason on stderr.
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
    // The folder appears twice, as it was given in the sentence and through shell_word in the
    // command, so that the command can be pasted even when the name holds spaces.
    std::printf(
        "%s: the demo game is copied into %s (levels: %s). Start the editor there with\n  %s --game %s\n",
        program.c_str(), dir.c_str(), levels.empty() ? "none" : levels.c_str(), program.c_str(),
        shell_word(dir).c_str());
    return 0;
}

}  // namespace pc
