// vmptool's small text helpers: points, lower case, hex.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vmp {

// "(x, y)"
std::string point(int x, int y);
// `text` with A to Z made a to z.
std::string lower(std::string text);
// The extension of `file` (".vmp"), in lower case.
std::string lower_extension(const std::filesystem::path& file);

std::string to_hex(const void* data, size_t size);
// Reads exactly `size` bytes of hex digits; false for anything else.
bool from_hex(std::string_view text, void* data, size_t size);
bool all_zero(const void* data, size_t size);

}  // namespace vmp
