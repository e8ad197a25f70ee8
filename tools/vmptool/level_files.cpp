#include "level_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "level.h"
#include "platform/level_backups.h"
#include "platform/postcard.h"
#include "text.h"

namespace vmp {

namespace {

// Whether a file's name is a level's, without a path made of it.
bool level_file_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && name.size() - dot == 4 &&
           strncasecmp(name.data() + dot, ".vmp", 4) == 0;
}

// One entry of a folder that a search takes.
struct Taken {
    std::string name;
    bool folder = false;  // a folder to search (never a link)
    bool link = false;    // a level file through a link
};

// A search of the folders below one the user named, each folder listed once (the type of each
// entry comes with its name where the file system gives it) and its entries taken by name, the
// levels of a folder in it where its name falls: the order of their paths component by component.
class Search {
public:
    Search(const fs::path& folder, const fs::path& root, bool recursive, std::vector<LevelFile>& found)
        : recursive_(recursive), found_(found) {
        root_ = root.native();
        if (root_.empty() || root_.back() != '/') root_ += '/';
        if (folder != ".") {
            named_ = (folder / "x").native();
            named_.pop_back();
        }
    }

    // The folder open as `dir` (closed here), `under` the root ("" or ending in '/'); false with
    // errno set for a folder that cannot be read.
    bool folder(int dir, const std::string& under) {
        DIR* d = fdopendir(dir);
        if (!d) {
            const int error = errno;
            ::close(dir);
            errno = error;
            return false;
        }
        std::vector<Taken> entries;
        for (;;) {
            errno = 0;
            const dirent* e = readdir(d);
            if (!e) break;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            unsigned char type = e->d_type;
            struct stat st;
            if (type == DT_UNKNOWN) {
                if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : 0;
            }
            if (type == DT_DIR) {
                if (recursive_ && !pc::is_keeping_folder(name)) entries.push_back({name, true, false});
            } else if ((type == DT_REG || type == DT_LNK) && level_file_name(name)) {
                // A link is taken where it leads to a regular file.
                if (type == DT_LNK && (fstatat(dirfd(d), name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
                    continue;
                entries.push_back({name, false, type == DT_LNK});
            }
        }
        if (errno != 0) {
            const int error = errno;
            closedir(d);
            errno = error;
            return false;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Taken& a, const Taken& b) { return a.name < b.name; });
        bool ok = true;
        for (const Taken& entry : entries) {
            std::string path = under + entry.name;
            if (entry.folder) {
                const int inner =
                    openat(dirfd(d), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // A folder that became a link meanwhile is passed over, as a link to a folder is.
                if (inner < 0 && (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)) continue;
                if (inner < 0 || !folder(inner, path + '/')) {
                    ok = false;
                    break;
                }
                continue;
            }
            found_.push_back({root_ + path, named_ + path, std::move(path), !entry.link});
        }
        const int error = errno;
        closedir(d);
        errno = error;
        return ok;
    }

private:
    bool recursive_;
    std::vector<LevelFile>& found_;
    std::string root_;   // the root's full path, ending in '/'
    std::string named_;  // the folder as the user named it, with '/' after it; "" for "."
};

bool search_folder(const fs::path& folder, bool recursive, std::vector<LevelFile>& found, std::string& why) {
    const fs::path root = full_path(folder);
    Search search(folder, root, recursive, found);
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || !search.folder(dir, "")) {
        why = "cannot read the folder " + folder.string() + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

}  // namespace

bool level_name(const fs::path& file) { return level_file_name(file.filename().native()); }

bool find_levels(const std::vector<fs::path>& paths, bool recursive, std::vector<LevelFile>& found,
                 std::string& why) {
    for (const fs::path& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            if (!search_folder(path, recursive, found, why)) return false;
        } else if (fs::exists(status)) {
            found.push_back({full_path(path).native(), path.native(), path.filename().native()});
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
