/*
 * Looks for the game by reading folder entries, climbing from the level's folder until one passes
 * the test; the designer's own folder is built from the environment alone, without a look at the
 * disk.
 */
#include "game_folder.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pc {

namespace fs = std::filesystem;

bool holds_game(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool graphics = false, data = false;
    while (const dirent* e = readdir(dir)) {
        const bool is_graphics = strcasecmp(e->d_name, "graphics") == 0;
        if (!is_graphics && strcasecmp(e->d_name, "data") != 0) continue;
        // The game's own folders may be links to folders elsewhere.
        struct stat st {};
        const std::string path = (folder.empty() ? "." : folder) + "/" + e->d_name;
        // stat follows a link to its target, so a dangling link or a plain file called DATA does
        // not count.
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        (is_graphics ? graphics : data) = true;
    }
    closedir(dir);
    return graphics && data;
}

std::string game_folder_of(const std::string& level) {
    std::error_code e;
    fs::path folder = fs::absolute(level, e);
    if (e) return "";
    // The ".." parts go first, or the climb from /g/lv/../a.vmp would also try /g/lv, which does
    // not hold the level.
    folder = folder.lexically_normal().parent_path();
    for (;;) {
        if (holds_game(folder.string())) return folder.string();
        const fs::path up = folder.parent_path();
        // The root is its own parent, which ends the climb.
        if (up == folder || up.empty()) return "";
        folder = up;
    }
}

std::string own_game_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return (fs::path(data) / "veldrune" / "game").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / ".local" / "share" / "veldrune" / "game").string();
    return "";
}

}  // namespace pc
