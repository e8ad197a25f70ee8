// Where the picture goes in a window and where a window position lies in driver units.
#include "platform/present/geometry.h"

#include <gtest/gtest.h>

using namespace present;

// Checks by tables how a 4:3 picture is fitted into a window and how a window position becomes a
// point on a 640 by 200 grid. The limiting side sets the size and the spare space is halved:
// 1000x600 holds 800x600, leaving 200 columns, so x is 100.
TEST(PictureRect, LargestCentredFourByThree) {
    struct Case {
        int w, h;
        Rect want;
    };
    for (Case c : {Case{1280, 960, {0, 0, 1280, 960}}, Case{1000, 600, {100, 0, 800, 600}},
                   Case{800, 800, {0, 100, 800, 600}}, Case{320, 240, {0, 0, 320, 240}}}) {
        Rect r = picture_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

TEST(DriverPoint, WindowPositionsAcrossThePictureAndClamped) {
    struct Case {
        Geometry g;
        int wx, wy, x, y;
    };
    const Geometry standard{1280, 960, 1280, 960}, wide{1000, 600, 1000, 600}, hidpi{640, 480, 1280, 960};
    const Case cases[] = {
        {standard, 0, 0, 0, 0},      {standard, 1279, 959, 639, 199}, {standard, 640, 480, 320, 100},
        {standard, 38, 100, 19, 20}, {standard, -5, -7, 0, 0},        {standard, 2000, 2000, 639, 199},
        {wide, 100, 0, 0, 0},        {wide, 99, 300, 0, 100},         {wide, 899, 599, 639, 199},
        {wide, 500, 300, 320, 100},  {hidpi, 320, 240, 320, 100},     {hidpi, 639, 479, 639, 199},
    };
    // Positions count from the picture's corner and round down: in the wide window x 500 gives
    // (500 - 100) * 640 / 800 = 320, and in the standard one y 100 gives 100 * 200 / 960 = 20.
    for (const Case& c : cases) {
        DriverPoint p = driver_point(c.g, c.wx, c.wy);
        EXPECT_EQ(p.x, c.x) << c.g.win_w << " at " << c.wx << "," << c.wy;
        EXPECT_EQ(p.y, c.y) << c.g.win_w << " at " << c.wx << "," << c.wy;
    }
    EXPECT_TRUE(over_picture(wide, 500, 300));
    EXPECT_FALSE(over_picture(wide, 50, 300));
}
