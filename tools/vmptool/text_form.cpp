/*
 * Turns a file into text for git to diff. run_textconv reads the file's head and tries it first as
 * a level, then as a postcard carrying one; either way level_text writes the result to stdout.
 * Anything else gets a single line with its size, its fingerprint and, where it is small enough to
 * be a level, the reasons it is not one. level_text also stands alone: given bytes that are no
 * level, it lists the reasons and dumps them in hex.
 */
#include "text_form.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "check.h"
#include "commands.h"
#include "editor/VORNEDIT.h"
#include "platform/careful_files.h"
#include "platform/postcard.h"
#include "text.h"

namespace vmp {

namespace {

constexpr size_t kHexLine = 32;  // bytes a line
constexpr int kCellsALine = 16;  // of a map row, so that a painted cell changes one short line
constexpr size_t kMostFingerprinted = size_t{1} << 24;  // bytes of a file that is no level read

// Each line names the offset of its first byte, in decimal: 40 bytes of "items" give "items 0:"
// with 32 bytes and "items 32:" with the last 8. A size of 0 adds no line.
void hex_lines(std::string& text, const std::string& name, const UINT8* data, size_t size) {
    for (size_t at = 0; at < size; at += kHexLine)
        text +=
            name + " " + std::to_string(at) + ": " + to_hex(data + at, std::min(kHexLine, size - at)) + "\n";
}

// Header fields the editor carries without using them, in hex where they hold something.
void raw_field(std::string& text, const char* name, const void* data, size_t size) {
    if (!all_zero(data, size)) hex_lines(text, name, static_cast<const UINT8*>(data), size);
}

}  // namespace

std::string level_text(const std::vector<UINT8>& bytes) {
    std::string text = "Veldrune level\n";
    StoredLevel level;
    // Everything below reads `level`, so a refused file has to be finished here.
    if (!stored_level(bytes, level)) {
        std::string reasons;
        for (const Problem& p : shape_problems(bytes)) reasons += (reasons.empty() ? "" : "; ") + p.text();
        text += "not a level: " + reasons + "\n";
        hex_lines(text, "bytes", bytes.data(), bytes.size());
        return text;
    }
    const mapinfo& h = level.header;
    // A tileset number without a name gives null, and then the number stands alone.
    const char* set = tileset_name(h.tileset);
    text += "size: " + std::to_string(h.bredd) + " x " + std::to_string(h.hojd) + " cells\n";
    text += "tileset: " + std::to_string(h.tileset) + (set ? " (" + std::string(set) + ")" : "") + "\n";
    text += "hero start: " + point(h.startx, h.starty) + "\n";
    std::string chosen;
    for (int i = 0; i < kKinds; ++i) {
        // A flag of 0 is not chosen and 1 is the plain case; another value is printed too, so 2
        // reads as the kind's name and " (flag 2)".
        if (h.vald_fiende[i] == 0) continue;
        chosen += (chosen.empty() ? "" : ", ") + kind_name(i);
        if (h.vald_fiende[i] != 1) chosen += " (flag " + std::to_string(h.vald_fiende[i]) + ")";
    }
    text += "chosen_enemy_kinds: " + (chosen.empty() ? "none" : chosen) + "\n";
    text += "enemy_count: " + std::to_string(h.antalfiender) + "\n";
    // Goes through all the slots whatever enemy_count says, so a count that disagrees with them
    // shows. A free slot appears only when bytes are left in it, as a change there would otherwise
    // be missing from the diff.
    for (int i = 0; i < kSlots; ++i) {
        const sakinfo& s = h.fiender[i];
        if (slot_filled(s))
            text += "enemy slot " + std::to_string(i) + ": " + sort_name(s.sort) + " at " +
                    point(s.xkord, s.ykord) + "\n";
        else if (!all_zero(&s, sizeof s))
            text += "enemy slot " + std::to_string(i) + ": free, holding " + to_hex(&s, sizeof s) + "\n";
    }
    text += "item_count: " + std::to_string(h.antalsaker) + "\n";
    raw_field(text, "items", h.saker, sizeof h.saker);
    raw_field(text, "smashable_tiles", h.krosstiles, sizeof h.krosstiles);
    raw_field(text, "exits", h.exits, sizeof h.exits);
    if (level.missing_header)
        text +=
            "header bytes missing at the file's end (read as 0): " + std::to_string(level.missing_header) +
            "\n";
    if (level.missing_cells)
        text +=
            "cells missing at the file's end (read as tile 0): " + std::to_string(level.missing_cells) + "\n";
    // A row wider than a line is cut into lines of kCellsALine cells, each naming its first and
    // last cell.
    const int row_digits = static_cast<int>(std::to_string(level.height() - 1).size());
    // Digits of the last cell's number, not of the width: 100 cells end at 99, so two digits are
    // enough to line the labels up.
    const int cell_digits = static_cast<int>(std::to_string(level.width() - 1).size());
    const bool wrapped = level.width() > kCellsALine;
    std::string line;
    for (int y = 0; y < level.height(); ++y)
        for (int x0 = 0; x0 < level.width(); x0 += kCellsALine) {
            // The last cell is included: a row 40 wide is cut into 0-15, 16-31 and 32-39.
            const int x1 = std::min(level.width(), x0 + kCellsALine) - 1;
            // Three ints of at most 11 characters and the words around them take 47, so the
            // longest label fits.
            char label[64];
            if (wrapped)
                std::snprintf(label, sizeof label, "row %*d, cells %*d-%*d:", row_digits, y, cell_digits, x0,
                              cell_digits, x1);
            else std::snprintf(label, sizeof label, "row %*d:", row_digits, y);
            line = label;
            for (int x = x0; x <= x1; ++x) {
                char cell[8];
                std::snprintf(cell, sizeof cell, " %3d", level.cell(x, y));
                line += cell;
            }
            text += line + "\n";
        }
    hex_lines(text, "after the grid", level.after.data(), level.after.size());
    return text;
}

namespace {

// 64 bits of FNV-1a: enough that two versions of a file that is no level read differently.
uint64_t fingerprint(const std::string& bytes) {
    // The product wraps modulo 2^64, as the hash expects. Bytes are taken as unsigned char so that
    // those above 127 are not sign-extended before the xor.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

// git diff and git log -p stop at the first textconv that fails, so every file gets a text:
// a level's, or one line saying what the file is.
int run_textconv(const fs::path& file) {
    std::string bytes, why;
    bool whole = false;
    // The reason goes to stdout, where git takes the text from, and the status is still kDone.
    if (!pc::files::read_head(file.string(), kMostFingerprinted, &bytes, &whole, &why)) {
        std::printf("not a level: %s\n", pc::files::printable(why).c_str());
        return kDone;
    }
    // Only a file read to its end can be judged as a level; the head of a longer one would look
    // like a level cut short.
    if (whole && bytes.size() <= kMaxLevelBytes) {
        const std::vector<UINT8> level(bytes.begin(), bytes.end());
        // Serves only as the test: level_text reads the bytes again for itself.
        StoredLevel stored;
        if (stored_level(level, stored)) {
            const std::string text = level_text(level);
            std::fwrite(text.data(), 1, text.size(), stdout);
            return kDone;
        }
    }
    // A postcard reads as the level it carries.
    const auto* data = reinterpret_cast<const UINT8*>(bytes.data());
    // `whole` is tested first, so a card is never read from a cut file.
    if (pc::postcard::Card card; whole && pc::postcard::read_card(data, bytes.size(), &card, &why)) {
        const std::string text = level_text(card.level);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kDone;
    }
    if (bytes.empty()) {
        std::printf("not a level: an empty file\n");
        return kDone;
    }
    char mark[32];
    std::snprintf(mark, sizeof mark, "%016llx", static_cast<unsigned long long>(fingerprint(bytes)));
    std::string what;
    // Here `bytes` is only the head, so its size is not the file's and is not given as such. Two
    // versions that differ only after the first 16777216 bytes get the same line.
    if (!whole)
        what = "more than " + std::to_string(kMostFingerprinted) + " bytes (fingerprint of the first " +
               std::to_string(kMostFingerprinted) + ": " + mark + ")";
    else if (bytes.size() > kMaxLevelBytes)
        what = std::to_string(bytes.size()) + " bytes, more than a level's " +
               std::to_string(kMaxLevelBytes) + " (fingerprint " + mark + ")";
    else {
        // What comes here was short enough for a level but was refused both as one and as a
        // postcard; the reasons given are those against a level.
        std::string reasons;
        for (const Problem& p : shape_problems(std::vector<UINT8>(bytes.begin(), bytes.end())))
            reasons += (reasons.empty() ? "" : "; ") + p.text();
        what = std::to_string(bytes.size()) + " bytes (fingerprint " + mark + "): " + reasons;
    }
    std::printf("not a level: %s\n", what.c_str());
    return kDone;
}

}  // namespace vmp
