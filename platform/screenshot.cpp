// Pictures of the machine's screen as PNG files.
#include "screenshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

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

// The highest number among the folder's PREFIXNNNN.png files, 0 when none.
long highest_number(const std::string& folder, const std::string& start) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    long highest = 0;
    const size_t prefix = start.size();
    while (const dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, start.c_str(), prefix) != 0) continue;
        char* end = nullptr;
        long n = std::strtol(e->d_name + prefix, &end, 10);
        if (end != e->d_name + prefix && std::strcmp(end, kSuffix) == 0 && n > highest) highest = n;
    }
    closedir(dir);
    return highest;
}

}  // namespace

std::string save_screenshot(const std::string& folder, const Image& picture, std::string* why) {
    const std::vector<uint8_t> png = encode_png(picture, PngSize::small);
    if (png.empty()) {
        *why = "cannot make the picture";
        return "";
    }
    return save_numbered(folder, kPrefix, png, why);
}

std::string save_numbered(const std::string& folder, const std::string& prefix,
                          const std::vector<uint8_t>& png, std::string* why) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *why = "cannot make " + folder + ": " + std::strerror(errno);
        return "";
    }
    // Written whole under a temporary name, then linked to its number: a screenshot is never
    // seen half written, and a file that took that number meanwhile is never replaced.
    const std::string temporary = folder + "/.screenshot-" + std::to_string(getpid()) + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wbx");
    bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f) written = std::fclose(f) == 0 && written;
    if (!written) {
        *why = "cannot write in " + folder + ": " + std::strerror(errno ? errno : EIO);
        unlink(temporary.c_str());
        return "";
    }
    for (long n = highest_number(folder, prefix) + 1;; ++n) {
        char number[24];
        std::snprintf(number, sizeof number, "%04ld", n);
        std::string path = folder + "/";
        path += prefix;
        path += number;
        path += kSuffix;
        if (link(temporary.c_str(), path.c_str()) == 0) {
            unlink(temporary.c_str());
            return path;
        }
        if (errno != EEXIST) {
            *why = "cannot save " + path + ": " + std::strerror(errno);
            unlink(temporary.c_str());
            return "";
        }
    }
}

}  // namespace pc
