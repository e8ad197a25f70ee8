// Pictures of the machine's screen as PNG files.
#include "screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "careful_files.h"

namespace pc {

// The 256 DAC colours are worked out once into a table, so each of the 64,000 pixels costs only a
// lookup.
Image screen_image(const Vga& vga) {
    Image p{kScreenW, kScreenH, std::vector<uint32_t>(kScreenW * kScreenH)};
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = vga.argb(static_cast<uint8_t>(i));
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = lut[vga.memory[i]];
    return p;
}

namespace {

constexpr const char* kPrefix = "screenshot-";
constexpr const char* kSuffix = ".png";

}  // namespace

std::string save_screenshot(const std::string& folder, const Image& picture, std::string* why) {
    // Encoded before the folder is touched, so a picture that cannot be made leaves nothing on
    // disk.
    const std::vector<uint8_t> png = encode_png(picture, PngSize::small);
    if (png.empty()) {
        *why = "cannot make the picture";
        return "";
    }
    return save_numbered(folder, kPrefix, png, why);
}

std::string save_numbered(const std::string& folder, const std::string& prefix,
                          const std::vector<uint8_t>& png, std::string* why) {
    // A folder of our own, refused when it is a link; the picture written whole under a
    // temporary name, then moved to its number: never seen half written, never over a file
    // that took that number meanwhile.
    const size_t slash = folder.rfind('/');
    // "a/shots" gives "a" and a bare "shots" gives "."; in "/shots" the slash is at 0, so one
    // character is kept to give "/" instead of an empty path.
    const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash ? slash : 1);
    const files::Folder here = files::Folder::open(parent, why);
    const files::Folder dir =
        here.valid() ? here.own(slash == std::string::npos ? folder : folder.substr(slash + 1), why)
                     : files::Folder();
    if (!dir.valid()) return "";
    const std::string temporary = ".screenshot-" + std::to_string(getpid()) + ".tmp";
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (!dir.write(temporary, bytes, why, files::Flush::none)) return "";
    long highest = 0;
    // Numbering goes on from the highest, leaving gaps unfilled: 0001 and 0005 lead to 0006. A
    // name counts only when digits are followed by exactly the suffix, so "screenshot-7-old.png"
    // is passed over.
    for (const files::Entry& e : dir.files()) {
        if (e.name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long n = std::strtol(e.name.c_str() + prefix.size(), &end, 10);
        if (end != e.name.c_str() + prefix.size() && std::strcmp(end, kSuffix) == 0 && n > highest)
            highest = n;
    }
    for (long n = highest + 1;; ++n) {
        char number[24];
        // Four digits are a minimum: 12 becomes "0012", while 12345 stays whole.
        std::snprintf(number, sizeof number, "%04ld", n);
        std::string name = prefix;
        name += number;
        name += kSuffix;
        if (dir.move(temporary, dir, name, why)) return dir.path_of(name);
        struct stat st {};
        // A failed move is retried with the next number only if something holds this name, even a
        // dangling link; otherwise another number would not help.
        if (fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The removal's error goes to a string of its own, so *why is not overwritten by it.
            std::string ignored;
            dir.remove(temporary, &ignored);
            return "";
        }
    }
}

}  // namespace pc
