// A stand-in for the careful file layer until it is built: the same interface, plainly done.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/careful_files.h"

namespace pc::files {

// A negative fd_ marks a folder that holds nothing, so there is nothing to close.
Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}
// The folder moved from gives up its descriptor; otherwise its destructor would close the one now
// held here.
Folder::Folder(Folder&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
Folder& Folder::operator=(Folder&& o) noexcept {
    // Without this test, moving a folder onto itself would close the descriptor it goes on using.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_, path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

Folder Folder::open(const std::string& path, std::string* why) {
    const std::string p = path.empty() ? "." : path;
    // A link in the path is followed here, unlike in own(), which refuses one at each part it
    // opens.
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = p + ": " + std::strerror(errno);
        return Folder();
    }
    return Folder(fd, p);
}

// Goes down one part at a time, opening each relative to the descriptor of the one before, so that
// O_NOFOLLOW covers every part and not just the last. A name with no parts, such as "" or "/",
// gives a folder that holds nothing.
Folder Folder::own(const std::string& name, std::string* why, bool make) const {
    int at = fd_;
    std::string path = path_;
    Folder result;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(pos, end - pos);
        pos = end + 1;
        // Doubled and trailing slashes are passed over: "a//b/" opens a, then b.
        if (part.empty()) continue;
        path = path == "." ? part : path + "/" + part;
        // A part that already exists is fine here; if it is a file or a link, the openat below
        // refuses it.
        if (make && mkdirat(at, part.c_str(), 0755) != 0 && errno != EEXIST) {
            *why = path + ": " + std::strerror(errno);
            return Folder();
        }
        const int fd = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *why = path + (errno == ENOENT ? ": no such folder" : ": a link or not a folder");
            return Folder();
        }
        // The assignment closes the previous part's descriptor, so it must come after the openat
        // that used it. `at` only borrows: first this folder's own fd_, which stays open, then the
        // one `result` holds.
        result = Folder(fd, path);
        at = fd;
    }
    return result;
}

std::string Folder::path_of(const std::string& name) const {
    return path_ == "." ? name : path_ + "/" + name;
}

bool Folder::write(const std::string& name, std::string_view bytes, std::string* why, Flush flush,
                   mode_t mode) const {
    const Piece p{bytes.data(), bytes.size()};
    return write(name, &p, 1, why, flush, mode);
}

bool Folder::write(const std::string& name, const Piece* pieces, int count, std::string* why, Flush flush,
                   mode_t mode) const {
    // The bytes go to a temporary file beside the target, which is renamed over it only when
    // complete, so a failed write leaves the old file as it was. For "a.vrec" in process 42 it is
    // ".a.vrec.tmp42"; the leading dot makes files() pass over it.
    const std::string temp = "." + name + ".tmp" + std::to_string(getpid());
    const int fd = openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        *why = path_of(name) + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const char* p = static_cast<const char*>(pieces[i].data);
        size_t left = pieces[i].size;
        while (left > 0) {
            // One call may take fewer bytes than asked for, so the loop goes on from where it
            // stopped.
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n, left -= static_cast<size_t>(n);
        }
    }
    // The flush comes before the rename, so that the final name is not given to bytes still
    // waiting to reach the disk.
    if (ok && flush == Flush::disk) ok = fsync(fd) == 0;
    // close() stands first in the test so that it runs even after a failed write; its own failure
    // also counts.
    ok = ::close(fd) == 0 && ok;
    ok = ok && renameat(fd_, temp.c_str(), fd_, name.c_str()) == 0;
    if (!ok) {
        *why = path_of(name) + ": " + std::strerror(errno);
        unlinkat(fd_, temp.c_str(), 0);
    }
    return ok;
}

// Shared by both ways of reading. The checks are made on the open descriptor, so they concern the
// very file that is read; closing it is left to the caller.
static bool read_fd(int fd, size_t max, std::string* bytes, std::string* why, const std::string& name) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = name + ": not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > max) {
        *why = name + ": larger than " + std::to_string(max) + " bytes";
        return false;
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            *why = name + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        bytes->append(buffer, static_cast<size_t>(n));
        // Checked again because the file may have grown since fstat. On this failure `bytes` holds
        // what was read so far.
        if (bytes->size() > max) {
            *why = name + ": larger than " + std::to_string(max) + " bytes";
            return false;
        }
    }
}

bool Folder::read(const std::string& name, size_t max, std::string* bytes, std::string* why) const {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; read_fd() then refuses
    // it as not a regular file.
    const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = path_of(name) + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = read_fd(fd, max, bytes, why, path_of(name));
    ::close(fd);
    return ok;
}

std::vector<Entry> Folder::files() const {
    std::vector<Entry> out;
    // closedir() closes the descriptor given to fdopendir(), so it gets a duplicate and fd_ stays
    // open.
    const int fd = dup(fd_);
    DIR* d = fdopendir(fd);
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({e->d_name, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

bool Folder::stat_file(const std::string& name, Entry* entry) const {
    struct stat st {};
    // A link counts as no file here, even one that leads to a regular file. `entry` is left
    // untouched on false.
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    *entry = {name, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    return true;
}

bool Folder::remove(const std::string& name, std::string* why) const {
    if (unlinkat(fd_, name.c_str(), 0) == 0) return true;
    *why = path_of(name) + ": " + std::strerror(errno);
    return false;
}

bool read_file(const std::string& path, size_t max, std::string* bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = read_fd(fd, max, bytes, why, path);
    ::close(fd);
    return ok;
}

bool write_file(const std::string& path, std::string_view bytes, std::string* why, Flush flush, mode_t mode) {
    const size_t slash = path.rfind('/');
    // The slash stays with the folder, so "/x" opens "/" and not an empty path, which would mean
    // the current folder.
    Folder folder = Folder::open(slash == std::string::npos ? "." : path.substr(0, slash + 1), why);
    if (!folder.valid()) return false;
    return folder.write(slash == std::string::npos ? path : path.substr(slash + 1), bytes, why, flush, mode);
}

std::string printable(std::string_view text) {
    std::string out;
    // Works byte by byte, so a two-byte UTF-8 letter such as C3 A9 comes out as \xC3\xA9. The
    // backslash is doubled so that an escape cannot be confused with the same characters in the
    // text.
    for (unsigned char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < ' ' || c >= 0x7F) {
            char hexed[8];
            std::snprintf(hexed, sizeof hexed, "\\x%02X", c);
            out += hexed;
        } else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace pc::files
