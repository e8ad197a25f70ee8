// Display memory through the DAC as an RGB PNG, written as the window's screenshots are.
#include "../pc.h"
#include "../screenshot.h"
#include "headless.h"

namespace headless {

bool write_screen_png(const std::string& path) {
    return pc::write_png(path, pc::screen_image(pc::machine().vga));
}

}  // namespace headless
