// A tile layer's cell data as Tiled stores it: CSV, or base64 of little-endian 32-bit
// numbers, raw or zlib or gzip compressed.
#include "cells.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace tiled {

// Appends to out without clearing it, and on false leaves there the bytes decoded so far.
bool base64_decode(std::string_view text, std::vector<unsigned char>& out) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // bits collects six bits per character and count says how many of its low bits are not yet
    // output. Older bits drop off the top of the unsigned value harmlessly. For "AQ==", the values
    // 0 and 16 give twelve bits; shifting by 4 outputs the byte 1, and the four bits left over are
    // dropped.
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        const int v = value(c);
        if (v < 0) return false;
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    return true;
}

// zlib and gzip streams alike, inflated to at most `limit` bytes; `too_long` tells a stream
// that holds more from a damaged one.
bool inflate_all(const std::vector<unsigned char>& in, size_t limit, std::vector<unsigned char>& out,
                 bool& too_long) {
    too_long = false;
    z_stream z{};
    // 15 allows the largest window, and adding 32 makes zlib detect a zlib or gzip header by
    // itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    unsigned char buffer[65536];
    int status;
    do {
        // One byte past the limit, to see that there is more.
        const size_t room = limit + 1 - out.size();
        // The room is at least 1, as the loop ends once out is past the limit. With a limit of 4
        // the first round asks for up to 5 bytes, and a fifth one proves the stream too long. out
        // must start empty, because its size counts against the limit.
        z.next_out = buffer;
        z.avail_out = static_cast<uInt>(std::min(room, sizeof buffer));
        status = inflate(&z, Z_NO_FLUSH);
        // A stream cut short ends here too: with no input left and no progress made, inflate
        // returns Z_BUF_ERROR.
        if (status != Z_OK && status != Z_STREAM_END) break;
        out.insert(out.end(), buffer, z.next_out);
        if (out.size() > limit) {
            too_long = true;
            break;
        }
    } while (status != Z_STREAM_END);
    inflateEnd(&z);
    // Both tests are needed, since the call that delivers the byte past the limit may also reach
    // the end of the stream.
    return status == Z_STREAM_END && !too_long;
}

bool decode_base64_cells(std::string_view text, const std::string& compression, size_t max_cells,
                         std::vector<uint32_t>& cells, std::string& why) {
    std::vector<unsigned char> bytes;
    if (!base64_decode(text, bytes)) {
        why = "the base64 cell data is damaged";
        return false;
    }
    // Four bytes a cell: a layer of 20 x 10 cells may hold 800 bytes.
    const size_t limit = max_cells * 4;
    if (compression == "zlib" || compression == "gzip") {
        std::vector<unsigned char> plain;
        bool too_long = false;
        if (!inflate_all(bytes, limit, plain, too_long)) {
            why = too_long ? "the " + compression + " cell data holds more than " +
                                 std::to_string(max_cells) + " cells"
                           : "the " + compression + " cell data is damaged";
            return false;
        }
        // From here on raw and inflated data take the same path.
        bytes.swap(plain);
    } else if (!compression.empty()) {
        why = "cell data compressed with " + compression +
              " cannot be read; save the map with CSV or zlib cells";
        return false;
    }
    // Only raw data can still be too long, as inflate_all has already held compressed data to the
    // limit.
    if (bytes.size() > limit) {
        why = "the cell data holds more than " + std::to_string(max_cells) + " cells";
        return false;
    }
    if (bytes.size() % 4) {
        why = "the cell data does not end on a whole cell";
        return false;
    }
    cells.reserve(bytes.size() / 4);
    // Built by shifts, so the host's byte order does not matter. Each byte is widened first, as
    // shifting a promoted int by 24 could reach its sign bit. Bytes 05 00 00 80 give 0x80000005.
    // Fewer cells than max_cells is no error here.
    for (size_t i = 0; i < bytes.size(); i += 4)
        cells.push_back(uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                        uint32_t{bytes[i + 3]} << 24);
    return true;
}

// Empty text gives no cells and succeeds, and a comma after the last number is accepted. An empty
// place between commas, as in "1,,2", is refused.
bool decode_csv_cells(std::string_view text, size_t max_cells, std::vector<uint32_t>& cells,
                      std::string& why) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
        if (i == text.size()) break;
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // The largest value, 4294967295, has ten digits. Stopping there also keeps strtoull from
        // overflowing, so the range test below can rely on its result.
        if (end == i || end - i > 10) {
            why = "the CSV cell data holds something that is not a tile number";
            return false;
        }
        // Copied to a string because strtoull needs a terminating null, which a string_view does
        // not promise.
        const unsigned long long value =
            std::strtoull(std::string(text.substr(i, end - i)).c_str(), nullptr, 10);
        if (value > 0xFFFFFFFFull) {
            why = "the CSV cell data holds a number too large for a tile";
            return false;
        }
        if (cells.size() == max_cells) {
            why = "the cell data holds more than " + std::to_string(max_cells) + " cells";
            return false;
        }
        cells.push_back(static_cast<uint32_t>(value));
        i = end;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
        if (i < text.size()) {
            // Two numbers parted only by whitespace end up here, so "1 2" is refused rather than
            // read as 12.
            if (text[i] != ',') {
                why = "the CSV cell data holds something that is not a tile number";
                return false;
            }
            ++i;
        }
    }
    return true;
}

}  // namespace tiled
