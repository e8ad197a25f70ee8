// The VGA of mode 13h and text mode 03h: display memory, the DAC and the mode switch.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine.h"
#include "memory_region.h"

namespace pc {

namespace {

// The 16 text colours as 6-bit components.
constexpr uint8_t kTextColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Bytes compared a step: half a row, so a step never spans two rows and the rows reported
// are exact, and long enough that the copy stays as fast as a plain one.
constexpr size_t kStep = kScreenW / 2;
static_assert(kStep % 16 == 0 && kScreenW % kStep == 0, "steps of whole vectors within a row");

// Whether the kStep bytes at `to` already hold those at `from`; when not, they are copied.
inline bool copy_step_if_different(uint8_t* __restrict to, const uint8_t* __restrict from) {
#if defined(__SSE2__)
    const __m128i* s = reinterpret_cast<const __m128i*>(from);
    __m128i* d = reinterpret_cast<__m128i*>(to);
    auto differs = [&](int k) { return _mm_xor_si128(_mm_loadu_si128(s + k), _mm_loadu_si128(d + k)); };
    auto four = [&](int k) {
        return _mm_or_si128(_mm_or_si128(differs(k), differs(k + 1)),
                            _mm_or_si128(differs(k + 2), differs(k + 3)));
    };
    const __m128i any = _mm_or_si128(_mm_or_si128(four(0), four(4)), _mm_or_si128(differs(8), differs(9)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) return true;
    for (int k = 0; k < static_cast<int>(kStep / 16); ++k) _mm_storeu_si128(d + k, _mm_loadu_si128(s + k));
    return false;
#else
    if (std::memcmp(to, from, kStep) == 0) return true;
    std::memcpy(to, from, kStep);
    return false;
#endif
}

}  // namespace

// Bytes already in place are not stored again: a frame drawn the same as the last leaves
// display memory's cache lines clean, and the copy tells which rows it changed.
void Vga::copy_in(const uint8_t* from, size_t bytes) {
    bytes = std::min(bytes, memory.size());
    uint8_t* to = memory.data();
    size_t first = bytes, last = 0;  // first and one past the last byte changed
    size_t i = 0;
    for (; i + kStep <= bytes; i += kStep) {
        if (copy_step_if_different(to + i, from + i)) continue;
        first = std::min(first, i);
        last = i + kStep;
    }
    for (; i < bytes; ++i) {
        if (to[i] == from[i]) continue;
        to[i] = from[i];
        first = std::min(first, i);
        last = i + 1;
    }
    if (first >= last) return;
    changes.top = std::min(changes.top, static_cast<int>(first / kScreenW));
    changes.bottom = std::max(changes.bottom, static_cast<int>((last - 1) / kScreenW));
}

void Vga::load_default_palette() {
    // The 16 text colours, a 16-step grey ramp, then 24 hues in 9 steps from dark to light.
    for (int i = 0; i < 16; ++i) std::memcpy(dac[i], kTextColours[i], 3);
    for (int i = 0; i < 16; ++i) {
        uint8_t g = static_cast<uint8_t>(i * 63 / 15);
        dac[16 + i][0] = dac[16 + i][1] = dac[16 + i][2] = g;
    }
    for (int i = 32; i < 256; ++i) {
        int n = i - 32;
        int hue = n / 9 % 24, level = n % 9;
        // Piecewise-linear hue wheel, 0..6 sectors of 4 hues each.
        double h = hue / 4.0;
        double r = 0, g = 0, b = 0;
        int sector = static_cast<int>(h);
        double f = h - sector;
        switch (sector) {
            case 0: r = 1, g = f; break;
            case 1: r = 1 - f, g = 1; break;
            case 2: g = 1, b = f; break;
            case 3: g = 1 - f, b = 1; break;
            case 4: r = f, b = 1; break;
            default: r = 1, b = 1 - f; break;
        }
        double v = (level + 1) / 9.0;
        double white = level > 5 ? (level - 5) / 4.0 : 0.0;
        auto comp = [&](double c) {
            double x = (c * (1 - white) + white) * v * 63.0 + 0.5;
            return static_cast<uint8_t>(x > 63 ? 63 : x);
        };
        dac[i][0] = comp(r);
        dac[i][1] = comp(g);
        dac[i][2] = comp(b);
    }
    ++dac_generation;
}

void Vga::set_mode(uint8_t mode) {
    if (mode == 0x13) {
        graphics = true;
        region_use_large_page();
        memory.fill(0);
        load_default_palette();
    } else if (mode == 0x03) {
        graphics = false;
        TextConsole& con = machine().console;
        con.clear(0x07);
        con.cursor_shape = 2;
    } else {
        return;
    }
    ++mode_generation;
}

void Vga::out(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C8:
            write_index = value;
            write_component = 0;
            break;
        case 0x3C7:
            read_index = value;
            read_component = 0;
            break;
        case 0x3C9:
            dac[write_index][write_component] = value & 63;
            if (++write_component == 3) {
                write_component = 0;
                ++write_index;
            }
            ++dac_generation;
            break;
        default: break;
    }
}

uint8_t Vga::in_dac() {
    uint8_t v = dac[read_index][read_component];
    if (++read_component == 3) {
        read_component = 0;
        ++read_index;
    }
    return v;
}

uint32_t Vga::argb(uint8_t index) const {
    const uint8_t* c = dac[index];
    return 0xFF000000u | uint32_t(shown_component(c[0])) << 16 | uint32_t(shown_component(c[1])) << 8 |
           shown_component(c[2]);
}

}  // namespace pc
