// The hero, the mouse pointer and the seven enemy kinds with their descriptions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "art.h"
#include "gamegen.h"

namespace gamegen {
namespace {

constexpr double kPi = 3.14159265358979;
constexpr uint8_t kOutline = pal::black;

using Draw = std::function<void(Image&, double phase)>;

// ---- the hero ----

void hero(Image& img) {
    // Later shapes cover earlier ones, so the order runs from far to near: far arm and legs,
    // tunic, head, sword, near arm. The outline comes last, once the whole silhouette exists.
    Painter p{img};
    // far limbs first, a shade darker
    p.capsule(12, 16, 9.5, 24, 2.0, 1.6, pal::cloth, -0.2);
    p.disc(9.3, 25.0, 1.6, pal::skin.at(0.3));
    p.capsule(12.5, 27, 11, 35, 2.4, 2.0, pal::wood, -0.25);
    p.ellipse(11.5, 37.3, 3.4, 2.0, pal::bear, -0.1);
    p.capsule(15.5, 27, 17.5, 35, 2.5, 2.0, pal::wood, -0.1);
    p.ellipse(18.5, 37.3, 3.6, 2.0, pal::bear, 0.05);
    // tunic, belt and head
    p.ellipse(14.0, 20.5, 5.2, 7.0, pal::cloth, 0.0);
    for (int x = 9; x <= 19; x++) {
        img.set(x, 25, pal::wood.at(0.2));
        img.set(x, 26, pal::wood.at(0.1));
    }
    img.set(16, 25, pal::gold.at(1.0));
    img.set(16, 26, pal::gold.at(0.5));
    p.ellipse(15.5, 9.0, 4.6, 5.0, pal::skin, 0.05);
    p.ellipse(14.0, 6.2, 5.0, 3.2, pal::wood, -0.05);  // hair
    p.ellipse(11.8, 9.5, 2.4, 3.6, pal::wood, -0.1);
    img.set(18, 9, kOutline);  // eye
    img.set(18, 8, pal::wood.at(0.15));
    img.set(20, 10, pal::skin.at(0.5));  // nose
    img.set(18, 12, pal::skin.at(0.2));
    // sword raised in the near hand
    for (int k = 0; k < 13; k++) {
        // k / 2 moves the blade one column right for every two rows up, from (21, 22) at k = 0 to
        // (27, 10) at k = 12. The left pixel of each pair is the bright one.
        const int x = 21 + k / 2, y = 22 - k;
        img.set(x, y, pal::metal.at(0.95));
        img.set(x + 1, y, pal::metal.at(0.5));
    }
    img.line(19, 22, 24, 22, pal::gold.at(0.8));
    // The near arm and fist are painted after the sword so that the hand closes over the hilt.
    p.capsule(16, 16, 20, 22, 2.0, 1.7, pal::cloth, 0.1);
    p.disc(21.0, 23.0, 1.7, pal::skin.at(0.8));
    p.outline(kOutline);
}

// ---- the enemies, drawn facing left at a phase of their cycle ----

void zombie(Image& img, double phase) {
    Painter p{img};
    // s goes through one full swing per cycle, so phase 1 would equal phase 0 and the walk loops.
    // The legs use it with opposite signs: at phase 0.75 s is -1 and the feet are furthest apart,
    // centred on x 8 and 15; at 0.25 they pass each other at 12 and 11.
    const double s = std::sin(phase * 2 * kPi);
    p.capsule(13, 14, 4, 17 + s, 1.8, 1.4, pal::zombie, -0.25);
    p.capsule(12, 25, 10.5 + 2 * s, 34, 2.2, 1.8, pal::earth, -0.2);
    p.ellipse(10.0 + 2 * s, 35.5, 3.0, 1.6, pal::zombie, -0.2);
    p.capsule(13, 25, 13.5 - 2 * s, 34, 2.3, 1.8, pal::earth, -0.05);
    p.ellipse(13.0 - 2 * s, 35.5, 3.0, 1.6, pal::zombie, -0.05);
    p.ellipse(12.5, 19.5, 4.6, 6.8, pal::earth, 0.05);  // ragged shirt
    for (int x = 9; x <= 16; x += 2) img.set(x, 26, pal::earth.at(0.1));
    img.set(11, 17, pal::zombie.at(0.5));  // skin through a tear
    img.set(12, 18, pal::zombie.at(0.4));
    p.ellipse(9.5, 8.5, 4.2, 4.6, pal::zombie, 0.0);
    img.set(7, 7, pal::red.at(1.0));
    img.set(10, 7, pal::red.at(0.8));
    img.line(6, 11, 9, 11, pal::zombie.at(0.05));
    img.set(7, 12, pal::bone.at(0.8));
    img.set(10, 4, pal::earth.at(0.15));
    img.set(12, 5, pal::earth.at(0.15));
    p.capsule(11, 14, 2.5, 15.5 - s, 1.9, 1.5, pal::zombie, 0.05);
    p.outline(kOutline);
}

void bat(Image& img, double phase) {
    Painter p{img};
    const double flap = std::sin(phase * 2 * kPi);  // -1 wings low, 1 wings high
    // y grows downwards, so raised wings have the smaller number: flap 1 puts the tip at row 3,
    // flap -1 at row 21.
    const double tip = 12 - flap * 9;
    auto wing = [&](bool left) {
        // The right wing is the left one mirrored about x = 20, the middle of the 40-pixel frame:
        // 17 becomes 23 and 1 becomes 39. A new frame width in the kind table needs a new constant
        // here.
        auto X = [left](double x) { return left ? x : 40 - x; };
        std::vector<std::array<double, 2>> pts = {
            {X(17), 9},         {X(9), tip - 3}, {X(1), tip}, {X(4), tip + 5 + flap}, {X(8), 15 + flap * 2},
            {X(11), 18 + flap}, {X(14), 15.5},   {X(17), 17}};
        // The membrane darkens away from the body, from 0.45 at x = 20 to 0.25 at a distance of 20
        // pixels, and is 0.1 lighter above row 12.
        p.polygon(pts, pal::bat, [&](double x, double y) {
            const double from_body = std::abs(x - 20) / 20;
            return 0.45 - from_body * 0.2 + (y < 12 ? 0.1 : 0);
        });
        img.line(int(X(17)), 9, int(X(1)), int(tip), pal::bat.at(0.8));  // finger bones
        img.line(int(X(9)), int(tip - 3 + (12 - tip) * 0.3), int(X(8)), int(15 + flap * 2), pal::bat.at(0.7));
        img.line(int(X(13)), 10, int(X(11)), int(18 + flap), pal::bat.at(0.7));
    };
    // Both wings come before the body, whose ellipse spans about x 16 to 24 and so hides the wing
    // roots at 17 and 23.
    wing(true);
    wing(false);
    p.ellipse(20.0, 13.0, 3.8, 6.0, pal::bat, 0.05);
    p.ellipse(19.5, 6.5, 3.4, 3.0, pal::bat, 0.1);
    p.polygon({{16.5, 5}, {16.5, 0.5}, {19, 4}}, pal::bat.at(0.6));
    p.polygon({{20.5, 4}, {23, 0.5}, {23, 5}}, pal::bat.at(0.4));
    img.set(18, 6, pal::gold.at(1.0));
    img.set(21, 6, pal::gold.at(0.9));
    img.set(18, 9, pal::bone.at(1.0));
    img.set(21, 9, pal::bone.at(1.0));
    img.set(18, 19, pal::bat.at(0.2));
    img.set(21, 19, pal::bat.at(0.2));
    p.outline(kOutline);
}

void bear(Image& img, double phase) {
    Painter p{img};
    const double s = std::sin(phase * 2 * kPi);
    // swing moves the paw by 2.5 pixels while the hip stays at x; a positive value goes left,
    // which is forwards. The claws repeat the same offset and must move with the paw.
    auto leg = [&](double x, double swing, double bright) {
        p.capsule(x, 27, x - swing * 2.5, 38, 3.6, 3.0, pal::bear, bright);
        p.ellipse(x - swing * 2.5 - 1, 39.0, 4.0, 2.0, pal::bear, bright - 0.1);
        for (int k = 0; k < 3; k++)
            img.set(static_cast<int>(x - swing * 2.5 - 4 + k * 1.5), 40, pal::bone.at(0.8));
    };
    // Far legs are darker and painted before the body, near legs after it. The signs pair the legs
    // diagonally: far front (24) moves with near hind (41), near front (18) with far hind (46).
    leg(24, -s, -0.25);
    leg(46, s, -0.25);
    p.ellipse(32.0, 22.0, 20.0, 11.5, pal::bear, 0.0);
    p.ellipse(23.0, 17.5, 10.0, 9.0, pal::bear, 0.05);
    leg(18, s, -0.05);
    leg(41, -s, -0.05);
    p.ellipse(13.5, 15.5, 2.6, 2.4, pal::bear, -0.05);  // ear
    p.ellipse(11.5, 22.0, 8.0, 7.0, pal::bear, 0.08);
    p.ellipse(5.5, 25.0, 4.6, 3.4, pal::bear, 0.3);  // snout
    img.set(1, 24, kOutline);
    img.set(2, 24, kOutline);
    img.set(2, 23, pal::bear.at(0.2));
    img.set(9, 20, kOutline);
    img.set(9, 19, pal::bone.at(0.9));
    img.line(2, 27, 6, 27, pal::bear.at(0.05));
    for (int k = 0; k < 12; k++) {  // ruffled fur along the back
        // A parabola that follows the back, highest at x = 30 with y = 11, and falling to y = 14
        // at x = 16 and y = 18 at x = 49.
        const int x = 16 + k * 3, y = static_cast<int>(11 + 0.02 * (x - 30) * (x - 30));
        img.set(x, y, pal::bear.at(0.75));
        img.set(x + 1, y + 1, pal::bear.at(0.3));
    }
    p.outline(kOutline);
}

void fishman(Image& img, double phase) {
    Painter p{img};
    const double s = std::sin(phase * 2 * kPi);
    // spear in the far hand
    for (int y = 2; y < 43; y++) img.set(static_cast<int>(5 + (y - 2) * 0.08), y, pal::wood.at(0.55));
    p.polygon({{3.5, 0.5}, {7.5, 0.5}, {5.5, -3}, {3, 4}, {8, 4}}, pal::metal.at(0.8));
    p.polygon({{3, 5}, {8, 5}, {5.5, -1}}, pal::metal.at(0.8));
    p.capsule(15, 17, 7, 22, 2.0, 1.6, pal::fish, -0.2);
    p.capsule(14, 29, 12 + 2 * s, 39, 2.6, 2.0, pal::fish, -0.2);
    p.ellipse(11.0 + 2 * s, 41.0, 3.6, 1.6, pal::fish, -0.1);
    p.capsule(17, 29, 18 - 2 * s, 39, 2.7, 2.0, pal::fish, -0.05);
    p.ellipse(17.0 - 2 * s, 41.0, 3.6, 1.6, pal::fish, 0.0);
    p.polygon({{20, 14}, {27, 18}, {23, 23}, {21, 28}}, pal::tentacle,
              [](double, double y) { return 0.3 + y * 0.01; });
    p.ellipse(16.0, 22.5, 6.2, 8.5, pal::fish, 0.0);
    p.ellipse(14.5, 24.0, 3.2, 6.0, pal::bone, 0.1);  // pale belly
    // Rows are three apart, so y / 3 changes between odd and even from row to row: 17 / 3 = 5
    // shifts the marks one column right, 20 / 3 = 6 does not. That staggers the scales.
    for (int y = 17; y < 30; y += 3)
        for (int x = 17; x < 22; x += 3) img.set(x + (y / 3) % 2, y, pal::fish.at(0.2));
    p.ellipse(12.5, 9.5, 6.5, 5.8, pal::fish, 0.05);
    p.polygon({{13, 4}, {16, -0.5}, {19, 2}, {21, 6}, {17, 6}}, pal::tentacle,
              [](double, double) { return 0.55; });
    p.disc(9.5, 8.0, 2.2, pal::bone.at(0.95));
    img.set(9, 8, kOutline);
    img.set(8, 8, kOutline);
    img.line(6, 12, 12, 13, pal::fish.at(0.0));
    img.set(7, 13, pal::bone.at(0.9));
    img.set(10, 14, pal::bone.at(0.9));
    p.capsule(15, 17, 6, 21, 2.0, 1.7, pal::fish, 0.05);
    p.disc(5.5, 21.0, 1.8, pal::fish.at(0.6));
    p.outline(kOutline);
}

void tentacle(Image& img, double phase) {
    Painter p{img};
    p.ellipse(12.0, 41.5, 11.0, 2.6, pal::earth, -0.2);  // the hole it rises from
    double prev_x = 0, prev_y = 0, prev_r = 0;
    // The arm is a chain of 40 capsules from the ground (f = 0, row 41, radius 7.4) to the tip (f
    // = 1, row 2, radius 1.2). Each one starts with the point and radius where the last one ended,
    // so no steps show.
    for (int k = 0; k <= 40; k++) {
        const double f = k / 40.0;
        const double y = 41 - f * 39;
        // The sway is multiplied by f, so the root stays at x = 12 while the tip swings by up to
        // 5.5 pixels. phase adds whole turns to the sine, which closes the cycle.
        const double x = 12 + std::sin(phase * 2 * kPi + f * 4.2) * 5.5 * f - f * 1.5;
        const double r = 6.2 * (1 - f) + 1.2;
        if (k > 0) p.capsule(prev_x, prev_y, x, y, prev_r, r, pal::tentacle, 0.0);
        prev_x = x;
        prev_y = y;
        prev_r = r;
    }
    for (int k = 3; k < 38; k += 5) {  // suckers on the left flank
        const double f = k / 40.0;
        const double y = 41 - f * 39;
        // This is the centre line of the loop above, moved left by 0.55 of the local radius. A
        // change to that curve or radius must be made here too, or the suckers leave the arm.
        const double x =
            12 + std::sin(phase * 2 * kPi + f * 4.2) * 5.5 * f - f * 1.5 - (6.2 * (1 - f) + 1.2) * 0.55;
        p.disc(x, y, 1.3 * (1 - f) + 0.6, pal::tentacle.at(0.95));
        img.set(static_cast<int>(x), static_cast<int>(y), pal::tentacle.at(0.4));
    }
    p.outline(kOutline);
}

void snake(Image& img, double phase) {
    Painter p{img};
    // x runs from 43 at the tail to 10 behind the head. The wave shrinks from 2 pixels to 0.8
    // along the way, and beyond f = 0.8 the neck rises by up to 7 pixels to meet the head. The
    // rise starts from 0, so the body has no jump there.
    auto spine = [&](double f) {  // f 0 at the tail, 1 behind the head
        const double x = 43 - f * 33;
        const double y = 17 - std::sin(f * 2.5 * kPi + phase * 2 * kPi) * 2.0 * (1 - f * 0.6) -
                         (f > 0.8 ? (f - 0.8) * 35 : 0);
        return std::array<double, 2>{x, y};
    };
    std::array<double, 2> prev = spine(0);
    for (int k = 1; k <= 40; k++) {
        const double f = k / 40.0;
        const auto q = spine(f);
        // The radius grows from 1 at the tail to 3 at f = 0.4 and then stays there.
        p.capsule(prev[0], prev[1], q[0], q[1], 1.0 + 2.0 * std::min(1.0, f * 2.5),
                  1.0 + 2.0 * std::min(1.0, f * 2.5), pal::snake, 0.0);
        prev = q;
    }
    for (int k = 2; k < 36; k += 4) {  // dark diamonds along the back
        const auto q = spine(k / 40.0);
        img.set(static_cast<int>(q[0]), static_cast<int>(q[1]) - 1, pal::snake.at(0.1));
        img.set(static_cast<int>(q[0]) + 1, static_cast<int>(q[1]) - 1, pal::snake.at(0.15));
        img.set(static_cast<int>(q[0]), static_cast<int>(q[1]) - 2, pal::snake.at(0.2));
    }
    for (int k = 4; k < 36; k += 2) {  // pale belly
        const auto q = spine(k / 40.0);
        // k / 16.0 equals f * 2.5 for f = k / 40, so the belly line moves out with the same taper
        // as the body.
        img.set(static_cast<int>(q[0]), static_cast<int>(q[1] + 2.0 * std::min(1.0, k / 16.0)),
                pal::gold.at(0.75));
    }
    p.ellipse(7.5, 5.5, 5.0, 3.3, pal::snake, 0.1);
    img.set(5, 4, pal::gold.at(1.0));
    img.set(5, 5, kOutline);
    img.line(2, 7, 8, 7, pal::snake.at(0.1));
    img.set(1, 8, pal::red.at(0.8));  // forked tongue
    img.set(0, 9, pal::red.at(0.8));
    img.set(0, 7, pal::red.at(0.8));
    p.outline(kOutline);
}

void boss(Image& img, double phase) {
    Painter p{img};
    // The breathing runs twice as fast as the step and still returns to its start at phase 1. It
    // varies the half width of the body between 21.2 and 22.8.
    const double s = std::sin(phase * 2 * kPi), breathe = 0.8 * std::sin(phase * 4 * kPi);
    // far arm and leg
    p.capsule(62, 34, 71, 56 + s * 2, 7.0, 6.0, pal::boss, -0.3);
    p.ellipse(72.0, 60.0 + s * 2, 6.5, 6.0, pal::boss, -0.3);
    p.capsule(56, 62, 60 + 3 * s, 80, 8.0, 6.5, pal::boss, -0.3);
    p.ellipse(60.0 + 3 * s, 83.0, 9.0, 3.5, pal::boss, -0.35);
    // tail
    for (int k = 0; k < 12; k++) {
        const double f = k / 12.0;
        // Each of the 12 pieces runs from f to f + 1/12, so its end is the next one's start. The
        // path goes from (64, 64) to (84, 72) with an arch of up to 10 pixels, while the radius
        // falls from 5 to 1.5.
        p.capsule(64 + f * 20, 64 + f * 8 - std::sin(f * kPi) * 10, 64 + (f + 1.0 / 12) * 20,
                  64 + (f + 1.0 / 12) * 8 - std::sin((f + 1.0 / 12) * kPi) * 10, 5 - f * 3.5,
                  5 - (f + 1.0 / 12) * 3.5, pal::boss, -0.15);
    }
    p.polygon({{84, 67}, {89.5, 62}, {88, 73}}, pal::bone.at(0.7));
    // body
    p.ellipse(50.0, 47.0, 22.0 + breathe, 21.0, pal::boss, 0.0);
    p.ellipse(44.0, 38.0, 13.0, 9.0, pal::boss, 0.1);  // chest
    for (int y = 50; y < 64; y += 4)                   // belly plates
        p.ellipse(42.0, y, 7.5, 2.0, pal::bone, -0.25);
    p.capsule(40, 63, 34 - 3 * s, 80, 8.5, 7.0, pal::boss, -0.05);
    p.ellipse(32.0 - 3 * s, 83.0, 9.5, 3.5, pal::boss, -0.1);
    // The claws carry the same -3 * s as the foot and move with it.
    for (int k = 0; k < 3; k++)
        p.polygon({{24.0 - 3 * s + k * 4, 84}, {21.0 - 3 * s + k * 4, 86.5}, {26.0 - 3 * s + k * 4, 86}},
                  pal::bone.at(0.85));
    // horned head
    p.polygon({{30, 12}, {22, 4}, {18, -0.5}, {24, 0.5}, {35, 9}}, pal::bone,
              [](double x, double) { return 0.35 + (30 - x) * 0.03; });
    // The lightness grows towards the tip of each horn, here from 0.3 at x = 44 to 0.72 at x = 58.
    p.polygon({{44, 10}, {52, 2}, {58, 0.5}, {54, 5}, {48, 14}}, pal::bone,
              [](double x, double) { return 0.3 + (x - 44) * 0.03; });
    p.ellipse(36.0, 20.0, 12.0, 11.0, pal::boss, 0.05);
    p.ellipse(29.0, 25.5, 8.0, 5.5, pal::boss, 0.12);  // jaw
    for (int x = 23; x <= 33; x++) img.set(x, 27, pal::boss.at(0.02));
    // Teeth alternate on both sides of the mouth line at row 27: one on row 28, the next column's
    // on row 26.
    for (int x = 24; x <= 32; x += 3) {
        img.set(x, 28, pal::bone.at(0.95));
        img.set(x + 1, 26, pal::bone.at(0.9));
    }
    for (int ex : {28, 36}) {
        p.ellipse(ex + 0.5, 18.5, 2.6, 1.6, pal::gold, 0.8);
        img.set(ex, 18, pal::red.at(0.3));
    }
    img.line(25, 15, 31, 17, pal::boss.at(0.0));  // brows
    img.line(34, 17, 40, 15, pal::boss.at(0.0));
    // near arm with a clawed fist
    p.capsule(36, 34, 20, 52 - s * 2, 7.5, 6.5, pal::boss, 0.08);
    p.ellipse(16.0, 56.0 - s * 2, 7.0, 6.5, pal::boss, 0.1);
    for (int k = 0; k < 3; k++)
        p.polygon({{10.0 + k * 4, 60 - s * 2}, {8.0 + k * 4, 65 - s * 2}, {12.5 + k * 4, 61 - s * 2}},
                  pal::bone.at(0.9));
    p.outline(kOutline);
}

// ---- enemy table rows: sprite size and description ----

struct KindArt {
    // Frame size in pixels. The draw functions use fixed coordinates made for these sizes, so a
    // size cannot change alone.
    INT16 bredd, hojd;
    // Paints one frame onto a cleared image of that size; build_enemy passes phases from 0 up to,
    // but not including, 1.
    Draw draw;
    // Whole numbers only: a speed of 22 becomes a fart of 2.2 in build_enemy.
    INT16 energi, skada, hastighet;  // energy, damage of the first attack, speed in tenths
    INT8 rorelse, flyger;
};

// The rows stand in the order of the enemy table, and index is the row number there. Anything
// outside 0 to 6 ends the program with status 1, so a caller that gets a reference back has a real
// row.
const KindArt& kind_art(int index) {
    static const KindArt kinds[] = {
        {22, 38, zombie, 30, 6, 6, 1, 0},   {40, 29, bat, 12, 4, 22, 2, 1},
        {56, 42, bear, 80, 14, 10, 1, 0},   {30, 44, fishman, 45, 9, 9, 3, 0},
        {24, 43, tentacle, 35, 8, 0, 4, 0}, {45, 21, snake, 20, 7, 12, 1, 0},
        {90, 87, boss, 400, 25, 7, 1, 0},
    };
    if (index < 0 || index >= static_cast<int>(std::size(kinds))) {
        std::fprintf(stderr, "gamegen: no art for enemy kind %d\n", index);
        std::exit(1);
    }
    return kinds[index];
}

}  // namespace

// Both results come from the same row that build_enemy draws from, so they agree with the sprite's
// frame size. An unknown index does not return.
void enemy_size(int index, INT16& bredd, INT16& hojd) {
    bredd = kind_art(index).bredd;
    hojd = kind_art(index).hojd;
}

std::vector<uint8_t> build_hero() {
    Image img(kHeroW, kHeroH, pal::clear);
    hero(img);
    return img.px;
}

std::vector<uint8_t> build_pointer() {
    Image img(kPointerSide, kPointerSide, pal::clear);
    Painter p{img};
    // An arrow whose tip is the top-left pixel: a light body in a dark rim reads on any tile.
    p.polygon({{0, 0}, {0, 16}, {4, 12.5}, {7, 18.5}, {10, 17}, {7.2, 11.2}, {12, 11.2}}, pal::near_white);
    p.outline(kOutline);
    // Set after the outline, so the tip pixel is dark whatever the two steps before left there.
    img.set(0, 0, kOutline);
    return img.px;
}

// file_size fixes the length of the sprite, and the number of frames follows from it. A bat frame
// is 40 x 29 = 1160 bytes, so a size of 7000 would give 6 frames and 40 bytes of filling.
EnemyKind build_enemy(int index, int file_size) {
    const KindArt& art = kind_art(index);
    const int frame_bytes = art.bredd * art.hojd;
    const int frames = file_size / frame_bytes;
    // A file smaller than one frame gives frames = 0 and stops here, before cycle could become 0
    // and be used as a divisor.
    if (frames < 1 || art.hojd > 150 || art.bredd > 300 || frame_bytes >= 32768) {
        std::fprintf(stderr, "gamegen: enemy kind %d does not fit its file\n", index);
        std::exit(1);
    }
    EnemyKind kind;
    kind.sprite.reserve(file_size);
    // The first half of the frames walks to the left, the rest are their mirror images.
    const int cycle = (frames + 1) / 2;
    for (int f = 0; f < frames; f++) {
        Image img(art.bredd, art.hojd, pal::clear);
        art.draw(img, double(f % cycle) / cycle);
        // The two arms give one temporary image, and binding it to a const reference keeps it
        // alive until the pixels are copied.
        const Image& frame = f < cycle ? img : img.mirrored();
        kind.sprite.insert(kind.sprite.end(), frame.px.begin(), frame.px.end());
    }
    // Bytes left over after the last whole frame are filled with the clear colour, so the size is
    // exactly file_size.
    kind.sprite.resize(file_size, pal::clear);

    fiendeinfo& info = kind.info;
    // Fields that are not set below stay zero, which matters because the whole struct is written
    // to disk.
    std::memset(&info, 0, sizeof info);
    info.hojd = art.hojd;
    info.bredd = art.bredd;
    // These four are fractions of the frame, rounded down: a 40 x 29 bat gets 5, 2, 5 and 10.
    info.xplus = static_cast<INT16>(art.bredd / 8);
    info.yplus = static_cast<INT16>(art.hojd / 10);
    info.hojdminus = static_cast<INT16>(art.hojd / 5);
    info.breddminus = static_cast<INT16>(art.bredd / 4);
    info.maxenergi = art.energi;
    info.energi = art.energi;
    info.fart = art.hastighet / 10.0f;
    // The boss (index 6) gets 4 in all four places, the bear (index 2) gets 2, the others 0.
    for (int k = 0; k < 4; k++) info.pansar[k] = static_cast<INT16>(index == 6 ? 4 : (index == 2 ? 2 : 0));
    info.sort = static_cast<INT8>(index + 1);
    info.rorelsesort = art.rorelse;
    info.flygande = art.flyger;
    info.tid_mellan_attack = static_cast<INT16>(40 + 10 * index);
    info.attackchans[0] = 70;
    info.attackchans[1] = 30;
    info.bytar_riktning = 1;
    info.attack[0] = {1, 0, 0, 0, 1, 0, 2, art.skada, 0};
    // The second attack does half as much damage again, rounded down: 14 gives 21 and 9 gives 13.
    // The cast is needed because the sum is an int, which braces will not narrow silently.
    info.attack[1] = {2, 0, 1, 1, 1, 1, 3, static_cast<INT16>(art.skada + art.skada / 2), 4};
    return kind;
}

}  // namespace gamegen
