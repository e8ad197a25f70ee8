// A library to preload (LD_PRELOAD) into a program under test: it makes write, fsync or close
// fail on chosen files, as a full disk or a failing device would, without root.
//
//   FAULT_MATCH=TEXT       act only on files whose path contains TEXT (nothing is touched without it)
//   FAULT_ERRNO=ENOSPC|EIO the error the failing calls give (ENOSPC when not set)
//   FAULT_WRITE_AFTER=N    once N bytes have gone to a file, its writes fail; a write that
//                          crosses N is cut short there, as a filling disk does
//   FAULT_FSYNC=1          fsync and fdatasync fail
//   FAULT_CLOSE=1          close fails (the descriptor is closed all the same)
//   FAULT_TIMES=K          only the first K failures happen; later calls pass
//   FAULT_LOG=FILE         one line per failure made, so a test can see that one happened
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Whether one more failure may happen, counting it when it does.
bool may_fail(const char* call, int fd) {
    static long left = env("FAULT_TIMES") ? std::atol(env("FAULT_TIMES")) : -1;
    if (left == 0) return false;
    if (left > 0) --left;
    if (const char* log = env("FAULT_LOG")) {
        int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            char line[128];
            int len = std::snprintf(line, sizeof line, "%s failed on fd %d\n", call, fd);
            static WriteFn real_write = real<WriteFn>("write");
            if (real_write(out, line, size_t(len)) < 0) {
            }
            real<CloseFn>("close")(out);
        }
    }
    return true;
}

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

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static WriteFn real_write = real<WriteFn>("write");
    const char* after = env("FAULT_WRITE_AFTER");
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
    const bool fail = env("FAULT_CLOSE") && matches(fd);
    const int result = real_close(fd);
    if (fail && result == 0 && may_fail("close", fd)) {
        errno = fault_errno();
        return -1;
    }
    return result;
}
