// A rectangle of a picture's pixels, as changes gather in it.
#pragma once

#include <algorithm>

namespace present {

// Rows top..bottom and columns left..right, inclusive; empty until something is added.
struct Region {
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;

    static Region all(int width, int height) { return Region{0, height - 1, 0, width - 1}; }
    bool empty() const { return bottom < top || right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    void add(const Region& r) {
        if (r.empty()) return;
        top = std::min(top, r.top);
        bottom = std::max(bottom, r.bottom);
        left = std::min(left, r.left);
        right = std::max(right, r.right);
    }
    bool operator==(const Region&) const = default;
};

}  // namespace present
