// What the demo data generator makes: tilesets, sprites, enemy descriptions and levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"

namespace gamegen {

// The game's constants (GAMEDEFS.h) by the generator's names.
constexpr int kTileSide = TILE_SIDE;
constexpr int kTileBytes = TILE_BYTES;

// Tile numbers of the wood set, in file order.
// clang-format off
namespace wood {
enum : uint8_t {
    Backdrop, BackdropTrunk, BackdropBush, BackdropLight,
    GrassLeft, GrassTop1, GrassTop2, GrassTop3, GrassRight, GrassFlowers1, GrassFlowers2,
    Dirt1, Dirt2, Dirt3, Dirt4, DirtLeft, DirtRight, DirtBottom, DirtBottomLeft, DirtBottomRight,
    PlankLeft, PlankMid, PlankRight, BoardWall1, BoardWall2,
    LogLeft, LogMid, LogRight, BridgeMid, BridgePost,
    BeamVertical, BeamHorizontal, BeamBrace,
    Ladder, LadderTop, LadderBoard,
    TrunkLeft, TrunkRight, TrunkKnot, TrunkHole, RootsLeft, RootsRight, BranchLeft, BranchRight,
    Leaves1, Leaves2, Leaves3,
    CanopyTopLeft, CanopyTop, CanopyTopRight, CanopyBottomLeft, CanopyBottom, CanopyBottomRight,
    CanopyLeft, CanopyRight, CanopyTrunkLeft, CanopyTrunkRight,
    WaterTop1, WaterTop2, WaterDeep1, WaterDeep2, WaterLily, Waterfall,
    BushLeft, BushRight, TallGrass, Fern, MushroomRed, MushroomBrown, Flowers, Vine, VineEnd,
    Crate, CrateIron, Barrel, CrateCracked,
    WallBoards1, WallBoards2, WallWindow, StoneWall1, StoneWall2,
    Spikes, Sign, Fence, StoneBlock, DoorTop, DoorBottom, Torch,
    Count
};
}  // namespace wood
static_assert(wood::Count == tilesets[0].tiles);

namespace cave {
enum : uint8_t {
    Dark, Dark2, Dark3, DarkDrip,
    Rock1, Rock2, Rock3, Rock4,
    FloorTop1, FloorTop2, Ceiling, WallLeft, WallRight,
    CornerTL, CornerTR, CornerBL, CornerBR, InnerTL, InnerTR, InnerBL, InnerBR,
    LedgeLeft, LedgeMid, LedgeRight,
    Stalactite1, Stalactite2, Stalactite3, Stalagmite1, Stalagmite2, Stalagmite3,
    CrystalCyan, CrystalMagenta, RockCrystalCyan, RockCrystalMagenta, CrystalBigTop, CrystalBigBottom,
    WaterTop1, WaterTop2, WaterDeep1, WaterDeep2,
    LavaTop1, LavaTop2, LavaDeep1, LavaDeep2, LavaCrust,
    MossTop1, MossTop2, MossHang1, MossHang2, MossRock,
    BackWall1, BackWall2, BackWall3, BackPillar,
    BeamVertical, BeamHorizontal, BeamJoint, Ladder, Rails, Bones, GlowShroom1, GlowShroom2, Gravel,
    SkullRock, CrackedRock, Chain,
    Count
};
}  // namespace cave
// clang-format on
static_assert(cave::Count == tilesets[2].tiles);

// Whole tileset files: Count tiles of 196 bytes.
std::vector<uint8_t> build_wood_tiles();
std::vector<uint8_t> build_cave_tiles();

constexpr int kHeroW = HERO_W, kHeroH = HERO_H;
constexpr int kPointerSide = 20;
std::vector<uint8_t> build_hero();
std::vector<uint8_t> build_pointer();

// One enemy kind: its sprite file (frames of bredd x hojd) and its description.
struct EnemyKind {
    std::vector<uint8_t> sprite;
    fiendeinfo info;
};
// Kind `index` (row of the enemy file table); the sprite has exactly `file_size` bytes.
EnemyKind build_enemy(int index, int file_size);
// The width and height of kind `index`'s frames.
void enemy_size(int index, INT16& bredd, INT16& hojd);

// A demo level: header and grid, ready for the map file writer.
struct Level {
    std::string name;
    mapinfo header;
    std::vector<uint8_t> grid;
};
std::vector<Level> build_levels();

}  // namespace gamegen
