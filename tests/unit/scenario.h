// Running vornedit-headless as a process on a script, in a folder of its own.
#pragma once

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace scenario {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vorn-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A copy of the demo game folder, where the editor finds all its data.
inline void copy_game(const TempDir& dir) {
    fs::copy(GAME_DIR, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct Run {
    int status = -1;
    std::string err;  // standard error
};

// Run the headless editor in `dir` with `script` on standard input.
inline Run run(const TempDir& dir, const std::string& script) {
    std::string script_file = dir / ".script";
    std::string err_file = dir / ".stderr";
    std::ofstream(script_file) << script;
    std::string cmd = "cd '" + dir.path().string() + "' && '" HEADLESS_BIN "' < '" + script_file + "' 2> '" +
                      err_file + "'";
    int raw = std::system(cmd.c_str());
    Run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::ifstream in(err_file);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(script_file);
    fs::remove(err_file);
    return r;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Row `row` (1..25) of a console dump.
inline std::string console_row(const std::string& dump, int row) {
    size_t pos = 0;
    for (int r = 1; r < row && pos != std::string::npos; ++r) {
        pos = dump.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos) return "";
    return dump.substr(pos, dump.find('\n', pos) - pos);
}

// An RGB picture read back from a screen dump.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned rgb_at(int x, int y) const {
        const unsigned char* p = &rgb[size_t(y * width + x) * 3];
        return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
    }
};

inline Picture read_png(const std::string& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return Picture{};
    pic.width = int(image.width);
    pic.height = int(image.height);
    return pic;
}

// The menu answers that make a new level: tileset, size, name, then the enemy kinds.
inline std::string new_level(int tileset, int width, int height, const std::string& name,
                             std::initializer_list<int> kinds = {}) {
    std::string s = "type 1\ntype " + std::to_string(tileset) + "\ntype " + std::to_string(width) +
                    "\nkey Enter\ntype " + std::to_string(height) + "\nkey Enter\ntype " + name +
                    "\nkey Enter\ntype y\n";
    for (int k : kinds) s += "type " + std::to_string(k) + "\nkey Enter\n";
    return s + "type 0\nkey Enter\n";
}

// Pointer at screen pixel (x, y) with these buttons: the driver's x runs twice as fine.
inline std::string pointer(int x, int y, int buttons = 0) {
    return "mouse " + std::to_string(2 * x) + " " + std::to_string(y) + " " + std::to_string(buttons) + "\n";
}

// Save, take the message away, and leave the editor.
inline const char* save_and_leave = "type s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n";

inline int16_t le16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace scenario
