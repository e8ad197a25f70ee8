#include "crisp_scaler.h"

#include <algorithm>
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

void CrispScaler::configure(int src_w, int src_h, int out_w, int out_h) {
    if (src_w == src_w_ && src_h == src_h_ && out_w == out_w_ && out_h == out_h_) return;
    src_w_ = src_w, src_h_ = src_h, out_w_ = out_w, out_h_ = out_h;
    taps_x_ = crisp_taps(src_w, out_w);
    taps_y_ = crisp_taps(src_h, out_h);
    rows_.assign(static_cast<size_t>(std::max(src_h, 0)) * std::max(out_w, 0), 0);
    fresh_ = true;
}

bool CrispScaler::changed_rows(int top, int bottom, int* first, int* last) const {
    if (out_w_ <= 0 || out_h_ <= 0 || src_w_ <= 0 || src_h_ <= 0) return false;
    if (fresh_) top = 0, bottom = src_h_ - 1;
    top = std::max(top, 0);
    bottom = std::min(bottom, src_h_ - 1);
    if (top > bottom) return false;
    // Output rows are in source order, so those touching the changed rows form one band.
    int y0 = -1, y1 = -1;
    for (int y = 0; y < out_h_; ++y) {
        const Tap& t = taps_y_[y];
        if (t.s1 < top || t.s0 > bottom) continue;
        if (y0 < 0) y0 = y;
        y1 = y;
    }
    if (y0 < 0) return false;
    *first = y0;
    *last = y1;
    return true;
}

void CrispScaler::scale(const uint32_t* src, int top, int bottom, uint32_t* out, int pitch) {
    int first, last;
    if (!changed_rows(top, bottom, &first, &last)) return;
    if (fresh_) top = 0, bottom = src_h_ - 1;
    top = std::max(top, 0);
    bottom = std::min(bottom, src_h_ - 1);
    fresh_ = false;
    for (int sy = top; sy <= bottom; ++sy) {
        const uint32_t* in = src + static_cast<size_t>(sy) * src_w_;
        uint32_t* row = rows_.data() + static_cast<size_t>(sy) * out_w_;
        for (int x = 0; x < out_w_; ++x) {
            const Tap& t = taps_x_[x];
            row[x] = t.w ? mix(in[t.s0], in[t.s1], t.w) : in[t.s0] | 0xFF000000u;
        }
    }
    for (int y = first; y <= last; ++y) {
        const Tap& t = taps_y_[y];
        const uint32_t* a = rows_.data() + static_cast<size_t>(t.s0) * out_w_;
        uint32_t* o = out + static_cast<size_t>(y - first) * static_cast<size_t>(pitch);
        if (!t.w) {
            std::memcpy(o, a, sizeof(uint32_t) * out_w_);
        } else {
            const uint32_t* b = rows_.data() + static_cast<size_t>(t.s1) * out_w_;
            for (int x = 0; x < out_w_; ++x) o[x] = mix(a[x], b[x], t.w);
        }
    }
}

}  // namespace present
