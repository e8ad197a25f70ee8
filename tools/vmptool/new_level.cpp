// A new level as the editor's menu makes it: the header all zero but the size, the tileset and
// the chosen enemy kinds, and every cell tile 0.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "art.h"
#include "check.h"
#include "commands.h"
#include "editor/VORNEDIT.h"
#include "level.h"
#include "level_files.h"
#include "picture.h"
#include "platform/careful_files.h"
#include "platform/dos_aliases.h"
#include "text.h"

namespace vmp {

namespace {

// The first character must be a digit because strtol itself would take leading blanks and signs;
// "", "-5" and " 7" are all refused here. The end check turns away trailing text such as "60a". A
// number too large for a long comes back as LONG_MAX, still a value, so the caller has to bound
// it.
std::optional<long> whole_number(const std::string& text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' ? std::optional<long>(n) : std::nullopt;
}

}  // namespace

// Everything the user typed is checked before the disk is touched, so a kUsage return leaves no
// file made or replaced.
int run_new(int tileset, const std::string& size, const std::vector<std::string>& enemies,
            const fs::path& out, bool replace) {
    if (lower(out.extension().string()) != ".vmp" || out.stem().empty()) {
        say("the level's name must end in .vmp, the name the editor loads levels by: " + out.string());
        return kUsage;
    }
    if (tileset < 1 || tileset > 3) {
        say("--tileset " + std::to_string(tileset) + " is none of 1 (Wood), 2 (Vornak), 3 (Cave)");
        return kUsage;
    }
    const size_t x = lower(size).find('x');
    // Without an x both halves stay empty and fail together. Only the first x splits, so "60x40x2"
    // leaves "40x2" for the height, which whole_number refuses.
    const std::optional<long> w = x == std::string::npos ? std::nullopt : whole_number(size.substr(0, x));
    const std::optional<long> h = x == std::string::npos ? std::nullopt : whole_number(size.substr(x + 1));
    if (!w || !h) {
        say("--size " + size + " is not WIDTHxHEIGHT in tiles, such as 60x40");
        return kUsage;
    }
    // Clamping comes before the cast: where long has 64 bits, 4294967356 cast straight to 32 bits
    // would wrap to a plausible 60.
    if (const char* problem = size_problem(static_cast<INT32>(std::min<long>(*w, INT32_MAX)),
                                           static_cast<INT32>(std::min<long>(*h, INT32_MAX)))) {
        say("--size " + size + ": " + problem);
        return kUsage;
    }
    mapinfo header{};
    // These casts narrow without a check of their own, so they must stay after size_problem.
    header.bredd = static_cast<INT16>(*w);
    header.hojd = static_cast<INT16>(*h);
    header.tileset = static_cast<INT8>(tileset);
    for (const std::string& item : enemies) {
        std::optional<int> row;
        // Names are tried before numbers, without regard to case; a number counts from 1, so "1"
        // picks row 0. An enemy given twice just sets its flag again.
        for (int i = 0; i < kKinds && !row; ++i)
            if (lower(item) == lower(kind_name(i))) row = i;
        if (const std::optional<long> n = whole_number(item); !row && n && *n >= 1 && *n <= kKinds)
            row = static_cast<int>(*n - 1);
        if (!row) {
            say("--enemies: '" + item +
                "' is neither an enemy kind (Zombie, Bat, Bear, Fishman, Tentacel, Snake, "
                "Boss1) nor its number from 1 to 7");
            return kUsage;
        }
        if (!kind_has_files(*row)) {
            say("--enemies: the game has no enemy kind " + std::to_string(*row + 1) +
                "; the editor would stop at start-up on its missing files");
            return kUsage;
        }
        header.vald_fiende[*row] = 1;
    }
    // symlink_status looks at the name itself, so a link whose target is gone still counts as
    // being there.
    std::error_code ec;
    if (!replace && fs::exists(fs::symlink_status(out, ec))) {
        say(out.string() + " is already there; --force replaces it");
        return kProblems;
    }
    // The header and the cells, as the editor's save writes them; a link standing at the name
    // is replaced, never written through.
    std::vector<UINT8> bytes(sizeof header + static_cast<size_t>(*w) * static_cast<size_t>(*h), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    const std::string name = fs::absolute(out, ec).string();
    // The old level must be kept before write_file replaces it. When the absolute path cannot be
    // had, both steps are skipped and `why` stays empty, which brings up the general message
    // below.
    if (!ec) keep_replaced_level(name);
    std::string why;
    if (ec || !write_file(name, bytes, why)) {
        say(why.empty() ? "cannot write " + out.string() : why);
        return kProblems;
    }
    // A name the load dialogue cannot take is typed there as its short alias.
    const fs::path written = full_path(name);
    if (const std::string alias = pc::dos_alias(written.parent_path().string(), written.filename().string());
        alias != written.filename().string())
        say("note: the editor's load dialogue takes " + written.filename().string() + " as " + alias);
    return kDone;
}

}  // namespace vmp
