// The careful file layer's writes: whole buffers, the temporary files of a write and the end
// signals during it, rewriting in place, the editor's save (replace_file) and the write with
// system calls only (write_now).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// ---- writing whole buffers ----

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The pieces of a file written in one call where there are several, so that a write stopped
// part way (a slow or preempted process) never leaves one piece of it without the others.
bool write_pieces(int fd, const Piece* pieces, int count) {
    if (count == 1) return write_all(fd, pieces[0].data, pieces[0].size);
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].size;
    std::string whole;
    try {
        whole.reserve(total);
    } catch (const std::bad_alloc&) {
        for (int i = 0; i < count; ++i)
            if (!write_all(fd, pieces[i].data, pieces[i].size)) return false;
        return true;
    }
    for (int i = 0; i < count; ++i) whole.append(static_cast<const char*>(pieces[i].data), pieces[i].size);
    return write_all(fd, whole.data(), whole.size());
}

// With system calls only: the pieces one after another.
bool write_pieces_now(int fd, const Piece* pieces, int count) {
    for (int i = 0; i < count; ++i)
        if (!write_all(fd, pieces[i].data, pieces[i].size)) return false;
    return true;
}

std::string said(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// ---- the temporary files of a write, and the signals that end the process during it ----

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Seen by the signal handler: the temporary file that exists while `temp_live` is set, in the
// folder `temp_dir` (AT_FDCWD for a path).
char temp_path[PATH_MAX + 1];
volatile sig_atomic_t temp_dir = AT_FDCWD;
volatile sig_atomic_t temp_live = 0;
struct sigaction before[3];

int signal_slot(int sig) {
    for (int i = 0; i < 3; ++i)
        if (kEndSignals[i] == sig) return i;
    return 0;
}

// A signal that would end the process takes the half-written temporary file with it, then
// ends the process as it would have. One that someone else handles goes to them: their
// program decides when to end, and the write finishes first.
void on_end_signal(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const struct sigaction& was = before[signal_slot(sig)];
    if (was.sa_flags & SA_SIGINFO) {
        was.sa_sigaction(sig, info, context);
    } else if (was.sa_handler != SIG_DFL && was.sa_handler != SIG_IGN) {
        was.sa_handler(sig);
    } else if (was.sa_handler == SIG_DFL) {
        if (temp_live) unlinkat(temp_dir, temp_path, 0);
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

constexpr size_t kNameMax = 255;
// Marks the temporary files of a write, so that no file of the designer's own (a dot-file
// beside a level) is ever taken for one.
constexpr char kTempMarker[] = "vorn-save.";
constexpr size_t kTempTail = 1 + (sizeof kTempMarker - 1) + 10 + 1 + 6;  // ".vorn-save.PID.XXXXXX"
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The temporary files of a file `base` are ".BASE.vorn-save.PID.XXXXXX": the pid of the
// writer, so a later write can tell whether the writer still runs. BASE is cut so the name
// stays within the file system's limit. With system calls only: into `out`, returning the
// length of the name up to the random part.
size_t temp_prefix_into(const char* base, char* out) {
    size_t n = 0;
    out[n++] = '.';
    const size_t len = std::min(std::strlen(base), kNameMax - 1 - kTempTail);
    std::memcpy(out + n, base, len);
    n += len;
    out[n++] = '.';
    std::memcpy(out + n, kTempMarker, sizeof kTempMarker - 1);
    n += sizeof kTempMarker - 1;
    char digits[16];
    int d = 0;
    for (unsigned long pid = static_cast<unsigned long>(getpid()); pid > 0 || d == 0; pid /= 10)
        digits[d++] = static_cast<char>('0' + pid % 10);
    while (d > 0) out[n++] = digits[--d];
    out[n++] = '.';
    out[n] = '\0';
    return n;
}

std::string temp_prefix(const std::string& base) {
    char buffer[kNameMax + 32];
    temp_prefix_into(base.c_str(), buffer);
    const std::string with_pid = buffer;
    // Without the pid and its dot: ".BASE.vorn-save."
    const size_t marker = with_pid.rfind(kTempMarker);
    return with_pid.substr(0, marker + sizeof kTempMarker - 1);
}

bool all_of(const std::string& s, int (*is)(int)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is(static_cast<unsigned char>(c))) return false;
    return true;
}

bool is_temporary(const std::string& name) {
    const size_t marker = name.find(std::string(".") + kTempMarker);
    return !name.empty() && name[0] == '.' && marker != std::string::npos;
}

// Remove the temporary files of `base` in `dir` that no running process is writing: their
// pid runs nothing (or is this process, which is not writing now) and nobody holds their lock.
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

unsigned long long temp_state = 0;

// Creates the temporary file of `base` in the folder `dir` (a descriptor, or AT_FDCWD with
// `base` a path whose last component is the name), exclusively and without following a link,
// with its name in `name` (of at least temp_size bytes). With system calls only.
int create_temporary_now(int dir, const char* base, char* name) {
    const char* slash = std::strrchr(base, '/');
    size_t n = 0;
    if (slash) {
        n = static_cast<size_t>(slash - base) + 1;
        std::memcpy(name, base, n);
    }
    n += temp_prefix_into(slash ? slash + 1 : base, name + n);
    temp_state ^=
        static_cast<unsigned long long>(getpid()) << 32 ^ static_cast<unsigned long long>(time(nullptr));
    for (int tries = 0; tries < 100; ++tries) {
        for (int i = 0; i < 6; ++i) {
            temp_state = temp_state * 6364136223846793005ULL + 1442695040888963407ULL;
            name[n + i] = kLetters[(temp_state >> 33) % (sizeof kLetters - 1)];
        }
        name[n + 6] = '\0';
        const int fd = openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// As above, locked by this process and known to the signal handler.
int create_temporary(int dir, const std::string& base) {
    if (base.size() + kTempTail + 2 > PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    HoldSignals hold;
    const int fd = create_temporary_now(dir, base.c_str(), temp_path);
    if (fd < 0) return -1;
    flock(fd, LOCK_EX | LOCK_NB);
    temp_dir = dir;
    temp_live = 1;
    return fd;
}

// Renames the temporary file over `name` in `dir`, or removes it, and forgets it.
bool finish_temporary(int dir, const std::string& name, bool ok) {
    HoldSignals hold;
    ok = ok && renameat(dir, temp_path, dir, name.c_str()) == 0;
    const int error = errno;
    if (!ok) unlinkat(dir, temp_path, 0);
    temp_live = 0;
    errno = error;
    return ok;
}

mode_t with_umask(mode_t mode) {
    const mode_t mask = umask(0);
    umask(mask);
    return mode & ~mask;
}

WriteSignals::WriteSignals() {
    struct sigaction ours {};
    ours.sa_sigaction = on_end_signal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&ours.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kEndSignals[i], &ours, &before[i]);
}

WriteSignals::~WriteSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kEndSignals[i], &before[i], nullptr);
}

HoldSignals::HoldSignals() {
    const sigset_t set = end_signals();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HoldSignals::~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

// ---- reading an open file ----

// How long a rewrite waits for another process's rewrite of the same file to end.
constexpr int kLockWaitMs = 10000;

bool lock_file(int fd) {
    for (int waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) return false;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// The whole of an open file, or false when it cannot be read whole (or held in memory).
bool read_open(int fd, size_t max, std::string& bytes, bool* whole, int* error) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        *error = errno;
        return false;
    }
    const size_t want = std::min(static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(max));
    try {
        bytes.resize(want);
    } catch (const std::bad_alloc&) {
        *error = ENOMEM;
        return false;
    }
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0) break;  // shorter than its size said
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    char more;
    *whole = pread(fd, &more, 1, static_cast<off_t>(got)) == 0;
    return true;
}

}  // namespace io

namespace {

using namespace io;

// Rewrite an existing file in place: for a file with other hard links, which all see the
// new contents, and for a file whose folder cannot be written. The file is locked for the
// whole rewrite, so that two saves of it at once come one after the other, and its old
// contents are held whole before anything is written: a rewrite that cannot hold them does
// not start, and one that fails part way puts them back. The end signals wait until it is
// done, so a kill does not leave the file half written.
bool rewrite_in_place(const std::string& path, const struct stat& was, const Piece* pieces, int count,
                      std::string* why) {
    HoldSignals hold;
    const int fd = open_regular_at(AT_FDCWD, path.c_str(), O_RDWR, why, path);
    if (fd < 0) return false;
    struct stat st;
    std::string old;
    off_t total = 0;
    for (int i = 0; i < count; ++i) total += static_cast<off_t>(pieces[i].size);
    bool whole = false;
    int error = 0;
    bool ok = fstat(fd, &st) == 0 && st.st_dev == was.st_dev && st.st_ino == was.st_ino && lock_file(fd) &&
              read_open(fd, SIZE_MAX, old, &whole, &error) && whole;
    if (ok) {
        // The new contents first, the file cut to their size after: a shorter file gives up
        // blocks that a full disk could not give back for the old contents.
        ok = lseek(fd, 0, SEEK_SET) == 0 && write_pieces(fd, pieces, count) && fsync(fd) == 0 &&
             ftruncate(fd, total) == 0 && fsync(fd) == 0;
        if (!ok) {
            error = errno;
            const Piece back{old.data(), old.size()};
            if (lseek(fd, 0, SEEK_SET) == 0 && write_pieces(fd, &back, 1) &&
                ftruncate(fd, static_cast<off_t>(old.size())) == 0)
                fsync(fd);
        }
    } else if (!error) {
        error = errno;
    }
    ok = (::close(fd) == 0) && ok;
    if (!ok) *why = said(path, error ? error : EIO);
    return ok;
}

}  // namespace

bool replace_file(const std::string& target, const Piece* pieces, int count, std::string* why) {
    std::string path = target;
    // Saving through a symbolic link replaces the file it points at and keeps the link.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) {
            *why = said(path, errno);
            return false;
        }
        path = resolved;
    }
    const bool exists = stat(path.c_str(), &st) == 0;
    // A read-only file stays as it is, even for a user whom the system would let write it.
    if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)) {
        *why = path + (S_ISREG(st.st_mode) ? ": read-only" : ": not a regular file");
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        *why = path + ": no file name";
        return false;
    }
    remove_stale_temporaries(dir, base);
    if (exists && st.st_nlink > 1) return rewrite_in_place(path, st, pieces, count, why);

    WriteSignals signals;
    const int fd = create_temporary(AT_FDCWD, path);
    if (fd < 0) {
        // The folder cannot take a new file, but the file itself may be written.
        if (exists && (errno == EACCES || errno == EPERM))
            return rewrite_in_place(path, st, pieces, count, why);
        *why = said(path, errno);
        return false;
    }
    mode_t mode;
    if (exists) {
        // Owner and group as they were when this process may set them (the group alone
        // when it belongs to it); the mode after, as a change of owner can clear its bits.
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        }
        mode = st.st_mode & 07777;
    } else {
        mode = with_umask(0666);
    }
    bool ok = fchmod(fd, mode) == 0 && write_pieces(fd, pieces, count);
    ok = ok && fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // temp_path holds the path of the temporary, beside `path`.
    if (!finish_temporary(AT_FDCWD, path, ok)) {
        *why = said(path, ok ? errno : error);
        return false;
    }
    return true;
}
// ---- with system calls only ----

size_t temp_size(const char* name) { return std::strlen(name) + kTempTail + 3; }

bool write_now(const char* const* folders, int folder_count, const char* name, const Piece* pieces, int count,
               char* temp) {
    int dir = AT_FDCWD;
    bool ok = true;
    for (int i = 0; ok && i < folder_count; ++i) {
        if (mkdirat(dir, folders[i], 0755) != 0 && errno != EEXIST) ok = false;
        const int next = ok ? openat(dir, folders[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (dir != AT_FDCWD) ::close(dir);
        dir = next;
        ok = next >= 0;
    }
    if (!ok) return false;
    int error = 0;
    const int fd = create_temporary_now(dir, name, temp);
    ok = fd >= 0;
    if (ok) {
        ok = fchmod(fd, 0644) == 0 && write_pieces_now(fd, pieces, count) && fsync(fd) == 0;
        if (!ok) error = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (ok && renameat(dir, temp, dir, name) != 0) {
            ok = false;
            error = errno;
        }
        if (!ok) unlinkat(dir, temp, 0);
        else fsync(dir);
    } else {
        error = errno;
    }
    if (dir != AT_FDCWD) ::close(dir);
    errno = error;
    return ok;
}
}  // namespace pc::files
