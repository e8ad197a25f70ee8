#include "crisp_scaler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace present {

std::vector<Tap> crisp_taps(int source, int output) {
    std::vector<Tap> taps(static_cast<size_t>(std::max(output, 0)));
    if (source <= 0 || output <= 0) return taps;
    int k = std::max(1, (output + source - 1) / source);  // the enlargement is at least as large
    int n = source * k;
    for (int x = 0; x < output; ++x) {
        double u = (x + 0.5) * n / output - 0.5;
        u = std::clamp(u, 0.0, double(n - 1));
        int i0 = static_cast<int>(u);
        int i1 = std::min(i0 + 1, n - 1);
        Tap& t = taps[x];
        t.s0 = i0 / k;
        t.s1 = i1 / k;
        t.w = t.s0 == t.s1 ? 0 : static_cast<uint32_t>(std::lround((u - i0) * 256));
        if (t.w == 0) t.s1 = t.s0;
    }
    return taps;
}

namespace {

// For each source pixel, the first and last output whose taps read it (-1 when none does),
// so that the outputs a change touches are found without a walk over every output.
void outputs_by_source(const std::vector<Tap>& taps, int source, std::vector<std::array<int, 2>>* readers) {
    readers->assign(static_cast<size_t>(std::max(source, 0)), {-1, -1});
    for (int i = 0; i < static_cast<int>(taps.size()); ++i)
        for (int s = taps[i].s0; s <= taps[i].s1; ++s) {
            std::array<int, 2>& r = (*readers)[static_cast<size_t>(s)];
            if (r[0] < 0) r[0] = i;
            r[1] = i;
        }
}

// The outputs whose taps read any of sources a..b: one run, as taps are in source order.
bool outputs_reading(const std::vector<std::array<int, 2>>& readers, int a, int b, int* first, int* last) {
    int i0 = -1, i1 = -1;
    for (int s = a; s <= b; ++s) {
        const std::array<int, 2>& r = readers[static_cast<size_t>(s)];
        if (r[0] < 0) continue;
        if (i0 < 0 || r[0] < i0) i0 = r[0];
        i1 = std::max(i1, r[1]);
    }
    *first = i0;
    *last = i1;
    return i0 >= 0;
}

}  // namespace

void CrispScaler::configure(int src_w, int src_h, int out_w, int out_h) {
    if (src_w == src_w_ && src_h == src_h_ && out_w == out_w_ && out_h == out_h_) return;
    src_w_ = src_w, src_h_ = src_h, out_w_ = out_w, out_h_ = out_h;
    taps_x_ = crisp_taps(src_w, out_w);
    taps_y_ = crisp_taps(src_h, out_h);
    outputs_by_source(taps_x_, src_w, &readers_x_);
    outputs_by_source(taps_y_, src_h, &readers_y_);
    rows_.assign(static_cast<size_t>(std::max(src_h, 0)) * std::max(out_w, 0), 0);
    fresh_ = true;
}

Region CrispScaler::source_changes(const Region& changed) const {
    if (out_w_ <= 0 || out_h_ <= 0 || src_w_ <= 0 || src_h_ <= 0) return Region{};
    if (fresh_) return Region::all(src_w_, src_h_);
    Region r{std::max(changed.top, 0), std::min(changed.bottom, src_h_ - 1), std::max(changed.left, 0),
             std::min(changed.right, src_w_ - 1)};
    return r.empty() ? Region{} : r;
}

Region CrispScaler::output_changes(const Region& changed) const {
    const Region s = source_changes(changed);
    if (s.empty()) return Region{};
    Region out;
    if (!outputs_reading(readers_y_, s.top, s.bottom, &out.top, &out.bottom) ||
        !outputs_reading(readers_x_, s.left, s.right, &out.left, &out.right))
        return Region{};
    return out;
}

void CrispScaler::scale(const uint32_t* src, const Region& changed, uint32_t* out, int pitch) {
    const Region s = source_changes(changed);
    const Region o = output_changes(changed);
    if (o.empty()) return;
    fresh_ = false;
    // The changed source rows scaled across, within the changed output columns; the rows
    // around them keep what they had.
    for (int sy = s.top; sy <= s.bottom; ++sy) {
        const uint32_t* in = src + static_cast<size_t>(sy) * src_w_;
        uint32_t* row = rows_.data() + static_cast<size_t>(sy) * out_w_;
        for (int x = o.left; x <= o.right; ++x) {
            const Tap& t = taps_x_[x];
            row[x] = t.w ? mix(in[t.s0], in[t.s1], t.w) : in[t.s0] | 0xFF000000u;
        }
    }
    const size_t n = static_cast<size_t>(o.width());
    for (int y = o.top; y <= o.bottom; ++y) {
        const Tap& t = taps_y_[y];
        const uint32_t* a = rows_.data() + static_cast<size_t>(t.s0) * out_w_ + o.left;
        uint32_t* to = out + static_cast<size_t>(y - o.top) * static_cast<size_t>(pitch);
        if (!t.w) {
            std::memcpy(to, a, sizeof(uint32_t) * n);
        } else {
            const uint32_t* b = rows_.data() + static_cast<size_t>(t.s1) * out_w_ + o.left;
            for (size_t x = 0; x < n; ++x) to[x] = mix(a[x], b[x], t.w);
        }
    }
}

}  // namespace present
