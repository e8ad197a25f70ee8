// The three blitters against a plain per-pixel reference, on random sprites, positions and
// clip windows: the same pixels, and nothing outside the window.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/GRAFIK2.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "tests/support/editor_globals.h"

namespace {

using Blitter = void (*)(INT16, INT16, UINT8*, UINT16, UINT16, UINT16);
using Surface = std::array<UINT8, 64000>;

enum class Kind { trans, reverse, solid };

// Draws pixel by pixel what the window lets through.
void reference(Kind kind, int x, int y, const std::vector<UINT8>& sprite, int bredd, int hojd, Surface& s) {
    const int right_bound = kind == Kind::reverse ? Xmax + 1 : Xmax;
    for (int r = 0; r < hojd; ++r)
        for (int c = 0; c < bredd; ++c) {
            const int sx = kind == Kind::reverse ? x + bredd - 1 - c : x + c;
            const int sy = y + r;
            const UINT8 v = sprite[size_t(r * bredd + c)];
            if (sx < Xmin || sx >= right_bound || sy < Ymin || sy >= Ymax) continue;
            if (kind == Kind::solid || v != 31) s[size_t(sy * 320 + sx)] = v;
        }
}

bool in_window(Kind kind, size_t i) {
    const int x = int(i % 320), y = int(i / 320);
    return x >= Xmin && x <= (kind == Kind::reverse ? Xmax : Xmax - 1) && y >= Ymin && y < Ymax;
}

const struct {
    Kind kind;
    Blitter blit;
    const char* name;
} blitters[] = {{Kind::trans, Put_TransSprite, "trans"},
                {Kind::reverse, Put_ReverseTransSprite, "reverse"},
                {Kind::solid, Put_SolidSprite, "solid"}};

// Draws the sprite with each blitter on a copy of `background` and compares the surface with
// the reference; an empty string when all agree, else where the first wrong pixel is.
std::string first_difference(int x, int y, const std::vector<UINT8>& sprite, int bredd, int hojd,
                             const Surface& background, UINT8* surface, UINT16 virt) {
    for (const auto& b : blitters) {
        std::memcpy(surface, background.data(), background.size());
        Surface expected = background;
        reference(b.kind, x, y, sprite, bredd, hojd, expected);
        b.blit(INT16(x), INT16(y), const_cast<UINT8*>(sprite.data()), UINT16(bredd), UINT16(hojd), virt);
        for (size_t i = 0; i < expected.size(); ++i)
            if (surface[i] != expected[i])
                return std::string(b.name) + ": sprite " + std::to_string(bredd) + "x" +
                       std::to_string(hojd) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
                       "), window (" + std::to_string(Xmin) + ", " + std::to_string(Xmax) + ", " +
                       std::to_string(Ymin) + ", " + std::to_string(Ymax) + "): first wrong pixel (" +
                       std::to_string(i % 320) + ", " + std::to_string(i / 320) + ")" +
                       (in_window(b.kind, i) ? "" : ", outside the window");
    }
    return {};
}

TEST(BlitterReference, RandomSpritesMatchThePerPixelReference) {
    headless::reset();
    const support::EditorGlobals globals;  // the clip window
    UINT8* vrt = nullptr;
    UINT16 virt = 0;
    SetUpVirtual(vrt, virt);
    UINT8* surface = segment_base(virt);

    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    Surface background;
    for (auto& b : background) b = UINT8(pick(0, 255));

    int wholly_inside = 0, cut = 0;
    for (int round = 0; round < 3000; ++round) {
        Xmin = INT16(pick(0, 319));
        Xmax = INT16(pick(Xmin, 319));
        Ymin = INT16(pick(0, 199));
        Ymax = INT16(pick(Ymin, 199));
        const bool big = pick(0, 9) == 0;  // now and then larger than the window
        const int bredd = pick(0, big ? 340 : 40);
        const int hojd = pick(0, big ? 220 : 40);
        int x, y;
        if (pick(0, 19) == 0) {
            x = pick(-32768, 32767);
            y = pick(-32768, 32767);
            ++cut;
        } else if (pick(0, 1) == 0 && bredd < Xmax - Xmin && hojd < Ymax - Ymin) {
            x = pick(Xmin, Xmax - bredd);
            y = pick(Ymin, Ymax - hojd);
            ++wholly_inside;
        } else {
            x = pick(Xmin - bredd - 3, Xmax + 3);
            y = pick(Ymin - hojd - 3, Ymax + 3);
            ++cut;
        }
        std::vector<UINT8> sprite(size_t(bredd) * size_t(hojd));
        for (auto& b : sprite) {
            const int roll = pick(0, 3);
            b = roll == 0 ? 31 : roll == 1 ? 0 : UINT8(pick(0, 255));
        }

        const std::string wrong = first_difference(x, y, sprite, bredd, hojd, background, surface, virt);
        ASSERT_EQ(wrong, "") << "round " << round;
    }
    // The sample must exercise both the uncut path and the cut one.
    EXPECT_GT(wholly_inside, 500);
    EXPECT_GT(cut, 500);

    ShutDown(vrt);
}

// Rows are drawn in groups of pixels with a shorter group at the end: every row length from 1
// to 66, wholly inside and cut by every amount on the left and on the right, with sprite rows
// all transparent, none transparent, and mixed.
TEST(BlitterReference, EveryRowLengthAndCutMatchesThePerPixelReference) {
    headless::reset();
    const support::EditorGlobals globals;  // the clip window
    UINT8* vrt = nullptr;
    UINT16 virt = 0;
    SetUpVirtual(vrt, virt);
    UINT8* surface = segment_base(virt);
    Surface background;
    for (size_t i = 0; i < background.size(); ++i) background[i] = UINT8(i * 7 + i / 320);

    Xmin = 100, Xmax = 200, Ymin = 50, Ymax = 150;
    for (int bredd = 1; bredd <= 66; ++bredd) {
        const int hojd = 4;
        std::vector<UINT8> sprite(size_t(bredd) * hojd);
        for (int c = 0; c < bredd; ++c) {
            sprite[size_t(c)] = 31;                                            // all transparent
            sprite[size_t(bredd + c)] = UINT8(c + 1);                          // none
            sprite[size_t(2 * bredd + c)] = c % 3 == 1 ? 31 : UINT8(200 + c);  // mixed
            sprite[size_t(3 * bredd + c)] = c % 5 < 2 ? 31 : 0;
        }
        for (int cut = 0; cut <= bredd; ++cut) {
            for (int x : {Xmin - cut, Xmax - bredd + cut, Xmax + 1 - bredd + cut}) {
                const std::string wrong =
                    first_difference(x, 60, sprite, bredd, hojd, background, surface, virt);
                ASSERT_EQ(wrong, "");
            }
        }
    }
    ShutDown(vrt);
}

}  // namespace
