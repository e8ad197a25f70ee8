#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tiled {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

bool refuse(const fs::path& file, const std::string& what, std::string& why) {
    why = file.string() + " " + what;
    return false;
}

}  // namespace

bool read_file(const fs::path& file, size_t limit, std::string& bytes, std::string& why) {
    // Look before opening: opening a FIFO waits for a writer, and a device may do anything.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return refuse(file, std::string("cannot be read: ") + std::strerror(errno), why);
    if (!S_ISREG(st.st_mode))
        return refuse(file, std::string("is ") + kind_of(st.st_mode) + ", not a file", why);
    // Non-blocking, in case the name was replaced by a FIFO since: the open then returns at once.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(file, std::string("cannot be read: ") + std::strerror(errno), why);
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) why = file.string() + " is " + kind_of(st.st_mode) + ", not a file";
    if (ok && static_cast<unsigned long long>(st.st_size) > limit) {
        ok = false;
        why = file.string() + " is " + std::to_string(st.st_size) + " bytes, more than the " +
              std::to_string(limit) + " it may have";
    }
    bytes.clear();
    if (ok) bytes.reserve(static_cast<size_t>(st.st_size));
    // Read to the end, but no further than one byte past the limit: a file may grow meanwhile.
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            why = file.string() + " cannot be read: " + std::strerror(errno);
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
        if (bytes.size() > limit) {
            ok = false;
            why = file.string() + " is more than the " + std::to_string(limit) + " bytes it may have";
        }
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace tiled
