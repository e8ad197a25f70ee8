/*
 * Turns the bytes of a level file into readable text and prints it for the textconv command.
 * run_textconv reads the file and hands the bytes to level_text, which appends to one string from
 * top to bottom: header lines, enemy slots, raw fields, notes on missing bytes, the grid, then
 * what follows the grid. Bytes that do not parse as a level take a shorter path, with the reasons
 * and a full hex dump. hex_lines serves both paths.
 */
#include "text_form.h"

#include <cstdio>

#include "check.h"
#include "commands.h"
#include "editor/VORNEDIT.h"

namespace vmp {

namespace {

// Fixed-length lines keep a changed byte to one line of a diff, as long as no bytes before it were
// added or removed.
constexpr size_t kHexLine = 32;  // bytes a line

// Each line starts with the name and the decimal offset of its first byte. For 70 bytes the
// offsets are 0, 32 and 64, and the last line holds 6 bytes. With size 0 the loop does not run and
// nothing is added.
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
    if (!stored_level(bytes, level)) {
        // All the reasons go on one line, joined by "; ", ahead of the dump.
        std::string reasons;
        for (const Problem& p : shape_problems(bytes)) reasons += (reasons.empty() ? "" : "; ") + p.text();
        text += "not a level: " + reasons + "\n";
        hex_lines(text, "bytes", bytes.data(), bytes.size());
        return text;
    }
    const mapinfo& h = level.header;
    // tileset_name may give null for a number without a name; then the number stands alone.
    const char* set = tileset_name(h.tileset);
    text += "size: " + std::to_string(h.bredd) + " x " + std::to_string(h.hojd) + " cells\n";
    text += "tileset: " + std::to_string(h.tileset) + (set ? " (" + std::string(set) + ")" : "") + "\n";
    text += "hero start: " + point(h.startx, h.starty) + "\n";
    std::string chosen;
    for (int i = 0; i < kKinds; ++i) {
        if (h.vald_fiende[i] == 0) continue;
        chosen += (chosen.empty() ? "" : ", ") + kind_name(i);
        // The usual flag is 1, so any other nonzero value is spelled out; otherwise two files that
        // differ only there would give the same text.
        if (h.vald_fiende[i] != 1) chosen += " (flag " + std::to_string(h.vald_fiende[i]) + ")";
    }
    text += "chosen_enemy_kinds: " + (chosen.empty() ? "none" : chosen) + "\n";
    text += "enemy_count: " + std::to_string(h.antalfiender) + "\n";
    for (int i = 0; i < kSlots; ++i) {
        const sakinfo& s = h.fiender[i];
        // A slot has three outcomes: filled gives a readable line, free but with leftover bytes
        // gives the whole slot in hex, and free and all zero gives no line.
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
    // Rows count from 0, so the widest label is that of height - 1: with 100 rows it is 99, two
    // digits, and row 7 is padded to "row  7:". The cells then line up in every row.
    const int row_digits = static_cast<int>(std::to_string(level.height() - 1).size());
    std::string line;
    for (int y = 0; y < level.height(); ++y) {
        char label[32];
        std::snprintf(label, sizeof label, "row %*d:", row_digits, y);
        line = label;
        for (int x = 0; x < level.width(); ++x) {
            char cell[8];
            std::snprintf(cell, sizeof cell, " %3d", level.cell(x, y));
            line += cell;
        }
        text += line + "\n";
    }
    // Adds no line when nothing follows the grid.
    hex_lines(text, "after the grid", level.after.data(), level.after.size());
    return text;
}

int run_textconv(const fs::path& file) {
    std::vector<UINT8> bytes;
    std::string why;
    if (!read_level_file(file, bytes, why)) {
        std::fprintf(stderr, "vmptool: %s\n", why.c_str());
        return kProblems;
    }
    // A file that was read but is no level still ends in kDone, because level_text describes it;
    // only a failed read gives kProblems.
    const std::string text = level_text(bytes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kDone;
}

}  // namespace vmp
