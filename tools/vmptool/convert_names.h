// The names a level's Tiled map shares between export and import: its tile numbers, its
// properties and the object types of the hero and the enemies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "level.h"

namespace vmp {

constexpr uint32_t kTilesFirstGid = 1;
constexpr uint32_t kCellNumbers = 256;  // the numbers a cell can hold
constexpr uint32_t kSpritesFirstGid = kTilesFirstGid + kCellNumbers;
constexpr uint32_t kHeroTile = 0;

// Map and tileset properties.
constexpr const char* kTilesetProperty = "tileset";
constexpr const char* kTilesProperty = "tiles";
constexpr const char* kNumbersProperty = "numbers";
constexpr const char* kSpritesProperty = "sprites";
constexpr const char* kChosenProperty = "chosen_enemy_kinds";
constexpr const char* kFlagsProperty = "enemy_kind_flags";
constexpr const char* kCountProperty = "enemy_count";
constexpr const char* kItemCountProperty = "item_count";
constexpr const char* kFreeSlotsProperty = "free_slots";
// The names earlier exports gave them, the header's own.
constexpr const char* kOldFlagsProperty = "vald_fiende";
constexpr const char* kOldCountProperty = "antalfiender";
constexpr const char* kOldItemCountProperty = "antalsaker";
// Object properties.
constexpr const char* kSlotProperty = "slot";
constexpr const char* kSortProperty = "sort";
// An enemy's kind by its menu name, of the custom enum a game's Tiled project defines.
constexpr const char* kKindProperty = "kind";
constexpr const char* kKindEnum = "EnemyKind";
constexpr int kNamedKinds = 7;  // the kinds of the menu's list, the enum's values

constexpr const char* kHeroType = "hero";
constexpr const char* kEnemyType = "enemy";

// The raw header fields kept as hex, by their names now and before.
struct RawField {
    const char* name;
    const char* old_name;
    size_t offset;
    size_t size;
};
constexpr RawField kRawFields[] = {
    {"items", "saker", offsetof(mapinfo, saker), sizeof(mapinfo::saker)},
    {"smashable_tiles", "krosstiles", offsetof(mapinfo, krosstiles), sizeof(mapinfo::krosstiles)},
    {"exits", "exits", offsetof(mapinfo, exits), sizeof(mapinfo::exits)},
};

}  // namespace vmp
