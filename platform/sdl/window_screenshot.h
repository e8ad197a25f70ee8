// What the window shows, saved as a PNG in the game folder's screenshots folder.
#pragma once

#include "platform/present/picture.h"

namespace sdl {

// The picture as a screenshot, or as a postcard (the picture carrying the level); says on
// stderr where it went, or why it did not.
void save_screenshot(const present::Picture& picture, bool postcard);

}  // namespace sdl
