#include "shell_postcard.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dos.h"
#include "level_backups.h"
#include "machine.h"

namespace pc {

namespace {

bool ends_in_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return end == ".png";
}

// The regular file at `path`, up to `max` bytes; never waits on a FIFO or device.
bool read_bounded(const std::string& path, size_t max, std::vector<uint8_t>* bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *why = "not a file";
    if (ok && static_cast<unsigned long long>(st.st_size) > max) {
        ok = false;
        *why = std::to_string(st.st_size) + " bytes, more than the " + std::to_string(max) +
               " a postcard may have";
    }
    uint8_t buffer[65536];
    bytes->clear();
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            *why = std::strerror(errno);
        }
        if (got <= 0) break;
        bytes->insert(bytes->end(), buffer, buffer + got);
        if (bytes->size() > max) {
            ok = false;
            *why = "more than the " + std::to_string(max) + " bytes a postcard may have";
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool names_postcard(const std::string& path) {
    if (ends_in_png(path)) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    uint8_t first[8];
    const bool png = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, first, sizeof first) == 8 &&
                     postcard::is_png(first, sizeof first);
    ::close(fd);
    return png;
}

bool read_postcard_file(const std::string& path, postcard::Card* card, std::string* why) {
    std::vector<uint8_t> bytes;
    if (!read_bounded(path, postcard::kMaxCardBytes, &bytes, why)) return false;
    return postcard::read_card(bytes.data(), bytes.size(), card, why);
}

int place_postcard(const postcard::Card& card, bool replace, std::string* name, std::string* why) {
    *name = card.name;
    char existing[PATH_MAX];
    if (dos_existing_name(card.name.c_str(), existing, sizeof existing)) {
        *name = existing;
        std::vector<uint8_t> there;
        std::string not_read;
        if (read_bounded(existing, postcard::kMaxLevelBytes + 1, &there, &not_read) && there == card.level)
            return 1;  // the level is here already as the postcard has it
        if (!replace) {
            const int answer = backend().ask(
                "Replace " + *name + "?",
                "The game folder holds a level " + *name +
                    " already. Replace it with the postcard's? The one there now is kept in backups/.",
                "Replace", "Keep it");
            if (answer < 0) {
                *why = "the game folder holds a level " + *name +
                       " already; --replace replaces it (the one there now is kept in backups/)";
                return -1;
            }
            if (answer == 0) {
                *why = *name + " was kept; the postcard's level was not put in its place";
                return 0;
            }
        }
        std::string made;
        if (!keep_backup(".", existing, &made, why)) {
            *why = "no backup of " + *name + " could be made, so it was not replaced: " + *why;
            return -1;
        }
    }
    const void* pieces[] = {card.level.data()};
    const size_t sizes[] = {card.level.size()};
    if (!dos_write_file(name->c_str(), pieces, sizes, 1)) {
        *why = "cannot write " + *name + ": " + dos_file_problem();
        return -1;
    }
    return 1;
}

}  // namespace pc
