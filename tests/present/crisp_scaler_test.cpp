// The one-pass crisp scaler: taps that sample the whole-factor enlargement as a linear filter
// does, a rescale of only the changed pixels that leaves the same picture as scaling
// everything anew, and the same pixels from every instruction set's row loops.
#include "platform/present/crisp_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using present::crisp_taps;
using present::CrispScaler;
using present::Region;
using present::Simd;

TEST(CrispTaps, WholeFactorsAreNearestNeighbour) {
    for (auto [source, output] : {std::pair{320, 1280}, {200, 800}, {640, 640}, {320, 960}}) {
        const auto taps = crisp_taps(source, output);
        ASSERT_EQ(taps.size(), size_t(output));
        const int k = output / source;
        for (int x = 0; x < output; ++x) {
            EXPECT_EQ(taps[x].s0, x / k) << source << " -> " << output << " at " << x;
            EXPECT_EQ(taps[x].w, 0u) << source << " -> " << output << " at " << x;
        }
    }
}

// Between whole factors only the output pixels that straddle two source pixels blend, each
// with its neighbour; the rest copy one source pixel, in source order.
TEST(CrispTaps, OtherSizesBlendOnlyAtSourcePixelEdges) {
    for (auto [source, output] : {std::pair{320, 1000}, {200, 750}, {400, 391}, {200, 957}, {3, 2}}) {
        const auto taps = crisp_taps(source, output);
        ASSERT_EQ(taps.size(), size_t(output));
        int blends = 0;
        for (int x = 0; x < output; ++x) {
            const auto& t = taps[x];
            ASSERT_GE(t.s0, 0);
            ASSERT_LT(t.s1, source);
            if (x > 0) {
                ASSERT_GE(t.s0, taps[x - 1].s0) << source << " -> " << output << " at " << x;
            }
            if (t.w == 0) {
                EXPECT_EQ(t.s1, t.s0);
            } else {
                EXPECT_EQ(t.s1, t.s0 + 1);
                EXPECT_LE(t.w, 256u);
                ++blends;
            }
        }
        if (output > source) {
            EXPECT_LE(blends, source) << source << " -> " << output;
        }
    }
    EXPECT_TRUE(crisp_taps(0, 10).size() == 10 && crisp_taps(10, 0).empty());
}

TEST(CrispMix, EndsAndMiddleAreOpaque) {
    EXPECT_EQ(present::mix(0x00102030u, 0x00FFFFFFu, 0), 0xFF102030u);
    EXPECT_EQ(present::mix(0x00000000u, 0x00FF00FFu, 128), 0xFF7F007Fu);
}

struct Size {
    int src_w, src_h, out_w, out_h;
};

// Random changes to rectangles of the source, each rescaled in place as the window does,
// against a scaler that redoes the whole picture every time.
TEST(CrispScaler, RescalingTheChangedPixelsMatchesAFullRedraw) {
    std::mt19937 rng(1411);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (Size s : {Size{320, 200, 1280, 800}, Size{320, 200, 1000, 625}, Size{640, 400, 1280, 960},
                   Size{320, 200, 301, 190}, Size{640, 400, 1707, 1280}}) {
        std::vector<uint32_t> src(size_t(s.src_w) * s.src_h);
        for (auto& p : src) p = uint32_t(pick(0, 0xFFFFFF));
        const int pitch = s.out_w + 3;  // a texture's rows may be longer than the picture's
        std::vector<uint32_t> out(size_t(pitch) * s.out_h, 0), want(out.size(), 0);
        CrispScaler scaler;
        scaler.configure(s.src_w, s.src_h, s.out_w, s.out_h);
        // A fresh scaler redoes everything.
        EXPECT_EQ(scaler.output_changes(Region{5, 5, 7, 7}), Region::all(s.out_w, s.out_h));
        scaler.scale(src.data(), Region{5, 5, 7, 7}, out.data(), pitch);
        EXPECT_TRUE(scaler.output_changes(Region{}).empty());

        for (int round = 0; round < 40; ++round) {
            // A pointer's worth, a band of rows, a single pixel at an edge.
            Region c;
            switch (round % 3) {
                case 0: c.top = pick(0, s.src_h - 1), c.left = pick(0, s.src_w - 1); break;
                case 1: c.top = pick(0, s.src_h - 1), c.left = 0; break;
                default: c.top = pick(0, 1) * (s.src_h - 1), c.left = pick(0, 1) * (s.src_w - 1); break;
            }
            c.bottom = std::min(s.src_h - 1, c.top + (round % 3 == 2 ? 0 : pick(0, 25)));
            c.right = round % 3 == 1 ? s.src_w - 1
                                     : std::min(s.src_w - 1, c.left + (round % 3 == 2 ? 0 : pick(0, 30)));
            for (int y = c.top; y <= c.bottom; ++y)
                for (int x = c.left; x <= c.right; ++x)
                    if (pick(0, 3) == 0 || (y == c.top && x == c.left))
                        src[size_t(y) * s.src_w + x] = uint32_t(pick(0, 0xFFFFFF));
            const Region o = scaler.output_changes(c);
            ASSERT_FALSE(o.empty());
            std::vector<uint32_t> before = out;
            scaler.scale(src.data(), c, out.data() + size_t(o.top) * pitch + o.left, pitch);
            // Nothing outside the rectangle it names is written.
            for (int y = 0; y < s.out_h; ++y)
                for (int x = 0; x < pitch; ++x)
                    if (y < o.top || y > o.bottom || x < o.left || x > o.right) {
                        ASSERT_EQ(out[size_t(y) * pitch + x], before[size_t(y) * pitch + x])
                            << "at (" << x << ", " << y << ")";
                    }

            CrispScaler full;
            full.configure(s.src_w, s.src_h, s.out_w, s.out_h);
            full.scale(src.data(), Region::all(s.src_w, s.src_h), want.data(), pitch);
            for (int y = 0; y < s.out_h; ++y)
                for (int x = 0; x < s.out_w; ++x)
                    ASSERT_EQ(out[size_t(y) * pitch + x], want[size_t(y) * pitch + x])
                        << s.src_w << "x" << s.src_h << " -> " << s.out_w << "x" << s.out_h << " round "
                        << round << " at (" << x << ", " << y << ")";
        }
    }
}

// The picture scaled pixel by pixel straight from the taps: each source row scaled across,
// then two such rows mixed.
uint32_t reference_pixel(const std::vector<uint32_t>& src, int src_w, const present::Tap& tx,
                         const present::Tap& ty) {
    auto across = [&](int sy) {
        const uint32_t* row = src.data() + size_t(sy) * src_w;
        return tx.w ? present::mix(row[tx.s0], row[tx.s1], tx.w) : row[tx.s0] | 0xFF000000u;
    };
    return ty.w ? present::mix(across(ty.s0), across(ty.s1), ty.w) : across(ty.s0);
}

// Every instruction set the processor runs, on whole factors (the window's usual sizes, 1 to
// 6), sizes between them, shrinking, tiny pictures and widths that leave a part of a vector
// at the end: the whole picture, then changed rectangles at odd columns written through an
// odd pitch, each pixel against the reference. Source pixels carry random alpha bits, which
// the output never shows.
TEST(CrispScaler, EveryInstructionSetGivesTheReferencePixels) {
    std::mt19937 rng(1413);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Size sizes[] = {{320, 200, 1280, 960},  {640, 400, 1280, 960},  {320, 200, 960, 600},
                          {320, 200, 320, 200},   {320, 200, 1600, 1200}, {320, 200, 1920, 1200},
                          {320, 200, 1440, 1080}, {640, 400, 1707, 1280}, {320, 200, 1001, 627},
                          {320, 200, 301, 190},   {640, 400, 97, 61},     {1, 1, 7, 5},
                          {3, 2, 17, 9},          {13, 7, 29, 15}};
    int paths = 0;
    for (Simd simd : {Simd::scalar, Simd::sse2, Simd::avx2}) {
        if (!present::simd_supported(simd)) continue;
        ++paths;
        for (Size s : sizes) {
            const auto taps_x = crisp_taps(s.src_w, s.out_w), taps_y = crisp_taps(s.src_h, s.out_h);
            std::vector<uint32_t> src(size_t(s.src_w) * s.src_h);
            for (auto& p : src) p = uint32_t(rng());
            const int pitch = s.out_w + 5;
            std::vector<uint32_t> out(size_t(pitch) * s.out_h, 0);
            CrispScaler scaler(simd);
            ASSERT_EQ(scaler.simd(), simd);
            scaler.configure(s.src_w, s.src_h, s.out_w, s.out_h);
            auto check = [&](const Region& o, const char* what) {
                for (int y = o.top; y <= o.bottom; ++y)
                    for (int x = o.left; x <= o.right; ++x)
                        ASSERT_EQ(out[size_t(y) * pitch + x],
                                  reference_pixel(src, s.src_w, taps_x[x], taps_y[y]))
                            << "simd " << int(simd) << ", " << s.src_w << "x" << s.src_h << " -> " << s.out_w
                            << "x" << s.out_h << ", " << what << ", at (" << x << ", " << y << ")";
            };
            scaler.scale(src.data(), Region::all(s.src_w, s.src_h), out.data(), pitch);
            check(Region::all(s.out_w, s.out_h), "everything");
            for (int round = 0; round < 12; ++round) {
                Region c;
                c.top = pick(0, s.src_h - 1), c.left = pick(0, s.src_w - 1);
                c.bottom = std::min(s.src_h - 1, c.top + pick(0, 20));
                c.right = std::min(s.src_w - 1, c.left + pick(0, 40));
                for (int y = c.top; y <= c.bottom; ++y)
                    for (int x = c.left; x <= c.right; ++x) src[size_t(y) * s.src_w + x] = uint32_t(rng());
                const Region o = scaler.output_changes(c);
                scaler.scale(src.data(), c, out.data() + size_t(o.top) * pitch + o.left, pitch);
                check(o, "a change");
            }
        }
    }
#if defined(__x86_64__)
    EXPECT_GE(paths, 2) << "SSE2 is x86-64's baseline";
#endif
}

// A tap may round its weight up to 256: the second pixel alone.
TEST(CrispMix, FullWeightTakesTheSecond) {
    EXPECT_EQ(present::mix(0x00102030u, 0x00A0B0C0u, 256), 0xFFA0B0C0u);
    EXPECT_EQ(present::mix(0xFFFFFFFFu, 0x00000000u, 255), 0xFF000000u);
}

// The output rectangle of a change is every output whose taps read a changed source pixel
// (told here by walking all the taps), for growing, whole-factor and shrinking sizes.
TEST(CrispScaler, OutputChangesAreTheOutputsReadingTheChange) {
    std::mt19937 rng(1412);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto reading = [](const std::vector<present::Tap>& taps, int a, int b, int* first, int* last) {
        *first = -1;
        for (int i = 0; i < int(taps.size()); ++i)
            if (taps[i].s1 >= a && taps[i].s0 <= b) {
                if (*first < 0) *first = i;
                *last = i;
            }
    };
    for (Size s : {Size{320, 200, 1280, 960}, Size{320, 200, 1280, 800}, Size{640, 400, 1707, 1280},
                   Size{320, 200, 301, 190}, Size{320, 200, 97, 61}}) {
        CrispScaler scaler;
        scaler.configure(s.src_w, s.src_h, s.out_w, s.out_h);
        std::vector<uint32_t> src(size_t(s.src_w) * s.src_h), out(size_t(s.out_w) * s.out_h);
        scaler.scale(src.data(), Region::all(s.src_w, s.src_h), out.data(), s.out_w);
        const auto taps_x = crisp_taps(s.src_w, s.out_w), taps_y = crisp_taps(s.src_h, s.out_h);
        for (int round = 0; round < 200; ++round) {
            Region c;
            c.top = pick(0, s.src_h - 1), c.left = pick(0, s.src_w - 1);
            c.bottom = std::min(s.src_h - 1, c.top + pick(0, round % 2 ? 3 : 60));
            c.right = std::min(s.src_w - 1, c.left + pick(0, round % 2 ? 3 : 80));
            Region want;
            reading(taps_y, c.top, c.bottom, &want.top, &want.bottom);
            reading(taps_x, c.left, c.right, &want.left, &want.right);
            if (want.top < 0 || want.left < 0) want = Region{};
            EXPECT_EQ(scaler.output_changes(c), want)
                << s.src_w << "x" << s.src_h << " -> " << s.out_w << "x" << s.out_h << " change " << c.top
                << ".." << c.bottom << ", " << c.left << ".." << c.right;
        }
    }
}

}  // namespace
