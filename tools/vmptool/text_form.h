// A level as text a line-by-line diff reads well: the header in named lines, then the map row by
// row, every tile number three wide, 16 cells a line, so that a cell painted changes one short
// line.
#pragma once

#include <string>
#include <vector>

#include "level.h"

namespace vmp {

// The text of the level file `bytes`. A file the editor does not load as a level is written as
// the reason and its bytes in hex, so that a diff still shows what changed.
std::string level_text(const std::vector<UINT8>& bytes);

}  // namespace vmp
