// The picture a window shows of the machine, in 32-bit 0xAARRGGBB pixels: display memory
// through the DAC in graphics mode (320 x 200), the console's cells in text mode (640 x 400).
// Brought up to date once a frame, converting only what changed; it keeps the rectangle of
// what changed since a presenter last took it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console_font.h"
#include "platform/machine.h"
#include "region.h"
#include "text_screen.h"

namespace present {

class Picture {
public:
    Picture();

    // Bring the pixels up to date with the machine in the frame after `retraces` retraces
    // began (the text cursor blinks by it). Takes display memory's changes. True when any
    // pixel changed.
    bool refresh(pc::Machine& m, uint64_t retraces);
    // Whether the machine holds something the pixels do not show yet (the cursor's blink aside).
    bool pending(const pc::Machine& m) const;
    // The next refresh converts everything anew.
    void invalidate() { source_.valid = false; }

    bool valid() const { return source_.valid; }
    bool graphics() const { return source_.graphics; }
    int width() const { return source_.graphics ? pc::kScreenW : kTextW; }
    int height() const { return source_.graphics ? pc::kScreenH : kTextH; }
    const uint32_t* pixels() const {
        return source_.graphics ? graphics_pixels_.data() : text_pixels_.data();
    }

    // What changed since the last take_changes().
    const Region& changes() const { return changed_; }
    Region take_changes() {
        Region r = changed_;
        changed_ = Region{};
        return r;
    }

private:
    bool refresh_graphics(pc::Vga& vga);
    bool refresh_text(const pc::Machine& m, uint64_t retraces);

    // What the pixels show.
    struct Source {
        bool valid = false;
        bool graphics = false;
        uint32_t mode_gen = 0, dac_gen = 0, console_gen = 0;
        bool cursor = false;
    };
    Source source_;
    Region changed_;
    std::array<uint8_t, pc::kScreenW * pc::kScreenH> shadow_{};  // display memory as converted
    std::array<uint32_t, 256> dac_colours_{};                    // the DAC as converted
    std::vector<uint32_t> graphics_pixels_, text_pixels_;
};

}  // namespace present
