/*
 * Stateless helpers for turning values into text and back. The hex pair mirror each other: what
 * to_hex writes, from_hex reads back to the same bytes.
 */
#include "text.h"

#include <cctype>
#include <cstdint>

namespace vmp {

std::string point(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

std::string lower(std::string text) {
    // tolower is only defined for unsigned char values and EOF, so a char that may be negative is
    // cast first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string lower_extension(const std::filesystem::path& file) { return lower(file.extension().string()); }

std::string to_hex(const void* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: byte 47 (0x2f) becomes "2f".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool from_hex(std::string_view text, void* data, size_t size) {
    // With the length settled here, no index in the loop can run past `text`.
    if (text.size() != size * 2) return false;
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        const int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
        // The bytes before a bad digit are already written, so after false `data` may be partly
        // filled.
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool all_zero(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

}  // namespace vmp
