#include "level_files.h"

#include <strings.h>

#include <algorithm>
#include <system_error>

#include "level.h"
#include "platform/level_backups.h"
#include "platform/postcard.h"
#include "text.h"

namespace vmp {

bool level_name(const fs::path& file) { return lower_extension(file) == ".vmp" && !file.stem().empty(); }

namespace {

// The editor's own folders beside the levels: copies of levels kept for the designer, not
// levels of the game.
bool editors_own_folder(const std::string& name) {
    for (const char* own : {pc::kBackupFolder, pc::kRecoveryFolder, "sessions"})
        if (strcasecmp(name.c_str(), own) == 0) return true;
    return false;
}

bool sort_by_path(const fs::path& root, const fs::path& folder, std::vector<fs::path>& files,
                  std::vector<LevelFile>& found) {
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::path under = file.lexically_relative(root);
        found.push_back({file, folder == "." ? under : folder / under, under, true});
    }
    return true;
}

bool search_folder(const fs::path& folder, bool recursive, std::vector<LevelFile>& found, std::string& why) {
    std::vector<fs::path> files;
    std::error_code ec;
    const fs::path root = full_path(folder);
    auto take = [&](const fs::directory_entry& entry) {
        std::error_code e;
        if (entry.is_regular_file(e) && level_name(entry.path())) files.push_back(entry.path());
    };
    if (recursive) {
        fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code e;
            if (it->is_directory(e) && editors_own_folder(it->path().filename().string()))
                it.disable_recursion_pending();
            else take(*it);
        }
    } else {
        fs::directory_iterator it(root, ec), end;
        for (; !ec && it != end; it.increment(ec)) take(*it);
    }
    if (ec) {
        why = "cannot read the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    // By path, component after component: the names under the root with a NUL between them
    // sort so as plain strings, which costs a fraction of comparing paths.
    std::string prefix = root.native();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i].native();
        if (file.compare(0, prefix.size(), prefix) != 0) return sort_by_path(root, folder, files, found);
        std::string key = file.substr(prefix.size());
        std::replace(key.begin(), key.end(), '/', '\0');
        keys.emplace_back(std::move(key), i);
    }
    std::sort(keys.begin(), keys.end());
    for (auto& [key, i] : keys) {
        std::replace(key.begin(), key.end(), '\0', '/');
        const fs::path under(std::move(key));
        found.push_back({std::move(files[i]), folder == "." ? under : folder / under, under, true});
    }
    return true;
}

}  // namespace

bool find_levels(const std::vector<fs::path>& paths, bool recursive, std::vector<LevelFile>& found,
                 std::string& why) {
    for (const fs::path& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            if (!search_folder(path, recursive, found, why)) return false;
        } else if (fs::exists(status)) {
            found.push_back({full_path(path), path, path.filename()});
        } else {
            why = path.string() + ": no such file or folder";
            return false;
        }
    }
    return true;
}

bool read_level_file(const fs::path& file, std::vector<UINT8>& bytes, std::string& why,
                     std::string* card_name) {
    if (card_name) card_name->clear();
    const bool named_png = lower_extension(file) == ".png";
    if (!read_file_bytes(file, named_png ? pc::postcard::kMaxCardBytes : kMaxLevelBytes, bytes, why))
        return false;
    // No level begins as a PNG does (its width would be 2573), so a postcard is known by that too.
    if (!named_png && !pc::postcard::is_png(bytes.data(), bytes.size())) return true;
    pc::postcard::Card card;
    if (!pc::postcard::read_card(bytes.data(), bytes.size(), &card, &why)) {
        why = file.string() + ": " + why;
        bytes.clear();
        return false;
    }
    bytes = std::move(card.level);
    if (card_name) *card_name = card.name;
    return true;
}

void keep_replaced_level(const fs::path& level) {
    pc::keep_backup_or_say("vmptool", level.parent_path().string(), level.string());
}

}  // namespace vmp
