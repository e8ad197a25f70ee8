// putbox and put_energibox at any position and size, within the callers' contract and beyond
// it, through a pointer to a 320 x 200 surface with guard bytes on both sides. They fill
// exactly the part of their rectangle that lies on the surface, and nothing else.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr size_t kGuard = 1 << 16;
constexpr int kW = 320, kH = 200;
constexpr UINT8 kGuardByte = 0xC3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const bool energy = (in.u8() & 1) != 0;
    const bool contract = (in.u8() & 1) != 0;
    INT16 x = in.i16(), y = in.i16(), langd = in.i16(), hojd = in.i16();
    INT16 energi = in.i16(), maxenergi = in.i16(), boxlangd = in.i16();
    const UINT8 col = in.u8();
    if (contract) {
        // The rectangle lies on the surface; lengths are not negative; the bar is not over full.
        x = static_cast<INT16>(UINT16(x) % kW);
        y = static_cast<INT16>(UINT16(y) % kH);
        langd = static_cast<INT16>(UINT16(langd) % (kW - x + 1));
        hojd = static_cast<INT16>(UINT16(hojd) % (kH - y + 1));
        boxlangd = langd;
        maxenergi = static_cast<INT16>(UINT16(maxenergi) % 32767 + 1);
        energi = static_cast<INT16>(UINT16(energi) % (maxenergi + 1));
    }

    static std::vector<UINT8> memory(kGuard + size_t(kW) * kH + kGuard);
    std::memset(memory.data(), kGuardByte, memory.size());
    UINT8* vart = memory.data() + kGuard;
    std::memset(vart, col ^ 0xFF, size_t(kW) * kH);

    // The filled length, as the bar defines it: the fraction rounded to single precision.
    INT32 length = langd;
    if (energy) {
        length = 0;
        if (maxenergi > 0 && energi >= 0) {
            const float procent = static_cast<float>(energi) / static_cast<float>(maxenergi);
            length = static_cast<INT32>(boxlangd * static_cast<double>(procent));
        }
        put_energibox(x, y, energi, hojd, col, maxenergi, boxlangd, vart);
    } else {
        putbox(x, y, langd, hojd, col, vart);
    }

    for (size_t i = 0; i < kGuard; ++i)
        if (memory[i] != kGuardByte || memory[kGuard + size_t(kW) * kH + i] != kGuardByte)
            fuzz::fail("a box wrote outside its surface");
    for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px) {
            const bool inside = px >= x && px < x + length && py >= y && py < y + hojd;
            if (vart[py * kW + px] != (inside ? col : static_cast<UINT8>(col ^ 0xFF)))
                fuzz::fail(inside ? "a box left out a pixel of its rectangle"
                                  : "a box filled a pixel outside its rectangle");
        }
    return 0;
}
