// Pieces of scripts for the headless editor, and reading what it leaves behind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace support {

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

// A little-endian 16-bit field of a level file.
inline int16_t le16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace support
