// The three blitters at any position and size, under any clip window, on the display, a
// virtual screen or a small sized one. Every byte they change lies inside the clip window and
// the surface and holds the sprite pixel that belongs there; within the callers' contract,
// every sprite pixel inside the window is drawn.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "platform/machine.h"

namespace {

enum Blitter { kTrans, kReverse, kSolid };

struct Call {
    Blitter blitter;
    INT16 x, y;
    UINT16 bredd, hojd;
    INT16 xmin, xmax, ymin, ymax;
    bool contract;
};

// Sizes and a window the callers keep to: 0 <= Xmin <= Xmax <= 319, 0 <= Ymin <= Ymax <= 199,
// and a sprite no larger than the window.
void keep_to_contract(Call& c) {
    c.xmin = static_cast<INT16>(UINT16(c.xmin) % 320);
    c.xmax = static_cast<INT16>(c.xmin + UINT16(c.xmax) % (320 - c.xmin));
    c.ymin = static_cast<INT16>(UINT16(c.ymin) % 200);
    c.ymax = static_cast<INT16>(c.ymin + UINT16(c.ymax) % (200 - c.ymin));
    const int widest = c.xmax - c.xmin + (c.blitter == kReverse ? 1 : 0);
    c.bredd = static_cast<UINT16>(c.bredd % (widest + 1));
    c.hojd = static_cast<UINT16>(c.hojd % (c.ymax - c.ymin + 1));
}

void fill_repeating(std::vector<UINT8>& out, const std::vector<UINT8>& pattern) {
    for (size_t at = 0; at < out.size(); at += pattern.size())
        std::memcpy(out.data() + at, pattern.data(), std::min(pattern.size(), out.size() - at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Call c{};
    c.blitter = static_cast<Blitter>(in.u8() % 3);
    c.contract = (in.u8() & 1) != 0;
    const uint8_t where = in.u8() % 3;
    const UINT16 sized = in.u16();
    c.x = in.i16();
    c.y = in.i16();
    c.bredd = in.u16();
    c.hojd = in.u16();
    c.xmin = in.i16();
    c.xmax = in.i16();
    c.ymin = in.i16();
    c.ymax = in.i16();
    if (c.contract) keep_to_contract(c);
    // A sprite buffer is bredd x hojd bytes; keep it to a size a run can afford.
    constexpr size_t kLargest = size_t{1} << 18;
    if (c.bredd && size_t(c.bredd) * c.hojd > kLargest) c.hojd = static_cast<UINT16>(kLargest / c.bredd);
    std::vector<UINT8> pattern(in.rest(), in.rest() + in.left());
    if (pattern.empty()) pattern = {31, 1, 2};
    std::vector<UINT8> sprite(size_t(c.bredd) * c.hojd);
    fill_repeating(sprite, pattern);

    headless::reset();
    static UINT8* full_ptr = nullptr;
    static UINT16 full = 0;
    if (!full_ptr) SetUpVirtual(full_ptr, full);
    UINT8* small_ptr = nullptr;
    UINT16 small = 0;
    UINT16 target = VGA;
    if (where == 1) target = full;
    if (where == 2) {
        SetUpVirtual(small_ptr, small, sized);
        target = small;
    }
    UINT8* surface = segment_base(target);
    const size_t bytes = segment_size(target);
    static const std::vector<UINT8> background = [] {
        std::vector<UINT8> b(70000);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<UINT8>(i * 7 + 3);
        return b;
    }();
    std::vector<UINT8> before(bytes);
    fill_repeating(before, background);
    std::memcpy(surface, before.data(), bytes);
    uint8_t dac_before[256][3];
    std::memcpy(dac_before, pc::machine().vga.dac, sizeof dac_before);

    Xmin = c.xmin;
    Xmax = c.xmax;
    Ymin = c.ymin;
    Ymax = c.ymax;
    UINT8* sprt = sprite.empty() ? pattern.data() : sprite.data();
    switch (c.blitter) {
        case kTrans: Put_TransSprite(c.x, c.y, sprt, c.bredd, c.hojd, target); break;
        case kReverse: Put_ReverseTransSprite(c.x, c.y, sprt, c.bredd, c.hojd, target); break;
        case kSolid: Put_SolidSprite(c.x, c.y, sprt, c.bredd, c.hojd, target); break;
    }
    fuzz::check(Xmin == c.xmin && Xmax == c.xmax && Ymin == c.ymin && Ymax == c.ymax,
                "a blitter moved the window");
    fuzz::check(std::memcmp(dac_before, pc::machine().vga.dac, sizeof dac_before) == 0,
                "a blit reached the DAC");

    // What the window allows, held to the surface: the mirrored blitter's right bound is inside.
    const bool mirrored = c.blitter == kReverse;
    const int x0 = std::max<int>(c.xmin, 0), y0 = std::max<int>(c.ymin, 0);
    const int x1 = std::min<int>(c.xmax + (mirrored ? 1 : 0), 320), y1 = std::min<int>(c.ymax, 200);
    const size_t surface_end = std::min<size_t>(bytes, 64000);
    // The sprite pixel shown at (sx, sy), or -1 where the window or the sprite does not reach.
    auto sprite_pixel = [&](int sx, int sy) -> int {
        if (sx < x0 || sx >= x1 || sy < y0 || sy >= y1) return -1;
        const int col = mirrored ? c.x + c.bredd - 1 - sx : sx - c.x;
        const int row = sy - c.y;
        if (col < 0 || col >= c.bredd || row < 0 || row >= c.hojd) return -1;
        return sprite[size_t(row) * c.bredd + size_t(col)];
    };
    std::vector<UINT8> expected = before;
    for (int sy = std::max(y0, int(c.y)); sy < std::min(y1, c.y + c.hojd); ++sy)
        for (int sx = std::max(x0, int(c.x)); sx < std::min(x1, c.x + c.bredd); ++sx) {
            const int v = sprite_pixel(sx, sy);
            const size_t at = size_t(sy) * 320 + size_t(sx);
            if (v >= 0 && at < surface_end && (c.blitter == kSolid || v != 31))
                expected[at] = static_cast<UINT8>(v);
        }
    if (std::memcmp(expected.data(), surface, bytes) != 0) {
        // Within the contract, on a whole surface, every pixel inside the window is drawn.
        if (c.contract && bytes >= 64000) fuzz::fail("a blitter drew other pixels than its window holds");
        // Otherwise rows may be left out (a small surface loses the rows past its end), but
        // whatever is written is the right pixel in the right place.
        for (size_t i = 0; i < bytes; ++i) {
            if (surface[i] == before[i]) continue;
            const int v = i < surface_end ? sprite_pixel(int(i % 320), int(i / 320)) : -1;
            if (v < 0) fuzz::fail("a blitter wrote outside the clip window or the surface");
            if (surface[i] != v) fuzz::fail("a blitter wrote the wrong sprite pixel");
        }
    }

    if (small_ptr) ShutDown(small_ptr);
    return 0;
}
