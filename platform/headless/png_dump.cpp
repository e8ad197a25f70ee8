// The machine's screens as RGB PNGs, written as the window's screenshots are: display memory
// through the DAC, and the text screen in the console font.
#include "headless.h"
#include "platform/machine.h"
#include "platform/present/console_font.h"
#include "platform/present/text_screen.h"
#include "platform/screenshot.h"

namespace headless {

bool write_screen_png(const std::string& path) {
    return pc::write_png(path, pc::screen_image(pc::machine().vga));
}

bool write_text_png(const std::string& path, uint64_t retraces) {
    const pc::TextConsole& console = pc::machine().console;
    pc::Image image{present::kTextW, present::kTextH,
                    std::vector<uint32_t>(present::kTextW * present::kTextH)};
    present::Region changed;
    present::draw_text_screen(console, present::kConsoleFont, present::cursor_shown(console, retraces), true,
                              image.pixels.data(), &changed);
    return pc::write_png(path, image);
}

}  // namespace headless
