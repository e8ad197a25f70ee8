#include "window_place.h"

#include <algorithm>

namespace sdl {

SDL_Rect window_place(const SDL_Rect& usable) {
    const int room_w = usable.w - 2 * kFrameSide, room_h = usable.h - kFrameTop - kFrameSide;
    const int scale = std::clamp(std::min(room_w / 320, room_h / 240), 1, 4);
    SDL_Rect place{0, 0, 320 * scale, 240 * scale};
    // Centred with its frame; a desktop smaller than the smallest window gets its top left.
    place.x = usable.x + std::max(kFrameSide, (usable.w - place.w) / 2);
    place.y = usable.y + kFrameTop + std::max(0, (room_h - place.h) / 2);
    return place;
}

}  // namespace sdl
