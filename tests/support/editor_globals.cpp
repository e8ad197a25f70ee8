/*
 * Copies the editor's level and view globals on construction and writes them back on destruction,
 * so nested scopes must end in reverse order.
 */
#include "tests/support/editor_globals.h"

#include <cstdlib>

namespace support {

EditorGlobals::EditorGlobals(Grid grid)
    : grid_(grid),
      mapsaker_(mapsaker),
      map_(map),
      tile_(tile),
      kartbredd_(kartbredd),
      karthojd_(karthojd),
      tilesheme_(tilesheme),
      antal_tiles_(AntalTiles),
      start_x_(startX),
      start_y_(startY),
      newmap_(newmap),
      xmin_(Xmin),
      xmax_(Xmax),
      ymin_(Ymin),
      ymax_(Ymax) {
    if (grid_ == Grid::kEditor) map = nullptr;
}

EditorGlobals::~EditorGlobals() {
    // Must run before `map` is restored: afterwards the test's last grid would be unreachable. The
    // saved pointer belongs to the outer scope and is spared.
    if (grid_ == Grid::kEditor && map != map_) std::free(map);
    mapsaker = mapsaker_;
    map = map_;
    tile = tile_;
    kartbredd = kartbredd_;
    karthojd = karthojd_;
    tilesheme = tilesheme_;
    AntalTiles = antal_tiles_;
    startX = start_x_;
    startY = start_y_;
    newmap = newmap_;
    Xmin = xmin_;
    Xmax = xmax_;
    Ymin = ymin_;
    Ymax = ymax_;
}

}  // namespace support
