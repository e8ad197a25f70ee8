// Where the window opens on desktops of several sizes: whole, frame included, on the usable
// part of the desktop.
#include "platform/sdl/window_place.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WindowPlace, TheWindowAndItsFrameFitTheUsableDesktop) {
    struct Row {
        SDL_Rect usable;
        int w, h;
    };
    const std::vector<Row> rows = {
        {{0, 0, 1920, 1080}, 1280, 960},
        {{0, 0, 1280, 1000}, 960, 720},    // 960 high and a title bar do not fit in 1000
        {{0, 32, 1600, 1168}, 1280, 960},  // a panel above
        {{0, 0, 1366, 768}, 960, 720},
        {{0, 0, 1024, 600}, 640, 480},
        {{0, 0, 400, 300}, 320, 240},        // smaller than the least: the least, at the top left
        {{1920, 0, 2560, 1440}, 1280, 960},  // a second screen
    };
    for (const Row& row : rows) {
        const SDL_Rect p = sdl::window_place(row.usable);
        const std::string shown = std::to_string(row.usable.w) + "x" + std::to_string(row.usable.h);
        EXPECT_EQ(p.w, row.w) << shown;
        EXPECT_EQ(p.h, row.h) << shown;
        if (row.usable.w >= p.w + 2 * sdl::kFrameSide &&
            row.usable.h >= p.h + sdl::kFrameTop + sdl::kFrameSide) {
            EXPECT_GE(p.x - sdl::kFrameSide, row.usable.x) << shown;
            EXPECT_GE(p.y - sdl::kFrameTop, row.usable.y) << shown;
            EXPECT_LE(p.x + p.w + sdl::kFrameSide, row.usable.x + row.usable.w) << shown;
            EXPECT_LE(p.y + p.h + sdl::kFrameSide, row.usable.y + row.usable.h) << shown;
        } else {
            EXPECT_EQ(p.y, row.usable.y + sdl::kFrameTop) << shown;
        }
    }
}
