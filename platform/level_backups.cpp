/*
 * Copies a level aside before it is replaced, thins out its older copies, and lists or puts back
 * unsaved edits. A backup is read whole, written under a free name made from the level's name and
 * the local time, and only then are older ones removed. The names themselves are the only record
 * of age and owner, so the code that builds them and the code that parses them must change
 * together. Restoring an edit goes through the same backup step first and stops if that fails.
 */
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
#include <fstream>
#include <iterator>
#include <system_error>

#include "dos.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

// Takes the ending off in any case, so "CAVE.VMP" gives "CAVE". A name that is nothing but ".vmp"
// stays whole, as it would otherwise leave an empty stem.
std::string without_vmp(const std::string& name) {
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".vmp") == 0)
        return name.substr(0, name.size() - 4);
    return name;
}

bool read_whole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes `bytes` to a temporary file beside `path`, flushed, then renamed over it.
bool write_whole(const std::string& path, const std::string& bytes, std::string* why) {
    // The rename replaces `path` in one step only because both names lie in the same folder. A
    // leftover ".part" file does not end in ".vmp", so it is never counted as a backup.
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // A write may take fewer bytes than asked, so `done` moves on by what was taken, and a call
    // interrupted by a signal is repeated.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that the final name does not come to stand for data that has
    // not reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // A write that returns 0 need not set errno, so EIO stands in when it is 0.
    if (!ok) *why = std::strerror(errno ? errno : EIO);
    // The descriptor is closed on failure too, but an error from closing is reported only when
    // nothing failed earlier, which keeps the first reason in *why.
    if (::close(fd) != 0 && ok) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// When a backup's name `file` belongs to the level `stem`: its time and serial as one key
// that sorts as the backups were made; empty when it does not.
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

void remove_old_backups(const std::string& dir, const std::string& stem) {
    std::vector<std::pair<std::string, std::string>> found;  // key, file
    std::error_code e;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, e)) {
        const std::string file = entry.path().filename().string();
        std::string key = backup_key(file, stem);
        if (!key.empty()) found.emplace_back(std::move(key), file);
    }
    if (found.size() <= static_cast<size_t>(kBackupsKept)) return;
    std::sort(found.begin(), found.end());
    // The oldest come first after the sort: with 12 found, indexes 0 and 1 are removed and ten
    // remain. A removal that fails is passed over.
    for (size_t i = 0; i + kBackupsKept < found.size(); ++i) fs::remove(dir + "/" + found[i].second, e);
}

}  // namespace

std::string backup_name(const std::string& level_name, std::tm when, int serial) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
    std::string name = without_vmp(level_name) + "." + stamp;
    // Serial 0 adds nothing, so the first backup of a second ends in the bare stamp and the next
    // in "-1".
    if (serial > 0) name += "-" + std::to_string(serial);
    return name + ".vmp";
}

bool keep_backup(const std::string& folder, const std::string& level, std::string* made, std::string* why) {
    made->clear();
    struct stat st;
    // Anything that is not a regular file, a folder for example, also counts as needing no backup.
    if (::stat(level.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    std::string bytes;
    if (!read_whole(level, bytes)) {
        *why = "cannot read " + level + ": " + std::strerror(errno);
        return false;
    }
    const std::string dir = (folder.empty() ? std::string(".") : folder) + "/" + kBackupFolder;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *why = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    const std::string level_name = fs::path(level).filename().string();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string path;
    // The time is taken once and only the serial grows. A free name matters because the rename in
    // write_whole would replace an earlier backup; lstat makes a link that leads nowhere count as
    // taken too.
    for (int serial = 0;; ++serial) {
        path = dir + "/" + backup_name(level_name, local, serial);
        struct stat taken;
        if (::lstat(path.c_str(), &taken) != 0) break;
    }
    std::string failure;
    if (!write_whole(path, bytes, &failure)) {
        *why = "cannot write " + path + ": " + failure;
        return false;
    }
    *made = path;
    // Comes after the new backup is in place, so a failed write costs none of the older ones.
    remove_old_backups(dir, without_vmp(level_name));
    return true;
}

bool keep_backup_or_say(const char* program, const std::string& folder, const std::string& level) {
    std::string made, why;
    if (keep_backup(folder, level, &made, &why)) return true;
    std::fprintf(stderr, "%s: no backup of %s before it is replaced: %s\n", program, level.c_str(),
                 why.c_str());
    return false;
}

std::vector<RecoveryCopy> recovery_copies(const std::string& folder) {
    std::vector<RecoveryCopy> copies;
    const fs::path dir = fs::path(folder.empty() ? "." : folder) / kRecoveryFolder;
    std::error_code e;
    // A recovery folder that cannot be opened sets `e` at once and gives an empty list. Folders
    // are not listed themselves, but the walk still goes into them.
    for (auto it = fs::recursive_directory_iterator(dir, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e)) {
        const std::string file = it->path().filename().string();
        if (!it->is_regular_file(e) || file.empty() || file[0] == '.' || file.ends_with(".part")) continue;
        struct stat st;
        if (::stat(it->path().c_str(), &st) != 0) continue;
        copies.push_back({it->path().lexically_relative(dir).generic_string(), st.st_mtime});
    }
    std::sort(copies.begin(), copies.end(),
              [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.name < b.name; });
    return copies;
}

bool restore_recovery(const std::string& name, std::string* why) {
    const std::string copy = std::string(kRecoveryFolder) + "/" + name;
    std::string bytes;
    struct stat st;
    // The whole copy is in memory before the level is touched, so an unreadable copy changes
    // nothing.
    if (::stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !read_whole(copy, bytes)) {
        *why = "no recovery copy " + copy;
        return false;
    }
    std::string dos_name = name;
    // The dos.h calls get backslashes between folders, while keep_backup below needs a host path,
    // so the name found is turned back to slashes.
    std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
    char existing[4096];
    if (dos_existing_name(dos_name.c_str(), existing, sizeof existing)) {
        std::string level = existing;
        std::replace(level.begin(), level.end(), '\\', '/');
        std::string made, failure;
        if (!keep_backup(".", level, &made, &failure)) {
            // The level is replaced only when it is kept.
            *why = "no backup of " + level + " could be made (" + failure + "), so it stays as it is";
            return false;
        }
    }
    const void* pieces[] = {bytes.data()};
    const size_t sizes[] = {bytes.size()};
    // The recovery copy is removed only after this write succeeds, so a failure leaves the edits
    // there for another try.
    if (!dos_write_file(dos_name.c_str(), pieces, sizes, 1)) {
        *why = "cannot write " + name + ": " + dos_file_problem();
        return false;
    }
    ::unlink(copy.c_str());
    return true;
}

}  // namespace pc
