#include "picture.h"

#include <cstring>

#include "present_convert.h"

namespace present {

// Each mode's pixels are allocated when the mode is first shown: a session that stays in the
// menu never holds the graphics mode's, and the first picture waits for no more than its own.
Picture::Picture() = default;

bool Picture::refresh(pc::Machine& m, uint64_t retraces) {
    return m.vga.graphics ? refresh_graphics(m.vga) : refresh_text(m, retraces);
}

bool Picture::pending(const pc::Machine& m) const {
    if (!source_.valid || source_.graphics != m.vga.graphics || source_.mode_gen != m.vga.mode_generation)
        return true;
    if (m.vga.graphics)
        return source_.dac_gen != m.vga.dac_generation ||
               (!m.vga.changes.none() &&
                std::memcmp(shadow_.data(), m.vga.memory.data(), shadow_.size()) != 0);
    return source_.console_gen != m.console.generation;
}

bool Picture::refresh_graphics(pc::Vga& vga) {
    constexpr int w = pc::kScreenW, h = pc::kScreenH;
    const uint8_t* mem = vga.memory.data();
    const pc::Vga::Changes changes = vga.take_changes();
    bool all = !source_.valid || !source_.graphics || source_.mode_gen != vga.mode_generation ||
               source_.dac_gen != vga.dac_generation;
    if (all) {
        if (graphics_pixels_.empty()) graphics_pixels_.resize(size_t{w} * h);
        for (int i = 0; i < 256; ++i) dac_colours_[i] = vga.argb(static_cast<uint8_t>(i));
        convert_all(mem, dac_colours_.data(), shadow_.data(), graphics_pixels_.data(), w, h);
        source_ = Source{true, true, vga.mode_generation, vga.dac_generation, 0, false};
        changed_ = Region::all(w, h);
        return true;
    }
    // Only the spans of rows that differ from the shadow copy go through the DAC, looked for
    // where display memory may have changed.
    if (changes.none()) return false;
    const int first = changes.anywhere ? 0 : changes.top;
    const int last = changes.anywhere ? h - 1 : changes.bottom;
    const size_t at = static_cast<size_t>(first) * w;
    Region changed;
    if (!convert_changes(mem + at, dac_colours_.data(), shadow_.data() + at, graphics_pixels_.data() + at, w,
                         last - first + 1, &changed))
        return false;
    changed.top += first;
    changed.bottom += first;
    changed_.add(changed);
    return true;
}

bool Picture::refresh_text(const pc::Machine& m, uint64_t retraces) {
    const pc::TextConsole& con = m.console;
    const bool cursor = cursor_shown(con, retraces);
    const bool all = !source_.valid || source_.graphics || source_.mode_gen != m.vga.mode_generation;
    if (!all && source_.console_gen == con.generation && source_.cursor == cursor) return false;
    if (text_pixels_.empty()) text_pixels_.resize(size_t{kTextW} * kTextH);  // `all` holds: never shown
    Region region;
    const bool changed = draw_text_screen(con, kConsoleFont, cursor, all, text_pixels_.data(), &region);
    source_ = Source{true, false, m.vga.mode_generation, 0, con.generation, cursor};
    if (all) changed_ = Region::all(kTextW, kTextH);
    else if (changed) changed_.add(region);
    return changed;
}

}  // namespace present
