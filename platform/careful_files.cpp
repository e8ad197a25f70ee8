/*
 * Names are looked up relative to a folder descriptor that a Folder owns, obtained by Folder::open
 * or, one component at a time, by Folder::own. Folder::read, read_file and read_head meet in
 * read_bounded, which opens through open_regular_at and enforces the size bound; read_listed has a
 * shorter path of its own. Both forms of Folder::write, and write_file above them, end in the
 * Piece version, which fills a temporary and then renames it. Failures come back as false or an
 * invalid Folder, and the one state shared between threads is the keep_access_times flag.
 */
#include "careful_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "careful_io.h"

namespace pc::files {

namespace io {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "not a regular file";
}

std::string not_a_file(const std::string& shown, mode_t mode) {
    return shown + " is " + kind_of(mode) + (S_ISLNK(mode) ? ", not a file of its own" : ", not a file");
}

// Opens a regular file only: a folder, FIFO, device or socket is refused, looked at before it
// is opened (opening a FIFO waits for a writer, and a device may do anything), and the open
// itself never waits, in case the name was replaced since.
int open_regular_at(int dir, const char* name, int flags, std::string* why, const std::string& shown) {
    struct stat st {};
    // The look follows a link exactly when the open will: with O_NOFOLLOW the link itself is
    // examined and refused as not regular. A name that cannot be looked at falls through, so that
    // openat supplies the error.
    if (fstatat(dir, name, &st, (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
        !S_ISREG(st.st_mode)) {
        *why = not_a_file(shown, st.st_mode);
        // No system call failed here, so errno is set by hand for callers that look at it: EISDIR
        // for a folder, ENXIO for the rest.
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    const int fd = openat(dir, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP is how openat reports a link in the last component. It got past
        // the look above, so st does not describe it and the link mode is passed outright.
        if (errno == ELOOP && (flags & O_NOFOLLOW)) *why = not_a_file(shown, S_IFLNK);
        else *why = said(shown + " cannot be read", errno);
        return -1;
    }
    // The name may have been replaced between the look and the open; fstat on the descriptor
    // judges what was really opened. errno is set after the close, which could change it.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = not_a_file(shown, st.st_mode);
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    // O_NONBLOCK was wanted for the open alone; the caller gets a descriptor with ordinary
    // blocking reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace io

namespace {

using namespace io;

// With `head` a longer file is cut at `max` and `whole` tells whether that was everything; without
// it a longer file is an error. `bytes` is cleared first and again on each failure after reading,
// so false leaves it empty.
bool read_bounded(int dir, const char* name, int flags, size_t max, bool head, std::string* bytes,
                  bool* whole, std::string* why, const std::string& shown) {
    bytes->clear();
    const int fd = open_regular_at(dir, name, O_RDONLY | flags, why, shown);
    if (fd < 0) return false;
    struct stat st {};
    // The size known beforehand refuses a file that is too large without reading it. It is no
    // guarantee, since the file can still grow, so the count is checked again after the read.
    if (!head && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > max) {
        ::close(fd);
        *why = shown + " is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(max) +
               " it may have";
        return false;
    }
    // One byte past the bound tells a file that grew meanwhile.
    const size_t limit = head ? max : (max == SIZE_MAX ? max : max + 1);
    int error = 0;
    bool complete = false;
    // For max 100 the limit is 101 bytes, so a result of 101 shows the excess. At SIZE_MAX the
    // extra byte is left out, because adding it would wrap the limit to 0.
    const bool ok = read_open(fd, limit, *bytes, &complete, &error);
    ::close(fd);
    if (!ok) {
        *why = said(shown + " cannot be read", error);
        bytes->clear();
        return false;
    }
    if (!head && (bytes->size() > max || !complete)) {
        *why = shown + " is more than the " + std::to_string(max) + " bytes it may have";
        bytes->clear();
        return false;
    }
    if (whole) *whole = complete;
    return true;
}
// A slash or ".." would lead out of the folder held open, and a NUL would cut the name short at
// c_str(): "a\0b" would reach the file "a".
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Why `name` in `dir` could not be entered as a folder of our own.
std::string not_own_folder(int dir, const std::string& name, const std::string& shown, int error) {
    struct stat st;
    // The failed open does not say clearly whether a link or a plain file was in the way, so the
    // name is looked at again. The open's errno comes in as `error` because this call may
    // overwrite it.
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            return shown + " is a link, not a folder of our own: nothing was written there";
        if (!S_ISDIR(st.st_mode)) return shown + " is not a folder";
    }
    if (error == ENOENT) return shown + ": no such folder";
    return said(shown, error);
}

}  // namespace

// ---- Folder ----

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so one Folder alone closes the descriptor.
Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this test a move onto itself would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Folder Folder::open(const std::string& path, std::string* why) {
    const std::string at = path.empty() ? "." : path;
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ENOTDIR ? at + " is not a folder" : said(at, errno);
        return {};
    }
    return Folder(fd, at);
}

// "game" and "a" give "game/a", "/" gives "/a" without a doubled slash, and the working directory
// gives just "a".
std::string Folder::path_of(const std::string& name) const {
    if (path_.empty() || path_ == ".") return name;
    return path_ + (path_.back() == '/' ? "" : "/") + name;
}

Folder Folder::own(const std::string& name, std::string* why, bool make) const {
    if (fd_ < 0) {
        *why = "no folder";
        return {};
    }
    // `at` is the folder the next component is looked up in. It starts as this Folder's own
    // descriptor, which is only borrowed: `current` owns the ones opened below it.
    int at = fd_;
    std::string shown = path_ == "." ? "" : path_;
    Folder current;
    size_t pos = 0;
    do {
        size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(pos, end - pos);
        pos = end + 1;
        // "a/b/" ends here with b as the result. An empty name, a leading '/' and the middle of
        // "a//b" do not meet the condition and are refused by plain_name below.
        if (part.empty() && end == name.size() && current.valid()) break;  // a trailing '/'
        shown = shown.empty() ? part : shown + (shown.back() == '/' ? "" : "/") + part;
        if (!plain_name(part)) {
            *why = "\"" + printable(name) + "\" is not a folder name";
            return {};
        }
        // EEXIST is no failure: whatever has the name already is judged by the open that follows,
        // which takes neither a link nor a plain file.
        if (make && mkdirat(at, part.c_str(), 0755) != 0 && errno != EEXIST) {
            *why = said("cannot make " + shown, errno);
            return {};
        }
        const int fd = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *why = not_own_folder(at, part, shown, errno);
            return {};
        }
        // The assignment closes the parent component's descriptor, which is possible only now that
        // the child has been opened through it. `at` must then be set anew, as it still holds the
        // closed number.
        current = Folder(fd, shown);
        at = current.fd_;
    } while (pos <= name.size());
    return current;
}

bool Folder::write(const std::string& name, std::string_view bytes, std::string* why, Flush flush,
                   mode_t mode) const {
    // The piece only points at the caller's bytes, which have to stay in place until the write
    // returns.
    const Piece piece{bytes.data(), bytes.size()};
    return write(name, &piece, 1, why, flush, mode);
}

bool Folder::write(const std::string& name, const Piece* pieces, int count, std::string* why, Flush flush,
                   mode_t mode) const {
    const std::string shown = path_of(name);
    if (fd_ < 0 || !plain_name(name)) {
        *why = "\"" + printable(shown) + "\" is not a file name";
        return false;
    }
    // A file or a link at the name is replaced; a folder, device, FIFO or socket is no file to
    // replace (renamed over, /dev/full would become a picture).
    struct stat st;
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? shown + " is a folder" : not_a_file(shown, st.st_mode);
        return false;
    }
    WriteSignals signals;
    const int fd = create_temporary(fd_, name);
    if (fd < 0) {
        *why = said("cannot write " + shown, errno);
        return false;
    }
    // The mode is set through the descriptor while the file still has its temporary name, so the
    // target never appears with other permissions. Each later step runs only if those before it
    // succeeded.
    bool ok = fchmod(fd, with_umask(mode)) == 0 && write_pieces(fd, pieces, count);
    ok = ok && (flush == Flush::none || fsync(fd) == 0);
    // Saved before close, which may change errno. A close that fails after good writes counts as a
    // failed write too, since some file systems report a write error only then.
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // This must run after a failure as well, with ok false, so that the temporary is dealt with.
    // errno is this call's own only when the earlier steps succeeded; otherwise the saved error is
    // the one to report.
    if (!finish_temporary(fd_, name, ok)) {
        *why = said("cannot write " + shown, ok ? errno : error);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (flush == Flush::disk) fsync(fd_);
    return true;
}

bool Folder::read(const std::string& name, size_t max, std::string* bytes, std::string* why) const {
    if (fd_ < 0 || !plain_name(name)) {
        *why = "\"" + printable(path_of(name)) + "\" is not a file name";
        return false;
    }
    // O_NOFOLLOW makes open_regular_at refuse a link at the name, unlike read_file, which passes
    // no flag.
    return read_bounded(fd_, name.c_str(), O_NOFOLLOW, max, false, bytes, nullptr, why, path_of(name));
}

namespace {

// Cleared for good when the system refuses O_NOATIME (a file not the caller's): each refusal
// would cost another open.
std::atomic<bool> keep_access_times{true};

}  // namespace

bool Folder::read_listed(const char* name, size_t max, std::vector<unsigned char>& bytes) const {
    bytes.clear();
    if (fd_ < 0 || name[0] == '\0' || std::strchr(name, '/')) return false;
    // Not waiting is for what the name may have become since the listing: a FIFO opens without a
    // writer, and fstat tells it, a device or a folder before anything is read.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Relaxed order is enough because the flag guards no other data. A thread that still sees the
    // old value merely has one more open refused.
    const bool no_atime = keep_access_times.load(std::memory_order_relaxed);
    int fd = openat(fd_, name, flags | (no_atime ? O_NOATIME : 0));
    if (fd < 0 && no_atime && errno == EPERM) {
        keep_access_times.store(false, std::memory_order_relaxed);
        fd = openat(fd_, name, flags);
    }
    if (fd < 0) return false;
    struct stat st;
    // The bound is checked before the buffer is sized, so a huge file costs no memory.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max;
    if (ok) {
        // A byte more than its size: a read of a regular file that asks for more comes back with
        // all there is, so the first read is mostly the only one; the byte more tells a file that
        // grew. A shorter read is read on from.
        const auto size = static_cast<size_t>(st.st_size);
        try {
            bytes.resize(size + 1);
        } catch (const std::bad_alloc&) {
            ::close(fd);
            bytes.clear();
            return false;
        }
        size_t got = 0;
        // For a size of 100 the first read asks for 101: 100 bytes end the loop, 101 make the
        // result false. A file that shrank to 60 ends at the read of 0 and is returned as 60
        // bytes. The request is never 0 bytes, as the loop stops once `got` reaches `size`.
        while (ok) {
            const ssize_t n = ::read(fd, bytes.data() + got, size + 1 - got);
            if (n < 0 && errno == EINTR) continue;
            ok = n >= 0;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            if (got >= size) break;
        }
        ok = ok && got <= size;
        bytes.resize(ok ? got : 0);
    }
    ::close(fd);
    return ok;
}

// `entry` may be null when only the answer matters, and it is left untouched on false.
bool Folder::stat_file(const std::string& name, Entry* entry) const {
    struct stat st;
    if (fd_ < 0 || !plain_name(name) || fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    if (entry) {
        entry->name = name;
        entry->size = static_cast<uint64_t>(st.st_size);
        entry->time = st.st_mtim.tv_sec;
        entry->time_ns = st.st_mtim.tv_nsec;
    }
    return true;
}

namespace {

template <typename Take>
void each_entry(int fd, Take take) {
    // closedir closes the descriptor it was given, so the listing works on a duplicate and the
    // Folder keeps its own. If no duplicate can be had, the listing is simply empty.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* d = fdopendir(copy);
    if (!d) {
        ::close(copy);
        return;
    }
    // A duplicate shares its read position with the descriptor it came from. Without the rewind a
    // second listing of the same Folder would begin where the last one ended.
    rewinddir(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        // An entry removed since readdir gave its name is passed over. Links are described as
        // themselves, so the callers' type tests leave them out.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        take(e->d_name, st);
    }
    closedir(d);
}

}  // namespace

std::vector<Entry> Folder::files() const {
    std::vector<Entry> found;
    if (fd_ < 0) return found;
    each_entry(fd_, [&](const char* name, const struct stat& st) {
        if (!S_ISREG(st.st_mode) || is_temporary(name)) return;
        found.push_back({name, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    });
    // readdir gives no useful order; sorting by byte value makes the listing repeatable, with "B"
    // before "a".
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return found;
}

std::vector<std::string> Folder::folders() const {
    std::vector<std::string> found;
    if (fd_ < 0) return found;
    each_entry(fd_, [&](const char* name, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) found.emplace_back(name);
    });
    std::sort(found.begin(), found.end());
    return found;
}

bool Folder::remove(const std::string& name, std::string* why) const {
    const std::string shown = path_of(name);
    struct stat st;
    if (fd_ < 0 || !plain_name(name)) {
        *why = "\"" + printable(shown) + "\" is not a file name";
        return false;
    }
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *why = said(shown, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = shown + " is a folder";
        return false;
    }
    // Without AT_REMOVEDIR, unlinkat takes away a link itself rather than its target.
    if (unlinkat(fd_, name.c_str(), 0) != 0) {
        *why = said("cannot remove " + shown, errno);
        return false;
    }
    return true;
}

bool Folder::move(const std::string& from, const Folder& into, const std::string& to,
                  std::string* why) const {
    Entry entry;
    if (!stat_file(from, &entry)) {
        *why = path_of(from) + ": not a file of its own";
        return false;
    }
    if (!into.valid() || !plain_name(to)) {
        *why = "\"" + printable(into.path_of(to)) + "\" is not a file name";
        return false;
    }
    // Never over a file that is there: a hard link first, then the old name removed.
    if (linkat(fd_, from.c_str(), into.fd_, to.c_str(), 0) == 0) {
        unlinkat(fd_, from.c_str(), 0);
        return true;
    }
    // Any other error goes on to the rename. Between two file systems that fails too, and its
    // error is what the caller reads.
    if (errno == EEXIST) {
        *why = into.path_of(to) + " exists already";
        return false;
    }
    // A file system without hard links: the rename, after looking.
    struct stat st;
    if (fstatat(into.fd_, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *why = into.path_of(to) + " exists already";
        return false;
    }
    if (renameat(fd_, from.c_str(), into.fd_, to.c_str()) != 0) {
        *why = said("cannot move " + path_of(from) + " to " + into.path_of(to), errno);
        return false;
    }
    return true;
}
// ---- paths the designer named ----

bool read_file(const std::string& path, size_t max, std::string* bytes, std::string* why) {
    return read_bounded(AT_FDCWD, path.c_str(), 0, max, false, bytes, nullptr, why, path);
}

bool read_head(const std::string& path, size_t max, std::string* bytes, bool* whole, std::string* why) {
    return read_bounded(AT_FDCWD, path.c_str(), 0, max, true, bytes, whole, why, path);
}

bool write_file(const std::string& path, std::string_view bytes, std::string* why, Flush flush, mode_t mode) {
    const size_t slash = path.rfind('/');
    // "pic" gives the folder "." and "/pic" gives "/", while "out/pic" gives "out". A path ending
    // in '/' leaves an empty base, which Folder::write refuses.
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    Folder folder = Folder::open(dir, why);
    if (!folder.valid()) return false;
    if (!folder.write(base, bytes, why, flush, mode)) {
        // Messages name the file as the designer named it.
        return false;
    }
    return true;
}
// ---- names for terminals and logs ----

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&](unsigned char c) {
        static const char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    for (size_t i = 0; i < text.size();) {
        // Where char is signed, bytes from 0x80 up would be negative and take the control
        // character branch below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Doubling keeps the output unambiguous: a backslash followed by n in the text reads as
        // \\n, a real newline as \n.
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            hex(c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // A whole UTF-8 sequence stays; a stray byte, an overlong form or a C1 control
            // (which terminals take as escapes) is shown as its bytes.
            size_t len = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
            // The length is checked first, so a sequence cut off by the end of the text is never
            // read past it.
            bool good = len > 0 && i + len <= text.size();
            for (size_t k = 1; good && k < len; ++k)
                good = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
            // C2 9B, for example, is a C1 control that a terminal can take as the start of an
            // escape; it comes out as \xc2\x9b.
            if (good && len == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) good = false;
            if (good && len == 3 && c == 0xe0 && static_cast<unsigned char>(text[i + 1]) < 0xa0) good = false;
            if (good && len == 4 && c == 0xf0 && static_cast<unsigned char>(text[i + 1]) < 0x90) good = false;
            if (good) {
                out.append(text.substr(i, len));
                i += len;
            } else {
                // Only one byte is used up, so the next is judged afresh: C3 followed by 41 gives
                // \xc3A, and the letter is not lost.
                hex(c);
                ++i;
            }
        }
    }
    return out;
}
}  // namespace pc::files
