// Postcards and links: a level shared as a picture that carries it, or as a page address that
// holds it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "gamedefs/GAMEDEFS.h"

namespace vmp {

namespace fs = std::filesystem;

// The level a postcard of `level` (a level file or a postcard) carries, and its name: the
// postcard's own, or the file's name. False, with why, when it cannot be shared.
bool shared_level(const fs::path& level, std::vector<UINT8>& bytes, std::string& name, std::string& why);

// The postcard of one level as a PNG file's bytes: the level as render draws it, whole when it
// fits kPostcardW x kPostcardH pixels, else the editor's view around the hero at twice
// its size; the caption strip under it; the level's chunk. Empty when it cannot be made, the
// reason said on stderr.
constexpr int kPostcardW = 1024, kPostcardH = 768;
std::vector<UINT8> postcard_png(const fs::path& level, const fs::path& game, const RenderLook& look);

// postcard extract: the level a postcard carries into `out`, or into the name it carries in the
// current folder.
int run_postcard_extract(const fs::path& card, const fs::path& out);

// The page address that opens `level`: PAGE#level=NAME:DATA, DATA the level deflated and in
// base64url.
std::string level_link(const std::string& page, const std::string& name, const std::vector<UINT8>& bytes);
int run_link(const fs::path& level, const std::string& page);
constexpr const char* kDefaultPage = "http://127.0.0.1:8080/";

}  // namespace vmp
