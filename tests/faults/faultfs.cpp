// A library to preload (LD_PRELOAD) into a program under test: it makes write, fsync or close
// fail on chosen files, as a full disk or a failing device would, and holds folders to their
// permission bits as the system does for anyone but root, all without root and as root.
//
//   FAULT_MATCH=TEXT       act only on files whose path contains TEXT (nothing is touched without it)
//   FAULT_ERRNO=ENOSPC|EIO the error the failing calls give (ENOSPC when not set)
//   FAULT_WRITE_AFTER=N    once N bytes have gone to a file, its writes fail; a write that
//                          crosses N is cut short there, as a filling disk does
//   FAULT_FSYNC=1          fsync, fdatasync and syncfs (of a matching folder) fail
//   FAULT_CLOSE=1          close of a file open for writing fails (the descriptor is closed all the same)
//   FAULT_TIMES=K          only the first K failures happen; later calls pass
//   FAULT_FOLDER_MODES=1   making, removing or renaming an entry in a folder whose owner write
//                          bit is clear fails with EACCES (open or fopen that would create a
//                          file, mkstemp, rename, link, symlink, unlink, mkdir); this needs no
//                          FAULT_MATCH and is not counted by FAULT_TIMES, since it stands for
//                          the folder's state, which the test changes back itself
//   FAULT_STALL=1          a write to a matching file stops for good, as on a hung device,
//                          after logging "write stalled"; only a signal ends the program then.
//                          With FAULT_WRITE_AFTER=N it is the write that would take the file
//                          past N bytes that stops (and no write fails)
//   FAULT_STALL_UNTIL=FILE a stalled write goes on once FILE exists, as a slow or preempted
//                          process does
//   FAULT_LOG=FILE         one line per failure made, so a test can see that one happened;
//                          also "flock waits" when a lock on a matching file is held elsewhere
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Fn>
Fn real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using SyncFn = int (*)(int);
using CloseFn = int (*)(int);

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

int fault_errno() {
    const char* e = env("FAULT_ERRNO");
    return e && std::strcmp(e, "EIO") == 0 ? EIO : ENOSPC;
}

bool matches(int fd) {
    const char* match = env("FAULT_MATCH");
    if (!match || fd < 0) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return std::strstr(path, match) != nullptr;
}

// One line in FAULT_LOG.
void log_line(const char* text) {
    const char* log = env("FAULT_LOG");
    if (!log) return;
    static auto real_open = real<int (*)(const char*, int, ...)>("open");
    int out = real_open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0) return;
    static WriteFn real_write = real<WriteFn>("write");
    if (real_write(out, text, std::strlen(text)) < 0) {
    }
    real<CloseFn>("close")(out);
}

// The line for a failure made.
void log_failure(const char* call, const char* what) {
    char line[PATH_MAX + 64];
    std::snprintf(line, sizeof line, "%s failed on %s\n", call, what);
    log_line(line);
}

// Whether one more failure may happen, counting it when it does.
bool may_fail(const char* call, int fd) {
    static long left = env("FAULT_TIMES") ? std::atol(env("FAULT_TIMES")) : -1;
    if (left == 0) return false;
    if (left > 0) --left;
    char what[32];
    std::snprintf(what, sizeof what, "fd %d", fd);
    log_failure(call, what);
    return true;
}

// Whether `path` (relative to `dirfd`) names a folder whose owner may not write into it.
bool read_only_folder(int dirfd, const char* path) {
    struct stat st;
    return fstatat(dirfd, path, &st, 0) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// Whether making or removing the entry `path` (relative to `dirfd`) is refused: its folder
// is read-only. The failure is logged; errno is set for the caller to return.
bool refused(const char* call, int dirfd, const char* path) {
    if (!env("FAULT_FOLDER_MODES") || !path || !*path) return false;
    char parent[PATH_MAX];
    std::size_t n = std::strlen(path);
    if (n >= sizeof parent) return false;
    std::memcpy(parent, path, n + 1);
    while (n > 1 && parent[n - 1] == '/') parent[--n] = '\0';
    char* slash = std::strrchr(parent, '/');
    if (!slash) std::strcpy(parent, ".");
    else if (slash == parent) parent[1] = '\0';
    else *slash = '\0';
    if (!read_only_folder(dirfd, parent)) return false;
    log_failure(call, path);
    errno = EACCES;
    return true;
}

// Whether an open with these flags makes a new entry at `path`.
bool creates(int dirfd, const char* path, int flags) {
    if ((flags & O_CREAT) == 0) return false;
    struct stat st;
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// An unnamed file in the folder `path` (O_TMPFILE) counts as an entry of that folder.
bool refused_open(const char* call, int dirfd, const char* path, int flags) {
    if (!env("FAULT_FOLDER_MODES") || !path) return false;
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        if (!read_only_folder(dirfd, path)) return false;
        log_failure(call, path);
        errno = EACCES;
        return true;
    }
#endif
    const int saved = errno;
    const bool makes = creates(dirfd, path, flags);
    errno = saved;
    return makes && refused(call, dirfd, path);
}

bool creating_mode(const char* mode) { return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a')); }

// Bytes written so far to the file behind each descriptor; a descriptor that now names
// another file starts again from 0.
struct Written {
    dev_t dev = 0;
    ino_t ino = 0;
    unsigned long long bytes = 0;
};
Written written[1024];

Written* tally(int fd) {
    struct stat st;
    if (fd < 0 || fd >= 1024 || fstat(fd, &st) != 0) return nullptr;
    Written& w = written[fd];
    if (w.dev != st.st_dev || w.ino != st.st_ino) w = Written{st.st_dev, st.st_ino, 0};
    return &w;
}

}  // namespace

// A write that stops: for good, or until the file FAULT_STALL_UNTIL names exists.
void stall() {
    const char* until = env("FAULT_STALL_UNTIL");
    if (!until)
        for (;;) pause();
    const timespec pause_a_little{0, 10 * 1000 * 1000};
    while (access(until, F_OK) != 0) nanosleep(&pause_a_little, nullptr);
}

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static WriteFn real_write = real<WriteFn>("write");
    const char* after = env("FAULT_WRITE_AFTER");
    if (env("FAULT_STALL") && matches(fd)) {
        Written* w = after ? tally(fd) : nullptr;
        const bool due = !after || (w && w->bytes + count > std::strtoull(after, nullptr, 10));
        if (due && may_fail("write stalled", fd)) stall();
        const ssize_t n = real_write(fd, buf, count);
        if (w && n > 0) w->bytes += static_cast<unsigned long long>(n);
        return n;
    }
    if (after && matches(fd)) {
        if (Written* w = tally(fd)) {
            const unsigned long long limit = std::strtoull(after, nullptr, 10);
            if (w->bytes >= limit && count > 0 && may_fail("write", fd)) {
                errno = fault_errno();
                return -1;
            }
            if (w->bytes < limit && w->bytes + count > limit) count = size_t(limit - w->bytes);
            ssize_t n = real_write(fd, buf, count);
            if (n > 0) w->bytes += static_cast<unsigned long long>(n);
            return n;
        }
    }
    return real_write(fd, buf, count);
}

extern "C" int fsync(int fd) {
    static SyncFn real_fsync = real<SyncFn>("fsync");
    if (env("FAULT_FSYNC") && matches(fd) && may_fail("fsync", fd)) {
        errno = fault_errno();
        return -1;
    }
    return real_fsync(fd);
}

extern "C" int syncfs(int fd) {
    static SyncFn real_syncfs = real<SyncFn>("syncfs");
    if (env("FAULT_FSYNC") && matches(fd) && may_fail("syncfs", fd)) {
        errno = fault_errno();
        return -1;
    }
    return real_syncfs(fd);
}

extern "C" int fdatasync(int fd) {
    static SyncFn real_fdatasync = real<SyncFn>("fdatasync");
    if (env("FAULT_FSYNC") && matches(fd) && may_fail("fdatasync", fd)) {
        errno = fault_errno();
        return -1;
    }
    return real_fdatasync(fd);
}

extern "C" int close(int fd) {
    static CloseFn real_close = real<CloseFn>("close");
    // Only a file being written: closing one that was read cannot lose anything.
    const bool fail = env("FAULT_CLOSE") && matches(fd) && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
    const int result = real_close(fd);
    if (fail && result == 0 && may_fail("close", fd)) {
        errno = fault_errno();
        return -1;
    }
    return result;
}

extern "C" int flock(int fd, int operation) {
    static auto real_flock = real<int (*)(int, int)>("flock");
    if ((operation & LOCK_EX) && matches(fd)) {
        if (real_flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK) return -1;
        static bool said = false;
        if (!said) {
            char line[64];
            std::snprintf(line, sizeof line, "flock waits on fd %d, locked elsewhere\n", fd);
            log_line(line);
            said = true;
        }
        if (operation & LOCK_NB) {
            errno = EWOULDBLOCK;
            return -1;
        }
    }
    return real_flock(fd, operation);
}

// ---- folders held to their permission bits ----

namespace {

mode_t mode_argument(int flags, va_list args) {
    bool wants = (flags & O_CREAT) != 0;
#ifdef O_TMPFILE
    wants = wants || (flags & O_TMPFILE) == O_TMPFILE;
#endif
    return wants ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using MkstempFn = int (*)(char*);
using MkostempFn = int (*)(char*, int);
using FopenFn = FILE* (*)(const char*, const char*);

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static OpenFn real_open = real<OpenFn>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refused_open("open", AT_FDCWD, path, flags)) return -1;
    return real_open(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static OpenFn real_open = real<OpenFn>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refused_open("open64", AT_FDCWD, path, flags)) return -1;
    return real_open(path, flags, mode);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
    static OpenatFn real_openat = real<OpenatFn>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refused_open("openat", dirfd, path, flags)) return -1;
    return real_openat(dirfd, path, flags, mode);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...) {
    static OpenatFn real_openat = real<OpenatFn>("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refused_open("openat64", dirfd, path, flags)) return -1;
    return real_openat(dirfd, path, flags, mode);
}

extern "C" int creat(const char* path, mode_t mode) {
    static auto real_creat = real<int (*)(const char*, mode_t)>("creat");
    if (refused_open("creat", AT_FDCWD, path, O_CREAT)) return -1;
    return real_creat(path, mode);
}

extern "C" int creat64(const char* path, mode_t mode) {
    static auto real_creat = real<int (*)(const char*, mode_t)>("creat64");
    if (refused_open("creat64", AT_FDCWD, path, O_CREAT)) return -1;
    return real_creat(path, mode);
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    static FopenFn real_fopen = real<FopenFn>("fopen");
    if (creating_mode(mode) && refused_open("fopen", AT_FDCWD, path, O_CREAT)) return nullptr;
    return real_fopen(path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    static FopenFn real_fopen = real<FopenFn>("fopen64");
    if (creating_mode(mode) && refused_open("fopen64", AT_FDCWD, path, O_CREAT)) return nullptr;
    return real_fopen(path, mode);
}

extern "C" int mkstemp(char* templ) {
    static MkstempFn real_mkstemp = real<MkstempFn>("mkstemp");
    if (refused("mkstemp", AT_FDCWD, templ)) return -1;
    return real_mkstemp(templ);
}

extern "C" int mkstemp64(char* templ) {
    static MkstempFn real_mkstemp = real<MkstempFn>("mkstemp64");
    if (refused("mkstemp64", AT_FDCWD, templ)) return -1;
    return real_mkstemp(templ);
}

extern "C" int mkostemp(char* templ, int flags) {
    static MkostempFn real_mkostemp = real<MkostempFn>("mkostemp");
    if (refused("mkostemp", AT_FDCWD, templ)) return -1;
    return real_mkostemp(templ, flags);
}

extern "C" int rename(const char* from, const char* to) {
    static auto real_rename = real<int (*)(const char*, const char*)>("rename");
    if (refused("rename", AT_FDCWD, from) || refused("rename", AT_FDCWD, to)) return -1;
    return real_rename(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static auto real_renameat = real<int (*)(int, const char*, int, const char*)>("renameat");
    if (refused("renameat", from_dir, from) || refused("renameat", to_dir, to)) return -1;
    return real_renameat(from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static auto real_renameat2 = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (refused("renameat2", from_dir, from) || refused("renameat2", to_dir, to)) return -1;
    return real_renameat2(from_dir, from, to_dir, to, flags);
}

extern "C" int link(const char* from, const char* to) {
    static auto real_link = real<int (*)(const char*, const char*)>("link");
    if (refused("link", AT_FDCWD, to)) return -1;
    return real_link(from, to);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static auto real_linkat = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (refused("linkat", to_dir, to)) return -1;
    return real_linkat(from_dir, from, to_dir, to, flags);
}

extern "C" int symlink(const char* target, const char* path) {
    static auto real_symlink = real<int (*)(const char*, const char*)>("symlink");
    if (refused("symlink", AT_FDCWD, path)) return -1;
    return real_symlink(target, path);
}

extern "C" int unlink(const char* path) {
    static auto real_unlink = real<int (*)(const char*)>("unlink");
    if (refused("unlink", AT_FDCWD, path)) return -1;
    return real_unlink(path);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
    static auto real_unlinkat = real<int (*)(int, const char*, int)>("unlinkat");
    if (refused("unlinkat", dirfd, path)) return -1;
    return real_unlinkat(dirfd, path, flags);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    static auto real_mkdir = real<int (*)(const char*, mode_t)>("mkdir");
    if (refused("mkdir", AT_FDCWD, path)) return -1;
    return real_mkdir(path, mode);
}

extern "C" int mkdirat(int dirfd, const char* path, mode_t mode) {
    static auto real_mkdirat = real<int (*)(int, const char*, mode_t)>("mkdirat");
    if (refused("mkdirat", dirfd, path)) return -1;
    return real_mkdirat(dirfd, path, mode);
}
