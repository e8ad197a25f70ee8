// Postcards: the level's chunk in a PNG, written and read, and the caption's lettering.
#include "postcard.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/crc32.h"
#include "work_keeper.h"

namespace pc::postcard {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A PNG chunk's length is at most 2^31 - 1.
constexpr uint32_t kMaxChunk = 0x7FFFFFFFu;

// Most significant byte first, the order PNG uses and put32 writes. Each byte is widened before
// its shift, as a plain int could overflow on the top one.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Five characters at least, so something must stand before the ending; upper and lower case both
// pass.
bool ends_in_vmp(std::string_view name) {
    if (name.size() < 5) return false;
    std::string end(name.substr(name.size() - 4));
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return end == ".vmp";
}

// Reads the payload of our chunk into `card`.
bool read_payload(const uint8_t* p, size_t size, Card* card, std::string* why) {
    auto damaged = [why](const std::string& what) {
        *why = "the level in it is damaged: " + what;
        return false;
    };
    // The smallest payload is 10 bytes: version, name length, level size and checksum. Checking
    // this first also keeps size - 4 below from wrapping.
    if (size < 1 + 1 + 4 + 4) return damaged("its chunk is too short");
    // The payload's last four bytes are a checksum of all before them, apart from the CRC that PNG
    // puts on the chunk.
    if (get32(p + size - 4) != crc32(p, size - 4)) return damaged("checksum mismatch");
    if (p[0] != kVersion) {
        *why = "its level is of a newer kind (version " + std::to_string(p[0]) + ") than this program reads";
        return false;
    }
    const size_t name_size = p[1];
    // The name's length comes from the data, so the room for it and for the level size behind it
    // is checked before either is read.
    if (2 + name_size + 4 + 4 > size) return damaged("its chunk is too short for its name");
    card->name.assign(reinterpret_cast<const char*>(p + 2), name_size);
    const size_t level_size = get32(p + 2 + name_size);
    // The parts must fill the payload exactly: an 8-byte name and a 100-byte level need 2 + 8 + 4
    // + 100 + 4 = 118 bytes.
    if (2 + name_size + 4 + level_size + 4 != size) return damaged("its length does not match its chunk");
    if (const char* problem = name_problem(card->name)) {
        *why = "its level's name is refused: " + std::string(problem);
        return false;
    }
    const uint8_t* level = p + 2 + name_size + 4;
    if (std::string problem = level_problem(level, level_size); !problem.empty()) {
        *why = "its level is refused: " + problem;
        return false;
    }
    // The level is copied only after every check has passed, but the name was stored earlier, so
    // `card` means something only when true is returned.
    card->level.assign(level, level + level_size);
    return true;
}

}  // namespace

bool is_png(const uint8_t* bytes, size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

// Returns nullptr for a name that can be used, else the reason as a phrase that read_payload puts
// into its message.
const char* name_problem(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (name.size() > kMaxName) return "it is longer than 64 characters";
    if (name[0] == '.') return "it starts with a dot";
    for (unsigned char c : name) {
        // Read as unsigned, bytes from 0x80 up compare above '~' and are refused. A zero byte is
        // refused here too, before strchr, which would match its own terminator.
        if (c <= ' ' || c > '~') return "it holds a space, a control character or a non-ASCII letter";
        if (std::strchr("/\\:*?\"<>|%#", c))
            return "it holds a character a file name cannot take (/ \\ : * ? \" < > | % #)";
    }
    if (!ends_in_vmp(name)) return "it does not end in .vmp";
    return nullptr;
}

// An empty string means the level is accepted. Only the total size and the header's width and
// height are judged, not the cells.
std::string level_problem(const uint8_t* bytes, size_t size) {
    if (size > kMaxLevelBytes)
        return std::to_string(size) + " bytes, more than the " + std::to_string(kMaxLevelBytes) +
               " a level can have";
    // As a level file loads on its own: what a short header lacks reads as 0.
    mapinfo header{};
    if (size) std::memcpy(&header, bytes, std::min(size, sizeof header));
    const char* problem = nullptr;
    if (header.bredd < 1 || header.hojd < 1) problem = "not possible: width and height start at 1";
    else if (header.bredd > MAX_SIDE || header.hojd > MAX_SIDE)
        problem = "not possible: width and height up to 2340";
    else if (int32_t{header.bredd} * header.hojd > MAX_CELLS)
        problem = "not possible: at most 32767 tiles in all";
    if (!problem) return "";
    return size < sizeof header
               ? "not a level: " + std::to_string(size) + " bytes"
               : std::to_string(header.bredd) + " x " + std::to_string(header.hojd) + " cells: " + problem;
}

// Builds the whole chunk as read_payload and read_card take it apart. An 8-byte name and a
// 100-byte level make 118 bytes of data and, with length, type and CRC, a chunk of 130.
std::vector<uint8_t> level_chunk(std::string_view name, const std::vector<uint8_t>& level) {
    std::vector<uint8_t> data;
    data.reserve(2 + name.size() + 4 + level.size() + 4);
    data.push_back(kVersion);
    // The length has a single byte, so the name must be no longer than 255; name_problem's limit
    // is far below that.
    data.push_back(static_cast<uint8_t>(name.size()));
    for (char c : name) data.push_back(static_cast<uint8_t>(c));
    put32(data, static_cast<uint32_t>(level.size()));
    data.insert(data.end(), level.begin(), level.end());
    put32(data, crc32(data.data(), data.size()));
    std::vector<uint8_t> chunk;
    put32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), kChunkType, kChunkType + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // PNG's CRC covers the type and the data but not the length, hence the four bytes skipped.
    put32(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

// Returns an empty vector when `png` is no PNG or its chunks break off before IEND. It must not
// hold a level already, since read_card refuses a picture with two.
std::vector<uint8_t> with_level(const std::vector<uint8_t>& png, std::string_view name,
                                const std::vector<uint8_t>& level) {
    // The chunks walked to the end's (IEND): the level goes just before it.
    if (!is_png(png.data(), png.size())) return {};
    size_t at = sizeof kSignature;
    while (true) {
        // A chunk takes 12 bytes besides its data: length, type and CRC. `at` never passes the
        // end, so the subtraction cannot wrap.
        if (png.size() - at < 12) return {};
        const uint32_t length = get32(png.data() + at);
        if (length > kMaxChunk || length > png.size() - at - 12) return {};
        if (std::memcmp(png.data() + at + 4, "IEND", 4) == 0) break;
        at += 12 + size_t{length};
    }
    std::vector<uint8_t> out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
    const std::vector<uint8_t> chunk = level_chunk(name, level);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
    return out;
}

// Walks on to IEND even after the level is found, so that a picture cut short or a second level is
// still refused. `why` must point to a string, as it is written without a check. Other chunks are
// only stepped over, their CRCs unchecked, and bytes after IEND are ignored.
bool read_card(const uint8_t* png, size_t size, Card* card, std::string* why) {
    if (!is_png(png, size)) {
        *why = "not a PNG picture";
        return false;
    }
    bool found = false;
    size_t at = sizeof kSignature;
    while (true) {
        if (size - at < 12) {
            *why = found ? "the picture is cut short"
                         : "no level in it: the picture is cut short before its end";
            return false;
        }
        const uint32_t length = get32(png + at);
        const uint8_t* type = png + at + 4;
        const bool ours = std::memcmp(type, kChunkType, 4) == 0;
        // Bounded before anything of it is taken: a level's chunk is never larger than this.
        if (ours && length > kMaxPayload) {
            *why = "the level in it is refused: its chunk is " + std::to_string(length) +
                   " bytes, more than the " + std::to_string(kMaxPayload) + " a level needs";
            return false;
        }
        if (length > kMaxChunk || length > size - at - 12) {
            *why = "no level in it: the picture is damaged (a chunk runs past its end)";
            return false;
        }
        if (ours) {
            if (found) {
                *why = "it holds two levels";
                return false;
            }
            // The length was bounded against the picture just above, so the CRC behind the data
            // can be read.
            if (get32(type + 4 + length) != crc32(type, 4 + size_t{length})) {
                *why = "the level in it is damaged: checksum mismatch (its chunk's CRC)";
                return false;
            }
            if (!read_payload(type + 4, length, card, why)) return false;
            found = true;
        }
        at += 12 + size_t{length};
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (!found) *why = "no level in it: a picture without a Veldrune level";
    return found;
}

std::string caption_text(std::string_view name, const std::vector<uint8_t>& level) {
    mapinfo header{};
    // An empty vector may have no storage to copy from; its caption then reads 0 x 0.
    if (!level.empty()) std::memcpy(&header, level.data(), std::min(level.size(), sizeof header));
    return std::string(name) + "  " + std::to_string(header.bredd) + " x " + std::to_string(header.hojd);
}

// Both kinds of slash separate folders, whatever the platform: "a/b\c.vmp" gives "c.vmp". A path
// ending in a slash gives an empty name.
std::string share_name(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool level_postcard(const Image& screen, std::string* name, std::vector<uint8_t>* png, std::string* why) {
    const WorkKeeper* keeper = work_keeper();
    if (!keeper || !keeper->editing()) {
        *why = "no level is open (a postcard is made in the editing screen)";
        return false;
    }
    return keeper->postcard(screen, name, png, why);
}

// Returns an empty string when no postcard could be made, with the reason in `why`.
std::string save_level_postcard(const std::string& folder, const Image& screen, std::string* why) {
    std::string name;
    std::vector<uint8_t> png;
    if (!level_postcard(screen, &name, &png, why)) return "";
    // Drops the four characters of the ending, so "cave.vmp" is saved under "cave-postcard-"; the
    // name must have at least those four.
    return save_numbered(folder, name.substr(0, name.size() - 4) + "-postcard-", png, why);
}

}  // namespace pc::postcard
