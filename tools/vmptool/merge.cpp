// merge: a three-way merge of levels, as git's merge driver for them. Each part of a level is
// taken from the side that changed it; where both sides changed it, to the same, that; where
// they changed it differently, a conflict, and our side is kept. The enemies are matched as diff
// matches them, by kind and nearness, so an enemy moved on one side and left on the other is
// moved, whatever slots the two sides keep it in.
#include "merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "commands.h"
#include "editor/VORNEDIT.h"
#include "platform/careful_files.h"
#include "text.h"

namespace vmp {

namespace {

// The one of three values a merge takes: the side that changed it; both changed it alike, that;
// both differently, ours, with `conflict` set.
template <class T>
T pick(const T& base, const T& ours, const T& theirs, bool& conflict) {
    conflict = false;
    if (ours == theirs || theirs == base) return ours;
    if (ours == base) return theirs;
    conflict = true;
    return ours;
}

// The same for a field of the header that is a run of bytes.
bool pick_bytes(const void* base, const void* ours, const void* theirs, void* out, size_t size) {
    const bool ours_changed = std::memcmp(base, ours, size) != 0,
               theirs_changed = std::memcmp(base, theirs, size) != 0;
    const bool conflict = ours_changed && theirs_changed && std::memcmp(ours, theirs, size) != 0;
    std::memcpy(out, ours_changed || !theirs_changed ? ours : theirs, size);
    return conflict;
}

std::string size_words(const Level& l) {
    return std::to_string(l.width()) + " x " + std::to_string(l.height());
}

std::string both(const std::string& ours, const std::string& theirs) {
    return ours + " (ours), " + theirs + " (theirs)";
}

// What happened to one enemy of the base on one side.
struct Fate {
    enum What { kept, moved, removed } what = kept;
    Position to{};
    bool known = false;  // a change of diff's names this enemy
};

// The fate of each enemy of `base` in `changes`, and for each moved or added enemy of the side,
// which change it is; a change names the first enemy of its kind and place not yet named.
std::vector<Fate> fates(const std::vector<PlacedEnemy>& base, const std::vector<EnemyChange>& changes) {
    std::vector<Fate> out(base.size());
    for (const EnemyChange& c : changes) {
        if (c.what == EnemyChange::What::added) continue;
        for (size_t i = 0; i < base.size(); ++i) {
            if (out[i].known || base[i].sort != c.sort || !(base[i].at == c.from)) continue;
            out[i] = {c.what == EnemyChange::What::moved ? Fate::moved : Fate::removed, c.to, true};
            break;
        }
    }
    return out;
}

bool same_enemy(const PlacedEnemy& a, const PlacedEnemy& b) { return a.sort == b.sort && a.at == b.at; }

// Takes one enemy like `e` out of `pool`; false when there is none.
bool take(std::vector<PlacedEnemy>& pool, const PlacedEnemy& e) {
    const auto it =
        std::find_if(pool.begin(), pool.end(), [&](const PlacedEnemy& p) { return same_enemy(p, e); });
    if (it == pool.end()) return false;
    pool.erase(it);
    return true;
}

struct EnemyMerge {
    std::vector<PlacedEnemy> enemies;  // in our side's order, then what only theirs has
    std::vector<std::string> conflicts;
    std::vector<Outline> outlines;
};

EnemyMerge merge_enemies(const mapinfo& base, const mapinfo& ours, const mapinfo& theirs) {
    EnemyMerge m;
    const std::vector<PlacedEnemy> was = placed_enemies(base);
    const std::vector<EnemyChange> ours_changes = enemy_changes(base, ours),
                                   theirs_changes = enemy_changes(base, theirs);
    const std::vector<Fate> ours_fate = fates(was, ours_changes), theirs_fate = fates(was, theirs_changes);

    // The enemies our side placed anew, and where each enemy of the base that we kept or moved stands.
    std::vector<PlacedEnemy> ours_added, theirs_added;
    for (const EnemyChange& c : ours_changes)
        if (c.what == EnemyChange::What::added) ours_added.push_back({c.sort, c.to});
    for (const EnemyChange& c : theirs_changes)
        if (c.what == EnemyChange::What::added) theirs_added.push_back({c.sort, c.to});

    // The merged place of base enemy i, or none when it goes.
    auto merged = [&](size_t i) -> std::optional<Position> {
        const Fate &o = ours_fate[i], &t = theirs_fate[i];
        const Position at = was[i].at;
        if (o.what == Fate::removed)
            return t.what == Fate::moved ? std::optional<Position>(t.to) : std::nullopt;
        if (t.what == Fate::removed)
            return o.what == Fate::moved ? std::optional<Position>(o.to) : std::nullopt;
        if (o.what == Fate::moved && t.what == Fate::moved && !(o.to == t.to)) {
            m.conflicts.push_back("enemy moved: " + sort_name(was[i].sort) + " " +
                                  both(place(at) + " -> " + place(o.to), place(at) + " -> " + place(t.to)));
            m.outlines.push_back({o.to, enemy_size(was[i].sort), std::nullopt});
            return o.to;
        }
        return o.what == Fate::moved ? o.to : t.what == Fate::moved ? t.to : at;
    };

    // Our slots in their order: each is an enemy of the base (kept or moved) or one we added.
    std::vector<bool> placed(was.size(), false);
    std::vector<PlacedEnemy> adds_left = ours_added;
    for (const PlacedEnemy& e : placed_enemies(ours)) {
        std::optional<size_t> from;
        for (size_t i = 0; i < was.size() && !from; ++i)
            if (!placed[i] && ours_fate[i].what == Fate::moved && ours_fate[i].to == e.at &&
                was[i].sort == e.sort)
                from = i;
        if (!from && take(adds_left, e)) {
            m.enemies.push_back(e);
            continue;
        }
        for (size_t i = 0; i < was.size() && !from; ++i)
            if (!placed[i] && ours_fate[i].what == Fate::kept && same_enemy(was[i], e)) from = i;
        if (!from) {  // not reached: our slots are the kept, the moved and the added
            m.enemies.push_back(e);
            continue;
        }
        placed[*from] = true;
        if (const std::optional<Position> at = merged(*from)) m.enemies.push_back({e.sort, *at});
    }
    // What we removed and they moved stays where they moved it; what they added comes last,
    // but once only where both sides added the same enemy at the same place.
    for (size_t i = 0; i < was.size(); ++i)
        if (!placed[i] && ours_fate[i].what == Fate::removed)
            if (const std::optional<Position> at = merged(i)) m.enemies.push_back({was[i].sort, *at});
    for (const PlacedEnemy& e : theirs_added)
        if (!take(ours_added, e)) m.enemies.push_back(e);
    return m;
}

}  // namespace

LevelMerge merge_levels(const StoredLevel& base, const std::vector<UINT8>& base_bytes,
                        const StoredLevel& ours, const std::vector<UINT8>& ours_bytes,
                        const StoredLevel& theirs, const std::vector<UINT8>& theirs_bytes) {
    LevelMerge r;
    // A side that changed nothing leaves the other side's file exactly as it is.
    if (theirs_bytes == base_bytes || theirs_bytes == ours_bytes) {
        r.bytes = ours_bytes;
        return r;
    }
    if (ours_bytes == base_bytes) {
        r.bytes = theirs_bytes;
        return r;
    }
    if (ours.width() != theirs.width() || ours.height() != theirs.height()) {
        r.conflicts.push_back("size: " + both(size_words(base) + " -> " + size_words(ours) + " cells",
                                              size_words(base) + " -> " + size_words(theirs) + " cells"));
        r.bytes = ours_bytes;
        return r;
    }

    const mapinfo &hb = base.header, &ho = ours.header, &ht = theirs.header;
    mapinfo h = ho;
    bool conflict = false;
    h.tileset = pick(hb.tileset, ho.tileset, ht.tileset, conflict);
    if (conflict)
        r.conflicts.push_back("tileset: " +
                              both(tileset_words(hb.tileset) + " -> " + tileset_words(ho.tileset),
                                   tileset_words(hb.tileset) + " -> " + tileset_words(ht.tileset)));
    const Position hero = pick(Position{hb.startx, hb.starty}, Position{ho.startx, ho.starty},
                               Position{ht.startx, ht.starty}, conflict);
    h.startx = static_cast<INT16>(hero.x);
    h.starty = static_cast<INT16>(hero.y);
    if (conflict) {
        const std::string from = point(hb.startx, hb.starty);
        r.conflicts.push_back("hero start: " + both(from + " -> " + point(ho.startx, ho.starty),
                                                    from + " -> " + point(ht.startx, ht.starty)));
        r.outlines.push_back({hero, {kHeroW, kHeroH}, std::nullopt});
    }

    // The enemies. A side that left every slot as it was leaves the other side's slots whole.
    const std::vector<PlacedEnemy> ours_enemies = placed_enemies(ho), theirs_enemies = placed_enemies(ht);
    std::vector<PlacedEnemy> enemies;
    const bool theirs_slots_kept = std::memcmp(ht.fiender, hb.fiender, sizeof hb.fiender) == 0;
    if (theirs_slots_kept || std::memcmp(ho.fiender, hb.fiender, sizeof hb.fiender) == 0) {
        enemies = theirs_slots_kept ? ours_enemies : theirs_enemies;
        if (!theirs_slots_kept) std::memcpy(h.fiender, ht.fiender, sizeof h.fiender);
        h.antalfiender = pick(hb.antalfiender, ho.antalfiender, ht.antalfiender, conflict);
        if (conflict)
            r.conflicts.push_back(
                "enemy_count: " +
                both(std::to_string(hb.antalfiender) + " -> " + std::to_string(ho.antalfiender),
                     std::to_string(hb.antalfiender) + " -> " + std::to_string(ht.antalfiender)));
    } else {
        EnemyMerge m = merge_enemies(hb, ho, ht);
        r.conflicts.insert(r.conflicts.end(), m.conflicts.begin(), m.conflicts.end());
        r.outlines.insert(r.outlines.end(), m.outlines.begin(), m.outlines.end());
        if (m.enemies.size() > static_cast<size_t>(kSlots)) {
            r.conflicts.push_back("enemies: " + std::to_string(m.enemies.size()) +
                                  " in the merged level, more than its " + std::to_string(kSlots) + " slots");
            enemies = ours_enemies;
        } else {
            enemies = m.enemies;
            std::memset(h.fiender, 0, sizeof h.fiender);
            for (size_t i = 0; i < enemies.size(); ++i)
                h.fiender[i] =
                    sakinfo{static_cast<INT8>(enemies[i].sort), static_cast<INT16>(enemies[i].at.x),
                            static_cast<INT16>(enemies[i].at.y)};
            // The count moves with the enemies, keeping what our side's count said beside them.
            h.antalfiender = static_cast<INT16>(ho.antalfiender + static_cast<int>(enemies.size()) -
                                                static_cast<int>(ours_enemies.size()));
        }
    }

    // The chosen kinds: a side's choice is taken, but a kind one side dropped while the other
    // placed an enemy of it is a conflict.
    for (int k = 0; k < kKinds; ++k) {
        const INT8 b = hb.vald_fiende[k], o = ho.vald_fiende[k], t = ht.vald_fiende[k];
        h.vald_fiende[k] = pick(b, o, t, conflict);
        if (conflict) {
            r.conflicts.push_back("chosen_enemy_kinds, the flag of " + kind_name(k) + ": " +
                                  both(std::to_string(b) + " -> " + std::to_string(o),
                                       std::to_string(b) + " -> " + std::to_string(t)));
            continue;
        }
        const bool ours_dropped = b != 0 && o == 0 && t != 0, theirs_dropped = b != 0 && t == 0 && o != 0;
        if (!ours_dropped && !theirs_dropped) continue;
        // The enemies of the kind the merge holds that the dropping side does not.
        std::vector<PlacedEnemy> dropping_side = ours_dropped ? ours_enemies : theirs_enemies;
        std::vector<PlacedEnemy> placed_by_other;
        for (const PlacedEnemy& e : enemies)
            if (e.sort == k + 1 && !take(dropping_side, e)) placed_by_other.push_back(e);
        if (placed_by_other.empty()) continue;
        std::string where;
        for (const PlacedEnemy& e : placed_by_other) {
            where += (where.empty() ? "" : ", ") + place(e.at);
            r.outlines.push_back({e.at, enemy_size(e.sort), std::nullopt});
        }
        const char* dropper = ours_dropped ? "ours" : "theirs";
        const char* user = ours_dropped ? "theirs" : "ours";
        r.conflicts.push_back("enemy kind no longer chosen: " + kind_name(k) + " (" + dropper +
                              "), an enemy of it at " + where + " (" + user + ")");
        h.vald_fiende[k] = o;
    }

    h.antalsaker = pick(hb.antalsaker, ho.antalsaker, ht.antalsaker, conflict);
    if (conflict)
        r.conflicts.push_back("item_count: " +
                              both(std::to_string(hb.antalsaker) + " -> " + std::to_string(ho.antalsaker),
                                   std::to_string(hb.antalsaker) + " -> " + std::to_string(ht.antalsaker)));
    auto field = [&](const char* name, size_t offset, size_t size) {
        const auto at = [&](const mapinfo& m) { return reinterpret_cast<const UINT8*>(&m) + offset; };
        if (pick_bytes(at(hb), at(ho), at(ht), reinterpret_cast<UINT8*>(&h) + offset, size))
            r.conflicts.push_back(std::string(name) + ": both sides changed the bytes, differently");
    };
    field("items", offsetof(mapinfo, saker), sizeof h.saker);
    field("smashable_tiles", offsetof(mapinfo, krosstiles), sizeof h.krosstiles);
    field("exits", offsetof(mapinfo, exits), sizeof h.exits);

    // The cells, each on its own; a cell the base lacks (both sides grew the level alike) is
    // one both sides made, so only the same tile on both merges.
    const int w = ours.width(), ht_cells = ours.height();
    std::vector<UINT8> grid(ours.grid.size());
    auto base_cell = [&](int x, int y) {
        return x < base.width() && y < base.height() ? base.cell(x, y) : -1;
    };
    for (int y = 0; y < ht_cells; ++y)
        for (int x = 0; x < w; ++x) {
            const int b = base_cell(x, y), o = ours.cell(x, y), t = theirs.cell(x, y);
            grid[static_cast<size_t>(y) * w + x] = static_cast<UINT8>(pick(b, o, t, conflict));
        }
    r.cells = cell_runs(w, ht_cells, [&](int x, int y, int& before, int& after) {
        const int b = base_cell(x, y);
        before = ours.cell(x, y);
        after = theirs.cell(x, y);
        return before != after && before != b && after != b;
    });
    for (const CellChange& c : r.cells)
        r.conflicts.push_back(cells_words(c) + ": " +
                              both(std::to_string(c.before), std::to_string(c.after)));

    const std::vector<UINT8> after = pick(base.after, ours.after, theirs.after, conflict);
    if (conflict) r.conflicts.push_back("bytes after the grid: both sides changed them, differently");

    r.bytes.resize(sizeof h);
    std::memcpy(r.bytes.data(), &h, sizeof h);
    r.bytes.insert(r.bytes.end(), grid.begin(), grid.end());
    r.bytes.insert(r.bytes.end(), after.begin(), after.end());
    return r;
}

int run_merge(const fs::path& base, const fs::path& ours, const fs::path& theirs, const fs::path& out,
              const fs::path& png, const fs::path& game, const std::string& name) {
    std::vector<UINT8> base_bytes, ours_bytes, theirs_bytes;
    StoredLevel base_level, ours_level, theirs_level;
    // git gives an empty base where both sides added the level: then nothing is common to them.
    std::string empty, why;
    const bool no_base = pc::files::read_file(base.string(), 0, &empty, &why);
    if ((!no_base && !read_stored_level(base, base_bytes, base_level)) ||
        !read_stored_level(ours, ours_bytes, ours_level) ||
        !read_stored_level(theirs, theirs_bytes, theirs_level))
        return kTrouble;
    const LevelMerge m =
        merge_levels(base_level, base_bytes, ours_level, ours_bytes, theirs_level, theirs_bytes);
    // OURS in place is the level the designer (or git) gave: replaced as the editor's save
    // replaces a level; an output named with -o is a new file.
    const fs::path target = out.empty() ? ours : out;
    const pc::files::Piece piece{m.bytes.data(), m.bytes.size()};
    if (out.empty()
            ? m.bytes != ours_bytes && !pc::files::replace_file(ours.string(), &piece, 1, &why)
            : !pc::files::write_file(
                  out.string(),
                  std::string_view(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size()), &why)) {
        say_error(why);
        return kTrouble;
    }
    const std::string label = pc::files::printable(name.empty() ? target.string() : name);
    for (const std::string& line : m.conflicts)
        std::printf("%s: conflict: %s\n", label.c_str(), line.c_str());
    std::fflush(stdout);
    std::error_code ec;
    if (!png.empty() &&
        !write_marked_picture(fs::absolute(target, ec), game.empty() ? game : fs::absolute(game, ec), m.cells,
                              m.outlines, fs::absolute(png, ec)))
        return kTrouble;
    return m.conflicts.empty() ? kClean : kConflicts;
}

}  // namespace vmp
