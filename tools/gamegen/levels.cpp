// The demo levels: a forest walk and a cave system, laid out by hand in code.
#include <algorithm>
#include <cstring>
#include <functional>

#include "art.h"
#include "gamegen.h"

namespace gamegen {
namespace {

// A map being drawn, one tile number per cell, stored row by row so that cell (x, y) sits at y * w
// + x. Drawing works by overwriting: the last tile set in a cell is the one that stays, so the
// order of the drawing code matters wherever shapes overlap.
class Grid {
public:
    Grid(int w, int h, uint8_t fill) : w_(w), h_(h), cells_(w * h, fill) {}
    int w() const { return w_; }
    int h() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    // Unlike set, this does no bounds check, so the caller must pass a cell inside the grid.
    uint8_t at(int x, int y) const { return cells_[y * w_ + x]; }
    // Cells outside the grid are skipped silently, which lets a shape such as a canopy run over
    // the map's edge without a check of its own.
    void set(int x, int y, uint8_t tile) {
        if (inside(x, y)) cells_[y * w_ + x] = tile;
    }
    void fill(int x0, int y0, int x1, int y1, uint8_t tile) {  // inclusive corners
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) set(x, y, tile);
    }
    const std::vector<uint8_t>& cells() const { return cells_; }

private:
    int w_, h_;
    std::vector<uint8_t> cells_;
};

// A fixed choice among variants for a cell, with the first one most often.
uint8_t pick(int x, int y, uint32_t seed, std::initializer_list<uint8_t> variants, double first = 0.6) {
    // The choice depends on nothing but the cell and the seed. Using different seeds for two
    // features in the same cell keeps their choices apart.
    const double r = hash01(x, y, seed);
    if (r < first || variants.size() == 1) return *variants.begin();
    // The range above `first` is split evenly among the remaining variants. With four variants and
    // first = 0.7, r = 0.85 gives 0.15 / 0.3 * 3 = 1.5, so k is 2 and the third variant is taken.
    const size_t k = 1 + static_cast<size_t>((r - first) / (1 - first) * (variants.size() - 1));
    // The clamp keeps k on the last variant should r, or rounding in the division, push it one too
    // far.
    return *(variants.begin() + std::min(k, variants.size() - 1));
}

// Appends enemies to a header it holds by reference, so the header must outlive the placer, and
// the placing has to be done before finish takes its copy of the header.
class Placer {
public:
    explicit Placer(mapinfo& header) : header_(header) {}
    // An enemy of kind `index` standing with its feet at map pixel row `feet`.
    void stand(int index, int x, int feet) {
        INT16 bredd, hojd;
        enemy_size(index, bredd, hojd);
        // Positions are stored as the sprite's top edge, so the frame height is taken off the feet
        // row to get it.
        place(index, x, feet - hojd);
    }
    void place(int index, int x, int y) {
        // antalfiender is both the count and the next free slot, so it must start at 0. There is
        // no check against the size of fiender; a level has to stay within it.
        sakinfo& slot = header_.fiender[header_.antalfiender++];
        // Kinds are stored from 1, so kind 0 becomes 1 and a slot left zeroed by empty_header
        // can't be mistaken for it.
        slot.sort = static_cast<INT8>(index + 1);
        slot.xkord = static_cast<INT16>(x);
        slot.ykord = static_cast<INT16>(y);
        // Marks the kind as used by this level; placing the same kind again just sets the flag
        // once more.
        header_.vald_fiende[index] = 1;
    }

private:
    mapinfo& header_;
};

// Takes the header by value and fills in what follows from the grid, so the stored size can't
// disagree with the cells. `tileset` counts from 1: the forest passes 1 for the wood set,
// tilesets[0], and the caves pass 3 for tilesets[2].
Level finish(const std::string& name, INT8 tileset, const Grid& grid, mapinfo header) {
    header.bredd = static_cast<INT16>(grid.w());
    header.hojd = static_cast<INT16>(grid.h());
    header.tileset = tileset;
    return Level{name, header, grid.cells()};
}

mapinfo empty_header() {
    mapinfo header;
    // Zeroing the whole struct gives an enemy count of 0 and clears the kind flags, which Placer
    // builds on.
    std::memset(&header, 0, sizeof header);
    return header;
}

// ---- the forest ----

constexpr int kTurfPixels = 5;  // the walking line lies this far into a grass tile

// Draws a tree with a trunk two cells wide, at x and x + 1, and a canopy six wide, from x - 2 to x
// + 3. `ground` is the first solid row, so the roots stand one row above it. With ground 22 and
// height 6, top is 15: canopy in rows 13 to 15, trunk in 16 to 20, roots in 21.
void tree(Grid& g, int x, int ground, int height, uint32_t seed) {
    using namespace wood;
    const int top = ground - 1 - height;  // row of the canopy's bottom
    g.set(x, ground - 1, RootsLeft);
    g.set(x + 1, ground - 1, RootsRight);
    for (int y = top + 1; y < ground - 1; y++) {
        g.set(x, y, pick(x, y, seed, {TrunkLeft, TrunkKnot}, 0.8));
        g.set(x + 1, y, pick(x + 1, y, seed, {TrunkRight, TrunkHole}, 0.85));
    }
    // The right branch sits at top + 3 and the roots at top + height, so below a height of 4 the
    // branch would be level with the roots or under them.
    if (height >= 4) {
        g.set(x - 1, top + 2, BranchLeft);
        g.set(x + 2, top + 3, BranchRight);
    }
    const int x0 = x - 2, x1 = x + 3;
    for (int cx = x0; cx <= x1; cx++) {
        const bool l = cx == x0, r = cx == x1;
        g.set(cx, top - 2, l ? CanopyTopLeft : (r ? CanopyTopRight : CanopyTop));
        const uint8_t leaves = pick(cx, top, seed, {Leaves1, Leaves2, Leaves3});
        g.set(cx, top - 1, l ? uint8_t{CanopyLeft} : (r ? uint8_t{CanopyRight} : leaves));
        g.set(cx, top, l ? CanopyBottomLeft : (r ? CanopyBottomRight : CanopyBottom));
    }
    // Must come after the canopy loop, because these two cells replace the plain canopy bottom
    // where the trunk enters the leaves.
    g.set(x, top, CanopyTrunkLeft);
    g.set(x + 1, top, CanopyTrunkRight);
    // The vine hangs in column x + 2, in the two rows just above the right branch.
    g.set(x1 - 1, top + 1, Vine);
    g.set(x1 - 1, top + 2, VineEnd);
}

// Both ends are inclusive. A platform of one cell gets the left end piece, since that test comes
// first.
void platform(Grid& g, int x0, int x1, int y) {
    using namespace wood;
    for (int x = x0; x <= x1; x++) g.set(x, y, x == x0 ? PlankLeft : (x == x1 ? PlankRight : PlankMid));
}

// y0 is the top piece and y1 the last rung, both inclusive. The callers put y0 one row above the
// platform that the ladder serves.
void ladder(Grid& g, int x, int y0, int y1) {
    g.set(x, y0, wood::LadderTop);
    for (int y = y0 + 1; y <= y1; y++) g.set(x, y, wood::Ladder);
}

Level forest() {
    using namespace wood;
    constexpr int W = 120, H = 30;
    Grid g(W, H, Backdrop);
    // The background goes in first over the full height; the ground loop further down covers
    // whatever part of it falls below the walking line.
    for (int x : {5, 17, 27, 44, 58, 71, 83, 97, 115})  // distant trunks
        for (int y = 0; y < H; y++) g.set(x, y, BackdropTrunk);
    for (int x : {34, 35, 89, 90})  // light falling through a gap in the leaves
        for (int y = 0; y < 14; y++) g.set(x, y, BackdropLight);

    // The walking line, row by column: terraces, a pond and a pit.
    std::vector<int> ground(W, 22);
    // Writes straight into `ground`, with both ends inclusive and no bounds check, so the columns
    // must stay within 0 to W - 1.
    auto level_at = [&](int x0, int x1, int row) {
        for (int x = x0; x <= x1; x++) ground[x] = row;
    };
    level_at(20, 34, 20);
    level_at(45, 54, 27);  // the pond's bed
    level_at(55, 74, 21);
    level_at(75, 84, 27);  // the pit
    level_at(85, 99, 21);
    level_at(100, W - 1, 19);
    auto is_pond = [](int x) { return x >= 45 && x <= 54; };
    auto is_pit = [](int x) { return x >= 75 && x <= 84; };

    for (int x = 0; x < W; x++) {
        const int top = ground[x];
        // At the map's edges a column counts as its own neighbour, so no side tiles are drawn
        // there.
        const int left = x > 0 ? ground[x - 1] : top;
        const int right = x < W - 1 ? ground[x + 1] : top;
        for (int y = top; y < H; y++) {
            uint8_t t = pick(x, y, 611, {Dirt1, Dirt2, Dirt3, Dirt4}, 0.7);
            // Rows grow downwards, so a neighbour with a larger ground row lies lower and leaves
            // this cell's side bare. Column 20 starts at row 20 and column 19 at row 22, so rows
            // 20 and 21 of column 20 are open to the left: GrassLeft, then DirtLeft.
            const bool open_left = y < left, open_right = y < right;
            const uint8_t grass =
                pick(x, y, 612, {GrassTop1, GrassTop2, GrassTop3, GrassFlowers1, GrassFlowers2}, 0.45);
            // The beds of the pond and the pit get no grass. Sides that face the pond fall through
            // to plain Dirt1 below the top row, because water and not air lies against them.
            if (y == top && !is_pond(x) && !is_pit(x))
                t = open_left ? uint8_t{GrassLeft} : (open_right ? uint8_t{GrassRight} : grass);
            else if (open_left && !is_pond(x - 1)) t = DirtLeft;
            else if (open_right && !is_pond(x + 1)) t = DirtRight;
            else if (open_left || open_right) t = Dirt1;
            g.set(x, y, t);
        }
    }
    // the pond, a log across it and lilies
    for (int x = 45; x <= 54; x++) {
        // The water fills rows 22 to 26, between the bank's surface at row 22 and the bed at row
        // 27. These numbers repeat the ones given to level_at and must change along with them.
        g.set(x, 22, x == 48 || x == 52 ? WaterLily : (x % 2 ? WaterTop1 : WaterTop2));
        for (int y = 23; y < 27; y++) g.set(x, y, (x + y) % 2 ? WaterDeep1 : WaterDeep2);
    }
    for (int x = 44; x <= 55; x++)  // pond banks: water meets the bank's side
        for (int y = 23; y < 27; y++)
            if (!is_pond(x) && (g.at(x, y) == DirtLeft || g.at(x, y) == DirtRight)) g.set(x, y, Dirt1);
    g.set(47, 18, LogLeft);
    for (int x = 48; x <= 51; x++) g.set(x, 18, LogMid);
    g.set(52, 18, LogRight);
    // the pit: spikes below, a rope bridge above
    for (int x = 75; x <= 84; x++) {
        g.set(x, 26, Spikes);
        // Row 21 is also the ground row on both sides of the pit, so the bridge continues the
        // walking line, while the spikes lie on row 26, just above the pit's floor.
        g.set(x, 21, BridgeMid);
    }
    g.set(74, 20, BridgePost);

    // trees, bushes and plants on the ground line
    tree(g, 8, ground[8], 6, 621);
    tree(g, 29, ground[29], 4, 622);
    tree(g, 63, ground[63], 7, 623);
    tree(g, 92, ground[92], 5, 624);
    const std::pair<int, uint8_t> plants[] = {
        {2, Sign},         {4, Fern},        {12, BushLeft},      {13, BushRight},     {15, MushroomRed},
        {17, TallGrass},   {22, Flowers},    {25, Fern},          {33, MushroomBrown}, {37, TallGrass},
        {42, Flowers},     {57, Fern},       {60, BushLeft},      {61, BushRight},     {67, TallGrass},
        {70, MushroomRed}, {88, Flowers},    {95, MushroomBrown}, {97, TallGrass},     {114, Fern},
        {116, BushLeft},   {117, BushRight},
    };
    // ground[x] is the first solid row, so the plant goes in the cell above it. The plants come
    // after the trees and would replace a trunk or root in the same cell.
    for (const auto& [x, t] : plants) g.set(x, ground[x] - 1, t);

    // platforms with ladders up to them, and crates
    platform(g, 13, 17, 16);
    // Runs from one row above the platform at row 16 down to row 21, the last free row above the
    // ground at 22.
    ladder(g, 18, 15, 21);
    g.set(14, 15, Crate);
    platform(g, 37, 42, 15);
    ladder(g, 36, 14, 21);
    g.set(41, 14, CrateIron);
    g.set(40, 14, Barrel);
    g.set(38, 21, Crate);
    g.set(39, 21, CrateCracked);
    g.set(38, 20, Crate);
    platform(g, 20, 25, 11);  // high walks, for the agile
    ladder(g, 19, 10, 19);
    // Starts beside the right end of the platform at row 15 and leads to the one at row 9, so the
    // high walk is reached in two climbs: column 36 first, then column 43.
    ladder(g, 43, 8, 14);
    platform(g, 44, 50, 9);
    g.set(50, 8, Crate);
    g.set(96, 12, LogLeft);
    for (int x = 97; x <= 99; x++) g.set(x, 12, LogMid);
    g.set(100, 12, LogRight);
    platform(g, 66, 71, 16);
    g.set(70, 15, Barrel);
    for (int y = 17; y <= 20; y++) g.set(68, y, BeamVertical);
    // a floating island over the pit
    g.set(78, 13, GrassLeft);
    g.set(79, 13, GrassTop2);
    g.set(80, 13, GrassFlowers1);
    g.set(81, 13, GrassRight);
    g.set(78, 14, DirtBottomLeft);
    g.set(79, 14, DirtBottom);
    g.set(80, 14, DirtBottom);
    g.set(81, 14, DirtBottomRight);
    g.set(79, 12, Crate);
    // a stone ruin
    for (int x = 56; x <= 57; x++)
        for (int y = 18; y <= 20; y++) g.set(x, y, y == 18 && x == 57 ? Backdrop : StoneBlock);
    // Column 56 is three blocks high, column 57 two and this one a single block, so the ruin steps
    // down to the right.
    g.set(58, 20, StoneBlock);

    // the cabin on the high ground, with a fence before it
    const int floor = ground[104];
    // The cabin hangs on `floor`, which is 19 here: walls in rows 14 to 18, roof in row 13. It
    // relies on the ground being level from column 100 to 113. Walls and boards come first, since
    // the door, windows, ladder and goods overwrite them.
    for (int y = floor - 5; y < floor; y++) {
        g.set(103, y, BoardWall1);
        g.set(112, y, BoardWall1);
        for (int x = 104; x <= 111; x++) g.set(x, y, pick(x, y, 631, {WallBoards1, WallBoards2}, 0.7));
    }
    platform(g, 102, 113, floor - 6);
    g.set(103, floor - 1, DoorBottom);
    g.set(103, floor - 2, DoorTop);
    g.set(106, floor - 3, WallWindow);
    g.set(110, floor - 3, WallWindow);
    g.set(108, floor - 3, Torch);
    g.set(110, floor - 1, Crate);
    g.set(111, floor - 1, Barrel);
    g.set(111, floor - 2, CrateIron);
    ladder(g, 105, floor - 5, floor - 1);
    for (int x = 100; x <= 102; x++) g.set(x, floor - 1, Fence);
    g.set(108, floor - 1, StoneWall1);
    g.set(107, floor - 1, LadderBoard);

    mapinfo header = empty_header();
    header.startx = 1 * 14;
    // The start is the hero's top edge, set so that the feet meet the walking line: 22 * 14 + 5 =
    // 313, less the hero's height.
    header.starty = static_cast<INT16>(ground[1] * 14 + kTurfPixels - kHeroH);
    Placer enemies(header);
    // Takes x in pixels and divides by 14 to find the column. The caves' lambda of the same name
    // takes a column instead.
    auto feet = [&](int x) { return ground[x / 14] * 14 + kTurfPixels; };
    enemies.stand(0, 24 * 14, feet(24 * 14));
    // On a platform the feet go to the top edge of its row, without the turf offset that grass
    // needs.
    enemies.stand(0, 39 * 14, 15 * 14);  // on the platform
    enemies.place(1, 49 * 14, 13 * 14);  // a bat over the pond
    enemies.stand(5, 59 * 14, feet(59 * 14));
    enemies.stand(2, 88 * 14, feet(88 * 14));
    enemies.place(1, 80 * 14, 8 * 14);
    enemies.stand(5, 46 * 14, 9 * 14);
    enemies.stand(0, 106 * 14, feet(106 * 14));
    return finish("forest.vmp", 1, g, header);
}

// ---- the caves ----

class CaveMap {
public:
    CaveMap(int w, int h) : open_(w * h, false), w_(w), h_(h) {}
    // Opens a rectangle with inclusive corners, clipped so that the outermost ring of cells stays
    // rock. Overlapping rectangles merge, which is how the halls are joined.
    void carve(int x0, int y0, int x1, int y1) {
        for (int y = std::max(1, y0); y <= std::min(h_ - 2, y1); y++)
            for (int x = std::max(1, x0); x <= std::min(w_ - 2, x1); x++) open_[y * w_ + x] = true;
    }
    // Cells outside the map count as rock, so neighbour tests at the border need no special case.
    bool open(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_ && open_[y * w_ + x]; }
    // Rock one cell thin between two openings has no tile: it is opened too.
    void smooth() {
        // Opening a cell can leave another one thin, so the passes repeat until nothing changes.
        // Cells go from rock to open and never back, so the loop must end.
        for (bool changed = true; changed;) {
            changed = false;
            for (int y = 1; y < h_ - 1; y++)
                for (int x = 1; x < w_ - 1; x++)
                    if (!open(x, y) &&
                        ((open(x - 1, y) && open(x + 1, y)) || (open(x, y - 1) && open(x, y + 1)))) {
                        open_[y * w_ + x] = true;
                        changed = true;
                    }
        }
    }

private:
    std::vector<bool> open_;
    int w_, h_;
};

// The rock tile for a solid cell from which of its neighbours are open.
uint8_t rock_tile(const CaveMap& c, int x, int y) {
    using namespace cave;
    // After smooth, a solid cell is never open on two opposite sides, so at most one of t and b,
    // and one of l and r, is set. That is why the corner tests cover the cases with two open
    // sides.
    const bool t = c.open(x, y - 1), b = c.open(x, y + 1), l = c.open(x - 1, y), r = c.open(x + 1, y);
    if (t && l) return CornerTL;
    if (t && r) return CornerTR;
    if (b && l) return CornerBL;
    if (b && r) return CornerBR;
    if (t) return pick(x, y, 701, {FloorTop1, FloorTop2, MossTop1, MossTop2}, 0.55);
    if (b) return Ceiling;
    if (l) return WallLeft;
    if (r) return WallRight;
    // Reached when the four sides are solid: a single open diagonal then means the inner corner of
    // a bend.
    if (c.open(x - 1, y - 1)) return InnerTL;
    if (c.open(x + 1, y - 1)) return InnerTR;
    if (c.open(x - 1, y + 1)) return InnerBL;
    if (c.open(x + 1, y + 1)) return InnerBR;
    if (hash01(x, y, 703) < 0.07)
        return pick(x, y, 704, {MossRock, Rock3, RockCrystalCyan, RockCrystalMagenta, SkullRock, CrackedRock},
                    0.3);
    return pick(x, y, 702, {Rock1, Rock2, Rock4}, 0.5);
}

Level caves() {
    using namespace cave;
    constexpr int W = 90, H = 40;
    CaveMap c(W, H);
    c.carve(2, 3, 24, 12);  // the entrance hall
    c.carve(5, 2, 14, 3);
    c.carve(24, 9, 41, 12);  // the mine gallery
    c.carve(40, 3, 62, 17);  // the crystal hall
    c.carve(44, 1, 55, 3);
    c.carve(30, 12, 30, 26);  // the ladder shaft
    c.carve(4, 21, 36, 28);   // the grotto
    c.carve(12, 29, 26, 32);  // its pool
    c.carve(8, 19, 20, 21);
    c.carve(36, 27, 56, 30);  // the lower passage
    c.carve(56, 17, 58, 22);  // a drop from the crystal hall
    c.carve(55, 20, 86, 31);  // the lair
    c.carve(62, 32, 78, 35);  // its lava lake
    c.carve(64, 18, 78, 20);
    c.carve(62, 10, 68, 12);  // to the upper grotto
    c.carve(67, 4, 84, 12);
    c.carve(71, 2, 79, 4);
    // Has to run after the last carve and before the tiles are chosen, since rock_tile counts on
    // there being no thin walls.
    c.smooth();

    Grid g(W, H, Rock1);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            g.set(x, y, c.open(x, y) ? pick(x, y, 711, {Dark, Dark2, Dark3}, 0.85) : rock_tile(c, x, y));

    auto floor_below = [&](int x, int y) { return c.open(x, y) && !c.open(x, y + 1); };
    auto ceiling_above = [&](int x, int y) { return c.open(x, y) && !c.open(x, y - 1); };
    // hanging things under the ceilings, standing things on the floors
    for (int y = 1; y < H - 1; y++)
        for (int x = 1; x < W - 1; x++) {
            // A cell that is both ceiling and floor, in a passage one cell high, gets neither kind
            // of decoration. The halls drawn below overwrite some of what is scattered here.
            if (ceiling_above(x, y) && !floor_below(x, y) && hash01(x, y, 721) < 0.4)
                g.set(x, y,
                      pick(x, y, 722, {Stalactite1, Stalactite2, Stalactite3, MossHang1, MossHang2, DarkDrip},
                           0.3));
            else if (floor_below(x, y) && !ceiling_above(x, y) && hash01(x, y, 723) < 0.22)
                g.set(x, y,
                      pick(x, y, 724,
                           {Stalagmite1, Stalagmite2, Stalagmite3, GlowShroom1, GlowShroom2, Bones}, 0.3));
        }

    // the entrance hall: a back wall where the miners cut in, and a ledge
    for (int x = 14; x <= 23; x++)
        for (int y = 4; y <= 11; y++) g.set(x, y, pick(x, y, 731, {BackWall1, BackWall3, BackWall2}, 0.7));
    for (int y = 4; y <= 11; y++) g.set(18, y, BackPillar);
    for (int x = 6; x <= 10; x++) g.set(x, 8, x == 6 ? LedgeLeft : (x == 10 ? LedgeRight : LedgeMid));
    // the mine gallery: timbering and rails
    for (int x = 24; x <= 41; x++) {
        g.set(x, 12, Rails);
        // Beams and posts share the same step: columns 24, 30 and 36 get a joint with a post under
        // it.
        g.set(x, 9, x % 6 == 0 ? BeamJoint : BeamHorizontal);
        if (x % 6 == 0)
            for (int y = 10; y <= 11; y++) g.set(x, y, BeamVertical);
        else g.set(x, 10, Dark);
        if (x % 6 != 0) g.set(x, 11, pick(x, 11, 741, {Dark, Dark2}, 0.8));
    }
    g.set(33, 10, Chain);
    g.set(33, 11, Chain);
    // Comes after the gallery so that the ladder's top replaces the rail at row 12. It passes
    // through the shaft and ends at row 26, two rows above the grotto's lowest open row.
    for (int y = 12; y <= 26; y++) g.set(30, y, Ladder);
    // the crystal hall: ledges and great crystals
    for (int x = 43; x <= 48; x++) g.set(x, 13, x == 43 ? LedgeLeft : (x == 48 ? LedgeRight : LedgeMid));
    for (int x = 52; x <= 58; x++) g.set(x, 9, x == 52 ? LedgeLeft : (x == 58 ? LedgeRight : LedgeMid));
    for (int x : {42, 50, 61}) {
        g.set(x, 16, CrystalBigBottom);
        g.set(x, 15, CrystalBigTop);
    }
    for (int x : {45, 47, 54, 59}) g.set(x, 17, x % 2 ? CrystalCyan : CrystalMagenta);
    g.set(55, 8, CrystalMagenta);
    g.set(57, 8, CrystalCyan);
    // the grotto's pool
    for (int x = 12; x <= 26; x++) {
        // The columns and rows match the carve of the pool, 12 to 26 and 29 to 32; move one and
        // the other must follow.
        g.set(x, 29, x % 2 ? WaterTop1 : WaterTop2);
        for (int y = 30; y <= 32; y++) g.set(x, y, (x + y) % 2 ? WaterDeep1 : WaterDeep2);
    }
    for (int x = 14; x <= 18; x++) g.set(x, 25, x == 14 ? LedgeLeft : (x == 18 ? LedgeRight : LedgeMid));
    // the lair: a lava lake with a crust at its edge, chains from the roof
    for (int x = 62; x <= 78; x++) {
        g.set(x, 32, x % 2 ? LavaTop1 : LavaTop2);
        for (int y = 33; y <= 35; y++) g.set(x, y, (x + y) % 2 ? LavaDeep1 : LavaDeep2);
    }
    // Row 36 is the rock right under the lake's carve, so the crust replaces the lake's floor
    // tiles.
    for (int x = 62; x <= 78; x++) g.set(x, 36, LavaCrust);
    for (int x = 66; x <= 74; x++) g.set(x, 27, x == 66 ? LedgeLeft : (x == 74 ? LedgeRight : LedgeMid));
    for (int y = 21; y <= 24; y++) {
        g.set(68, y, Chain);
        g.set(72, y, Chain);
    }
    for (int x = 80; x <= 85; x++)
        for (int y = 22; y <= 30; y++)
            if (c.open(x, y)) g.set(x, y, pick(x, y, 751, {BackWall1, BackWall3}, 0.7));
    g.set(84, 31, Bones);
    g.set(82, 31, Bones);

    // The floor under a column, as the walking line in pixels, searching down from `from`.
    auto feet = [&](int x, int from) {
        // Looks at the carved map and not at the tiles, so ledges, water and lava don't stop the
        // search. `from` should be an open row in the wanted cave: column 8 crosses both the
        // entrance hall and the grotto, and starting at 22 finds the grotto's floor, (28 + 1) * 14
        // + 4 = 410.
        int y = from;
        while (y < H - 1 && c.open(x, y + 1)) y++;
        return (y + 1) * 14 + 4;
    };
    mapinfo header = empty_header();
    header.startx = 4 * 14;
    header.starty = static_cast<INT16>(feet(4, 4) - kHeroH);
    Placer enemies(header);
    enemies.place(1, 16 * 14, 5 * 14);
    enemies.stand(0, 36 * 14, feet(36, 10));
    enemies.place(1, 52 * 14, 5 * 14);
    enemies.stand(3, 8 * 14, feet(8, 22));
    enemies.stand(4, 30 * 14 + 40, feet(33, 24));
    enemies.stand(3, 45 * 14, feet(45, 28));
    enemies.place(1, 75 * 14, 6 * 14);  // in the upper grotto
    enemies.place(1, 70 * 14, 22 * 14);
    enemies.stand(6, 80 * 14 - 20, feet(80, 22));
    return finish("caves.vmp", 3, g, header);
}

}  // namespace

// Each level is built from scratch with its own grid and header, so neither depends on the other
// having been built.
std::vector<Level> build_levels() { return {forest(), caves()}; }

}  // namespace gamegen
