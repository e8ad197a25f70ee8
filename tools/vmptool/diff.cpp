// diff: what changed from one level to another. The enemies are matched by kind, not by slot,
// so that an enemy removed from the middle of the list is one line, not a shift of all after it.
#include "diff.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "editor/VORNEDIT.h"
#include "text.h"

namespace vmp {

namespace {

// The changed cells of the part both levels have.
std::vector<CellChange> changed_cells(const Level& a, const Level& b) {
    // The smaller width and height bound the scan, so both cell() calls stay inside their own
    // grid. A 40 x 20 level against a 30 x 25 one is compared over 30 x 20; cells outside that
    // part yield no change.
    return cell_runs(std::min(a.width(), b.width()), std::min(a.height(), b.height()),
                     [&](int x, int y, int& before, int& after) {
                         // Both values are written before the test because cell_runs reads them to
                         // decide whether neighbouring cells belong to one run.
                         before = a.cell(x, y);
                         after = b.cell(x, y);
                         return before != after;
                     });
}

// The square is enough to rank distances, so no root or rounding comes in. Two places 3 and 4
// apart on the axes give 25.
int64_t distance2(Position p, Position q) {
    const int64_t dx = p.x - q.x, dy = p.y - q.y;
    return dx * dx + dy * dy;
}

}  // namespace

// The result keeps slot order and one entry per filled slot, duplicates included. compare_levels
// relies on that order to tell a reshuffled list from an unchanged one.
std::vector<PlacedEnemy> placed_enemies(const mapinfo& h) {
    std::vector<PlacedEnemy> all;
    for (const sakinfo& slot : h.fiender)
        if (slot_filled(slot)) all.push_back({slot.sort, {slot.xkord, slot.ykord}});
    return all;
}

// Merges changed cells into rectangles: each row is cut into runs of equal before and after, and a
// run is joined to one in the row above with the same ends and values. If x 2 to 4 go from 0 to 7
// in rows 1 and 2, the result is one entry {2, 4, 1, 2, 0, 7}; if row 3 changes just x 2 to 3,
// that starts a new entry. A width or height of 0 gives an empty list.
std::vector<CellChange> cell_runs(int w, int h, const std::function<bool(int, int, int&, int&)>& change) {
    std::vector<CellChange> changes;
    std::map<std::tuple<int, int, int, int>, size_t> open;  // a run's x0, x1, before, after
    for (int y = 0; y < h; ++y) {
        // Holds the runs met in this row. Replacing open with it at the row's end closes every run
        // that did not continue, so equal runs with an unchanged row between them stay separate.
        std::map<std::tuple<int, int, int, int>, size_t> still_open;
        for (int x = 0; x < w;) {
            int before = 0, after = 0;
            if (!change(x, y, before, after)) {
                ++x;
                continue;
            }
            // end is inclusive and moves on while the next cell has the same pair of values; the
            // bound is tested first, so change is never called with x equal to w.
            int end = x;
            for (int b2 = 0, a2 = 0;
                 end + 1 < w && change(end + 1, y, b2, a2) && b2 == before && a2 == after;)
                ++end;
            const auto key = std::make_tuple(x, end, before, after);
            // open maps to an index into changes, not a pointer, since push_back may move the
            // elements.
            if (const auto it = open.find(key); it != open.end()) {
                changes[it->second].y1 = y;
                still_open.insert(*it);
            } else {
                still_open.emplace(key, changes.size());
                changes.push_back({x, end, y, y, before, after});
            }
            x = end + 1;
        }
        open = std::move(still_open);
    }
    return changes;
}

// Same kind at the same place is no change; of the rest of a kind, the nearest old and new
// are one enemy moved; what is left over was added or removed.
std::vector<EnemyChange> enemy_changes(const mapinfo& a, const mapinfo& b) {
    std::map<int, std::vector<Position>> before, after;
    for (const PlacedEnemy& p : placed_enemies(a)) before[p.sort].push_back(p.at);
    for (const PlacedEnemy& p : placed_enemies(b)) after[p.sort].push_back(p.at);
    std::vector<EnemyChange> changes;
    // Used as an ordered set of the kinds on either side, so the changes come out by ascending
    // kind number.
    std::map<int, bool> sorts;
    for (const auto& [sort, at] : before) sorts[sort] = true;
    for (const auto& [sort, at] : after) sorts[sort] = true;
    for (const auto& [sort, unused] : sorts) {
        // A kind missing on one side gets an empty list from operator[]. The loop walks sorts, so
        // these insertions do not disturb it.
        std::vector<Position> old_places = before[sort], new_places = after[sort];
        for (auto it = old_places.begin(); it != old_places.end();) {
            const auto same = std::find(new_places.begin(), new_places.end(), *it);
            if (same == new_places.end()) {
                ++it;
                continue;
            }
            // One new place is used up per old one, so two enemies on the same spot before and one
            // after leave one over to be moved or removed.
            new_places.erase(same);
            it = old_places.erase(it);
        }
        // Takes the closest remaining pair each time, not the smallest total. With old x 0 and 10
        // and new x 9 and 30 in one row, 10 -> 9 is paired first, then 0 -> 30. On a tie the
        // earliest pair found stays, because the comparison is strict.
        while (!old_places.empty() && !new_places.empty()) {
            size_t best_old = 0, best_new = 0;
            for (size_t i = 0; i < old_places.size(); ++i)
                for (size_t k = 0; k < new_places.size(); ++k)
                    if (distance2(old_places[i], new_places[k]) <
                        distance2(old_places[best_old], new_places[best_new])) {
                        best_old = i;
                        best_new = k;
                    }
            changes.push_back({EnemyChange::What::moved, sort, old_places[best_old], new_places[best_new]});
            old_places.erase(old_places.begin() + static_cast<std::ptrdiff_t>(best_old));
            new_places.erase(new_places.begin() + static_cast<std::ptrdiff_t>(best_new));
        }
        // At most one of the two lists still has entries here. A removed enemy has just its from
        // place set and an added one just its to place, which is how diff_lines reads them.
        for (const Position& p : old_places) changes.push_back({EnemyChange::What::removed, sort, p, {}});
        for (const Position& p : new_places) changes.push_back({EnemyChange::What::added, sort, {}, p});
    }
    return changes;
}

namespace {

// Both ends are inclusive: 3 and 5 give "3-5", 3 and 3 give "3".
std::string range(int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// The last offset is first + size - 1, so size must be at least 1; offset 10 with size 4 gives
// "offsets 10-13".
std::string offsets(size_t first, size_t size) {
    return "offsets " + range(int(first), int(first + size - 1));
}

}  // namespace

// A number for which tileset_name returns null is shown without a name.
std::string tileset_words(int number) {
    const char* name = tileset_name(static_cast<INT16>(number));
    return std::to_string(number) + (name ? " (" + std::string(name) + ")" : "");
}

std::string place(Position p) { return point(p.x, p.y); }

std::string cells_words(const CellChange& c) {
    return (c.x0 == c.x1 ? "cell " : "cells ") + range(c.x0, c.x1) + (c.y0 == c.y1 ? ", row " : ", rows ") +
           range(c.y0, c.y1);
}

// Fills the LevelDiff that diff_lines turns into text. Differences with a field of their own go
// there; the rest become finished sentences in d.other, in the order they are tested.
LevelDiff compare_levels(const StoredLevel& a, const std::vector<UINT8>& a_bytes, const StoredLevel& b,
                         const std::vector<UINT8>& b_bytes) {
    LevelDiff d;
    d.same = a_bytes == b_bytes;
    const mapinfo &ha = a.header, &hb = b.header;
    // The sizes travel as positions, width in x and height in y; diff_lines unpacks them the same
    // way.
    if (ha.bredd != hb.bredd || ha.hojd != hb.hojd) d.size = {{{ha.bredd, ha.hojd}, {hb.bredd, hb.hojd}}};
    if (ha.tileset != hb.tileset) d.tileset = {{ha.tileset, hb.tileset}};
    if (ha.startx != hb.startx || ha.starty != hb.starty)
        d.hero = {{{ha.startx, ha.starty}, {hb.startx, hb.starty}}};
    for (int i = 0; i < kKinds; ++i) {
        // A flag going between 0 and 1 is a kind chosen or dropped. Any other value on either
        // side, such as 1 -> 5, is reported with its numbers so that it isn't taken for a plain
        // choice.
        const int was = ha.vald_fiende[i], is = hb.vald_fiende[i];
        if (was == is) continue;
        if ((was == 0 || was == 1) && (is == 0 || is == 1))
            (is == 1 ? d.kinds_chosen : d.kinds_dropped).push_back(i);
        else
            d.other.push_back("chosen_enemy_kinds, the flag of " + kind_name(i) + ": " + std::to_string(was) +
                              " -> " + std::to_string(is));
    }
    d.enemies = enemy_changes(ha, hb);
    d.cells = changed_cells(a, b);

    // Compares a raw part of the two headers byte for byte; the offset counts from the start of
    // mapinfo. The names passed in match those in convert_names.h but are separate literals, so a
    // rename has to be made in both places.
    auto field = [&](const char* name, size_t offset, size_t size) {
        const auto* pa = reinterpret_cast<const UINT8*>(&ha) + offset;
        const auto* pb = reinterpret_cast<const UINT8*>(&hb) + offset;
        if (std::memcmp(pa, pb, size) != 0)
            d.other.push_back(std::string(name) + ": the bytes differ (" + offsets(offset, size) + ")");
    };
    if (ha.antalfiender != hb.antalfiender)
        d.other.push_back("enemy_count: " + std::to_string(ha.antalfiender) + " -> " +
                          std::to_string(hb.antalfiender));
    if (ha.antalsaker != hb.antalsaker)
        d.other.push_back("item_count: " + std::to_string(ha.antalsaker) + " -> " +
                          std::to_string(hb.antalsaker));
    field("items", offsetof(mapinfo, saker), sizeof ha.saker);
    field("smashable_tiles", offsetof(mapinfo, krosstiles), sizeof ha.krosstiles);
    field("exits", offsetof(mapinfo, exits), sizeof ha.exits);
    // Tested just when no enemy was added, removed or moved, since any of those already explains
    // differing slot bytes.
    if (d.enemies.empty() && std::memcmp(ha.fiender, hb.fiender, sizeof ha.fiender) != 0) {
        // The same enemies: in other slots, or free slots holding other bytes.
        std::vector<std::tuple<int, int, int>> order_a, order_b;
        // Both lists hold the same enemies at this point, so if they are unequal the sequence has
        // changed.
        for (const PlacedEnemy& p : placed_enemies(ha)) order_a.emplace_back(p.sort, p.at.x, p.at.y);
        for (const PlacedEnemy& p : placed_enemies(hb)) order_b.emplace_back(p.sort, p.at.x, p.at.y);
        d.other.push_back(order_a != order_b ? "enemy slots: the same enemies in another order"
                                             : "free enemy slots: the bytes differ");
    }
    if (a.missing_header != b.missing_header)
        d.other.push_back("header bytes missing at the file's end (read as 0): " +
                          std::to_string(a.missing_header) + " -> " + std::to_string(b.missing_header));
    if (a.missing_cells != b.missing_cells)
        d.other.push_back("cells missing at the file's end (read as tile 0): " +
                          std::to_string(a.missing_cells) + " -> " + std::to_string(b.missing_cells));
    // The contents are compared, not just the lengths; the suffix keeps a line such as "4 -> 4"
    // from looking like no change.
    if (a.after != b.after)
        d.other.push_back("bytes after the grid: " + std::to_string(a.after.size()) + " -> " +
                          std::to_string(b.after.size()) +
                          (a.after.size() == b.after.size() ? ", other bytes" : ""));
    const bool told = d.size || d.tileset || d.hero || !d.kinds_chosen.empty() || !d.kinds_dropped.empty() ||
                      !d.enemies.empty() || !d.cells.empty() || !d.other.empty();
    // Ensures that files with unequal bytes give at least one line. A new kind of difference needs
    // its own term in told unless it goes into d.other, or this sentence would appear beside it.
    if (!d.same && !told) d.other.push_back("the files differ in bytes that hold nothing the editor reads");
    return d;
}

std::vector<std::string> diff_lines(const LevelDiff& d) {
    std::vector<std::string> lines;
    if (d.size) {
        const auto [a, b] = *d.size;
        lines.push_back("size: " + std::to_string(a.x) + " x " + std::to_string(a.y) + " -> " +
                        std::to_string(b.x) + " x " + std::to_string(b.y) +
                        " cells; the cells of the common " + std::to_string(std::min(a.x, b.x)) + " x " +
                        std::to_string(std::min(a.y, b.y)) + " are compared");
    }
    if (d.tileset)
        lines.push_back("tileset: " + tileset_words(d.tileset->first) + " -> " +
                        tileset_words(d.tileset->second));
    if (d.hero) lines.push_back("hero start: " + place(d.hero->first) + " -> " + place(d.hero->second));
    for (int row : d.kinds_chosen) lines.push_back("enemy kind chosen: " + kind_name(row));
    for (int row : d.kinds_dropped) lines.push_back("enemy kind no longer chosen: " + kind_name(row));
    for (const EnemyChange& e : d.enemies) {
        const std::string kind = sort_name(e.sort);
        switch (e.what) {
            case EnemyChange::What::added:
                lines.push_back("enemy added: " + kind + " at " + place(e.to));
                break;
            case EnemyChange::What::removed:
                lines.push_back("enemy removed: " + kind + " at " + place(e.from));
                break;
            case EnemyChange::What::moved:
                lines.push_back("enemy moved: " + kind + " " + place(e.from) + " -> " + place(e.to));
                break;
        }
    }
    for (const CellChange& c : d.cells)
        lines.push_back(cells_words(c) + ": " + std::to_string(c.before) + " -> " + std::to_string(c.after));
    lines.insert(lines.end(), d.other.begin(), d.other.end());
    return lines;
}

}  // namespace vmp
