// diff as a command: the differences as lines or JSON, and the picture a reviewer looks at.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "check.h"
#include "commands.h"
#include "diff.h"
#include "editor/VORNEDIT.h"
#include "game.h"
#include "picture.h"
#include "platform/careful_files.h"

namespace vmp {

namespace {

using json = nlohmann::ordered_json;

json position(Position p) { return {{"x", p.x}, {"y", p.y}}; }

// Takes a zero-based row and prints it as the one-based number the enemy slots store, so row 0
// comes out as number 1. Enemy changes carry that one-based number already and go out without the
// addition.
json kind(int row) { return {{"number", row + 1}, {"name", kind_name(row)}}; }

// ordered_json keeps keys in the order they are set, so the order of the assignments here is the
// order a reader of the output sees. A size, tileset or hero start that did not change is written
// as null and its key stays, so a script can look up each key without testing for it first.
json as_json(const LevelDiff& d, const fs::path& a, const fs::path& b) {
    json j;
    j["a"] = a.string();
    j["b"] = b.string();
    j["same"] = d.same;
    auto size = [](Position p) { return json{{"width", p.x}, {"height", p.y}}; };
    // The compared size is the smaller width and the smaller height taken separately: 20 x 10
    // against 24 x 8 gives 20 x 8. That is the part both levels have, the only part the cell list
    // covers.
    j["size"] = d.size ? json{{"a", size(d.size->first)},
                              {"b", size(d.size->second)},
                              {"compared", size({std::min(d.size->first.x, d.size->second.x),
                                                 std::min(d.size->first.y, d.size->second.y)})}}
                       : json(nullptr);
    auto tileset = [](int n) {
        const char* name = tileset_name(static_cast<INT16>(n));
        return json{{"number", n}, {"name", name ? json(name) : json(nullptr)}};
    };
    j["tileset"] =
        d.tileset ? json{{"a", tileset(d.tileset->first)}, {"b", tileset(d.tileset->second)}} : json(nullptr);
    j["hero"] =
        d.hero ? json{{"a", position(d.hero->first)}, {"b", position(d.hero->second)}} : json(nullptr);
    // Started as arrays on purpose: a json value left at its default prints as null, and an empty
    // list has to print as [].
    json chosen = json::array(), dropped = json::array();
    for (int row : d.kinds_chosen) chosen.push_back(kind(row));
    for (int row : d.kinds_dropped) dropped.push_back(kind(row));
    j["enemy_kinds"] = {{"chosen", chosen}, {"dropped", dropped}};
    json enemies = json::array();
    for (const EnemyChange& e : d.enemies) {
        // Indexed by the enum's value, so these words must stay in the order in which
        // EnemyChange::What declares its members.
        static const char* const names[] = {"added", "removed", "moved"};
        json one = {{"change", names[static_cast<int>(e.what)]},
                    {"kind", {{"number", e.sort}, {"name", sort_name(e.sort)}}}};
        // An added enemy has no old place and a removed one no new place, so that key is left out;
        // the default (0, 0) in the struct would read as a real position.
        if (e.what != EnemyChange::What::added) one["from"] = position(e.from);
        if (e.what != EnemyChange::What::removed) one["to"] = position(e.to);
        enemies.push_back(one);
    }
    j["enemies"] = enemies;
    json cells = json::array();
    // Both ends of each run count: x0 12 and x1 15 mean four cells.
    for (const CellChange& c : d.cells)
        cells.push_back({{"x0", c.x0},
                         {"x1", c.x1},
                         {"y0", c.y0},
                         {"y1", c.y1},
                         {"before", c.before},
                         {"after", c.after}});
    j["cells"] = cells;
    j["other"] = d.other;
    return j;
}

// Draws in one palette index on a picture it only refers to, so the picture must outlive the pen.
struct Pen {
    Picture& picture;
    UINT8 colour;

    // Clips each pixel to the picture. Boxes and lines may therefore reach past its edge, as the
    // old place of an enemy does when the new level is smaller.
    void dot(int x, int y) const {
        if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) picture.row(y)[x] = colour;
    }
    // The outline of the w x h box at (x, y), `thick` pixels inwards.
    void frame(int x, int y, int w, int h, int thick) const {
        // Each pass draws a ring one pixel further in, so the frame stays inside its box: a box 4
        // wide at x 0 with thickness 2 gets columns 0 and 3, then 1 and 2.
        for (int t = 0; t < thick; ++t) {
            for (int i = x + t; i < x + w - t; ++i) {
                dot(i, y + t);
                dot(i, y + h - 1 - t);
            }
            for (int i = y + t; i < y + h - t; ++i) {
                dot(x + t, i);
                dot(x + w - 1 - t, i);
            }
        }
    }
    // Bresenham's line, both ends drawn. dy is kept negative so that one error term serves both
    // axes, and e2 is taken before either step, so one pass can move in x and y together. From (0,
    // 0) to (2, 1) it marks (0, 0), (1, 1), (2, 1); equal ends give a single dot.
    void line(int x0, int y0, int x1, int y1) const {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1,
                  sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            dot(x0, y0);
            if (x0 == x1 && y0 == y1) return;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
};

// B as render draws it; every changed cell and every enemy added framed in magenta; in cyan
// where A had the hero and the enemies that moved or went, with a line to where a moved one is now, and the
// part of B that A has, when their sizes differ.
bool write_diff_picture(const LevelDiff& d, const fs::path& b, const fs::path& game, const fs::path& out) {
    std::vector<Outline> outlines;
    if (d.hero) outlines.push_back({d.hero->first, {kHeroW, kHeroH}, d.hero->second});
    for (const EnemyChange& e : d.enemies) {
        if (e.what == EnemyChange::What::added) {
            outlines.push_back({e.to, enemy_size(e.sort), std::nullopt, true});
            continue;
        }
        outlines.push_back(
            {e.from, enemy_size(e.sort),
             e.what == EnemyChange::What::moved ? std::optional<Position>(e.to) : std::nullopt});
    }
    // Cells become pixels here, since outlines are measured in pixels. For 20 x 10 grown to 24 x
    // 10 the box covers the left 20 columns, and the four new ones lie outside it.
    if (d.size)
        outlines.push_back({{0, 0},
                            {std::min(d.size->first.x, d.size->second.x) * kTileSide,
                             std::min(d.size->first.y, d.size->second.y) * kTileSide},
                            std::nullopt});
    return write_marked_picture(b, game, d.cells, outlines, out);
}

}  // namespace

// Fails in two ways with two messages: the file cannot be read, or its bytes do not decode as a
// level. The shape problems are gathered only in the second case, joined by semicolons into one
// line.
bool read_stored_level(const fs::path& file, std::vector<UINT8>& bytes, StoredLevel& level) {
    std::string why;
    if (!read_level_file(file, bytes, why)) {  // a level file, or the level a postcard carries
        say_error(why);
        return false;
    }
    if (stored_level(bytes, level)) return true;
    std::string reasons;
    for (const Problem& p : shape_problems(bytes)) reasons += (reasons.empty() ? "" : "; ") + p.text();
    say_error(file.string() + ": not a level: " + reasons);
    return false;
}

// The number comes from an enemy slot and may be outside the known kinds, so the range is tested
// before it is used, less one, as an index.
Position enemy_size(int sort) {
    if (sort >= 1 && sort <= kKinds && fiende_sprite[sort - 1])
        return {fiendesaker[sort - 1].bredd, fiendesaker[sort - 1].hojd};
    return {kTileSide, kTileSide};
}

bool write_marked_picture(const fs::path& level, const fs::path& game, const std::vector<CellChange>& cells,
                          const std::vector<Outline>& outlines, const fs::path& out) {
    Picture picture;
    Palette palette;
    if (!draw_level(level, game, true, picture, palette)) return false;
    // The picture has only its palette's colours, so the pens take the entries nearest to magenta
    // and cyan. They can be made only after draw_level has filled the palette.
    const Pen changed{picture, nearest_colour(palette, 255, 0, 255)},
        old{picture, nearest_colour(palette, 0, 255, 255)};
    for (const CellChange& c : cells)
        changed.frame(c.x0 * kTileSide, c.y0 * kTileSide, (c.x1 - c.x0 + 1) * kTileSide,
                      (c.y1 - c.y0 + 1) * kTileSide, 2);
    // Drawn after the cell frames, so an outline stays visible where it crosses one.
    for (const Outline& o : outlines) {
        (o.added ? changed : old).frame(o.at.x, o.at.y, o.size.x, o.size.y, 1);
        // Both ends are offset by half of the same size, so the line joins the middle of the old
        // box to the middle of an equal box at the new place.
        if (o.to)
            old.line(o.at.x + o.size.x / 2, o.at.y + o.size.y / 2, o.to->x + o.size.x / 2,
                     o.to->y + o.size.y / 2);
    }
    const std::vector<UINT8> png = encode_png(picture, palette, 1, std::nullopt);
    std::string why;
    // An empty PNG means the encoding failed; nothing is then written and `why` is still empty,
    // hence the separate message below.
    if (png.empty() ||
        !pc::files::write_file(out.string(),
                               std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &why,
                               pc::files::Flush::none)) {
        say_error(png.empty() ? "cannot make the picture" : why);
        return false;
    }
    return true;
}

int run_diff(const fs::path& a, const fs::path& b, bool as_json_output, const fs::path& png,
             const fs::path& game, const fs::path& html) {
    std::vector<UINT8> a_bytes, b_bytes;
    StoredLevel level_a, level_b;
    if (!read_stored_level(a, a_bytes, level_a) || !read_stored_level(b, b_bytes, level_b)) return kTrouble;
    const LevelDiff d = compare_levels(level_a, a_bytes, level_b, b_bytes);
    if (as_json_output) {
        // Paths need not be valid UTF-8, and dump throws on such bytes by default; the replace
        // handler puts the replacement character there.
        std::printf("%s\n", as_json(d, a, b).dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else {
        for (const std::string& line : diff_lines(d)) std::printf("%s\n", line.c_str());
    }
    // The differences are out before any picture is tried, so they are still printed when a
    // picture fails and the result is kTrouble.
    std::fflush(stdout);
    std::error_code ec;
    // Entering a game folder changes the current folder, after which a relative path would name
    // another place, so the paths are made absolute before the call. An empty `game` stays empty,
    // which leaves the choice of folder to the drawing.
    if (!png.empty() &&
        !write_diff_picture(d, fs::absolute(b, ec), game.empty() ? game : fs::absolute(game, ec),
                            fs::absolute(png, ec)))
        return kTrouble;
    if (!html.empty() &&
        !write_diff_page(d, a, b, game.empty() ? game : fs::absolute(game, ec), fs::absolute(html, ec)))
        return kTrouble;
    return d.same ? kSame : kDifferent;
}

}  // namespace vmp
