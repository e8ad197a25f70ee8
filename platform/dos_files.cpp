// Files by DOS names: names turned into host paths, case matching, opening only regular files;
// a save is written by the careful file layer, which never leaves a file damaged.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "careful_files.h"
#include "dos.h"
#include "dos_aliases.h"
#include "dos_names.h"
#include "session/session_files.h"
#include "work_keeper.h"

// ---- files ----

namespace {

bool names_kept_inside = false;
bool names_exact = false;
const char* last_problem = "";

// Turn a DOS name into a host path. While the program's names are kept inside the game
// folder, a name that is empty, starts at a root or climbs above the folder with ".." is
// refused; a ".." that stays inside (lv\..\a.vmp) is fine.
bool host_name(const char* name, std::string& path) {
    path = names_exact ? std::string(name) : pc::dos_name_to_path(name);
    if (path.empty()) {
        last_problem = "no name";
        errno = ENOENT;
        return false;
    }
    if (!names_kept_inside) return true;
    bool inside = path[0] != '/';
    int depth = 0;
    for (size_t pos = 0; inside && pos < path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        if (part == "..") inside = --depth >= 0;
        else if (!part.empty() && part != ".") ++depth;
        pos = end + 1;
    }
    if (!inside) {
        last_problem = "outside the game folder";
        errno = EACCES;
    }
    return inside;
}

// The component of `dir` that matches `part` case-insensitively, the smallest when several
// do, so a load and a later save of one name always meet the same file.
bool match_in(const std::string& dir, const std::string& part, std::string& match) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, part.c_str()) != 0) continue;
        if (!found || std::strcmp(e->d_name, match.c_str()) < 0) match = e->d_name;
        found = true;
    }
    closedir(d);
    return found;
}

// Game data copied from DOS is often upper case: each component that does not exist as
// given is looked up case-insensitively in its folder. From the first one that matches
// nothing on, the rest stays as given (a write then creates it under that name).
std::string match_case(const std::string& path) {
    struct stat st;
    if (names_exact || path.empty() || lstat(path.c_str(), &st) == 0) return path;
    std::string found = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        std::string candidate = found + part;
        std::string match;
        if (lstat(candidate.c_str(), &st) != 0) {
            const std::string dir = found.empty() ? "." : found;
            if (!match_in(dir, part, match) && !pc::dos_alias_match(dir, part, match))
                return found + path.substr(end - part.size());
            candidate = found + match;
        }
        found = candidate;
        if (end < path.size()) found += '/';
    }
    return found;
}

const char* problem_of(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "no such file";
        case EACCES:
        case EPERM: return "not allowed to read it";
        case EISDIR: return "a folder";
        case ENAMETOOLONG: return "name too long";
        case ELOOP: return "links that loop";
        case ENXIO: return "not a regular file";
        default: return "cannot be opened";
    }
}

// Open a host path, but only a regular file: a folder, FIFO, device or socket is a file
// that cannot be opened. The open itself never waits (a FIFO without a writer would).
int open_regular(const std::string& path, int flags, mode_t mode = 0666) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        last_problem = problem_of(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        last_problem = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

void dos_keep_names_inside(bool keep) { names_kept_inside = keep; }

bool dos_exact_names(bool exact) {
    const bool was = names_exact;
    names_exact = exact;
    return was;
}

const char* dos_file_problem() { return last_problem; }
void dos_file_problem_is(const char* why) { last_problem = why; }

FILE* dos_fopen_folder(const char* name, const char* mode) {
    std::string path;
    if (!host_name(name, path)) return nullptr;
    path = match_case(path);
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags;
    switch (mode[0]) {
        case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    const int fd = open_regular(path, flags);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        last_problem = problem_of(errno);
        ::close(fd);
    }
    return f;
}

bool dos_existing_name_folder(const char* name, char* found, size_t size) {
    std::string path;
    if (!size || !host_name(name, path)) return false;
    path = match_case(path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || path.size() >= size) return false;
    path = pc::path_to_dos_name(path);
    std::memcpy(found, path.c_str(), path.size() + 1);
    return true;
}

namespace {

int write_file(const char* name, const void* const* pieces, const size_t* sizes, int count) {
    std::string path;
    if (!host_name(name, path)) return 0;
    // A file whose name differs only in case is the same file to DOS: it is replaced and
    // keeps its name.
    path = match_case(path);
    std::vector<pc::files::Piece> parts;
    parts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) parts.push_back({pieces[i], sizes[i]});
    std::string why;
    return pc::files::replace_file(path, parts.data(), count, &why) ? 1 : 0;
}

}  // namespace

// The keeper of the designer's work sees every write: it keeps a backup of a level about to
// be replaced, and learns when the level was saved.
int dos_write_file_folder(const char* name, const void* const* pieces, const size_t* sizes, int count) {
    pc::WorkKeeper* keeper = pc::work_keeper();
    if (keeper) keeper->before_write(name);
    const int written = write_file(name, pieces, sizes, count);
    if (keeper) keeper->after_write(name, written != 0);
    return written;
}
