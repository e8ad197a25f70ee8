// The window's conversion of display memory through the DAC: exactly the changed spans are
// converted, the shadow copy ends equal to display memory, and the rectangle around them is
// reported.
#include "platform/present/present_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Runs the two conversions on buffers filled beforehand with marker values, so a pixel written by
// mistake shows as clearly as one left out. convert_all is checked for every short length and for
// a whole picture; convert_changes is checked first with nothing to do and then against a slow
// reference that works out the changed spans pixel by pixel. The lookup table never yields this
// marker, because its entries have 0xFF in the top byte.
constexpr uint32_t kUntouched = 0x12345678u;

std::vector<uint32_t> make_lut() {
    std::vector<uint32_t> lut(256);
    // The odd multiplier keeps all 256 entries different in their low 24 bits, so a wrong index
    // cannot give the right colour. For 254 and 255 the product carries into bit 24, which the OR
    // with 0xFF000000 absorbs.
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | uint32_t(i) * 0x010307u;
    return lut;
}

TEST(PresentConvert, ExpandsEveryCountAndStartLikeAPlainLoop) {
    const auto lut = make_lut();
    std::vector<uint8_t> src(64);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(255 - 7 * i);
    // Rows of counts and starts around the eight- and sixteen-index steps, so every tail length
    // is met.
    for (size_t start = 0; start < 9; ++start)
        for (size_t count = 0; count + start <= 40; ++count) {
            std::vector<uint32_t> out(48, kUntouched);
            std::vector<uint8_t> shadow(48, 0xEE);
            // Both outputs start one element in, which leaves a marker before the first pixel and
            // after the last to catch writes outside the range. The largest case reads up to
            // source index 39 and checks the marker at index 41 of 48.
            present::convert_all(src.data() + start, lut.data(), shadow.data() + 1, out.data() + 1,
                                 int(count), 1);
            EXPECT_EQ(out[0], kUntouched);
            EXPECT_EQ(shadow[0], 0xEE);
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[1 + i], lut[src[start + i]]) << start << " " << count;
                ASSERT_EQ(shadow[1 + i], src[start + i]) << start << " " << count;
            }
            EXPECT_EQ(out[1 + count], kUntouched) << start << " " << count;
            EXPECT_EQ(shadow[1 + count], 0xEE) << start << " " << count;
        }
}

TEST(PresentConvert, ConvertAllConvertsEveryPixelAndCopiesTheShadow) {
    const auto lut = make_lut();
    const int w = 13, h = 5;
    std::vector<uint8_t> mem(w * h), shadow(w * h, 0);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint8_t(i * 37);
    std::vector<uint32_t> out(w * h, kUntouched);
    present::convert_all(mem.data(), lut.data(), shadow.data(), out.data(), w, h);
    EXPECT_EQ(shadow, mem);
    for (size_t i = 0; i < mem.size(); ++i) ASSERT_EQ(out[i], lut[mem[i]]);
}

TEST(PresentConvert, NothingChangedReportsNothingAndTouchesNothing) {
    const auto lut = make_lut();
    std::vector<uint8_t> mem(320 * 200, 7), shadow = mem;
    std::vector<uint32_t> out(mem.size(), kUntouched);
    // No real rectangle has these coordinates, so finding them afterwards proves that the region
    // is left alone when the result is false, not merely emptied.
    const present::Region untouched{-5, -5, -5, -5};
    present::Region changed = untouched;
    EXPECT_FALSE(
        present::convert_changes(mem.data(), lut.data(), shadow.data(), out.data(), 320, 200, &changed));
    EXPECT_EQ(changed, untouched);
    for (uint32_t p : out) ASSERT_EQ(p, kUntouched);
}

// Random changes of every shape, against a per-pixel reference: within each row the span from
// the first to the last changed pixel is converted and nothing else.
TEST(PresentConvert, ConvertsExactlyTheChangedSpanOfEachRow) {
    const auto lut = make_lut();
    // The fixed seed repeats the same cases on each run with one standard library; another library
    // may draw different ones, since the distribution's algorithm is not standardised.
    std::mt19937 rng(7011);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int width : {1, 7, 8, 9, 16, 17, 320}) {
        const int height = 24;
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> shadow(size_t(width) * height);
            for (auto& b : shadow) b = uint8_t(pick(0, 255));
            std::vector<uint8_t> mem = shadow;
            // Some rows get one changed pixel, some a run, some scattered pixels (the first
            // and last columns included), and the rest none.
            for (int y = 0; y < height; ++y) {
                uint8_t* row = mem.data() + size_t(y) * width;
                switch (pick(0, 4)) {
                    // XOR with a value from 1 to 255 always alters the byte, so each pixel picked
                    // here really differs from the shadow.
                    case 0: row[pick(0, width - 1)] ^= uint8_t(pick(1, 255)); break;
                    case 1: {
                        int a = pick(0, width - 1), b = pick(a, width - 1);
                        for (int x = a; x <= b; ++x) row[x] ^= uint8_t(pick(1, 255));
                        break;
                    }
                    case 2:
                        // The two masks differ so that at width 1, where both hit the same pixel,
                        // they combine to 0x81 instead of cancelling out.
                        row[0] ^= 1;
                        row[width - 1] ^= 0x80;
                        break;
                    default: break;
                }
            }
            // The conversion brings the shadow up to date, so the old contents must be kept for
            // the reference to compare with.
            const std::vector<uint8_t> before = shadow;
            std::vector<uint32_t> out(mem.size(), kUntouched);
            present::Region region;
            const bool changed = present::convert_changes(mem.data(), lut.data(), shadow.data(), out.data(),
                                                          width, height, &region);

            present::Region want;
            for (int y = 0; y < height; ++y) {
                int l = -1, r = -1;
                for (int x = 0; x < width; ++x) {
                    size_t i = size_t(y) * width + x;
                    if (mem[i] != before[i]) {
                        if (l < 0) l = x;
                        r = x;
                    }
                }
                if (l >= 0) want.add(present::Region{y, y, l, r});
                for (int x = 0; x < width; ++x) {
                    size_t i = size_t(y) * width + x;
                    // Unchanged pixels between the first and last change count as converted too:
                    // with only columns 0 and 16 changed in a row of 17, all 17 are expected. This
                    // want is the pixel's colour and hides the region of the same name inside the
                    // loop.
                    uint32_t want = l >= 0 && x >= l && x <= r ? lut[mem[i]] : kUntouched;
                    ASSERT_EQ(out[i], want)
                        << "width " << width << " round " << round << " at (" << x << ", " << y << ")";
                }
            }
            ASSERT_EQ(shadow, mem);
            ASSERT_EQ(changed, !want.empty());
            if (changed) {
                EXPECT_EQ(region, want) << "width " << width << " round " << round;
            }
        }
    }
}

}  // namespace
