// A tile layer's cell data as Tiled stores it, decoded to tile numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiled {

// Base64 to bytes; whitespace and padding are skipped. False for any other character.
bool base64_decode(std::string_view text, std::vector<unsigned char>& out);
// A whole zlib or gzip stream; false when it is damaged or ends early.
bool inflate_all(const std::vector<unsigned char>& in, std::vector<unsigned char>& out);
// Cells in base64, raw or compressed with `compression` ("", "zlib" or "gzip").
bool decode_base64_cells(std::string_view text, const std::string& compression, std::vector<uint32_t>& cells,
                         std::string& why);
// Cells as comma-separated decimal numbers.
bool decode_csv_cells(std::string_view text, std::vector<uint32_t>& cells, std::string& why);

}  // namespace tiled
