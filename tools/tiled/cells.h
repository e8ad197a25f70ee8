// A tile layer's cell data as Tiled stores it, decoded to tile numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiled {

// Base64 to bytes; whitespace and padding are skipped. False for any other character.
bool base64_decode(std::string_view text, std::vector<unsigned char>& out);
// A whole zlib or gzip stream of at most `limit` bytes inflated. False when it is damaged, ends
// early or holds more (then `too_long`); no more than `limit` + 1 bytes are ever inflated.
bool inflate_all(const std::vector<unsigned char>& in, size_t limit, std::vector<unsigned char>& out,
                 bool& too_long);
// At most `max_cells` cells in base64, raw or compressed with `compression` ("", "zlib" or "gzip").
bool decode_base64_cells(std::string_view text, const std::string& compression, size_t max_cells,
                         std::vector<uint32_t>& cells, std::string& why);
// At most `max_cells` cells as comma-separated decimal numbers.
bool decode_csv_cells(std::string_view text, size_t max_cells, std::vector<uint32_t>& cells,
                      std::string& why);

}  // namespace tiled
