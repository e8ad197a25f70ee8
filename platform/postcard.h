// Postcards: PNG pictures of a level that carry the level itself. Any image viewer shows the
// picture; our tools find the level's exact bytes, its name and a checksum in a private
// ancillary chunk, which viewers pass over.
//
// The chunk (type "vmLv"): a version byte (1), the name's length in a byte and the name, the
// level's length in four bytes (most significant first) and its bytes, then the CRC-32 of all
// that. A postcard is hostile input like any file: the chunk's size is bounded before it is
// read, both its checksums are checked, the name is checked as a dropped level's is, and the
// level as the editor's load takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VORNAK.h"
#include "gamedefs/GAMEDEFS.h"
#include "screenshot.h"

namespace pc::postcard {

constexpr char kChunkType[] = "vmLv";
constexpr uint8_t kVersion = 1;
constexpr size_t kMaxName = 64;
// The most bytes a level file can need: the header and the largest grid.
constexpr size_t kMaxLevelBytes = sizeof(mapinfo) + size_t{MAX_CELLS};
constexpr size_t kMaxPayload = 1 + 1 + kMaxName + 4 + kMaxLevelBytes + 4;
// A postcard file is read whole up to this size: a picture fit for a chat, with room to spare.
constexpr size_t kMaxCardBytes = size_t{32} << 20;

// Whether `bytes` begin with the PNG signature.
bool is_png(const uint8_t* bytes, size_t size);

// Why `name` cannot name a shared level (a file of the game folder, ending in .vmp, of
// letters, digits and a few signs, no folders), or null when it can.
const char* name_problem(std::string_view name);

// Why `bytes` are no level the editor loads on its own (a size it refuses, more bytes than
// any level needs), or empty when they are one.
std::string level_problem(const uint8_t* bytes, size_t size);

// The chunk that carries `level` under `name`, whole: length, type, data and CRC.
std::vector<uint8_t> level_chunk(std::string_view name, const std::vector<uint8_t>& level);

// `png` with the level's chunk put just before its end (IEND); empty when `png` is no PNG.
std::vector<uint8_t> with_level(const std::vector<uint8_t>& png, std::string_view name,
                                const std::vector<uint8_t>& level);

struct Card {
    std::string name;
    std::vector<uint8_t> level;
};

// The level a postcard carries. False, with why in a few words ("no level in it: ...", "the
// level in it is damaged: checksum mismatch", ...), for anything else.
bool read_card(const uint8_t* png, size_t size, Card* card, std::string* why);

// "forest.vmp  60 x 40"
std::string caption_text(std::string_view name, const std::vector<uint8_t>& level);

// The level name a link or a postcard is made under for a level file at `path`: its last
// component.
std::string share_name(std::string_view path);

// The postcard of the level being edited, unsaved edits included, its picture `screen` (the
// keeper makes it: it knows the level): the level's name and PNG bytes. False, with why,
// outside the editing screen or for a level whose name cannot be shared.
bool level_postcard(const Image& screen, std::string* name, std::vector<uint8_t>* png, std::string* why);

// level_postcard saved in `folder` as the next NAME-postcard-NNNN.png (NAME without .vmp);
// its path, or empty with why.
std::string save_level_postcard(const std::string& folder, const Image& screen, std::string* why);

}  // namespace pc::postcard
