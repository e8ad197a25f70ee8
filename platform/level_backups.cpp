#include "level_backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "careful_files.h"
#include "dos.h"
#include "dos_names.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

// The most a level file, a backup or a recovery copy is read of: a level's header and the
// largest grid, and room for the longer files a level may be (what follows is never read).
constexpr size_t kMostLevelFile = size_t{16} << 20;
// How deep the recovery folder is walked, and how many copies are listed at most.
constexpr int kMostRecoveryDepth = 16;
constexpr size_t kMostRecoveryCopies = 1000;

// Takes the ending off in any case, so "CAVE.VMP" gives "CAVE". A name that is nothing but ".vmp"
// stays whole, as it would otherwise leave an empty stem.
std::string without_vmp(const std::string& name) {
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".vmp") == 0)
        return name.substr(0, name.size() - 4);
    return name;
}

// When a backup's name `file` belongs to the level `stem`: its time and serial as one key
// that sorts as the backups were made within one clock; empty when it does not.
std::string backup_key(const std::string& file, const std::string& stem) {
    // STEM.YYYYMMDD-HHMMSS.vmp or STEM.YYYYMMDD-HHMMSS-N.vmp
    if (file.size() < stem.size() + 20 || file.compare(0, stem.size(), stem) != 0 || file[stem.size()] != '.')
        return {};
    std::string rest = file.substr(stem.size() + 1);
    if (rest.size() < 19 || rest.compare(rest.size() - 4, 4, ".vmp") != 0) return {};
    rest.resize(rest.size() - 4);
    // The stamp is eight digits, a dash and six digits, 15 characters in all, with the dash at
    // index 8. This also keeps the backups of a level "A.B" from counting as those of "A".
    for (size_t i = 0; i < 15; ++i)
        if (i == 8 ? rest[i] != '-' : !std::isdigit(static_cast<unsigned char>(rest[i]))) return {};
    std::string serial = "0";
    if (rest.size() > 15) {
        // At most 22 characters leaves a serial of one to six digits, so the padding to eight
        // below cannot go negative.
        if (rest[15] != '-' || rest.size() == 16 || rest.size() > 22) return {};
        serial = rest.substr(16);
        if (serial.find_first_not_of("0123456789") != std::string::npos) return {};
    }
    // Zeros in front make text order match number order: serials 2 and 10 become 00000002 and
    // 00000010, where plain "10" would sort before "2". A backup without a serial counts as 0 and
    // comes first in its second.
    return rest.substr(0, 15) + std::string(8 - serial.size(), '0') + serial;
}

// Removes the backups of `stem` in `dir` beyond the newest ten, by their file times (a clock
// set back, or local time's autumn hour, cannot make the newest look old), never `made`, and
// only files of a backup's form.
void remove_old_backups(const files::Folder& dir, const std::string& stem, const std::string& made) {
    struct Found {
        files::Entry entry;
        std::string key;
    };
    std::vector<Found> found;
    for (files::Entry& entry : dir.files()) {
        if (entry.name == made) continue;
        std::string key = backup_key(entry.name, stem);
        if (!key.empty()) found.push_back({std::move(entry), std::move(key)});
    }
    // The one just made is one of the ten.
    if (found.size() < static_cast<size_t>(kBackupsKept)) return;
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.entry.time != b.entry.time) return a.entry.time < b.entry.time;
        if (a.entry.time_ns != b.entry.time_ns) return a.entry.time_ns < b.entry.time_ns;
        return a.key < b.key;
    });
    std::string why;
    for (size_t i = 0; i + kBackupsKept - 1 < found.size(); ++i) dir.remove(found[i].entry.name, &why);
}

// `level` as a path inside the game folder `folder`: its folders there and its file name.
// A level outside the game folder keeps only its name.
void level_place(const std::string& folder, const std::string& level, std::string* folders,
                 std::string* name) {
    const fs::path path = fs::path(level).lexically_normal();
    *name = path.filename().string();
    folders->clear();
    std::error_code e;
    const fs::path base = fs::absolute(folder.empty() ? "." : folder, e).lexically_normal();
    const fs::path full = fs::absolute(path, e).lexically_normal();
    const fs::path inside = full.lexically_relative(base).parent_path();
    if (inside.empty() || *inside.begin() == "..") return;
    for (const fs::path& part : inside)
        if (part != "." && !part.empty()) *folders += (folders->empty() ? "" : "/") + part.string();
}

// The recovery copies below `dir`, as `prefix` + their names.
void list_copies(const files::Folder& dir, const std::string& prefix, int depth,
                 std::vector<RecoveryCopy>& copies) {
    for (const files::Entry& entry : dir.files()) {
        if (copies.size() >= kMostRecoveryCopies) return;
        if (entry.name.ends_with(".part")) continue;
        copies.push_back({prefix + entry.name, entry.time, recovery_level(prefix + entry.name)});
    }
    if (depth >= kMostRecoveryDepth) return;
    for (const std::string& sub : dir.folders()) {
        std::string why;
        const files::Folder inner = dir.own(sub, &why, false);
        if (inner.valid()) list_copies(inner, prefix + sub + "/", depth + 1, copies);
    }
}

// A recovery copy's name as the level's name inside the game folder: folders and a file, no
// root, no "." or ".." part.
bool copy_name_ok(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    for (size_t pos = 0; pos <= name.size();) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..") return false;
        pos = end + 1;
    }
    return true;
}

}  // namespace

std::string recovery_level(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name[dot - 1] == '/' || dot + 1 == name.size()) return name;
    const std::string n = name.substr(dot + 1);
    if (n.find_first_not_of("0123456789") != std::string::npos || n[0] == '0' || n == "1" || n.size() > 4)
        return name;
    return name.substr(0, dot);
}

std::string recovery_copy_name(const std::string& level, int n) {
    return n <= 1 ? level : level + "." + std::to_string(n);
}

bool discard_recovery(const std::string& name, std::string* made, std::string* why) {
    made->clear();
    if (!copy_name_ok(name)) {
        *why = "\"" + files::printable(name) + "\" names no recovery copy";
        return false;
    }
    const size_t slash = name.rfind('/');
    const std::string inside = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string level_file = recovery_level(file);
    const files::Folder game = files::Folder::open(".", why);
    if (!game.valid()) return false;
    const files::Folder from =
        game.own(inside.empty() ? kRecoveryFolder : std::string(kRecoveryFolder) + "/" + inside, why, false);
    files::Entry entry;
    if (!from.valid() || !from.stat_file(file, &entry)) {
        *why = "no recovery copy " + files::printable(std::string(kRecoveryFolder) + "/" + name);
        return false;
    }
    const files::Folder into =
        game.own(inside.empty() ? kBackupFolder : std::string(kBackupFolder) + "/" + inside, why);
    if (!into.valid()) return false;
    std::tm when{};
    localtime_r(&entry.time, &when);
    for (int serial = 0; serial < 1000; ++serial) {
        // Named apart from the backups a save keeps (".unsaved.vmp"), so that trimming those
        // to the newest ten never takes it.
        std::string to = backup_name(level_file, when, serial);
        to.insert(to.size() - 4, ".unsaved");
        struct stat taken;
        if (fstatat(into.fd(), to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (!from.move(file, into, to, why)) return false;
        *made = into.path_of(to);
        return true;
    }
    *why = "no free backup name for " + files::printable(name);
    return false;
}

std::string backup_name(const std::string& level_name, std::tm when, int serial) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string name = without_vmp(level_name) + "." + stamp;
    if (serial > 0) name += "-" + std::to_string(serial);
    return name + ".vmp";
}

bool keep_backup(const std::string& folder, const std::string& level, std::string* made, std::string* why) {
    made->clear();
    struct stat st;
    if (::stat(level.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    std::string bytes;
    if (!files::read_file(level, kMostLevelFile, &bytes, why)) {
        *why = "cannot read " + *why;
        return false;
    }
    std::string inside, level_name;
    level_place(folder, level, &inside, &level_name);
    const files::Folder game = files::Folder::open(folder, why);
    if (!game.valid()) return false;
    // The level's folders inside the game folder are kept in the backup's place, so that
    // sub/c.vmp and c.vmp keep backups of their own.
    const files::Folder dir =
        game.own(inside.empty() ? kBackupFolder : std::string(kBackupFolder) + "/" + inside, why);
    if (!dir.valid()) return false;
    return keep_backup_bytes(dir, level_name, bytes, made, why);
}

bool keep_backup_bytes(const files::Folder& dir, const std::string& level_name, const std::string& bytes,
                       std::string* made, std::string* why) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string name;
    for (int serial = 0;; ++serial) {
        name = backup_name(level_name, local, serial);
        struct stat taken;
        if (fstatat(dir.fd(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0) break;
    }
    if (!dir.write(name, bytes, why)) return false;
    *made = dir.path_of(name);
    remove_old_backups(dir, without_vmp(level_name), name);
    return true;
}

bool is_keeping_folder(const std::string& name) {
    for (const char* own : {kBackupFolder, kRecoveryFolder, kSessionFolder})
        if (strcasecmp(name.c_str(), own) == 0) return true;
    return false;
}

bool keep_backup_or_say(const char* program, const std::string& folder, const std::string& level,
                        std::string* why) {
    std::string made, problem;
    if (keep_backup(folder, level, &made, &problem)) return true;
    std::fprintf(stderr, "%s: no backup of %s before it is replaced: %s\n", program,
                 files::printable(level).c_str(), files::printable(problem).c_str());
    if (why) *why = problem;
    return false;
}

std::vector<RecoveryCopy> recovery_copies(const std::string& folder) {
    std::vector<RecoveryCopy> copies;
    std::string why;
    const files::Folder game = files::Folder::open(folder, &why);
    const files::Folder dir = game.valid() ? game.own(kRecoveryFolder, &why, false) : files::Folder();
    if (dir.valid()) list_copies(dir, "", 0, copies);
    std::sort(copies.begin(), copies.end(),
              [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.name < b.name; });
    return copies;
}

bool restore_recovery(const std::string& name, const LevelCheck& whole_level, std::string* why) {
    const std::string copy = std::string(kRecoveryFolder) + "/" + name;
    if (!copy_name_ok(name)) {
        *why = "\"" + files::printable(name) + "\" names no level in the game folder";
        return false;
    }
    const size_t slash = name.rfind('/');
    const std::string inside = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string failure;
    const files::Folder game = files::Folder::open(".", &failure);
    const files::Folder dir =
        game.valid()
            ? game.own(inside.empty() ? kRecoveryFolder : copy.substr(0, copy.rfind('/')), &failure, false)
            : files::Folder();
    if (!dir.valid() || !dir.stat_file(file, nullptr)) {
        // A link or a folder in the copy's place is no copy of ours.
        *why = "no recovery copy " + files::printable(copy) +
               (dir.valid() || failure.empty() ? "" : " (" + failure + ")");
        return false;
    }
    std::string bytes;
    if (!dir.read(file, kMostLevelFile, &bytes, &failure)) {
        *why = "the recovery copy cannot be read: " + failure;
        return false;
    }
    if (whole_level) {
        const std::string problem = whole_level(bytes);
        if (!problem.empty()) {
            *why =
                files::printable(copy) + " is no whole level (" + problem + "), so the level stays as it is";
            return false;
        }
    }
    const std::string dos_name = path_to_dos_name(recovery_level(name));
    char existing[4096];
    if (dos_existing_name(dos_name.c_str(), existing, sizeof existing)) {
        const std::string level = dos_name_to_path(existing);
        std::string made;
        if (!keep_backup(".", level, &made, &failure)) {
            // The level is replaced only when it is kept.
            *why = "no backup of " + files::printable(level) + " could be made (" + failure +
                   "), so it stays as it is";
            return false;
        }
    }
    const void* pieces[] = {bytes.data()};
    const size_t sizes[] = {bytes.size()};
    if (!dos_write_file(dos_name.c_str(), pieces, sizes, 1)) {
        *why = "cannot write " + files::printable(recovery_level(name)) + ": " + dos_file_problem();
        return false;
    }
    dir.remove(file, &failure);
    return true;
}

}  // namespace pc
