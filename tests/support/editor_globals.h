// A scoped snapshot of the editor's level and view globals, for tests that call the program
// modules in-process: what a test sets, loads or replaces is put back when it goes.
#pragma once

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"

namespace support {

class EditorGlobals {
public:
    // Who owns the grids a test leaves in `map`.
    enum class Grid {
        kTests,   // the test points `map` at storage of its own: nothing is freed
        kEditor,  // the test starts with no grid and lets the editor's code allocate them
                  // (loadmap frees the grid it replaces); the last one is freed at the end
    };

    explicit EditorGlobals(Grid grid = Grid::kTests);
    ~EditorGlobals();
    EditorGlobals(const EditorGlobals&) = delete;
    EditorGlobals& operator=(const EditorGlobals&) = delete;

private:
    Grid grid_;
    mapinfo mapsaker_;
    UINT8* map_;
    UINT8* tile_;
    INT16 kartbredd_, karthojd_, tilesheme_, antal_tiles_;
    UINT16 start_x_, start_y_;
    INT8 newmap_;
    INT16 xmin_, xmax_, ymin_, ymax_;
};

}  // namespace support
