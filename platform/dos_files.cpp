// Files by DOS names: names turned into host paths, case matching, opening only regular files,
// and the save that never leaves a file damaged.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "dos.h"
#include "dos_aliases.h"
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
    path = name;
    if (!names_exact)
        for (char& c : path)
            if (c == '\\') c = '/';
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

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The pieces of a file written in one call, so that a save stopped part way (a slow or
// preempted process) never leaves one piece of it without the others.
bool write_pieces(int fd, const void* const* pieces, const size_t* sizes, int count) {
    if (count == 1) return write_all(fd, pieces[0], sizes[0]);
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += sizes[i];
    std::string whole;
    whole.reserve(total);
    for (int i = 0; i < count; ++i) whole.append(static_cast<const char*>(pieces[i]), sizes[i]);
    return write_all(fd, whole.data(), whole.size());
}

// ---- the temporary file of a save, and the signals that end the process during it ----

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Seen by the signal handler: the temporary file that exists while `temp_live` is set.
char temp_path[PATH_MAX + 1];
volatile sig_atomic_t temp_live = 0;
struct sigaction before[3];

int signal_slot(int sig) {
    for (int i = 0; i < 3; ++i)
        if (kEndSignals[i] == sig) return i;
    return 0;
}

// A signal that would end the process takes the half-written temporary file with it, then
// ends the process as it would have. One that someone else handles goes to them: their
// program decides when to end, and the save finishes first.
void on_end_signal(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const struct sigaction& was = before[signal_slot(sig)];
    if (was.sa_flags & SA_SIGINFO) {
        was.sa_sigaction(sig, info, context);
    } else if (was.sa_handler != SIG_DFL && was.sa_handler != SIG_IGN) {
        was.sa_handler(sig);
    } else if (was.sa_handler == SIG_DFL) {
        if (temp_live) unlink(temp_path);
        temp_live = 0;
        sigaction(sig, &was, nullptr);
        raise(sig);  // delivered as this handler returns
    }
    errno = saved_errno;
}

sigset_t end_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) sigaddset(&set, sig);
    return set;
}

// For the length of one save: the handler above stands in for the three signals.
class SaveSignals {
public:
    SaveSignals() {
        struct sigaction ours {};
        ours.sa_sigaction = on_end_signal;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigfillset(&ours.sa_mask);
        for (int i = 0; i < 3; ++i) sigaction(kEndSignals[i], &ours, &before[i]);
    }
    ~SaveSignals() {
        for (int i = 0; i < 3; ++i) sigaction(kEndSignals[i], &before[i], nullptr);
    }
    SaveSignals(const SaveSignals&) = delete;
    SaveSignals& operator=(const SaveSignals&) = delete;
};

// The three signals wait while a step must not be cut in two.
class HoldSignals {
public:
    HoldSignals() {
        const sigset_t set = end_signals();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t old_;
};

constexpr size_t kNameMax = 255;
// Marks the temporary files of a save, so that no file of the designer's own (a dot-file
// beside a level) is ever taken for one.
constexpr char kTempMarker[] = "vorn-save.";
constexpr size_t kTempTail = 1 + (sizeof kTempMarker - 1) + 10 + 1 + 6;  // ".vorn-save.PID.XXXXXX"

// The temporary files of a file `base` are ".BASE.vorn-save.PID.XXXXXX": the pid of the
// writer, so a later save can tell whether the writer still runs. BASE is cut so the name
// stays within the file system's limit.
std::string temp_prefix(const std::string& base) {
    return "." + base.substr(0, std::min(base.size(), kNameMax - 1 - kTempTail)) + "." + kTempMarker;
}

bool all_of(const std::string& s, int (*is)(int)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is(static_cast<unsigned char>(c))) return false;
    return true;
}

// Remove the temporary files of `base` in `dir` that no running process is writing: their
// pid runs nothing (or is this process, which is not saving now) and nobody holds their lock.
void remove_stale_temporaries(const std::string& dir, const std::string& base) {
    const std::string prefix = temp_prefix(base);
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string tail = name.substr(prefix.size());
        const size_t dot = tail.find('.');
        if (dot == std::string::npos || dot > 10) continue;
        const std::string pid_text = tail.substr(0, dot), random = tail.substr(dot + 1);
        if (!all_of(pid_text, isdigit) || random.size() != 6 || !all_of(random, isalnum)) continue;
        const long pid = std::strtol(pid_text.c_str(), nullptr, 10);
        if (pid <= 0 || pid > INT_MAX) continue;
        if (pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        const int fd = openat(dirfd(d), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(d), name.c_str(), 0);
        ::close(fd);
    }
    closedir(d);
}

// Create the temporary file beside `base` in `dir`, locked by this process, and make it
// known to the signal handler. Returns its descriptor, or -1 with errno set.
int create_temporary(const std::string& dir, const std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    state ^= static_cast<unsigned long long>(getpid()) << 32 ^ static_cast<unsigned long long>(time(nullptr));
    const std::string prefix = dir + temp_prefix(base) + std::to_string(getpid()) + ".";
    if (prefix.size() + 6 > PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    HoldSignals hold;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            name += letters[(state >> 33) % (sizeof letters - 1)];
        }
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        flock(fd, LOCK_EX | LOCK_NB);
        std::memcpy(temp_path, name.c_str(), name.size() + 1);
        temp_live = 1;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Rename the temporary file over `path`, or remove it, and forget it.
bool finish_temporary(const std::string& path, bool ok) {
    HoldSignals hold;
    ok = ok && std::rename(temp_path, path.c_str()) == 0;
    if (!ok) unlink(temp_path);
    temp_live = 0;
    return ok;
}

// How long a rewrite waits for another process's rewrite of the same file to end.
constexpr int kLockWaitMs = 10000;

// Takes the file's lock, waiting a while for another process that holds it.
bool lock_file(int fd) {
    for (int waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) return false;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// The whole of an open file, or false when it cannot be read whole (or held in memory).
bool read_whole(int fd, std::string& bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) return false;
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    char more;
    return pread(fd, &more, 1, static_cast<off_t>(got)) == 0;
}

// Rewrite an existing file in place: for a file with other hard links, which all see the
// new contents, and for a file whose folder cannot be written. The file is locked for the
// whole rewrite, so that two saves of it at once come one after the other, and its old
// contents are held whole before anything is written: a rewrite that cannot hold them does
// not start, and one that fails part way puts them back. The end signals wait until it is
// done, so a kill does not leave the file half written.
bool rewrite_in_place(const std::string& path, const struct stat& was, const void* const* pieces,
                      const size_t* sizes, int count) {
    HoldSignals hold;
    const int fd = open_regular(path, O_RDWR);
    if (fd < 0) return false;
    struct stat st;
    std::string old;
    off_t total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<off_t>(sizes[i]);
    bool ok = fstat(fd, &st) == 0 && st.st_dev == was.st_dev && st.st_ino == was.st_ino && lock_file(fd) &&
              read_whole(fd, old);
    if (ok) {
        // The new contents first, the file cut to their size after: a shorter file gives up
        // blocks that a full disk could not give back for the old contents.
        ok = lseek(fd, 0, SEEK_SET) == 0 && write_pieces(fd, pieces, sizes, count) && fsync(fd) == 0 &&
             ftruncate(fd, total) == 0 && fsync(fd) == 0;
        if (!ok) {
            const void* back[] = {old.data()};
            const size_t back_size[] = {old.size()};
            if (lseek(fd, 0, SEEK_SET) == 0 && write_pieces(fd, back, back_size, 1) &&
                ftruncate(fd, static_cast<off_t>(old.size())) == 0)
                fsync(fd);
        }
    }
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

void dos_keep_names_inside(bool keep) { names_kept_inside = keep; }

bool dos_exact_names(bool exact) {
    const bool was = names_exact;
    names_exact = exact;
    return was;
}

const char* dos_file_problem() { return last_problem; }

FILE* dos_fopen(const char* name, const char* mode) {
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

bool dos_existing_name(const char* name, char* found, size_t size) {
    std::string path;
    if (!size || !host_name(name, path)) return false;
    path = match_case(path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || path.size() >= size) return false;
    for (char& c : path)
        if (c == '/') c = '\\';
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
    // Saving through a symbolic link replaces the file it points at and keeps the link.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) return 0;
        path = resolved;
    }
    const bool exists = stat(path.c_str(), &st) == 0;
    // A read-only file stays as it is, even for a user whom the system would let write it.
    if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
        return 0;

    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return 0;
    remove_stale_temporaries(dir, base);
    if (exists && st.st_nlink > 1) return rewrite_in_place(path, st, pieces, sizes, count) ? 1 : 0;

    SaveSignals signals;
    const int fd = create_temporary(dir, base);
    if (fd < 0) {
        // The folder cannot take a new file, but the file itself may be written.
        if (exists && (errno == EACCES || errno == EPERM))
            return rewrite_in_place(path, st, pieces, sizes, count) ? 1 : 0;
        return 0;
    }
    mode_t mode;
    if (exists) {
        // Owner and group as they were when this process may set them (the group alone
        // when it belongs to it); the mode after, as a change of owner can clear its bits.
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        }
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && write_pieces(fd, pieces, sizes, count);
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return finish_temporary(path, ok) ? 1 : 0;
}

}  // namespace

// The keeper of the designer's work sees every write: it keeps a backup of a level about to
// be replaced, and learns when the level was saved.
int dos_write_file(const char* name, const void* const* pieces, const size_t* sizes, int count) {
    pc::WorkKeeper* keeper = pc::work_keeper();
    if (keeper) keeper->before_write(name);
    const int written = write_file(name, pieces, sizes, count);
    if (keeper) keeper->after_write(name, written != 0);
    return written;
}
