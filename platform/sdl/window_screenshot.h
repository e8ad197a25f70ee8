// What the window shows, saved as a PNG in the game folder's screenshots folder.
#pragma once

#include <string>

#include "platform/present/picture.h"

namespace sdl {

// The picture as a screenshot, or as a postcard (the picture carrying the level); says on
// stderr where it went, or why it did not. Empty once saved, else what the designer is told.
std::string save_screenshot(const present::Picture& picture, bool postcard);

}  // namespace sdl
